// Move-only owners for Win32 resources, one traits type per kind. Closing a
// resource never disturbs the thread's last-error value, so an early return
// after a failed call still reports that call's error.
#pragma once

#include <windows.h>

namespace tv {

// Keeps the last-error value across clean-up.
class LastErrorSaver {
 public:
  LastErrorSaver() : error_(::GetLastError()) {}
  LastErrorSaver(const LastErrorSaver&) = delete;
  LastErrorSaver& operator=(const LastErrorSaver&) = delete;
  ~LastErrorSaver() { ::SetLastError(error_); }

 private:
  DWORD error_;
};

template <class Traits>
class UniqueResource {
 public:
  using Type = typename Traits::Type;

  UniqueResource() = default;
  explicit UniqueResource(Type value) : value_(value) {}
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.Release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~UniqueResource() { Reset(); }

  Type Get() const { return value_; }
  bool Valid() const { return value_ != Traits::Invalid(); }
  explicit operator bool() const { return Valid(); }

  // The caller takes over the resource; dropping the answer would leak it.
  [[nodiscard]] Type Release() {
    Type value = value_;
    value_ = Traits::Invalid();
    return value;
  }
  void Reset(Type value = Traits::Invalid()) {
    // Taking what is already held again must not close it under the owner.
    if (value == value_) return;
    if (value_ != Traits::Invalid()) {
      LastErrorSaver keep;
      Traits::Close(value_);
    }
    value_ = value;
  }
  // For out-parameters: closes what is held and hands out the slot.
  Type* Put() {
    Reset();
    return &value_;
  }

 private:
  Type value_ = Traits::Invalid();
};

// File handles: CreateFileW answers INVALID_HANDLE_VALUE on failure.
struct FileHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::CloseHandle(h); }
};

// Kernel handles (process, thread, duplicated handles): null when absent.
// Never wrap GetCurrentProcess(): its value equals INVALID_HANDLE_VALUE.
struct KernelHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::CloseHandle(h); }
};

struct ProcessHeapTraits {
  using Type = void*;
  static Type Invalid() { return nullptr; }
  static void Close(Type p) { ::HeapFree(::GetProcessHeap(), 0, p); }
};

// Strings that a helper puts together on the process heap.
struct HeapStringTraits {
  using Type = wchar_t*;
  static Type Invalid() { return nullptr; }
  static void Close(Type p) { ::HeapFree(::GetProcessHeap(), 0, p); }
};

struct LocalTraits {
  using Type = HLOCAL;
  static Type Invalid() { return nullptr; }
  static void Close(Type p) { ::LocalFree(p); }
};

using UniqueFile = UniqueResource<FileHandleTraits>;
using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueHeapBlock = UniqueResource<ProcessHeapTraits>;
using UniqueHeapString = UniqueResource<HeapStringTraits>;
using UniqueLocal = UniqueResource<LocalTraits>;

}  // namespace tv
