// The element body of an OFX 1.x document: an SGML tree whose data elements
// mostly leave out their end tags. The input itself tells which names have end
// tags; every other name is closed right behind its value, and "OFC" without
// an end tag stays open until the end tag of its parent or the end of input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "result.h"
#include "seam.h"
#include "tag_index.h"
#include "text_units.h"

namespace tv {

constexpr std::int32_t kInitialTagCapacity = 64;

// Frees the table's array when the conversion is over, wherever growth has
// moved it by then.
template <class Heap>
class TagTableRelease {
 public:
  TagTableRelease(TagTable& table, Heap& heap) : table_(table), heap_(heap) {}
  TagTableRelease(const TagTableRelease&) = delete;
  TagTableRelease& operator=(const TagTableRelease&) = delete;
  ~TagTableRelease() {
    if (table_.entries != nullptr) heap_.Free(table_.entries);
    table_.entries = nullptr;
  }

 private:
  TagTable& table_;
  Heap& heap_;
};

// Each element with end tag (and each "OFC") is one level of recursion. Real
// statements nest about ten deep; the limit keeps any input from running the
// caller's stack out, even on a thread with a small stack. It counts those
// aggregates only: a data element never calls deeper, so the one inside the
// innermost aggregate costs one frame more and no level.
constexpr int kMaxElementDepth = 256;

// Grows the table's array to twice its capacity, keeping its entries. On
// failure the old array stays as it was, for its owner to free.
template <class Heap>
HResult GrowTagTable(TagTable& table, Heap& heap) {
  if (table.entries == nullptr) return kEUnexpected;
  if (table.capacity > INT32_MAX / 2 ||
      static_cast<std::size_t>(table.capacity) * 2 > SIZE_MAX / sizeof(TagEntry)) {
    return kEOutOfMemory;
  }
  const std::int32_t capacity = table.capacity * 2;
  void* grown = heap.ReAlloc(table.entries, static_cast<std::size_t>(capacity) * sizeof(TagEntry));
  if (grown == nullptr) return kEOutOfMemory;
  table.entries = static_cast<TagEntry*>(grown);
  table.capacity = capacity;
  return kOk;
}

// Everything one conversion's elements share: the output, the heap, the table
// and its two indexes, and the bounds of the input.
template <class Sink, class Heap>
struct ElementScope {
  // base: the first unit of the document; nothing before it is ever read.
  ElementScope(Sink& out, Heap& heap, TagTable& table, const std::uint8_t* base, const std::uint8_t* end)
      : out(out), heap(heap), table(table), names(heap), endTags(heap, base, end), base(base), end(end) {}

  Sink& out;
  Heap& heap;
  TagTable& table;
  TagNameIndex<Heap> names;
  EndTagIndex<Heap> endTags;
  const std::uint8_t* base;
  const std::uint8_t* end;
};

enum class ElementKind { kWithoutEndTag, kWithEndTag, kOfc };

// Looks the name up, or searches for its end tag and appends it; the kind of a
// name is fixed at its first start tag.
template <class U, class Sink, class Heap>
HResult ClassifyElement(ElementScope<Sink, Heap>& scope, UnitRange name, const std::uint8_t* afterStartTag,
                        ElementKind* kind) {
  TagTable& table = scope.table;
  std::uint32_t tag = 0;
  std::int32_t found = scope.names.Find(table, name, &tag);
  if (found < 0) {
    const bool endTagFollows = scope.endTags.template Occurs<U>(name, hash61::Of(name), afterStartTag);
    if (table.count == table.capacity) {
      const HResult hr = GrowTagTable(table, scope.heap);
      if (Failed(hr)) return hr;
    }
    table.entries[table.count] = TagEntry{name, endTagFollows};
    found = table.count++;
    scope.names.Added(table, found, tag);
  }
  scope.names.Met(found);
  const bool hasEndTag = table.entries[found].hasEndTag;
  if (hasEndTag) {
    *kind = ElementKind::kWithEndTag;
  } else if (name.Bytes() == 3 * U::kWidth && MatchLiteral<U>(name, "OFC")) {
    *kind = ElementKind::kOfc;
  } else {
    *kind = ElementKind::kWithoutEndTag;
  }
  return kOk;
}

// The text in front of an end tag, the end tag of name, then the whitespace
// that goes behind it.
template <class U, class Sink>
bool WriteEndTag(Sink& out, UnitRange text, UnitRange name, UnitRange behind) {
  return WriteTag<U>(out, text, "</", name, ">", behind);
}

// Converts the element whose start tag is at the cursor, with everything in
// it. On success the cursor stands behind its own end tag (element with end
// tag), or at the tag that ended it, which is left for the caller. depth is 1
// for the root and one more for each aggregate around the element.
template <class U, class Sink, class Heap>
HResult ConvertElement(InputCursor& cursor, ElementScope<Sink, Heap>& scope, int depth) {
  constexpr std::size_t w = U::kWidth;
  Sink& out = scope.out;

  if (cursor.AtEnd() || !U::Is(cursor.pos, '<')) return kConvEBadFormat;
  cursor.pos += w;
  UnitRange name{cursor.pos, cursor.pos};
  if (!ScanTo<U>(cursor, ">")) return kConvEBadFormat;
  name.last = cursor.pos;
  cursor.pos += w;
  if (!WriteTag<U>(out, UnitRange{}, "<", name, ">", UnitRange{})) {
    return HResultFromWin32(out.Error());
  }

  ElementKind kind;
  const HResult classified = ClassifyElement<U>(scope, name, cursor.pos, &kind);
  if (Failed(classified)) return classified;
  if (kind != ElementKind::kWithoutEndTag && depth > kMaxElementDepth) return kConvEBadFormat;

  for (;;) {
    // Input that stops inside an element is a truncated statement, never a
    // complete one; only "OFC" is closed by the end of the input.
    if (cursor.AtEnd() && kind != ElementKind::kOfc) return kConvEBadFormat;

    const std::uint8_t* segmentStart = cursor.pos;
    // Most segments between tags are empty: a tag right behind the end of
    // the previous element.
    const bool atTag = (!cursor.AtEnd() && U::Is(cursor.pos, '<')) || ScanTo<U>(cursor, "<");
    if (!atTag && kind != ElementKind::kOfc) return kConvEBadFormat;

    const UnitRange segment{segmentStart, cursor.pos};
    const UnitRange text{segment.first, TrimTrailingWhitespace<U>(segment, scope.base)};
    const UnitRange trailing{text.last, segment.last};

    if (!atTag) {
      // "OFC" ended by the end of the input: the end tag follows the text and
      // the whitespace goes behind it, as for a data element, so that the
      // output ends the way the input did.
      if (!WriteEndTag<U>(out, text, name, trailing)) return HResultFromWin32(out.Error());
      return kOk;
    }

    // What ends the segment is looked at only after its text was written, so
    // a failure here leaves the text in the output.
    bool malformed = scope.end - cursor.pos == static_cast<std::ptrdiff_t>(w);  // "<" is the last unit
    const bool endTag = !malformed && U::Is(cursor.pos + w, '/');
    InputCursor endTagClose{cursor.pos, scope.end};
    if (endTag) {
      endTagClose.pos += 2 * w;
      malformed = !ScanTo<U>(endTagClose, ">");
    }
    if (malformed) return CopyUnits(out, text) ? kConvEBadFormat : HResultFromWin32(out.Error());

    if (kind == ElementKind::kWithoutEndTag) {
      // Closed right behind its value: line breaks and indentation stay outside.
      if (!WriteEndTag<U>(out, text, name, trailing)) return HResultFromWin32(out.Error());
      return kOk;
    }

    if (!CopyUnits(out, text) || !CopyUnits(out, trailing)) return HResultFromWin32(out.Error());
    if (!endTag) {
      const HResult child = ConvertElement<U>(cursor, scope, depth + 1);
      if (Failed(child)) return child;
      continue;
    }

    // An end tag. Its own closes an element with end tag and is consumed. Any
    // other end tag, and every end tag that meets "OFC", closes this element
    // and is left for the caller to match against its own name.
    if (!WriteEndTag<U>(out, UnitRange{}, name, UnitRange{})) return HResultFromWin32(out.Error());
    if (kind == ElementKind::kWithEndTag && RangesEqual(UnitRange{cursor.pos + 2 * w, endTagClose.pos}, name)) {
      cursor.pos = endTagClose.pos + w;
    }
    return kOk;
  }
}

}  // namespace tv
