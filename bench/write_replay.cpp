// tvbench_replay: the floor under tvparse.dll. It frames a conversion as the
// DLL does (the input read whole with one ReadFile into a process-heap block,
// then the output created with the same flags) and makes exactly the writes
// that a trace from tvbench_trace lists, one WriteFile per recorded size, but
// converts nothing. What the DLL costs beyond this is its own work.
//
//   tvbench_replay INPUT TRACE OUTPUT
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "win32_owners.h"

namespace {

int Fail(const char* what) {
  const DWORD error = GetLastError();
  std::fprintf(stderr, "tvbench_replay: %s failed, Win32 error %lu\n", what, static_cast<unsigned long>(error));
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: tvbench_replay INPUT TRACE OUTPUT\n", stderr);
    return 2;
  }
  tv::UniqueHeapBlock block;
  DWORD size = 0;
  {
    const tv::UniqueFile input(CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!input) return Fail("opening the input");
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx(input.Get(), &bytes)) return Fail("sizing the input");
    size = static_cast<DWORD>(bytes.QuadPart);
    block.Reset(HeapAlloc(GetProcessHeap(), 0, size == 0 ? 1 : size));
    if (!block) return Fail("allocating the input block");
    DWORD read = 0;
    if (!ReadFile(input.Get(), block.Get(), size, &read, nullptr) || read != size) return Fail("reading the input");
  }
  // The trace is read in slices, so that memory holds the input block and
  // nothing else that grows with the statement, as in the DLL.
  const tv::UniqueFile trace(CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!trace) return Fail("opening the trace");
  const tv::UniqueFile output(CreateFileW(argv[3], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!output) return Fail("creating the output");

  const auto* data = static_cast<const unsigned char*>(block.Get());
  static unsigned char slice[1 << 16];
  DWORD position = 0;
  unsigned long long writes = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(trace.Get(), slice, sizeof slice, &got, nullptr)) return Fail("reading the trace");
    if (got == 0) break;
    for (DWORD i = 0; i + 4 <= got; i += 4) {
      const DWORD n = static_cast<DWORD>(slice[i]) | static_cast<DWORD>(slice[i + 1]) << 8 |
                      static_cast<DWORD>(slice[i + 2]) << 16 | static_cast<DWORD>(slice[i + 3]) << 24;
      // The bytes come from the input block, as copied pieces do; only the
      // literals of a tiny input can be longer than the input itself.
      if (n > size - position) position = 0;
      const unsigned char* from = n <= size ? data + position : slice;
      if (n > size && n > sizeof slice) return Fail("a write longer than the input");
      DWORD written;
      if (!WriteFile(output.Get(), from, n, &written, nullptr)) return Fail("writing the output");
      if (n <= size) position += n;
      ++writes;
    }
  }
  std::printf("writes %llu\n", writes);
  return 0;
}
