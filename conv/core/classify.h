// Which unit form OFX input is in, told from its first bytes, and the single
// place where the form picks the instance of the document conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ofx_header.h"
#include "result.h"
#include "text_units.h"

namespace tv {

// The marks, NUL-terminated; a mark handed on is written without its NUL.
constexpr char kMarkUtf16BE[] = "\xFE\xFF";
constexpr char kMarkUtf8[] = "\xEF\xBB\xBF";
constexpr char kMarkUtf16LE[] = "\xFF\xFE";

struct Classification {
  TextUnit unit;
  std::size_t start;  // offset of the first unit to convert
  const char* mark;   // written at the head of the output; null for none
};

// Only the first three bytes are looked at. UTF-16 without a mark is told by
// its first character (U+0001 to U+00FF), and its output still gets the mark
// of its form, so every UTF-16 output carries one.
inline Classification ClassifyInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return {TextUnit::Utf16LE, 2, kMarkUtf16LE};
  if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return {TextUnit::Utf16BE, 2, kMarkUtf16BE};
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return {TextUnit::Byte, 3, kMarkUtf8};
  if (size >= 2 && data[0] != 0 && data[1] == 0) return {TextUnit::Utf16LE, 0, kMarkUtf16LE};
  if (size >= 2 && data[0] == 0 && data[1] != 0) return {TextUnit::Utf16BE, 0, kMarkUtf16BE};
  return {TextUnit::Byte, 0, nullptr};
}

// Search is the target's default; the tests and the fuzz differential also
// convert with PortableSearch and compare.
template <class Search = DefaultSearch, class Sink, class Heap>
HResult ConvertOfx(const std::uint8_t* data, std::size_t size, Sink& out, Heap& heap) {
  const Classification form = ClassifyInput(data, size);
  const InputCursor cursor{data + form.start, data + size};
  switch (form.unit) {
    case TextUnit::Utf16LE:
      return ConvertOfxDocument<Utf16LEUnitsOf<Search>>(cursor, out, form.mark, heap);
    case TextUnit::Utf16BE:
      return ConvertOfxDocument<Utf16BEUnitsOf<Search>>(cursor, out, form.mark, heap);
    case TextUnit::Byte:
      break;
  }
  return ConvertOfxDocument<ByteUnitsOf<Search>>(cursor, out, form.mark, heap);
}

}  // namespace tv
