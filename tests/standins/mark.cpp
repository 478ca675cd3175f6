/*
 * Reads just the tail of a file and compares it byte for byte with the update mark.
 */
#include <string.h>

#include "standin.h"
#include "win32_owners.h"

namespace tvtest {

bool CarriesUpdateMark(const std::wstring& path) {
  tv::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Drops the literal's terminating zero, which AppendMark does not write either, leaving 29.
  constexpr DWORD kBytes = sizeof kUpdateMark - 1;
  LARGE_INTEGER size{};
  // A shorter file would make the offset below negative.
  if (!file || !::GetFileSizeEx(file.Get(), &size) || size.QuadPart < kBytes) return false;
  LARGE_INTEGER at{};
  // A 1000-byte file is read from offset 971.
  at.QuadPart = size.QuadPart - kBytes;
  char tail[kBytes];
  DWORD read = 0;
  return ::SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) &&
         ::ReadFile(file.Get(), tail, kBytes, &read, nullptr) && read == kBytes && memcmp(tail, kUpdateMark, kBytes) == 0;
}

}  // namespace tvtest
