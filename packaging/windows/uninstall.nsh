; Run by the uninstaller before it removes the program's files.

; A block of the internet that a killed client left in place outlives the program and a restart,
; and without the program nothing would lift it: lift it now. The command gets a data folder of
; its own, removed after it, so that the user's own folder is not touched.
ExecWait '"$INSTDIR\morvane-vpn.exe" --data-dir "$TEMP\morvane-vpn-uninstall" unblock'
RMDir /r "$TEMP\morvane-vpn-uninstall"

; Launch at login would name a program that is gone, unless this is an upgrade: the installer of
; the next version runs this uninstaller in place ("_?="), while an uninstall by the user runs it
; from a copy in the temporary folder.
StrCmp $EXEDIR $INSTDIR morvane_keep_launch_at_login
DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Morvane VPN"
morvane_keep_launch_at_login:

; The service goes before its files: stopped (sing-box with it), then deleted.
nsExec::Exec 'sc stop MorvaneVPN'
Sleep 1500
nsExec::Exec 'sc delete MorvaneVPN'

; Its folder, with the block it would put back at its next start.
nsExec::Exec 'cmd /c rmdir /s /q "%ProgramData%\Morvane VPN"'
