// The native command's file frame: the input read whole into one block and
// closed before the output is opened, output through a buffer that is flushed
// on every path, and the output closed before the block is freed.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text_units.h"

namespace tv {
namespace posix {

// Owns the input block: one private anonymous mapping for a file of known
// size, or a malloc block that grows for a pipe.
class Block {
 public:
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    if (mapped_) {
      ::munmap(data_, capacity_);
    } else {
      std::free(data_);
    }
  }

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Once, for a file of known size. Filling a block of tens of megabytes in
  // pages of 4 KiB costs a fault per page, more than the conversion of what
  // the page holds; asking for huge pages (where the system grants them)
  // takes that cost away. Only the pages touched are ever resident.
  bool Allocate(std::size_t capacity) {
    if (capacity == 0) capacity = 1;
    void* block = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
#if defined(MADV_HUGEPAGE)
    ::madvise(block, capacity, MADV_HUGEPAGE);  // a hint: refused, the block is still good
#endif
    data_ = static_cast<std::uint8_t*>(block);
    capacity_ = capacity;
    mapped_ = true;
    return true;
  }
  // For a pipe, whose size is learnt by reading it.
  bool Grow(std::size_t capacity) {
    if (mapped_) return false;
    void* grown = std::realloc(data_, capacity == 0 ? 1 : capacity);
    if (grown == nullptr) return false;
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
    return true;
  }
  std::size_t capacity() const { return capacity_; }
  void SetSize(std::size_t size) { size_ = size; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
};

// Closes a descriptor it owns; standard input and output are borrowed.
class Descriptor {
 public:
  Descriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  int get() const { return fd_; }
  // 0, or the errno of a close that failed (a write that the system
  // deferred may fail only here).
  int Close() {
    int error = 0;
    if (owned_ && fd_ >= 0 && ::close(fd_) != 0) error = errno;
    fd_ = -1;
    return error;
  }

 private:
  int fd_;
  bool owned_;
};

// ReadWhole's answers for a regular file whose bytes are not the file that
// was sized: it grew while it was read, or it ended before its size. None of
// them is converted, since a cut statement must not pass as a complete one.
constexpr int kChangedWhileRead = -1;
constexpr int kShortRead = -2;

// Reads the whole input into block: 0, kChangedWhileRead, kShortRead, or the
// errno that stopped it. A regular file is read into a block of its size; a
// pipe grows the block.
inline int ReadWhole(const char* path, Block* block) {
  const bool stdinput = std::strcmp(path, "-") == 0;
  Descriptor in(stdinput ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC), !stdinput);
  if (in.get() < 0) return errno;
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  const bool sized = S_ISREG(st.st_mode);
  if (sized && static_cast<std::uint64_t>(st.st_size) >= (std::uint64_t{1} << 32)) return EFBIG;
  // one byte more than the size, so that the end of the file is seen
  if (!(sized ? block->Allocate(static_cast<std::size_t>(st.st_size) + 1) : block->Grow(1 << 16))) return ENOMEM;
  std::size_t size = 0;
  for (;;) {
    if (size == block->capacity()) {
      if (sized) return kChangedWhileRead;
      if (!block->Grow(block->capacity() * 2)) return ENOMEM;
    }
    const ssize_t n = ::read(in.get(), block->data() + size, block->capacity() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
    if (size >= (std::size_t{1} << 32) - 1) return EFBIG;
  }
  if (sized && size != static_cast<std::size_t>(st.st_size)) return kShortRead;
  block->SetSize(size);
  return in.Close();
}

// Output through a buffer of its own. The converters see one sink whose
// writes can fail; the error kept is the errno of the write that failed.
class BufferedSink {
 public:
  explicit BufferedSink(int fd) : fd_(fd) {}

  // Most pieces are a few bytes (a "<", a name, a line break): those are
  // copied by hand, which costs less than a call to memcpy.
  bool Write(const void* data, std::size_t bytes) {
    if (bytes <= kSmall && used_ <= kCapacity - kSmall) {
      CopyBytes(buffer_ + used_, static_cast<const std::uint8_t*>(data), bytes);
      used_ += bytes;
      return true;
    }
    return WriteLarge(data, bytes);
  }
  // Room for bytes at the end of the buffer, which the converters fill
  // themselves; null when that many do not fit, or a write failed.
  std::uint8_t* Reserve(std::size_t bytes) {
    if (bytes > kCapacity - used_ && (!Flush() || bytes > kCapacity)) return nullptr;
    std::uint8_t* room = buffer_ + used_;
    used_ += bytes;
    return room;
  }
  bool Flush() {
    if (error_ != 0) return false;
    const std::size_t pending = used_;
    used_ = 0;
    return WriteThrough(buffer_, pending);
  }
  std::uint32_t Error() const { return static_cast<std::uint32_t>(error_); }
  bool Failed() const { return error_ != 0; }

 private:
  static constexpr std::size_t kCapacity = 1 << 16;
  static constexpr std::size_t kSmall = 32;

  bool WriteLarge(const void* data, std::size_t bytes) {
    if (error_ != 0) return false;
    if (bytes > sizeof buffer_ - used_) {
      if (!Flush()) return false;
      if (bytes >= sizeof buffer_) return WriteThrough(static_cast<const std::uint8_t*>(data), bytes);
    }
    std::memcpy(buffer_ + used_, data, bytes);
    used_ += bytes;
    return true;
  }

  bool WriteThrough(const std::uint8_t* p, std::size_t bytes) {
    while (bytes > 0) {
      const ssize_t n = ::write(fd_, p, bytes);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      p += n;
      bytes -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_;
  int error_ = 0;
  std::size_t used_ = 0;
  std::uint8_t buffer_[kCapacity];
};

}  // namespace posix
}  // namespace tv
