// One ASCII document in the three forms, each with its mark: UTF-8 (8-bit
// units), UTF-16LE and UTF-16BE. The form must not matter: the same result,
// and, marks aside, the same output widened unit for unit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "classify.h"
#include "fuzz_support.h"

namespace {

std::string Widen(const std::string& ascii, bool littleEndian) {
  std::string out;
  out.reserve(ascii.size() * 2);
  for (char c : ascii) {
    out += littleEndian ? c : '\0';
    out += littleEndian ? '\0' : c;
  }
  return out;
}

tv::HResult Convert(const std::string& input, std::string* output) {
  tv::StringSink out;
  tv::MallocHeap heap;
  const tv::HResult hr =
      tv::ConvertOfx(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), out, heap);
  *output = out.Text();
  return hr;
}

// The output without its mark; empty output has none.
std::string Body(const std::string& output, std::size_t markBytes) {
  return output.size() < markBytes ? output : output.substr(markBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string ascii(reinterpret_cast<const char*>(data), size);
  for (char& c : ascii) c = static_cast<char>(c & 0x7F);

  std::string utf8, le, be;
  const tv::HResult hr8 = Convert("\xEF\xBB\xBF" + ascii, &utf8);
  const tv::HResult hrLE = Convert("\xFF\xFE" + Widen(ascii, true), &le);
  const tv::HResult hrBE = Convert("\xFE\xFF" + Widen(ascii, false), &be);
  if (hr8 != hrLE || hr8 != hrBE) std::abort();
  const std::string body = Body(utf8, 3);
  if (Body(le, 2) != Widen(body, true) || Body(be, 2) != Widen(body, false)) std::abort();
  if (!utf8.empty() && (utf8.compare(0, 3, "\xEF\xBB\xBF") != 0 || le.compare(0, 2, "\xFF\xFE") != 0 ||
                        be.compare(0, 2, "\xFE\xFF") != 0)) {
    std::abort();
  }
  return 0;
}
