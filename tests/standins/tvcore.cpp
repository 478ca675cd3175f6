// Stands in for the main program tvcore.exe: records each run beside itself
// and, when a file beside it says so, leaves an install request, as the
// real main program does after it has downloaded an update.
//   tvcore-request.txt  the program the request names; used once, then removed
//   tvcore-exit.txt     the exit code to end with
//   tvcore-runs.txt     the record: command line, current directory, ...
#include <windows.h>

#include <stdlib.h>

#include "standin.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring here = tvtest::OwnDirectory();
  std::wstring exitText;
  const int exitCode = tvtest::ReadText(here + L"\\tvcore-exit.txt", &exitText) ? _wtoi(exitText.c_str()) : 0;

  std::wstring request;
  const std::wstring requestFile = here + L"\\tvcore-request.txt";
  bool leftRequest = false;
  if (tvtest::ReadText(requestFile, &request)) {
    leftRequest = tvtest::SetProductString(HKEY_CURRENT_USER, L"InstallRequest", request);
    ::DeleteFileW(requestFile.c_str());
  }
  tvtest::AppendRecord(here + L"\\tvcore-runs.txt",
                       {{L"commandLine", ::GetCommandLineW()},
                        {L"currentDirectory", tvtest::CurrentDirectory()},
                        {L"program", tvtest::OwnPath()},
                        {L"leftRequest", leftRequest ? L"1" : L"0"},
                        {L"launcherUpdated", tvtest::CarriesUpdateMark(here + L"\\tallyvine.exe") ? L"1" : L"0"}});
  return exitCode;
}
