#include <shlwapi.h>

#include "install.h"
#include "joined_string.h"
#include "launch.h"
#include "process_information.h"
#include "win32_owners.h"

namespace tv {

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
  // Its own quoted path and nothing else; CreateProcessW may write to it.
  UniqueHeapString commandLine = JoinStrings({L"\"", program.Get(), L"\""});
  if (!commandLine) return FailWithLastError();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  UniqueProcessInformation main;
  if (!::CreateProcessW(program.Get(), commandLine.Get(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        nullptr, directory.Get(), &startup, main.Put()))
    return FailWithLastError();
  // How the main program ended does not matter, only that it has.
  if (::WaitForSingleObject(main.Process(), INFINITE) == WAIT_FAILED) return FailWithLastError();
  main.Reset();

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
