; Mossbright's Windows setup: a per-user install that needs no administrator.
;
; Installs into %LOCALAPPDATA%\Programs\Mossbright: mossbright.exe,
; localcloud.exe (started by the app from its own folder), WebView2Loader.dll,
; the licence texts of what it ships and uninstall.exe; adds a Start-menu
; shortcut and the entry in the user's installed apps (HKCU). The student's
; own data (%LOCALAPPDATA%\Mossbright) is never touched by the setup, and the
; uninstaller keeps it unless asked to remove it too.
;
; Command line (the setup): /S silent, /D=<folder> (last, unquoted) another folder.
; Command line (uninstall.exe): /S silent, /REMOVEDATA also remove the data folder.
; Exit codes: 0 done, 1 cancelled, 2 refused (Mossbright is running, or
; Windows is older than 10).
;
; Built by scripts/windows/package.sh, which defines:
;   VERSION      x.y.z, the CMake project's version
;   BIN_DIR      the folder with mossbright.exe, localcloud.exe and WebView2Loader.dll
;   LICENSE_DIR  the licence texts gathered for this build
;   ICON         the app's icon (.ico)
;   OUT_FILE     the setup program to write

!ifndef VERSION | BIN_DIR | LICENSE_DIR | ICON | OUT_FILE
  !error "build the setup with scripts/windows/package.sh (make package-windows)"
!endif

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define APP_NAME "Mossbright"
!define APP_ID "com.mossbright.app"
!define PUBLISHER "The Mossbright developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define SHORTCUT "$SMPROGRAMS\${APP_NAME}.lnk"
!define DATA_DIR "$LOCALAPPDATA\${APP_NAME}"
; What a running Mossbright holds: its main window's class, and the session's
; single-instance mutex, Local\<identifier>-<the user's SID>-instance
; (host/src/instance/single_instance_win32.cpp).
!define WINDOW_CLASS "MossbrightMainWindow"
; The Evergreen WebView2 Runtime's client key, machine-wide and per-user.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

Name "${APP_NAME}"
Caption "${APP_NAME} ${VERSION} Setup"
UninstallCaption "Uninstall ${APP_NAME}"
BrandingText "${APP_NAME} ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP_NAME} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinVer.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "This installs ${APP_NAME} ${VERSION} for you alone; it needs no administrator.$\r$\n$\r$\nYour study data stays where it is, in ${DATA_DIR}.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\mossbright.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${APP_NAME}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Every licence text the setup ships; `action` is INSTALL_FILE or REMOVE_FILE.
!macro LICENSE_FILES action
  !if /FileExists "${LICENSE_DIR}/Mossbright.txt"
    !insertmacro ${action} "licenses\Mossbright.txt" "${LICENSE_DIR}/Mossbright.txt"
  !endif
  !insertmacro ${action} "licenses\WebView2Loader.txt" "${LICENSE_DIR}/WebView2Loader.txt"
  !insertmacro ${action} "licenses\SQLite.txt" "${LICENSE_DIR}/SQLite.txt"
  !insertmacro ${action} "licenses\brotli.txt" "${LICENSE_DIR}/brotli.txt"
  !insertmacro ${action} "licenses\zlib.txt" "${LICENSE_DIR}/zlib.txt"
  !insertmacro ${action} "licenses\Boost.txt" "${LICENSE_DIR}/Boost.txt"
  !insertmacro ${action} "licenses\nlohmann-json.txt" "${LICENSE_DIR}/nlohmann-json.txt"
  !insertmacro ${action} "licenses\mingw-w64-runtime.txt" "${LICENSE_DIR}/mingw-w64-runtime.txt"
  !insertmacro ${action} "licenses\gcc-runtime.txt" "${LICENSE_DIR}/gcc-runtime.txt"
!macroend
; The programs, the same way.
!macro PROGRAM_FILES action
  !insertmacro ${action} "mossbright.exe" "${BIN_DIR}/mossbright.exe"
  !insertmacro ${action} "localcloud.exe" "${BIN_DIR}/localcloud.exe"
  !insertmacro ${action} "WebView2Loader.dll" "${BIN_DIR}/WebView2Loader.dll"
!macroend
!macro INSTALL_FILE target source
  File "/oname=$INSTDIR\${target}" "${source}"
!macroend
!macro REMOVE_FILE target source
  Delete "$INSTDIR\${target}"
!macroend

; Sets $0 to 1 when Mossbright runs in this session for this user, else 0.
; Clobbers $1-$6.
!macro DEFINE_IS_RUNNING un
Function ${un}IsRunning
  StrCpy $0 0
  FindWindow $1 "${WINDOW_CLASS}"
  ${If} $1 <> 0
    StrCpy $0 1
    Return
  ${EndIf}
  ; The instance mutex outlives the window's start and end: it is held from
  ; the moment the app knows it is the first until it exits.
  System::Call 'advapi32::OpenProcessToken(p -1, i 0x8, *p .r1) i .r2'  ; TOKEN_QUERY
  ${If} $2 = 0
    Return
  ${EndIf}
  System::Call 'advapi32::GetTokenInformation(p r1, i 1, p 0, i 0, *i .r3)'  ; TokenUser: its size
  System::Alloc $3
  Pop $4
  System::Call 'advapi32::GetTokenInformation(p r1, i 1, p r4, i r3, *i .r3) i .r2'
  ${If} $2 <> 0
    System::Call '*$4(p .r5)'  ; TOKEN_USER.User.Sid
    System::Call 'advapi32::ConvertSidToStringSidW(p r5, *p .r5) i .r2'
    ${If} $2 <> 0
      System::Call 'kernel32::lstrcpynW(w .r6, p r5, i ${NSIS_MAX_STRLEN})'
      System::Call 'kernel32::LocalFree(p r5)'
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\${APP_ID}-$6-instance") p .r2 ?e'  ; SYNCHRONIZE
      Pop $3
      ${If} $2 <> 0
        StrCpy $0 1
        System::Call 'kernel32::CloseHandle(p r2)'
      ${ElseIf} $3 = 5  ; ERROR_ACCESS_DENIED: it exists, it is just not ours to open
        StrCpy $0 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  System::Free $4
  System::Call 'kernel32::CloseHandle(p r1)'
FunctionEnd

; Stops the setup or the uninstaller while Mossbright runs: files in use
; cannot be replaced or removed. Interactive: Retry once it is closed.
Function ${un}RefuseWhileRunning
  retry:
  Call ${un}IsRunning
  ${If} $0 = 1
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${APP_NAME} is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_IS_RUNNING ""
!insertmacro DEFINE_IS_RUNNING "un."

Function .onInit
  ${IfNot} ${AtLeastBuild} 10240
    MessageBox MB_OK|MB_ICONSTOP "${APP_NAME} needs Windows 10 or newer." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  Call RefuseWhileRunning
FunctionEnd

Section "-Mossbright"
  ; The folder may have been chosen while the app was still running.
  Call RefuseWhileRunning
  SetOutPath "$INSTDIR"
  !insertmacro PROGRAM_FILES INSTALL_FILE
  CreateDirectory "$INSTDIR\licenses"
  !insertmacro LICENSE_FILES INSTALL_FILE
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts the app in its own folder, with its own icon.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\mossbright.exe" "" "$INSTDIR\mossbright.exe" 0 SW_SHOWNORMAL "" \
    "Focus timer, study rooms and streaks"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mossbright.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The app needs the Evergreen WebView2 Runtime, which this setup cannot bring
; along yet: without it, say where to get it (the app says so too at start).
Section "-WebView2 Runtime"
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    DetailPrint "WebView2 Runtime $0 found."
    Return
  ${EndIf}
  DetailPrint "The WebView2 Runtime is not installed: get it from ${WEBVIEW2_DOWNLOAD}"
  MessageBox MB_YESNO|MB_ICONINFORMATION "${APP_NAME} needs the Microsoft Edge WebView2 Runtime to show its window, and it is not installed on this computer.$\r$\n$\r$\nGet it from ${WEBVIEW2_DOWNLOAD} (it is free and installs in a minute).$\r$\n$\r$\nOpen that page now?" \
    /SD IDNO IDNO done
  ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
  done:
SectionEnd

; The uninstaller.

Var RemoveData
Var DataCheckbox

Function un.onInit
  StrCpy $RemoveData 0
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveData 1
  ${EndIf}
  Call un.RefuseWhileRunning
FunctionEnd

Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "Your study data" "Keep it for a later install, or remove it too."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 60u "${APP_NAME} keeps your saved sessions, goals, settings and its local cloud in$\r$\n${DATA_DIR}$\r$\n$\r$\nThis folder stays unless you tick the box below, so installing ${APP_NAME} again brings everything back."
  Pop $0
  ${NSD_CreateCheckbox} 0 70u 100% 12u "&Also remove my study data (this cannot be undone)"
  Pop $DataCheckbox
  ${If} $RemoveData = 1
    ${NSD_Check} $DataCheckbox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $DataCheckbox $0
  ${If} $0 = ${BST_CHECKED}
    StrCpy $RemoveData 1
  ${Else}
    StrCpy $RemoveData 0
  ${EndIf}
FunctionEnd

; Removes exactly what the setup installed; a folder goes only when nothing
; else is left in it.
Section "Uninstall"
  !insertmacro PROGRAM_FILES REMOVE_FILE
  !insertmacro LICENSE_FILES REMOVE_FILE
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\licenses"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"

  ${If} $RemoveData = 1
    DetailPrint "Removing the study data in ${DATA_DIR}"
    RMDir /r "${DATA_DIR}"
    ${If} ${FileExists} "${DATA_DIR}\*.*"
      MessageBox MB_OK|MB_ICONEXCLAMATION "Some of your study data could not be removed: ${DATA_DIR}" /SD IDOK
      SetErrorLevel 2
    ${EndIf}
  ${Else}
    DetailPrint "Your study data stays in ${DATA_DIR}"
  ${EndIf}

  ; Last, so that an uninstall that stopped half-way is still listed, and a
  ; deployment tool sees the entry go once everything else is done.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
