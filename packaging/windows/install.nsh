; Run by the installer once its files are in place: the privileged service, as LocalSystem,
; started automatically and restarted by the service manager when it fails, and started now.
nsExec::Exec 'sc stop MorvaneVPN'
nsExec::Exec 'sc delete MorvaneVPN'
Sleep 1000
nsExec::ExecToLog 'sc create MorvaneVPN binPath= "\"$INSTDIR\morvane-vpn-service.exe\"" start= auto obj= LocalSystem DisplayName= "Morvane VPN Service"'
nsExec::Exec 'sc description MorvaneVPN "Runs sing-box and the block of the internet for Morvane VPN."'
nsExec::Exec 'sc failure MorvaneVPN reset= 86400 actions= restart/5000/restart/5000/restart/60000'
nsExec::ExecToLog 'sc start MorvaneVPN'
DetailPrint 'Put sing-box.exe beside morvane-vpn.exe in $INSTDIR (see sing-box README.txt).'
