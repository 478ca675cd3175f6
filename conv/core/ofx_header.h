// The OFX 1.x document around the element tree: the byte-order mark, the XML
// declaration, the KEY:VALUE header turned into a <?OFX ...?> instruction, the
// root element, and the check that nothing but whitespace follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ofx_elements.h"
#include "result.h"
#include "seam.h"
#include "text_units.h"

namespace tv {

enum class HeaderLine { kLine, kEnd, kMalformed };

// Reads one header line at the cursor: its key up to the first ":" (line
// breaks are not looked for there) and its value up to the line break, which
// is consumed. kEnd: the line begins with CR, LF or "<" and ends the header.
template <class U>
HeaderLine ReadHeaderLine(InputCursor& cursor, UnitRange* key, UnitRange* value) {
  if (cursor.AtEnd()) return HeaderLine::kMalformed;
  if (U::Is(cursor.pos, '\r') || U::Is(cursor.pos, '\n') || U::Is(cursor.pos, '<')) return HeaderLine::kEnd;
  key->first = cursor.pos;
  if (!ScanTo<U>(cursor, ":")) return HeaderLine::kMalformed;
  key->last = cursor.pos;
  Advance<U>(cursor);
  if (cursor.AtEnd()) return HeaderLine::kMalformed;
  value->first = cursor.pos;
  if (!ScanTo<U>(cursor, "\r\n")) return HeaderLine::kMalformed;
  value->last = cursor.pos;
  ConsumeLineBreak<U>(cursor);
  return HeaderLine::kLine;
}

enum class Declaration { kPlain, kLatin1, kWindows1252, kUnknown };

// The declaration for 8-bit input without a mark, from the header's values.
template <class U>
Declaration DeclarationFor(UnitRange encoding, UnitRange charset) {
  if (MatchLiteral<U>(encoding, "UNICODE") || MatchLiteral<U>(encoding, "UTF-8")) return Declaration::kPlain;
  if (!MatchLiteral<U>(encoding, "USASCII")) return Declaration::kUnknown;
  if (MatchLiteral<U>(charset, "NONE")) return Declaration::kPlain;
  if (MatchLiteral<U>(charset, "ISO-8859-1")) return Declaration::kLatin1;
  if (MatchLiteral<U>(charset, "1252")) return Declaration::kWindows1252;
  return Declaration::kUnknown;
}

template <class U, class Sink>
bool WriteDeclaration(Sink& out, Declaration declaration) {
  switch (declaration) {
    case Declaration::kPlain:
      return WriteLiteral<U>(out, "<?xml version=\"1.0\"?>");
    case Declaration::kLatin1:
      return WriteLiteral<U>(out, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    case Declaration::kWindows1252:
    case Declaration::kUnknown:
      break;
  }
  return WriteLiteral<U>(out, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>");
}

// Converts one OFX 1.x document from the cursor to the end of the input.
// mark: the byte-order mark to write first (NUL-terminated), or null.
template <class U, class Sink, class Heap>
HResult ConvertOfxDocument(InputCursor cursor, Sink& out, const char* mark, Heap& heap) {
  if (U::kWidth == 2 && (cursor.end - cursor.pos) % 2 != 0) return kConvEBadFormat;
  const std::uint8_t* const base = cursor.pos;

  SkipWhitespace<U>(cursor);
  const bool hasHeader = MatchLiteral<U>(cursor.Rest(), "OFXHEADER:");

  // The header is read twice because the declaration, which comes first in the
  // output, depends on ENCODING and CHARSET lines that may stand anywhere in
  // it. This first pass writes nothing, so a bad header leaves the file empty.
  Declaration declaration = Declaration::kWindows1252;
  if (hasHeader) {
    InputCursor line = cursor;
    UnitRange key, value, encoding, charset;
    bool sawEncoding = false, sawCharset = false;
    for (;;) {
      const HeaderLine read = ReadHeaderLine<U>(line, &key, &value);
      if (read == HeaderLine::kMalformed) return kConvEBadFormat;
      if (read == HeaderLine::kEnd) break;
      if (MatchLiteral<U>(key, "ENCODING")) {
        encoding = value;
        sawEncoding = true;
      } else if (MatchLiteral<U>(key, "CHARSET")) {
        charset = value;
        sawCharset = true;
      }
    }
    if (!sawEncoding || !sawCharset) return kConvEBadFormat;
    if (mark == nullptr) {
      declaration = DeclarationFor<U>(encoding, charset);
      if (declaration == Declaration::kUnknown) return kConvEBadFormat;
    }
  }
  // A mark means Unicode text, whatever the header says.
  if (mark != nullptr) {
    declaration = Declaration::kPlain;
    if (!out.Write(mark, std::strlen(mark))) return HResultFromWin32(out.Error());
  }
  if (!WriteDeclaration<U>(out, declaration)) return HResultFromWin32(out.Error());

  if (hasHeader) {
    if (!WriteLiteral<U>(out, "<?OFX ")) return HResultFromWin32(out.Error());
    UnitRange key, value;
    while (ReadHeaderLine<U>(cursor, &key, &value) == HeaderLine::kLine) {
      if (!CopyUnits(out, key) || !WriteLiteral<U>(out, "=\"") || !CopyUnits(out, value) ||
          !WriteLiteral<U>(out, "\" ")) {
        return HResultFromWin32(out.Error());
      }
    }
    ConsumeLineBreak<U>(cursor);
    if (!WriteLiteral<U>(out, "?>")) return HResultFromWin32(out.Error());
  }

  TagTable table{static_cast<TagEntry*>(heap.Alloc(static_cast<std::size_t>(kInitialTagCapacity) * sizeof(TagEntry))),
                 kInitialTagCapacity, 0};
  if (table.entries == nullptr) return kEOutOfMemory;
  const TagTableRelease<Heap> release(table, heap);
  ElementScope<Sink, Heap> scope(out, heap, table, base, cursor.end);
  const HResult hr = ConvertElement<U>(cursor, scope, 1);
  if (Failed(hr)) return hr;

  if (!CopyUnits(out, SkipWhitespace<U>(cursor))) return HResultFromWin32(out.Error());
  return cursor.AtEnd() ? kOk : kEUnexpected;
}

}  // namespace tv
