// Where tvconvert finds tvparse.dll: beside a module's own file, by full path,
// so that no other directory on the search path can supply it.
#pragma once

#include <windows.h>

#include <string>

namespace tv {

// The path of tvparse.dll in the folder of module's file (null: this program).
// When the module's own path cannot be had there is no such folder: false,
// with GetModuleFileNameW's last error, and dllPath untouched. The bare name
// would do the opposite of what is meant, since the search order for it
// begins with the current directory.
inline bool DllBesideModule(HMODULE module, std::wstring* dllPath) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return false;  // nothing runs between the failed call and the caller
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::wstring::size_type slash = path.find_last_of(L"\\/");
  *dllPath = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"tvparse.dll";
  return true;
}

}  // namespace tv
