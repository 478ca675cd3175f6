// The launcher's three modes and the pieces they share. Every function that
// answers an exit code has shown exactly one box when it answers 1.
#pragma once

#include <windows.h>

namespace tv {

inline constexpr wchar_t kInstallMode[] = L"/INSTALLMODE";
inline constexpr wchar_t kRestartMode[] = L"/RESTARTMODE";

// Chooses the mode from the whole argument vector (the program's own path is
// element 0) and answers the exit code.
int RunLauncher(int count, wchar_t** arguments);

// Checks the installation, runs the main program and waits for it, then
// begins the handoff when an install request waits.
int RunNormalStart();

// The box for a Win32 error code: the system's text for it where there is
// one. Returns once the user has closed it.
void ShowErrorForCode(DWORD code);

// ShowErrorForCode for a code or for the last-error value, and the exit
// code of a failure.
int FailWithCode(DWORD code);
int FailWithLastError();

// Starts `program` with its quoted path as the whole command line, in
// `currentDirectory`, inheriting nothing, and waits until it has ended; how
// it ended does not matter. False with the failed call's last-error value.
bool StartAndWait(const wchar_t* program, const wchar_t* currentDirectory);

// The handoff: the installed launcher starts its temporary copy, the copy
// runs the request and restarts the installed launcher, which cleans up.
int BeginHandoff(const wchar_t* installDirectory);
int RunInstallMode(const wchar_t* handleText, const wchar_t* scratchDirectory);
int RunRestartMode(const wchar_t* handleText, const wchar_t* scratchDirectory);

// Starts `path` as "path" "mode" "handle" "directoryArgument", where the
// handle is an inheritable handle to this process that the started process
// waits on. False with the failed call's last-error value.
bool StartWithWaitHandle(const wchar_t* path, const wchar_t* mode, const wchar_t* directoryArgument,
                         const wchar_t* currentDirectory);

// Waits for the process whose inherited handle the text names, then closes
// the handle. False with the last-error value that tells why.
bool WaitForHandleText(const wchar_t* handleText);

}  // namespace tv
