// Paths and command lines put together from parts, each in one process-heap
// block sized from the lengths of its parts: no fixed buffer to outgrow.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <wchar.h>

#include "win32_owners.h"

namespace tv {

// The parts one after another, terminated. Empty, with ERROR_OUTOFMEMORY as
// the last-error value, when the heap refuses the block; the caller reports
// that value like that of any other failed call.
inline UniqueHeapString JoinStrings(std::initializer_list<const wchar_t*> parts) {
  constexpr SIZE_T kMostChars = static_cast<SIZE_T>(-1) / sizeof(wchar_t);
  SIZE_T chars = 1;
  for (const wchar_t* part : parts) {
    const SIZE_T length = wcslen(part);
    if (length >= kMostChars - chars) {
      ::SetLastError(ERROR_OUTOFMEMORY);
      return UniqueHeapString();
    }
    chars += length;
  }
  auto* text = static_cast<wchar_t*>(::HeapAlloc(::GetProcessHeap(), 0, chars * sizeof(wchar_t)));
  if (text == nullptr) {
    // HeapAlloc without HEAP_GENERATE_EXCEPTIONS sets no last-error value.
    ::SetLastError(ERROR_OUTOFMEMORY);
    return UniqueHeapString();
  }
  wchar_t* end = text;
  for (const wchar_t* part : parts) {
    const SIZE_T length = wcslen(part);
    wmemcpy(end, part, length);
    end += length;
  }
  *end = L'\0';
  return UniqueHeapString(text);
}

}  // namespace tv
