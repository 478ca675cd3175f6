// tvaudit.exe: the installation check alone, answered by exit code for an
// installer or any other starter. Its only texts are those of the check.
#include <windows.h>
#include <shellapi.h>

#include "win32_owners.h"
#include "install.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The parameters are ignored: the wide command line is the one that counts.
  int count = 0;
  tv::UniqueLocal arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!arguments) return 1;
  // Any argument at all is a wrong call: answered without touching the
  // registry or the manifest, and without a box.
  if (count != 1) return 1;
  return tv::CheckComponents() ? 0 : 1;
}
