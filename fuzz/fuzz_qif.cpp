/*
 * Converts arbitrary bytes as QIF and aborts on an unexpected result code or on output without the
 * fixed opening.
 */
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "qif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::StringSink out;
  const tv::HResult hr = tv::ConvertQif(data, size, out);
  // A bad-format result is acceptable for arbitrary input; any other failure aborts.
  if (hr != tv::kOk && hr != tv::kConvEBadFormat) std::abort();
  // every document starts the same way, whatever follows
  if (out.Text().compare(0, 54, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<QIF>\r\n") != 0) std::abort();
  return 0;
}
