// Shared by the fuzz targets: a sink that keeps the output, and a heap that
// can refuse every block after the first, which takes the indexes behind the
// element table away and leaves the plain searches to answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "native_seam.h"
#include "result.h"

namespace tvfuzz {

class OnlyFirstBlockHeap {
 public:
  void* Alloc(std::size_t bytes) { return allocs_++ == 0 ? heap_.Alloc(bytes) : nullptr; }
  void* ReAlloc(void* block, std::size_t bytes) { return heap_.ReAlloc(block, bytes); }
  void Free(void* block) { heap_.Free(block); }

 private:
  tv::MallocHeap heap_;
  std::size_t allocs_ = 0;
};

inline bool KnownResult(tv::HResult hr) {
  return hr == tv::kOk || hr == tv::kConvEBadFormat || hr == tv::kEUnexpected || hr == tv::kEOutOfMemory;
}

}  // namespace tvfuzz
