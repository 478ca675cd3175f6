// Result codes of the conversion library, as plain 32-bit values so that the
// core builds without the Windows headers.
#pragma once

#include <cstdint>

namespace tv {

using HResult = std::int32_t;

constexpr HResult kOk = 0;
constexpr HResult kConvEBadFormat = static_cast<HResult>(0x80040200u);
constexpr HResult kEUnexpected = static_cast<HResult>(0x8000FFFFu);
constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000Eu);

// Our own mapping: an error value of 0 still gives a failure (0x80070000),
// unlike the SDK macro, which would turn it into success.
constexpr HResult HResultFromWin32(std::uint32_t error) {
  return static_cast<HResult>(0x80070000u | (error & 0xFFFFu));
}

constexpr bool Failed(HResult hr) { return hr < 0; }
constexpr bool Succeeded(HResult hr) { return hr >= 0; }

// What the programs that print a result call it and say about it; the
// README's table of result codes shows the same names and words. Failed file
// operations are not here: each program explains them in the system's words.
struct ResultText {
  HResult code;
  const char* name;
  const char* words;
};

constexpr ResultText kResultTexts[] = {
    {kOk, "S_OK", "converted"},
    {kConvEBadFormat, "CONV_E_BADFORMAT", "malformed input"},
    {kEUnexpected, "E_UNEXPECTED", "something other than whitespace follows the OFX document"},
    {kEOutOfMemory, "E_OUTOFMEMORY", "the input is too large, or memory ran out"},
};

// The row for hr, or null.
constexpr const ResultText* FindResultText(HResult hr) {
  for (const ResultText& row : kResultTexts) {
    if (row.code == hr) return &row;
  }
  return nullptr;
}

}  // namespace tv
