// The launcher's modes, chosen from its command line.
#include <wchar.h>

#include "launch.h"

namespace tv {

int RunLauncher(int count, wchar_t** arguments) {
  // Whole, case-sensitive comparisons; element 0 is never looked at, and
  // whatever follows element 3 is ignored.
  if (count < 4) return RunNormalStart();
  if (wcscmp(arguments[1], kInstallMode) == 0) return RunInstallMode(arguments[2], arguments[3]);
  if (wcscmp(arguments[1], kRestartMode) == 0) return RunRestartMode(arguments[2], arguments[3]);
  return RunNormalStart();
}

}  // namespace tv
