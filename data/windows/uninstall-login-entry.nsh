; Part of the uninstaller, in its Uninstall section.
;
; Starting at login was this user's choice for this program, so it goes
; with the program: the value "Kesto Orvelle" under the user's Run key,
; which "Start at Login" and --autostart on write, is removed when it
; starts the program in this folder. A value that starts another copy (one
; unpacked from the zip) is not ours to remove. An install over an older
; version runs the old uninstaller in place ($EXEDIR is then $INSTDIR, where
; an ordinary uninstall runs from a copy in the temporary folder) and puts
; the program back, so the value stays then as well.
;
; The settings under HKCU\Software\Kesto Soft\Orvelle are the user's and
; stay: a later install finds them.

Push $0
Push $1
Push $2
StrCmp "$EXEDIR" "$INSTDIR" kesto_login_entry_done
ReadRegStr $0 HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Kesto Orvelle"
StrCpy $1 '"$INSTDIR\kesto-orvelle.exe"'
StrLen $2 $1
StrCpy $0 $0 $2
; StrCmp ignores case, as Windows does in paths.
StrCmp $0 $1 0 kesto_login_entry_done
DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Kesto Orvelle"
kesto_login_entry_done:
Pop $2
Pop $1
Pop $0
