// Owner of what CreateProcessW hands back: the thread handle is closed before
// the process handle, and neither close disturbs the last-error value.
#pragma once

#include <windows.h>

#include "win32_owners.h"

namespace tv {

class UniqueProcessInformation {
 public:
  UniqueProcessInformation() = default;
  UniqueProcessInformation(const UniqueProcessInformation&) = delete;
  UniqueProcessInformation& operator=(const UniqueProcessInformation&) = delete;
  ~UniqueProcessInformation() { Reset(); }

  // For CreateProcessW's last parameter: releases what is held first.
  PROCESS_INFORMATION* Put() {
    Reset();
    return &info_;
  }
  HANDLE Process() const { return info_.hProcess; }
  HANDLE Thread() const { return info_.hThread; }
  DWORD ProcessId() const { return info_.dwProcessId; }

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
