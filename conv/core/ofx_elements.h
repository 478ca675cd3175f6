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

struct TagEntry {
  UnitRange name;     // at the first start tag of the name, between "<" and ">"
  bool hasEndTag;     // its end tag occurs somewhere after that start tag
};

struct TagTable {
  TagEntry* entries;
  std::int32_t capacity;
  std::int32_t count;
};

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

// Finds a name's entry without passing over every entry: a hash of the name
// picks a slot, and the entry's own units confirm it. Names in the table are
// distinct, so the entry found is the one a pass from index 0 would find.
template <class Heap>
class TagNameIndex {
 public:
  explicit TagNameIndex(Heap& heap) : slots_(heap) {}

  // The index of the entry named name, or -1.
  std::int32_t Find(const TagTable& table, UnitRange name, std::uint32_t tag) const {
    if (!available_) {
      for (std::int32_t i = 0; i < table.count; ++i) {
        if (RangesEqual(table.entries[i].name, name)) return i;
      }
      return -1;
    }
    if (slotCount_ == 0) return -1;
    const Slot* slots = Slots();
    for (std::size_t i = tag & (slotCount_ - 1);; i = (i + 1) & (slotCount_ - 1)) {
      if (slots[i].entry < 0) return -1;
      if (slots[i].tag == tag && RangesEqual(table.entries[slots[i].entry].name, name)) return slots[i].entry;
    }
  }

  // Called after entry index was stored; keeps the slots at most half full.
  void Added(const TagTable& table, std::int32_t index, std::uint32_t tag) {
    if (!available_) return;
    const std::size_t wanted = static_cast<std::size_t>(table.capacity) * 2;
    if (slotCount_ < wanted) {
      if (!Rebuild(table, wanted)) {
        slots_.Reset();
        slotCount_ = 0;
        available_ = false;
        return;
      }
    } else {
      Place(tag, index);
    }
  }

 private:
  struct Slot {
    std::uint32_t tag;    // QuickHash of the name
    std::int32_t entry;   // -1 for a free slot
  };

  Slot* Slots() const { return static_cast<Slot*>(slots_.Get()); }

  void Place(std::uint32_t tag, std::int32_t entry) {
    Slot* slots = Slots();
    std::size_t i = tag & (slotCount_ - 1);
    while (slots[i].entry >= 0) i = (i + 1) & (slotCount_ - 1);
    slots[i] = {tag, entry};
  }

  bool Rebuild(const TagTable& table, std::size_t slotCount) {
    if (slotCount > SIZE_MAX / sizeof(Slot)) return false;
    slots_.Reset();
    slotCount_ = 0;
    if (!slots_.Resize(slotCount * sizeof(Slot))) return false;
    slotCount_ = slotCount;
    Slot* slots = Slots();
    for (std::size_t i = 0; i < slotCount; ++i) slots[i] = {0, -1};
    for (std::int32_t e = 0; e < table.count; ++e) {
      Place(QuickHash(table.entries[e].name), e);
    }
    return true;
  }

  HeapBlock<Heap> slots_;
  std::size_t slotCount_ = 0;
  bool available_ = true;
};

// Everything one conversion's elements share: the output, the heap, the table
// and its two indexes, and the bounds of the input.
template <class Sink, class Heap>
struct ElementScope {
  ElementScope(Sink& out, Heap& heap, TagTable& table, const std::uint8_t* base, const std::uint8_t* end)
      : out(out), heap(heap), table(table), names(heap), endTags(heap), base(base), end(end) {}

  Sink& out;
  Heap& heap;
  TagTable& table;
  TagNameIndex<Heap> names;
  EndTagIndex<Heap> endTags;
  // Statements repeat the same sequences of names, so the entry that followed
  // the previous one last time is tried first; its units confirm it.
  std::int32_t successor[256] = {};  // entry index plus one; 0 for none
  std::int32_t previous = 0;
  const std::uint8_t* base;  // the first unit of the document; nothing before it is ever read
  const std::uint8_t* end;
};

enum class ElementKind { kWithoutEndTag, kWithEndTag, kOfc };

// Looks the name up, or searches for its end tag and appends it; the kind of a
// name is fixed at its first start tag.
template <class U, class Sink, class Heap>
HResult ClassifyElement(ElementScope<Sink, Heap>& scope, UnitRange name, const std::uint8_t* afterStartTag,
                        ElementKind* kind) {
  TagTable& table = scope.table;
  std::int32_t& guess = scope.successor[scope.previous & 0xFF];
  std::int32_t found = guess - 1;
  if (found < 0 || !RangesEqual(table.entries[found].name, name)) {
    const std::uint32_t tag = QuickHash(name);
    found = scope.names.Find(table, name, tag);
    if (found < 0) {
      const bool endTagFollows =
          scope.endTags.template Occurs<U>(name, hash61::Of(name), afterStartTag, scope.base, scope.end);
      if (table.count == table.capacity) {
        const HResult hr = GrowTagTable(table, scope.heap);
        if (Failed(hr)) return hr;
      }
      table.entries[table.count] = TagEntry{name, endTagFollows};
      found = table.count++;
      scope.names.Added(table, found, tag);
    }
    guess = found + 1;
  }
  scope.previous = found;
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

template <class U, class Sink>
bool WriteEndTag(Sink& out, UnitRange name) {
  return WriteLiteral<U>(out, "</") && CopyUnits(out, name) && WriteLiteral<U>(out, ">");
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
  if (!WriteLiteral<U>(out, "<") || !CopyUnits(out, name) || !WriteLiteral<U>(out, ">")) {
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
    const bool atTag = ScanTo<U>(cursor, "<");
    if (!atTag && kind != ElementKind::kOfc) return kConvEBadFormat;

    const UnitRange segment{segmentStart, cursor.pos};
    const UnitRange text{segment.first, TrimTrailingWhitespace<U>(segment)};
    const UnitRange trailing{text.last, segment.last};
    if (!CopyUnits(out, text)) return HResultFromWin32(out.Error());

    if (!atTag) {
      // "OFC" ended by the end of the input: the end tag follows the text and
      // the whitespace goes behind it, as for a data element, so that the
      // output ends the way the input did.
      if (!WriteEndTag<U>(out, name) || !CopyUnits(out, trailing)) return HResultFromWin32(out.Error());
      return kOk;
    }

    if (scope.end - cursor.pos == static_cast<std::ptrdiff_t>(w)) return kConvEBadFormat;  // "<" is the last unit
    const bool endTag = U::Is(cursor.pos + w, '/');
    InputCursor endTagClose{cursor.pos + 2 * w, scope.end};
    if (endTag && !ScanTo<U>(endTagClose, ">")) return kConvEBadFormat;

    if (kind == ElementKind::kWithoutEndTag) {
      // Closed right behind its value: line breaks and indentation stay outside.
      if (!WriteEndTag<U>(out, name) || !CopyUnits(out, trailing)) return HResultFromWin32(out.Error());
      return kOk;
    }

    if (!CopyUnits(out, trailing)) return HResultFromWin32(out.Error());
    if (!endTag) {
      const HResult child = ConvertElement<U>(cursor, scope, depth + 1);
      if (Failed(child)) return child;
      continue;
    }

    // An end tag. Its own closes an element with end tag and is consumed. Any
    // other end tag, and every end tag that meets "OFC", closes this element
    // and is left for the caller to match against its own name.
    if (!WriteEndTag<U>(out, name)) return HResultFromWin32(out.Error());
    if (kind == ElementKind::kWithEndTag && RangesEqual(UnitRange{cursor.pos + 2 * w, endTagClose.pos}, name)) {
      cursor.pos = endTagClose.pos + w;
    }
    return kOk;
  }
}

}  // namespace tv
