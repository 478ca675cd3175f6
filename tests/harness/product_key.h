// Where the product keeps its values, under HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER: for the fixtures, the stand-ins and the benchmark.
#pragma once

namespace tvtest {

inline constexpr wchar_t kProductKey[] = L"Software\\Kelvanor\\Tallyvine";

}  // namespace tvtest
