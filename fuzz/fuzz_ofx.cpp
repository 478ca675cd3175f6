// OFX input of any kind, classified by its first bytes as the DLL does. The
// conversion is made twice, once with every fast path (the target's unit
// search, the indexes behind the element table, a sink that reserves room
// as the native command's buffer does), once with none of them (the portable
// search, no indexes, one write per piece): results and output must be the
// same.
#include <cstdint>
#include <cstdlib>

#include "classify.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::ReservingStringSink indexed;
  tv::MallocHeap heap;
  const tv::HResult hr = tv::ConvertOfx(data, size, indexed, heap);
  if (!tvfuzz::KnownResult(hr)) std::abort();

  tv::StringSink plain;
  tvfuzz::OnlyFirstBlockHeap noIndexes;
  if (tv::ConvertOfx<tv::PortableSearch>(data, size, plain, noIndexes) != hr || plain.Text() != indexed.Text()) std::abort();
  return 0;
}
