// tallyvine.exe: what the user starts. The mode comes from the command line;
// everything else is in the functions it dispatches to.
#include <windows.h>
#include <shellapi.h>

#include "launch.h"
#include "win32_owners.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The parameters are ignored: the wide command line is the one that counts.
  int count = 0;
  // The arguments are used by the mode that runs, so they live until the end.
  tv::UniqueLocal arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!arguments) return tv::FailWithLastError();
  return tv::RunLauncher(count, static_cast<wchar_t**>(arguments.Get()));
}
