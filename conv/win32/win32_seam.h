// The DLL's side of the core's seam: output straight into one file handle, one
// WriteFile per piece, and blocks from the process heap.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tv {

class FileSink {
 public:
  explicit FileSink(HANDLE file) : file_(file) {}

  // Pieces are never larger than the input, which is below 4 GiB.
  bool Write(const void* data, std::size_t bytes) {
    DWORD written;
    if (::WriteFile(file_, data, static_cast<DWORD>(bytes), &written, nullptr)) return true;
    error_ = ::GetLastError();
    return false;
  }
  std::uint32_t Error() const { return error_; }

 private:
  HANDLE file_;
  DWORD error_ = 0;
};

class ProcessHeap {
 public:
  void* Alloc(std::size_t bytes) { return ::HeapAlloc(::GetProcessHeap(), 0, bytes); }
  void* ReAlloc(void* block, std::size_t bytes) { return ::HeapReAlloc(::GetProcessHeap(), 0, block, bytes); }
  void Free(void* block) { ::HeapFree(::GetProcessHeap(), 0, block); }
};

}  // namespace tv
