; The Tallyvine setup program and, built with UPDATE defined, the update
; package that an install request names. setup/CMakeLists.txt runs makensis
; with these defines:
;   VERSION   the product version, three numbers (1.0.0)
;   ARCH      i686 or x86_64: the architecture of the files it installs
;   BINDIR    the build's directory holding tallyvine.exe, tvaudit.exe,
;             tvparse.dll and tvconvert.exe
;   MAIN      the tvcore.exe to install
;   OUTFILE   the package to write
;   UPDATE    (optional) silent, installs over the installation that the
;             registry names, and needs no argument: an install request is a
;             program path alone

Unicode true
; One 32-bit installer for both architectures: on 32-bit Windows the x86_64
; installer still starts and can say why it cannot go on, where a 64-bit one
; would not start at all.
Target x86-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
; A file that cannot be replaced ends the installation; skipping it would
; leave an old file that the check cannot tell from a new one.
AllowSkipFiles off

!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define PRODUCT_KEY "Software\Kelvanor\Tallyvine"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tallyvine"
!define MANIFEST "$INSTDIR\components.ini"
!define SHORTCUT "$SMPROGRAMS\Tallyvine.lnk"

Name "Tallyvine"
OutFile "${OUTFILE}"
BrandingText "Kelvanor Tallyvine ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!ifdef UPDATE
  SilentInstall silent
  ; The launcher starts the package with CreateProcessW, which cannot start
  ; a program that asks for elevation (ERROR_ELEVATION_REQUIRED). The update
  ; therefore runs with the rights of the user who started the product.
  RequestExecutionLevel user
  ; No window of its own: its only texts are failure boxes, which then look
  ; like every other box of the product.
  Caption "Tallyvine"
  ; Nobody reads the exit code of an update, so a failure is told in a box.
  !define QUIET_FAILURE ""
!else
  ; Program Files and HKEY_LOCAL_MACHINE.
  RequestExecutionLevel admin
  ; Whoever asks for /S reads the exit code instead of a box.
  !define QUIET_FAILURE "/SD IDOK"
!endif

!if "${ARCH}" == "x86_64"
  !define PROGRAM_FILES "$PROGRAMFILES64"
!else if "${ARCH}" == "i686"
  !define PROGRAM_FILES "$PROGRAMFILES"
!else
  !error "ARCH must be i686 or x86_64"
!endif

; Our programs read the registry view of their own architecture: a 32-bit
; program on 64-bit Windows reads the 32-bit view, which is this 32-bit
; installer's own.
!macro UseProgramsRegistryView
  !if "${ARCH}" == "x86_64"
    SetRegView 64
  !endif
!macroend

!macro Fail text
  MessageBox MB_OK|MB_ICONSTOP "${text}" ${QUIET_FAILURE}
  SetErrorLevel 2
  Abort
!macroend

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "Tallyvine"
VIAddVersionKey /LANG=1046 "CompanyName" "Kelvanor"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
!ifdef UPDATE
  VIAddVersionKey /LANG=1046 "FileDescription" "Atualização do Tallyvine"
!else
  VIAddVersionKey /LANG=1046 "FileDescription" "Instalação do Tallyvine"
!endif
VIAddVersionKey /LANG=1046 "LegalCopyright" "Kelvanor"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; No "run the program now" box on the last page: the product would start
; with the installer's administrator rights, and after an elevation with
; another user's account, under another user's HKEY_CURRENT_USER.
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

LangString NeedsX64 ${LANG_PORTUGUESEBR} "Esta versão do Tallyvine é para o Windows de 64 bits."
LangString NoInstallation ${LANG_PORTUGUESEBR} "O Tallyvine não está instalado neste computador. Instale-o antes de atualizá-lo."
LangString CannotWrite ${LANG_PORTUGUESEBR} "Não foi possível gravar em $INSTDIR. A instalação não foi concluída."
LangString CheckFailed ${LANG_PORTUGUESEBR} "A verificação da instalação falhou. A instalação não foi concluída; favor instalar de novo."

Function .onInit
  !if "${ARCH}" == "x86_64"
    ${IfNot} ${RunningX64}
      MessageBox MB_OK|MB_ICONSTOP "$(NeedsX64)" ${QUIET_FAILURE}
      SetErrorLevel 2
      Quit
    ${EndIf}
  !endif
  !insertmacro UseProgramsRegistryView
  ; Not through InstallDirRegKey: that reads before this function can choose
  ; the registry view.
  ReadRegStr $0 HKLM "${PRODUCT_KEY}" "InstallLocation"
!ifdef UPDATE
  ${If} $0 == ""
    MessageBox MB_OK|MB_ICONSTOP "$(NoInstallation)" ${QUIET_FAILURE}
    SetErrorLevel 2
    Quit
  ${EndIf}
  StrCpy $INSTDIR $0
!else
  ; Empty unless /D= was given: then a reinstall goes where the product is.
  ${If} $INSTDIR == ""
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${Else}
      StrCpy $INSTDIR "${PROGRAM_FILES}\Tallyvine"
    ${EndIf}
  ${EndIf}
!endif
  ; The shortcut is for everyone on the machine, as the installation is.
  SetShellVarContext all
FunctionEnd

; One component of the manifest: its section holds the full paths of its
; files, as the check will test them whatever directory it runs in. The old
; section goes first, so that a file that a former version listed and this
; one does not is no longer asked for.
!macro ManifestSection section
  DeleteINISec "${MANIFEST}" "${section}"
!macroend
!macro ManifestFile section number file
  WriteINIStr "${MANIFEST}" "${section}" "File.${number}" "$INSTDIR\${file}"
!macroend

Section "Tallyvine" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  ClearErrors

  ; 1. Before anything is copied, the manifest says that an installation is
  ; under way, so that a launcher started while the files are half replaced,
  ; or after this run was cut short, sends the user to reinstall. A new
  ; manifest starts as UTF-16 with its byte-order mark: the profile functions
  ; then keep it UTF-16, and a directory named outside the ANSI code page
  ; survives in its paths.
  ${IfNot} ${FileExists} "${MANIFEST}"
    FileOpen $1 "${MANIFEST}" w
    FileWriteWord $1 0xFEFF
    FileClose $1
  ${EndIf}
  WriteINIStr "${MANIFEST}" "components" "Installing" "1"
  ${If} ${Errors}
    !insertmacro Fail "$(CannotWrite)"
  ${EndIf}

  ; 2. The files.
  File "${BINDIR}/tallyvine.exe"
  File "/oname=tvcore.exe" "${MAIN}"
  File "${BINDIR}/tvaudit.exe"
  File "${BINDIR}/tvparse.dll"
  File "${BINDIR}/tvconvert.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    !insertmacro Fail "$(CannotWrite)"
  ${EndIf}

  ; 3. The component list. The statement converter is optional: the product
  ; runs without the command-line tool.
  !insertmacro ManifestSection "Programa"
  !insertmacro ManifestFile "Programa" 0 "tallyvine.exe"
  !insertmacro ManifestFile "Programa" 1 "tvcore.exe"
  !insertmacro ManifestFile "Programa" 2 "tvaudit.exe"
  !insertmacro ManifestSection "Extratos"
  !insertmacro ManifestFile "Extratos" 0 "tvparse.dll"
  !insertmacro ManifestSection "Ferramentas"
  WriteINIStr "${MANIFEST}" "Ferramentas" "Optional" "1"
  !insertmacro ManifestFile "Ferramentas" 0 "tvconvert.exe"
  WriteINIStr "${MANIFEST}" "components" "Component.0" "Programa"
  WriteINIStr "${MANIFEST}" "components" "Component.1" "Extratos"
  WriteINIStr "${MANIFEST}" "components" "Component.2" "Ferramentas"
  ; The list ends at the first missing number: a longer list of a former
  ; version ends here too.
  DeleteINIStr "${MANIFEST}" "components" "Component.3"

  ; 4. The installation is complete on disk.
  DeleteINIStr "${MANIFEST}" "components" "Installing"
  ${If} ${Errors}
    !insertmacro Fail "$(CannotWrite)"
  ${EndIf}

  ; 5. Where the launcher and the check find it.
  WriteRegStr HKLM "${PRODUCT_KEY}" "InstallLocation" "$INSTDIR"

  ; What it registers: before the check, so that whatever this run has left
  ; on disk can be removed from the system's list of programs even when the
  ; check fails.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\tallyvine.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tallyvine"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kelvanor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tallyvine.exe,0"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $2 $3 $4
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $2
  ${If} ${Errors}
    !insertmacro Fail "$(CannotWrite)"
  ${EndIf}

  ; 6. The check that the launcher runs at every start. On failure it has
  ; shown its own box saying why; the current directory is the installation
  ; directory (SetOutPath).
  ExecWait '"$INSTDIR\tvaudit.exe"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    !insertmacro Fail "$(CheckFailed)"
  ${EndIf}
SectionEnd

Function un.onInit
  !insertmacro UseProgramsRegistryView
  SetShellVarContext all
FunctionEnd

; Where the launcher looks goes first, so that an uninstall cut short leaves
; an installation that the check rejects; the Uninstall entry goes last, so
; that it can be run again.
Section "Uninstall"
  DeleteRegValue HKLM "${PRODUCT_KEY}" "InstallLocation"
  DeleteRegKey /ifempty HKLM "${PRODUCT_KEY}"
  DeleteRegKey /ifempty HKLM "Software\Kelvanor"
  Delete "$INSTDIR\tallyvine.exe"
  Delete "$INSTDIR\tvcore.exe"
  Delete "$INSTDIR\tvaudit.exe"
  Delete "$INSTDIR\tvparse.dll"
  Delete "$INSTDIR\tvconvert.exe"
  Delete "${MANIFEST}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: what the user put there stays.
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
