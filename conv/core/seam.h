// The two things the conversion core needs from its host, and nothing more:
//
//   Sink:  bool Write(const void* data, std::size_t bytes);
//          std::uint32_t Error() const;   // the error of the write that failed
//   Heap:  void* Alloc(std::size_t bytes);
//          void* ReAlloc(void* block, std::size_t bytes);  // null: block unchanged
//          void Free(void* block);
//
// The DLL passes a sink over one file handle (one WriteFile per call) and the
// process heap; native builds pass memory or buffered sinks and malloc. Every
// converter is a template over these, so the calls inline and no virtual
// dispatch stands in the scanning loops.
#pragma once

#include <cstddef>

namespace tv {

// Owns one block of the conversion's heap; frees it when it goes away.
template <class Heap>
class HeapBlock {
 public:
  explicit HeapBlock(Heap& heap) : heap_(heap) {}
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  ~HeapBlock() { Reset(); }

  void* Get() const { return block_; }
  Heap& GetHeap() const { return heap_; }
  void Swap(HeapBlock& other) {
    void* b = block_;
    block_ = other.block_;
    other.block_ = b;
  }
  // Takes ownership of a block that came from the same heap.
  void Reset(void* block = nullptr) {
    if (block_ != nullptr) heap_.Free(block_);
    block_ = block;
  }
  // Resizes in place of the old block; on failure the old block stays owned
  // and unchanged.
  bool Resize(std::size_t bytes) {
    void* grown = block_ == nullptr ? heap_.Alloc(bytes) : heap_.ReAlloc(block_, bytes);
    if (grown == nullptr) return false;
    block_ = grown;
    return true;
  }

 private:
  Heap& heap_;
  void* block_ = nullptr;
};

}  // namespace tv
