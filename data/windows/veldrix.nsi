; The Windows installer of Veldrix (tools/package-windows passes VERSION, STAGE and OUTFILE).
; Installs veldrix.exe, README.txt and data\ into Program Files\Veldrix for all users, with an
; uninstaller; the user's own files in %APPDATA%\Veldrix are left as they are.
Unicode true
Name "Veldrix ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Veldrix"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Veldrix"
  SetOutPath "$INSTDIR"
  File "${STAGE}\veldrix.exe"
  File "${STAGE}\README.txt"
  SetOutPath "$INSTDIR\data"
  File "${STAGE}\data\inilang.INI"
  File "${STAGE}\data\VeldrixHlp.html"
  File "${STAGE}\data\Monit.bin"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veldrix" "DisplayName" "Veldrix ${VERSION}"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veldrix" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veldrix" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\data\inilang.INI"
  Delete "$INSTDIR\data\VeldrixHlp.html"
  Delete "$INSTDIR\data\Monit.bin"
  RMDir "$INSTDIR\data"
  Delete "$INSTDIR\veldrix.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veldrix"
SectionEnd
