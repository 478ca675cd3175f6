#include <shlwapi.h>

#include "install.h"
#include "joined_string.h"
#include "launch.h"
#include "process_information.h"
#include "win32_owners.h"

namespace tv {

bool StartAndWait(const wchar_t* program, const wchar_t* currentDirectory) {
  // CreateProcessW may write to the command line, so it is no literal.
  UniqueHeapString commandLine = JoinStrings({L"\"", program, L"\""});
  if (!commandLine) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  UniqueProcessInformation started;
  if (!::CreateProcessW(program, commandLine.Get(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                        currentDirectory, &startup, started.Put()))
    return false;
  return ::WaitForSingleObject(started.Process(), INFINITE) != WAIT_FAILED;
}

int RunNormalStart() {
  // The check runs before the current directory changes, so relative
  // manifest entries mean the directory the launcher was started in.
  if (!CheckComponents()) return 1;  // it has shown its own box

  // Read again although the check has read it: the check keeps nothing. The
  // handoff needs it after the main program, so it lives until the end.
  UniqueHeapString directory(ReadRegistryString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallLocation"));
  if (!directory) return FailWithLastError();
  if (!::SetCurrentDirectoryW(directory.Get())) return FailWithLastError();

  UniqueHeapString program = JoinStrings({directory.Get(), L"\\tvcore.exe"});
  if (!program) return FailWithLastError();
  if (!StartAndWait(program.Get(), directory.Get())) return FailWithLastError();

  // Only whether the request exists counts here; its type and content are
  // the handoff's affair. A missing key answers the same as a missing value.
  DWORD type = 0;
  DWORD bytes = 0;
  const DWORD status = ::SHGetValueW(HKEY_CURRENT_USER, kProductKey, L"InstallRequest", &type, nullptr, &bytes);
  if (status == ERROR_SUCCESS) return BeginHandoff(directory.Get());
  if (status == ERROR_FILE_NOT_FOUND) return 0;
  return FailWithCode(status);
}

}  // namespace tv
