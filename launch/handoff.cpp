// The update handoff. The installed launcher cannot be replaced while it
// runs, so it copies itself into a scratch directory and hands over to the
// copy; the copy runs the requested installer and restarts the installed
// launcher, which removes the copy. Each process waits on a handle to the
// one that started it, inherited under the value its command line names.
#include <shlwapi.h>
#include <stdlib.h>
#include <wchar.h>

#include "install.h"
#include "joined_string.h"
#include "launch.h"
#include "process_information.h"
#include "win32_owners.h"

namespace tv {
namespace {

// What the system fills: the temporary directory and the scratch name.
constexpr DWORD kPathChars = 260;
// An unsigned 32-bit number in base 16 and its terminating zero, with room.
constexpr size_t kHandleTextChars = 16;
constexpr wchar_t kScratchPrefix[] = L"tvl";
constexpr wchar_t kCopyName[] = L"\\tvlaunch.exe";
constexpr wchar_t kInstalledName[] = L"\\tallyvine.exe";
constexpr wchar_t kRequestValue[] = L"InstallRequest";

// True only for a directory that this launcher's handoff could have made:
// directly inside this process's temporary directory, with a name drawn
// from our prefix. The restart's command line names the directory to clean
// up, and a command line must not be able to delete a file elsewhere.
bool IsOwnScratchDirectory(const wchar_t* directory) {
  wchar_t temp[kPathChars];
  const DWORD length = ::GetTempPathW(kPathChars, temp);
  if (length == 0 || length >= kPathChars) return false;
  // The temporary path ends with its backslash, so a match means the
  // directory is inside it.
  if (wcslen(directory) < length + (sizeof kScratchPrefix / sizeof(wchar_t) - 1)) return false;
  if (::CompareStringOrdinal(directory, static_cast<int>(length), temp, static_cast<int>(length), TRUE) != CSTR_EQUAL)
    return false;
  const wchar_t* name = directory + length;
  if (::CompareStringOrdinal(name, 3, kScratchPrefix, 3, TRUE) != CSTR_EQUAL) return false;
  // One name, no deeper path and no stream of another file.
  return wcspbrk(name, L"\\/:") == nullptr;
}

}  // namespace

bool WaitForHandleText(const wchar_t* handleText) {
  const unsigned long value = wcstoul(handleText, nullptr, 16);
  // 0 is what a text without digits gives, 0xFFFFFFFF one with too many.
  // 0xFFFFFFFE names the current thread on 32-bit Windows, which a wait
  // would never see end; it is refused on every architecture so that one
  // command line gets one answer. None of them is a handle a starter passes.
  if (value == 0 || value == 0xFFFFFFFFul || value == 0xFFFFFFFEul) {
    ::SetLastError(0);
    return false;
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value));
  if (::WaitForSingleObject(handle, INFINITE) == WAIT_FAILED) return false;
  ::CloseHandle(handle);
  return true;
}

bool StartWithWaitHandle(const wchar_t* path, const wchar_t* mode, const wchar_t* directoryArgument,
                         const wchar_t* currentDirectory) {
  // Good for nothing but waiting on this process, and inheritable: the one
  // handle that this launcher ever lets a child inherit.
  UniqueHandle wait;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), wait.Put(), SYNCHRONIZE,
                         TRUE, 0))
    return false;
  wchar_t handleText[kHandleTextChars];
  _ultow(static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(wait.Get())), handleText, 16);
  // Each element quoted as it is, nothing escaped inside.
  UniqueHeapString commandLine = JoinStrings(
      {L"\"", path, L"\" \"", mode, L"\" \"", handleText, L"\" \"", directoryArgument, L"\""});
  if (!commandLine) return false;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  UniqueProcessInformation started;
  if (!::CreateProcessW(path, commandLine.Get(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                        currentDirectory, &startup, started.Put()))
    return false;
  // The started process holds its own copy under the same value. Ours goes
  // now, before anything else could be started and inherit it; then the
  // started process's thread and process handles.
  wait.Reset();
  started.Reset();
  return true;
}

int BeginHandoff(const wchar_t* installDirectory) {
  wchar_t temp[kPathChars];
  const DWORD length = ::GetTempPathW(kPathChars, temp);
  if (length == 0) return FailWithLastError();
  // Too long for the buffer: the answer is the size it would need, and the
  // buffer holds nothing to go on with.
  if (length >= kPathChars) return FailWithCode(ERROR_INSUFFICIENT_BUFFER);

  wchar_t scratch[kPathChars];
  for (;;) {
    // A fresh name, reserved by an empty file that a directory replaces.
    if (::GetTempFileNameW(temp, kScratchPrefix, 0, scratch) == 0) return FailWithLastError();
    if (!::DeleteFileW(scratch)) return FailWithLastError();
    if (::CreateDirectoryW(scratch, nullptr)) break;
    const DWORD error = ::GetLastError();
    // Taken by a directory in between: draw another name.
    if (error != ERROR_ALREADY_EXISTS) return FailWithCode(error);
  }

  // The installed file is copied, whichever file this process runs from.
  UniqueHeapString installed = JoinStrings({installDirectory, kInstalledName});
  if (!installed) return FailWithLastError();
  UniqueHeapString copy = JoinStrings({scratch, kCopyName});
  if (!copy) return FailWithLastError();
  if (!::CopyFileW(installed.Get(), copy.Get(), TRUE)) return FailWithLastError();
  if (!StartWithWaitHandle(copy.Get(), kInstallMode, scratch, scratch)) return FailWithLastError();
  // This process ends now, and with it the copy's wait.
  return 0;
}

int RunInstallMode(const wchar_t* handleText, const wchar_t* scratchDirectory) {
  // Nothing may run from the installation directory while the installer
  // works, so first the installed launcher must have ended.
  if (!WaitForHandleText(handleText)) return FailWithLastError();
  // Read before the installer runs: the restart goes to the launcher that
  // started the handoff, wherever the installer records the installation.
  UniqueHeapString installDirectory(ReadRegistryString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallLocation"));
  if (!installDirectory) return FailWithLastError();
  UniqueHeapString request(ReadRegistryString(HKEY_CURRENT_USER, kProductKey, kRequestValue));
  if (!request) return FailWithLastError();
  // Taken before it starts, so that each request is started at most once.
  const DWORD status = ::SHDeleteValueW(HKEY_CURRENT_USER, kProductKey, kRequestValue);
  if (status != ERROR_SUCCESS) return FailWithCode(status);

  // The whole request names the program; it carries no arguments.
  if (!StartAndWait(request.Get(), scratchDirectory)) return FailWithLastError();

  UniqueHeapString launcher = JoinStrings({installDirectory.Get(), kInstalledName});
  if (!launcher) return FailWithLastError();
  if (!StartWithWaitHandle(launcher.Get(), kRestartMode, scratchDirectory, installDirectory.Get()))
    return FailWithLastError();
  // This process ends now, and with it the restarted launcher's wait.
  return 0;
}

int RunRestartMode(const wchar_t* handleText, const wchar_t* scratchDirectory) {
  // The copy runs from the scratch directory until it has ended.
  if (!WaitForHandleText(handleText)) return FailWithLastError();
  if (IsOwnScratchDirectory(scratchDirectory)) {
    // What the installer left there stays, and so does the directory then;
    // neither failure is worth a box.
    UniqueHeapString copy = JoinStrings({scratchDirectory, kCopyName});
    if (copy) ::DeleteFileW(copy.Get());
    ::RemoveDirectoryW(scratchDirectory);
  }
  // The copy started this process in the installation directory, so
  // relative manifest entries mean that directory.
  return RunNormalStart();
}

}  // namespace tv
