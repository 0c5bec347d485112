; Run by the installer before it puts its files in place: nothing may run from the files it
; replaces. The service stops; a running window or command line is asked to close, then ended.
nsExec::Exec 'sc stop MorvaneVPN'
Sleep 1500
nsExec::Exec 'taskkill /IM morvane-vpn.exe'
nsExec::Exec 'taskkill /IM morvane-vpn-cli.exe'
Sleep 2000
nsExec::Exec 'taskkill /F /IM morvane-vpn.exe'
nsExec::Exec 'taskkill /F /IM morvane-vpn-cli.exe'
