// What both stand-ins need: where they run from, what they were given, and
// the mark by which an updated launcher is told from the one installed.
#pragma once

#include <windows.h>

#include <string>

#include "product_key.h"
#include "record.h"

namespace tvtest {

// Appended to tallyvine.exe by the stand-in installer, as a real update
// would change the file; a program with bytes after its image still runs.
inline constexpr char kUpdateMark[] = "\r\nTallyvine stand-in update\r\n";

inline std::wstring OwnPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

inline std::wstring OwnDirectory() {
  const std::wstring path = OwnPath();
  return path.substr(0, path.find_last_of(L'\\'));
}

inline std::wstring CurrentDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, path);
  return std::wstring(path, length < MAX_PATH ? length : 0);
}

// A REG_SZ value of the product's key, with its terminating zero.
inline bool SetProductString(HKEY hive, const wchar_t* name, const std::wstring& value) {
  const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return ::RegSetKeyValueW(hive, kProductKey, name, REG_SZ, value.c_str(), bytes) == ERROR_SUCCESS;
}

inline bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// True when the file's last bytes are the update mark.
bool CarriesUpdateMark(const std::wstring& path);

}  // namespace tvtest
