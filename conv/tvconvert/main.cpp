// tvconvert: converts one statement with tvparse.dll, as a host application
// would: the DLL is loaded from beside this program and called by ordinal.
//
//   tvconvert ofx|qif INPUT OUTPUT
//
// Prints the result code and what it means; the exit code is 0 only when the
// conversion succeeded (1 when it failed, 2 for a wrong command line).
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "dll_path.h"
#include "result.h"
#include "win32_owners.h"
#include "tvparse.h"

namespace {

// Console or pipe, the text goes out as UTF-8.
void Print(const std::wstring& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  DWORD written;
  if (GetConsoleMode(out, &mode)) {
    WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
  WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

std::wstring SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const tv::UniqueLocal owner(text);
  std::wstring s = length > 0 && text != nullptr ? std::wstring(text, length) : L"Win32 error " + std::to_wstring(code);
  while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r' || s.back() == L' ')) s.pop_back();
  return s;
}

std::wstring Ascii(const char* text) { return std::wstring(text, text + std::strlen(text)); }

// The result's name and words, or for a failed file operation the system's
// own text for its error.
std::wstring Meaning(HRESULT hr) {
  if (const tv::ResultText* text = tv::FindResultText(hr)) return Ascii(text->name) + L": " + Ascii(text->words);
  if ((static_cast<unsigned long>(hr) & 0xFFFF0000ul) == 0x80070000ul) {
    return L"Win32 error " + std::to_wstring(hr & 0xFFFF) + L": " + SystemText(hr & 0xFFFF);
  }
  return L"unknown result";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool ofx = argc == 4 && wcscmp(argv[1], L"ofx") == 0;
  const bool qif = argc == 4 && wcscmp(argv[1], L"qif") == 0;
  if (!ofx && !qif) {
    Print(L"usage: tvconvert ofx|qif INPUT OUTPUT\n");
    return 2;
  }
  std::wstring dllPath;
  if (!tv::DllBesideModule(nullptr, &dllPath)) {
    const DWORD error = GetLastError();
    Print(L"cannot tell the folder of tvconvert.exe, where tvparse.dll must lie: " + SystemText(error) + L"\n");
    return 1;
  }
  HMODULE dll = LoadLibraryExW(dllPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (dll == nullptr) {
    const DWORD error = GetLastError();
    Print(L"cannot load " + dllPath + L": " + SystemText(error) + L"\n");
    return 1;
  }
  // ordinal 1 is OFX1ToXML, ordinal 2 QIFToXML
  const auto convert = reinterpret_cast<TVPARSE_CONVERT>(
      reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(ofx ? 1 : 2))));
  if (convert == nullptr) {
    Print(L"tvparse.dll has no export with ordinal " + std::to_wstring(ofx ? 1 : 2) + L"\n");
    FreeLibrary(dll);
    return 1;
  }
  const HRESULT hr = convert(argv[2], argv[3]);
  FreeLibrary(dll);
  wchar_t code[16];
  swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  Print(std::wstring(code) + L" " + Meaning(hr) + L"\n");
  return hr == S_OK ? 0 : 1;
}
