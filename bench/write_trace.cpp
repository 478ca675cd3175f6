// tvbench_trace: runs one conversion natively over the same core as
// tvparse.dll and records the size of every write the converter makes, in
// order, so that the replay program can repeat exactly the DLL's writes
// without converting anything.
//
//   tvbench_trace ofx|qif INPUT TRACE
//
// TRACE gets one little-endian 32-bit size per write. Prints the number of
// writes, the bytes written and the result code on standard output.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "classify.h"
#include "native_seam.h"
#include "posix_frame.h"
#include "qif.h"

namespace {

class RecordingSink {
 public:
  bool Write(const void*, std::size_t bytes) {
    const std::uint32_t n = static_cast<std::uint32_t>(bytes);
    const unsigned char le[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                 static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    sizes_.insert(sizes_.end(), le, le + 4);
    total_ += bytes;
    return true;
  }
  std::uint32_t Error() const { return 0; }

  const std::vector<unsigned char>& Sizes() const { return sizes_; }
  std::uint64_t Total() const { return total_; }

 private:
  std::vector<unsigned char> sizes_;
  std::uint64_t total_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool ofx = argc == 4 && std::strcmp(argv[1], "ofx") == 0;
  const bool qif = argc == 4 && std::strcmp(argv[1], "qif") == 0;
  if (!ofx && !qif) {
    std::fputs("usage: tvbench_trace ofx|qif INPUT TRACE\n", stderr);
    return 2;
  }
  tv::posix::Block input;
  if (const int error = tv::posix::ReadWhole(argv[2], &input)) {
    std::fprintf(stderr, "tvbench_trace: cannot read '%s': %s\n", argv[2], std::strerror(error));
    return 1;
  }
  RecordingSink sink;
  tv::MallocHeap heap;
  const std::int32_t hr = ofx ? tv::ConvertOfx(input.data(), input.size(), sink, heap)
                              : tv::ConvertQif(input.data(), input.size(), sink);
  std::FILE* trace = std::fopen(argv[3], "wb");
  if (trace == nullptr) {
    std::fprintf(stderr, "tvbench_trace: cannot create '%s': %s\n", argv[3], std::strerror(errno));
    return 1;
  }
  const std::vector<unsigned char>& sizes = sink.Sizes();
  const bool written = std::fwrite(sizes.data(), 1, sizes.size(), trace) == sizes.size();
  if (std::fclose(trace) != 0 || !written) {
    std::fprintf(stderr, "tvbench_trace: cannot write '%s'\n", argv[3]);
    return 1;
  }
  std::printf("writes %zu bytes %" PRIu64 " result 0x%08" PRIX32 "\n", sizes.size() / 4, sink.Total(),
              static_cast<std::uint32_t>(hr));
  return 0;
}
