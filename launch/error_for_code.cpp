#include "launch.h"

#include "install.h"
#include "win32_owners.h"

namespace tv {
namespace {

constexpr wchar_t kFailed[] = L"A operação foi concluída com erro.";
constexpr wchar_t kNoMemory[] = L"Espaço insuficiente de armazenamento para concluir a operação.";

}  // namespace

void ShowErrorForCode(DWORD code) {
  // Code 0 has a system text, but it says the operation succeeded.
  if (code == 0) {
    ShowErrorBox(kFailed);
    return;
  }
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // Read before anything else can touch it: it tells whether the formatting
  // itself ran out of memory.
  const DWORD formatError = ::GetLastError();
  UniqueLocal buffer(text);
  if (length != 0 && text != nullptr && text[0] != L'\0') {
    // Shown as the system words it, line ending and all.
    ShowErrorBox(text);
    return;
  }
  ShowErrorBox(code == ERROR_OUTOFMEMORY || formatError == ERROR_OUTOFMEMORY ? kNoMemory : kFailed);
}

int FailWithCode(DWORD code) {
  ShowErrorForCode(code);
  return 1;
}

int FailWithLastError() { return FailWithCode(::GetLastError()); }

}  // namespace tv
