#include "wine.h"

#include <windows.h>

namespace tvtest {

bool RunningOnWine() {
  // Wine's ntdll exports its version; Windows' has no such export.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace tvtest
