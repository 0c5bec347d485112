; Run by the uninstaller before it removes the program's files.

; The service goes first: stopped (sing-box with it, and the block its session held), so that what
; is left to lift is only a block no session holds (an earlier version's persistent filters).
; (net stop waits until it has stopped.)
nsExec::Exec 'net stop MorvaneVPN'
Sleep 500

; Such a block outlives the program and a restart, and without the program nothing would lift it:
; lift it now, in this (elevated) process's own right, not through the stopped service. The command
; gets a data folder and settings of its own, removed after it, so that the user's are not touched.
; It ends with 0 when there was no block or it is lifted; otherwise the uninstall stops, and says why.
CreateDirectory "$TEMP\morvane-vpn-uninstall"
WriteINIStr "$TEMP\morvane-vpn-uninstall\uninstall.ini" service name ""
nsExec::ExecToStack '"$INSTDIR\morvane-vpn-cli.exe" --config "$TEMP\morvane-vpn-uninstall\uninstall.ini" --data-dir "$TEMP\morvane-vpn-uninstall\data" unblock'
Pop $0 ; the exit code ("error" when it could not run)
Pop $1 ; what it printed
RMDir /r "$TEMP\morvane-vpn-uninstall"
StrCmp $0 0 morvane_block_lifted
  ; Nothing is removed: the service runs again, and puts back the block it held.
  nsExec::Exec 'sc start MorvaneVPN'
  DetailPrint "$1"
  MessageBox MB_OK|MB_ICONSTOP "Morvane VPN was not uninstalled: its block of the internet could not be lifted (exit code $0).$\r$\n$\r$\n$1$\r$\nLift it with $\"morvane-vpn-cli.exe unblock$\" as an administrator, then uninstall again." /SD IDOK
  SetErrorLevel 3
  Abort
morvane_block_lifted:

; Launch at login would name a program that is gone, unless this is an upgrade: the installer of
; the next version runs this uninstaller in place ("_?="), while an uninstall by the user runs it
; from a copy in the temporary folder.
StrCmp $EXEDIR $INSTDIR morvane_keep_launch_at_login
DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Morvane VPN"
morvane_keep_launch_at_login:

; The service is deleted before its files.
nsExec::Exec 'sc delete MorvaneVPN'

; Its folder, with the block it would put back at its next start.
nsExec::Exec 'cmd /c rmdir /s /q "%ProgramData%\Morvane VPN"'
