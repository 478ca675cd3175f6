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

}  // namespace tv
