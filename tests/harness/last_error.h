// The value every test puts into the last-error slot before a call whose
// last error it checks: no call of the system sets it, so finding it again
// means that nothing touched the slot.
#pragma once

#include <windows.h>

namespace tvtest {

inline constexpr DWORD kSentinelError = 0xE0E0E0E0;

}  // namespace tvtest
