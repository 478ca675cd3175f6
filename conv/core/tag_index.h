// The element table and the accelerators behind it. They never decide
// anything on their own: a hash or a guess only narrows where to look, and
// every answer is confirmed by comparing the units themselves, so the results
// are exactly those of the plain searches they replace. When one of them
// cannot get memory it simply goes away and the plain search answers instead;
// the tests and the fuzz differential run both ways and compare.
//
// The two indexes turn passes over the table and over the rest of the input
// into lookups, which pays in every host. The guess of the next name and the
// quick hash only save instructions per element: they pay in the buffered
// native command, while in the DLL every element costs several WriteFile
// calls that dwarf them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "seam.h"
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

// Polynomial hash of a run of bytes modulo the prime 2^61 - 1, evaluated from
// the last byte backwards: extending a run by one byte on its left is one step,
// h' = byte + kBase * h, which is what lets the end-tag index hash every end
// tag name while it walks back from the tag's ">" exactly once.
//
// Every hit is confirmed by the units, so a collision is never a wrong answer;
// but it is a slow one, a plain search over the rest of the input. Modulo a
// power of two, polynomial hashes of distinct names collide by construction
// (runs built like the Thue-Morse sequence collide for every base), so an
// input could make most of its names fall back to the plain search and the
// conversion quadratic. Modulo a prime two distinct names of length n collide
// with a chance of about n / 2^61.
namespace hash61 {

constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;
constexpr std::uint64_t kBase = 0x0B5AD4ECEDA1CE2Bull % kPrime;

inline std::uint64_t Reduce(std::uint64_t x) {
  x = (x & kPrime) + (x >> 61);
  return x >= kPrime ? x - kPrime : x;
}

// a, b < 2^61, in 32-bit halves: 2^64 = 8 and 2^61 = 1 modulo kPrime. This is
// the path of targets without a 128-bit product, such as i686.
inline std::uint64_t MulModSplit(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t low = a0 * b0;            // < 2^64
  const std::uint64_t mid = a1 * b0 + a0 * b1;  // < 2^62
  const std::uint64_t high = a1 * b1;           // < 2^58
  const std::uint64_t sum =
      Reduce(low) + (mid >> 29) + ((mid & ((std::uint64_t{1} << 29) - 1)) << 32) + (high << 3);
  return Reduce(Reduce(sum));
}

#if defined(__SIZEOF_INT128__)
__extension__ using Uint128 = unsigned __int128;
inline std::uint64_t MulMod(std::uint64_t a, std::uint64_t b) {
  const Uint128 p = static_cast<Uint128>(a) * b;
  return Reduce((static_cast<std::uint64_t>(p) & kPrime) + static_cast<std::uint64_t>(p >> 61));
}
#else
inline std::uint64_t MulMod(std::uint64_t a, std::uint64_t b) { return MulModSplit(a, b); }
#endif

inline std::uint64_t Prepend(std::uint64_t hash, std::uint8_t byte) {
  return Reduce(byte + MulMod(kBase, hash));
}

inline std::uint64_t Of(UnitRange range) {
  std::uint64_t h = 0;
  for (const std::uint8_t* p = range.last; p != range.first;) h = Prepend(h, *--p);
  return h;
}

}  // namespace hash61

// A quick hash for finding a name that the table already holds, taken at
// every start tag; collisions only cost a comparison, so it need not be the
// rolling hash above.
inline std::uint32_t QuickHash(UnitRange range) {
  constexpr std::uint64_t kMix = 0xFF51AFD7ED558CCDull;
  std::uint64_t h = range.Bytes() * 0x9E3779B97F4A7C15ull;
  const std::uint8_t* p = range.first;
  std::size_t n = range.Bytes();
  std::uint64_t chunk;
  for (; n >= 8; p += 8, n -= 8) {
    std::memcpy(&chunk, p, 8);
    h = (h ^ chunk) * kMix;
    h ^= h >> 32;
  }
  // The last bytes as two fixed-size loads that may overlap, never reading
  // outside the name.
  if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    chunk = (std::uint64_t{head} << 32) | tail;
  } else {
    chunk = 0;
    for (std::size_t i = 0; i < n; ++i) chunk = (chunk << 8) | p[i];
  }
  h = (h ^ chunk) * kMix;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h ^ (h >> 29));
}

// The plain end-tag search: is there, at or after from, a "<" "/" name ">"
// lying wholly inside the input? Nesting plays no part.
template <class U>
bool SearchEndTag(UnitRange name, const std::uint8_t* from, const std::uint8_t* end) {
  const std::size_t tagBytes = name.Bytes() + 3 * U::kWidth;
  InputCursor cursor{from, end};
  while (ScanTo<U>(cursor, "<")) {
    const std::uint8_t* p = cursor.pos;
    if (static_cast<std::size_t>(end - p) < tagBytes) return false;
    if (U::Is(p + U::kWidth, '/') && U::Is(p + 2 * U::kWidth + name.Bytes(), '>') &&
        (name.Empty() || std::memcmp(p + 2 * U::kWidth, name.first, name.Bytes()) == 0)) {
      return true;
    }
    cursor.pos += U::kWidth;
  }
  return false;
}

// Finds a name's entry without passing over every entry: a hash of the name
// picks a slot, and the entry's own units confirm it. Names in the table are
// distinct, so the entry found is the one a pass from index 0 would find.
// Statements repeat the same sequences of names, so before hashing it tries
// the entry that followed the previous name last time.
template <class Heap>
class TagNameIndex {
 public:
  explicit TagNameIndex(Heap& heap) : slots_(heap), successors_(heap) {}

  // The index of the entry named name, or -1; then *tag holds the name's
  // QuickHash, for Added.
  std::int32_t Find(const TagTable& table, UnitRange name, std::uint32_t* tag) const {
    if (!available_) {
      for (std::int32_t i = 0; i < table.count; ++i) {
        if (RangesEqual(table.entries[i].name, name)) return i;
      }
      return -1;
    }
    if (slotCount_ != 0) {
      const std::int32_t guess = Successors()[previous_] - 1;
      if (guess >= 0 && RangesEqual(table.entries[guess].name, name)) return guess;
    }
    *tag = QuickHash(name);
    if (slotCount_ == 0) return -1;
    const Slot* slots = Slots();
    for (std::size_t i = *tag & (slotCount_ - 1);; i = (i + 1) & (slotCount_ - 1)) {
      if (slots[i].entry < 0) return -1;
      if (slots[i].tag == *tag && RangesEqual(table.entries[slots[i].entry].name, name)) return slots[i].entry;
    }
  }

  // Called after entry index was stored; keeps the slots at most half full.
  void Added(const TagTable& table, std::int32_t index, std::uint32_t tag) {
    if (!available_) return;
    const std::size_t wanted = static_cast<std::size_t>(table.capacity) * 2;
    if (slotCount_ < wanted) {
      if (!Rebuild(table, wanted)) {
        slots_.Reset();
        successors_.Reset();
        slotCount_ = 0;
        available_ = false;
        return;
      }
    } else {
      Place(tag, index);
    }
  }

  // Called with the entry of every start tag, found or added.
  void Met(std::int32_t index) {
    if (slotCount_ == 0) return;
    Successors()[previous_] = index + 1;
    previous_ = static_cast<std::uint32_t>(index) & (kSuccessors - 1);
  }

 private:
  struct Slot {
    std::uint32_t tag;    // QuickHash of the name
    std::int32_t entry;   // -1 for a free slot
  };
  static constexpr std::size_t kSuccessors = 256;  // entry index plus one, by previous index modulo 256

  Slot* Slots() const { return static_cast<Slot*>(slots_.Get()); }
  std::int32_t* Successors() const { return static_cast<std::int32_t*>(successors_.Get()); }

  void Place(std::uint32_t tag, std::int32_t entry) {
    Slot* slots = Slots();
    std::size_t i = tag & (slotCount_ - 1);
    while (slots[i].entry >= 0) i = (i + 1) & (slotCount_ - 1);
    slots[i] = {tag, entry};
  }

  bool Rebuild(const TagTable& table, std::size_t slotCount) {
    if (slotCount > SIZE_MAX / sizeof(Slot)) return false;
    if (successors_.Get() == nullptr) {
      if (!successors_.Resize(kSuccessors * sizeof(std::int32_t))) return false;
      std::memset(successors_.Get(), 0, kSuccessors * sizeof(std::int32_t));
    }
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
  HeapBlock<Heap> successors_;
  std::size_t slotCount_ = 0;
  std::uint32_t previous_ = 0;
  bool available_ = true;
};

// Where the last end tag of every name stands. Built on first use with one pass
// over the input: every "</" has exactly one candidate name, the units up to
// the next ">", since a name never holds ">". Candidates that share their ">"
// are suffixes of one another, so one backward walk from that ">" hashes all of
// them and each unit is hashed at most once.
template <class Heap>
class EndTagIndex {
 public:
  // The document runs from base to end; nothing outside it is ever read.
  EndTagIndex(Heap& heap, const std::uint8_t* base, const std::uint8_t* end)
      : slots_(heap), base_(base), end_(end) {}

  // Whether "</" name ">" stands at or after from; hash is hash61::Of(name).
  template <class U>
  bool Occurs(UnitRange name, std::uint64_t hash, const std::uint8_t* from) {
    if (state_ == State::kUnbuilt) state_ = Build<U>() ? State::kReady : State::kUnavailable;
    if (state_ == State::kUnavailable) return SearchEndTag<U>(name, from, end_);

    const Slot* slot = Probe(hash, static_cast<std::uint32_t>(name.Bytes()));
    if (slot->lastPlusOne == 0) return false;
    const std::uint8_t* last = base_ + (slot->lastPlusOne - 1);
    if (last < from) return false;  // every tag of this hash, so every tag of this name, lies before
    // The candidate at last ends in ">" by construction; its units decide.
    if (std::memcmp(last + 2 * U::kWidth, name.first, name.Bytes()) == 0) return true;
    return SearchEndTag<U>(name, from, end_);  // another name with the same hash
  }

 private:
  enum class State { kUnbuilt, kReady, kUnavailable };
  struct Slot {
    std::uint64_t hash;
    std::uint32_t bytes;
    std::uint32_t lastPlusOne;  // offset of the "<" from base, plus one; 0 for a free slot
  };

  Slot* Slots() const { return static_cast<Slot*>(slots_.Get()); }

  Slot* Probe(std::uint64_t hash, std::uint32_t bytes) const {
    Slot* slots = Slots();
    for (std::size_t i = static_cast<std::size_t>(hash) & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots[i];
      if (s.lastPlusOne == 0 || (s.hash == hash && s.bytes == bytes)) return &s;
    }
  }

  bool Resize(std::size_t slotCount) {
    if (slotCount > SIZE_MAX / sizeof(Slot)) return false;
    HeapBlock<Heap> grown(slots_.GetHeap());
    if (!grown.Resize(slotCount * sizeof(Slot))) return false;
    std::memset(grown.Get(), 0, slotCount * sizeof(Slot));
    const Slot* old = Slots();
    const std::size_t oldCount = slotCount_;
    slots_.Swap(grown);
    slotCount_ = slotCount;
    mask_ = slotCount - 1;
    for (std::size_t i = 0; i < oldCount; ++i) {
      if (old[i].lastPlusOne != 0) *Probe(old[i].hash, old[i].bytes) = old[i];
    }
    return true;  // the old slots go with grown
  }

  bool Record(std::uint64_t hash, std::uint32_t bytes, std::uint32_t lastPlusOne) {
    if ((used_ + 1) * 2 > slotCount_ && !Resize(slotCount_ * 2)) return false;
    Slot* s = Probe(hash, bytes);
    if (s->lastPlusOne == 0) {
      *s = {hash, bytes, lastPlusOne};
      ++used_;
    } else if (lastPlusOne > s->lastPlusOne) {
      s->lastPlusOne = lastPlusOne;
    }
    return true;
  }

  template <class U>
  bool Build() {
    constexpr std::size_t w = U::kWidth;
    const std::uint8_t* const base = base_;
    const std::uint8_t* const end = end_;
    if (!Resize(kInitialSlots)) return false;
    // Found by their "/", which is much rarer than "<" in a statement whose
    // data elements have no end tags.
    InputCursor cursor{base, end};
    while (ScanTo<U>(cursor, "/")) {
      if (cursor.pos == base || !U::Is(cursor.pos - w, '<')) {
        cursor.pos += w;
        continue;
      }
      const std::uint8_t* open = cursor.pos - w;
      InputCursor close{open + 2 * w, end};
      if (!ScanTo<U>(close, ">")) break;  // no later "</" can reach a ">" either
      const std::uint8_t* first = open + 2 * w;
      if (U::Find(first, close.pos, '<') == close.pos) {
        // The usual end tag: no "<" between its "</" and its ">", so it has one
        // candidate name, hashed in one plain pass.
        const UnitRange name{first, close.pos};
        if (!Record(hash61::Of(name), static_cast<std::uint32_t>(name.Bytes()),
                    static_cast<std::uint32_t>(open - base + 1))) {
          return false;
        }
        cursor.pos = close.pos + w;
        continue;
      }
      // Walk back from the ">" to the first name unit, hashing the suffix as it
      // grows; wherever a "</" stands right before the suffix, the suffix is
      // that end tag's name.
      std::uint64_t h = 0;
      for (const std::uint8_t* at = close.pos;; at -= w) {
        if (at - open >= static_cast<std::ptrdiff_t>(2 * w) && U::Is(at - 2 * w, '<') && U::Is(at - w, '/')) {
          const std::size_t tag = static_cast<std::size_t>(at - 2 * w - base);
          if (!Record(h, static_cast<std::uint32_t>(close.pos - at), static_cast<std::uint32_t>(tag + 1))) return false;
        }
        if (at == open + 2 * w) break;
        for (std::size_t b = 1; b <= w; ++b) h = hash61::Prepend(h, at[-static_cast<std::ptrdiff_t>(b)]);
      }
      cursor.pos = close.pos + w;
    }
    return true;
  }

  static constexpr std::size_t kInitialSlots = 256;

  HeapBlock<Heap> slots_;
  const std::uint8_t* base_;
  const std::uint8_t* end_;
  std::size_t slotCount_ = 0;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
  State state_ = State::kUnbuilt;
};

}  // namespace tv
