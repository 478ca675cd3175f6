// Sinks and a heap for hosts other than the DLL: the native tests, the fuzz
// targets and the command-line tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tv {

class MallocHeap {
 public:
  void* Alloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
  void* ReAlloc(void* block, std::size_t bytes) { return std::realloc(block, bytes == 0 ? 1 : bytes); }
  void Free(void* block) { std::free(block); }
};

// Collects the output in memory.
class StringSink {
 public:
  bool Write(const void* data, std::size_t bytes) {
    text_.append(static_cast<const char*>(data), bytes);
    ++writes_;
    return true;
  }
  std::uint32_t Error() const { return 0; }

  const std::string& Text() const { return text_; }
  std::size_t Writes() const { return writes_; }

 private:
  std::string text_;
  std::size_t writes_ = 0;
};

// The same output in memory, and room offered at its end the way the native
// command's buffer offers it, so that tests and fuzzing also take the
// converters' path for sinks that reserve, and compare it with the plain one.
class ReservingStringSink {
 public:
  bool Write(const void* data, std::size_t bytes) {
    text_.append(static_cast<const char*>(data), bytes);
    return true;
  }
  // Valid until the next call; the converters fill it at once.
  std::uint8_t* Reserve(std::size_t bytes) {
    const std::size_t at = text_.size();
    text_.resize(at + bytes);
    return reinterpret_cast<std::uint8_t*>(&text_[0]) + at;
  }
  std::uint32_t Error() const { return 0; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace tv
