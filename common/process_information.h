// Owner of what CreateProcessW hands back: the thread handle is closed before
// the process handle, and neither close disturbs the last-error value. It
// moves, so a helper that starts a process can hand the process back.
#pragma once

#include <windows.h>

#include "win32_owners.h"

namespace tv {

class UniqueProcessInformation {
 public:
  UniqueProcessInformation() = default;
  UniqueProcessInformation(const UniqueProcessInformation&) = delete;
  UniqueProcessInformation& operator=(const UniqueProcessInformation&) = delete;
  UniqueProcessInformation(UniqueProcessInformation&& other) noexcept : info_(other.Release()) {}
  UniqueProcessInformation& operator=(UniqueProcessInformation&& other) noexcept {
    if (this != &other) {
      Reset();
      info_ = other.Release();
    }
    return *this;
  }
  ~UniqueProcessInformation() { Reset(); }

  // For CreateProcessW's last parameter: releases what is held first.
  PROCESS_INFORMATION* Put() {
    Reset();
    return &info_;
  }
  HANDLE Process() const { return info_.hProcess; }
  HANDLE Thread() const { return info_.hThread; }
  DWORD ProcessId() const { return info_.dwProcessId; }

  // The caller takes over both handles.
  [[nodiscard]] PROCESS_INFORMATION Release() {
    const PROCESS_INFORMATION info = info_;
    info_ = PROCESS_INFORMATION{};
    return info;
  }

  void Reset() {
    // The thread belongs to the process, so it goes first.
    UniqueHandle(info_.hThread).Reset();
    UniqueHandle(info_.hProcess).Reset();
    info_ = PROCESS_INFORMATION{};
  }

 private:
  PROCESS_INFORMATION info_{};
};

}  // namespace tv
