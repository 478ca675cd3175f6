// The three unit forms of OFX input, and the primitives that the header and
// element conversions share. The conversion never decodes: it tests units
// against ASCII characters byte by byte and copies everything else through, so
// the output is in the input's own encoding.
//
// Every primitive is written once over a unit type; the form is chosen once,
// where the input is classified, and never tested inside a loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "unit_search.h"

namespace tv {

enum class TextUnit { Byte, Utf16LE, Utf16BE };

// Each form tests bytes explicitly: no 16-bit loads through cast pointers, so
// the input needs no alignment and the byte order is stated where it matters.
// Search is PortableSearch or Sse2Search (unit_search.h); the forms without a
// template argument take the target's default.
template <class Search = DefaultSearch>
struct ByteUnitsOf {
  using SearchKind = Search;
  static constexpr std::size_t kWidth = 1;
  static bool Is(const std::uint8_t* unit, char c) {
    return unit[0] == static_cast<std::uint8_t>(c);
  }
  static void Put(char c, std::uint8_t* unit) { unit[0] = static_cast<std::uint8_t>(c); }
  static const std::uint8_t* Find(const std::uint8_t* from, const std::uint8_t* end, char c) {
    return Search::template Find<ByteUnitsOf>(from, end, c);
  }
};

template <class Search = DefaultSearch>
struct Utf16LEUnitsOf {
  using SearchKind = Search;
  static constexpr std::size_t kWidth = 2;
  static constexpr std::size_t kCharByte = 0;
  static bool Is(const std::uint8_t* unit, char c) {
    return unit[0] == static_cast<std::uint8_t>(c) && unit[1] == 0;
  }
  static void Put(char c, std::uint8_t* unit) {
    unit[0] = static_cast<std::uint8_t>(c);
    unit[1] = 0;
  }
  static const std::uint8_t* Find(const std::uint8_t* from, const std::uint8_t* end, char c) {
    return Search::template Find<Utf16LEUnitsOf>(from, end, c);
  }
};

template <class Search = DefaultSearch>
struct Utf16BEUnitsOf {
  using SearchKind = Search;
  static constexpr std::size_t kWidth = 2;
  static constexpr std::size_t kCharByte = 1;
  static bool Is(const std::uint8_t* unit, char c) {
    return unit[0] == 0 && unit[1] == static_cast<std::uint8_t>(c);
  }
  static void Put(char c, std::uint8_t* unit) {
    unit[0] = 0;
    unit[1] = static_cast<std::uint8_t>(c);
  }
  static const std::uint8_t* Find(const std::uint8_t* from, const std::uint8_t* end, char c) {
    return Search::template Find<Utf16BEUnitsOf>(from, end, c);
  }
};

using ByteUnits = ByteUnitsOf<>;
using Utf16LEUnits = Utf16LEUnitsOf<>;
using Utf16BEUnits = Utf16BEUnitsOf<>;

// Two positions in the input; never a copy of it.
struct UnitRange {
  const std::uint8_t* first = nullptr;
  const std::uint8_t* last = nullptr;

  bool Empty() const { return first == last; }
  std::size_t Bytes() const { return static_cast<std::size_t>(last - first); }
};

// The read position and the end of the input. In the UTF-16 forms the
// distance between them is always a whole number of units (the document
// conversion refuses odd input before the first read).
struct InputCursor {
  const std::uint8_t* pos = nullptr;
  const std::uint8_t* end = nullptr;

  bool AtEnd() const { return pos == end; }
  UnitRange Rest() const { return {pos, end}; }
};

template <class U>
bool UnitIs(const std::uint8_t* unit, char c) {
  return U::Is(unit, c);
}

template <class U>
bool IsWhitespace(const std::uint8_t* unit) {
  return IsWhitespaceUnit<U>(unit);
}

template <class U>
void Advance(InputCursor& cursor) {
  if (!cursor.AtEnd()) cursor.pos += U::kWidth;
}

// Advances until the unit at the position is one of the characters of set (a
// NUL-terminated literal) or the end is reached; true when it stopped on a
// member, which it leaves unconsumed.
template <class U, std::size_t N>
bool ScanTo(InputCursor& cursor, const char (&set)[N]) {
  static_assert(N >= 2, "the set holds at least one character");
  if constexpr (N == 2) {
    cursor.pos = U::Find(cursor.pos, cursor.end, set[0]);
    return !cursor.AtEnd();
  } else {
    for (; !cursor.AtEnd(); cursor.pos += U::kWidth) {
      for (std::size_t i = 0; i + 1 < N; ++i) {
        if (U::Is(cursor.pos, set[i])) return true;
      }
    }
    return false;
  }
}

template <class U>
UnitRange SkipWhitespace(InputCursor& cursor) {
  const std::uint8_t* start = cursor.pos;
  while (!cursor.AtEnd() && IsWhitespace<U>(cursor.pos)) cursor.pos += U::kWidth;
  return {start, cursor.pos};
}

// The end of range without its trailing whitespace; never before its start.
// The search may read the input from readable on (readable <= range.first).
template <class U>
const std::uint8_t* TrimTrailingWhitespace(UnitRange range, const std::uint8_t* readable) {
  return U::SearchKind::template TrimEnd<U>(range.first, range.last, readable);
}

// One line break: CR LF, CR or LF.
template <class U>
void ConsumeLineBreak(InputCursor& cursor) {
  if (cursor.AtEnd()) return;
  if (U::Is(cursor.pos, '\r')) {
    cursor.pos += U::kWidth;
    if (!cursor.AtEnd() && U::Is(cursor.pos, '\n')) cursor.pos += U::kWidth;
  } else if (U::Is(cursor.pos, '\n')) {
    cursor.pos += U::kWidth;
  }
}

// True when the literal spells the beginning of the range, case and all; the
// range may go on behind it.
template <class U, std::size_t N>
bool MatchLiteral(UnitRange range, const char (&literal)[N]) {
  static_assert(N >= 2, "the literal holds at least one character");
  const std::uint8_t* p = range.first;
  for (std::size_t i = 0; i + 1 < N; ++i, p += U::kWidth) {
    if (p == range.last || !U::Is(p, literal[i])) return false;
  }
  return true;
}

// Two ranges of n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), compared as
// two fixed-size loads each that may overlap.
template <class Word>
bool EqualByTwoLoads(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  Word a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof(Word));
  std::memcpy(&b0, b, sizeof(Word));
  std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
  std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
  return a0 == b0 && a1 == b1;
}

// Names are short: up to 16 bytes are compared without a call to memcmp.
inline bool RangesEqual(UnitRange a, UnitRange b) {
  const std::size_t n = a.Bytes();
  if (n != b.Bytes()) return false;
  if (n >= 8 && n <= 16) return EqualByTwoLoads<std::uint64_t>(a.first, b.first, n);
  if (n >= 4 && n < 8) return EqualByTwoLoads<std::uint32_t>(a.first, b.first, n);
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) {
      if (a.first[i] != b.first[i]) return false;
    }
    return true;
  }
  return std::memcmp(a.first, b.first, n) == 0;
}

// n bytes into room a buffering sink holds: short runs, the most of them, as
// two fixed-size copies that may overlap, which costs less than a call to
// memcpy; nothing outside the n bytes is read or written.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    std::uint8_t head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + n - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + n - 16, tail, 16);
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    to[0] = from[0];  // 1 to 3 bytes: the first, the middle and the last
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// A sink that buffers may offer std::uint8_t* Reserve(std::size_t bytes):
// room for that many bytes at the end of what it holds, or null.
template <class Sink, class = void>
struct SinkReserves : std::false_type {};
template <class Sink>
struct SinkReserves<Sink, decltype(void(std::declval<Sink&>().Reserve(std::size_t{1})))> : std::true_type {};

// One write of the range's bytes as they stand. An empty range is no piece of
// output and makes no write at all.
template <class Sink>
bool CopyUnits(Sink& out, UnitRange range) {
  return range.Empty() || out.Write(range.first, range.Bytes());
}

// One write of an ASCII literal widened to the form. The scratch buffer's size
// comes from the literal's type, so it is fixed at compile time.
template <class U, class Sink, std::size_t N>
bool WriteLiteral(Sink& out, const char (&literal)[N]) {
  static_assert(N >= 2, "the literal holds at least one character");
  std::uint8_t units[(N - 1) * U::kWidth];
  for (std::size_t i = 0; i + 1 < N; ++i) U::Put(literal[i], units + i * U::kWidth);
  return out.Write(units, sizeof units);
}

// A tag and what stands around it: the range before, the literal open, the
// name, the literal close, then the range after (either range often empty),
// one write each as everywhere. A sink that reserves room gets the same bytes
// with one check of room for the run instead of one per piece; this pays only
// in the buffered native command.
template <class U, class Sink, std::size_t N1, std::size_t N2>
bool WriteTag(Sink& out, UnitRange before, const char (&open)[N1], UnitRange name, const char (&close)[N2],
              UnitRange after) {
  if constexpr (SinkReserves<Sink>::value) {
    constexpr std::size_t openBytes = (N1 - 1) * U::kWidth, closeBytes = (N2 - 1) * U::kWidth;
    if (std::uint8_t* to =
            out.Reserve(before.Bytes() + openBytes + name.Bytes() + closeBytes + after.Bytes())) {
      if (!before.Empty()) {
        CopyBytes(to, before.first, before.Bytes());
        to += before.Bytes();
      }
      for (std::size_t i = 0; i + 1 < N1; ++i) U::Put(open[i], to + i * U::kWidth);
      to += openBytes;
      CopyBytes(to, name.first, name.Bytes());
      to += name.Bytes();
      for (std::size_t i = 0; i + 1 < N2; ++i) U::Put(close[i], to + i * U::kWidth);
      if (!after.Empty()) CopyBytes(to + closeBytes, after.first, after.Bytes());
      return true;
    }
  }
  return CopyUnits(out, before) && WriteLiteral<U>(out, open) && CopyUnits(out, name) &&
         WriteLiteral<U>(out, close) && CopyUnits(out, after);
}

}  // namespace tv
