// The installation check that both programs run, with the registry reader and
// the error box that they share.
#pragma once

#include <windows.h>

namespace tv {

// Where the installer records the installation and the main program leaves
// its install request, under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
inline constexpr wchar_t kProductKey[] = L"Software\\Kelvanor\\Tallyvine";

// True when the installation is complete, with nothing shown. False after
// exactly one error box, which the user has closed by the time this returns.
bool CheckComponents();

// A REG_SZ or REG_EXPAND_SZ value as a terminated string on the process heap;
// the caller frees it with HeapFree. Null when it cannot be read; the
// last-error value is then the registry status, 0 for a value of another
// type, or ERROR_OUTOFMEMORY.
wchar_t* ReadRegistryString(HKEY hive, const wchar_t* subkey, const wchar_t* valueName);

// The only window either program has: a modal box with our caption, the error
// icon and a single OK button. Returns once the user has closed it.
void ShowErrorBox(const wchar_t* text);

}  // namespace tv
