#include <shlwapi.h>
#include <string.h>

#include "win32_owners.h"
#include "install.h"

namespace tv {
namespace {

// False, with the last-error value the caller reports, when a call's answer
// is no string: the registry's own status, or 0 for a value of another type.
bool IsStringAnswer(DWORD status, DWORD type) {
  if (status != ERROR_SUCCESS) {
    ::SetLastError(status);
    return false;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    ::SetLastError(0);
    return false;
  }
  return true;
}

// Bytes to allocate for a value of `bytes`: whole characters, rounded up, and
// one more for the terminating zero that the stored value may lack.
bool TerminatedSize(DWORD bytes, SIZE_T* size) {
  const SIZE_T extra = 1 + sizeof(wchar_t);
  if (bytes > static_cast<SIZE_T>(-1) - extra) return false;
  *size = (static_cast<SIZE_T>(bytes) + extra) & ~static_cast<SIZE_T>(1);
  return true;
}

}  // namespace

wchar_t* ReadRegistryString(HKEY hive, const wchar_t* subkey, const wchar_t* valueName) {
  for (;;) {
    DWORD type = 0;
    DWORD bytes = 0;
    DWORD status = ::SHGetValueW(hive, subkey, valueName, &type, nullptr, &bytes);
    if (!IsStringAnswer(status, type)) return nullptr;
    // The registry keeps whatever bytes a writer gave it: a string may lack
    // its terminating zero or end in half a character. Room for one more
    // character lets the answer be terminated whatever was stored.
    SIZE_T size = 0;
    UniqueHeapBlock block;
    if (TerminatedSize(bytes, &size)) block.Reset(::HeapAlloc(::GetProcessHeap(), 0, size));
    if (!block) {
      ::SetLastError(ERROR_OUTOFMEMORY);
      return nullptr;
    }
    // The system may run a string length over the buffer before it expands
    // an expand string, so a value stored without its zero must find one in
    // the spare room behind it rather than whatever the heap left there.
    memset(static_cast<char*>(block.Get()) + bytes, 0, size - bytes);
    DWORD filled = bytes;
    status = ::SHGetValueW(hive, subkey, valueName, &type, block.Get(), &filled);
    if (status == ERROR_MORE_DATA) continue;  // the value grew since it was sized
    // On these ways out the block is freed after the last-error value is
    // set; its owner keeps that value across the free.
    if (!IsStringAnswer(status, type)) return nullptr;
    // The text ends with the last whole character delivered, or sooner at
    // a zero of its own. Never past what was offered to the call.
    wchar_t* text = static_cast<wchar_t*>(block.Release());
    text[(filled < bytes ? filled : bytes) / sizeof(wchar_t)] = L'\0';
    return text;
  }
}

}  // namespace tv
