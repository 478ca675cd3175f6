// The two searches that the conversion spends its time in: the next unit equal
// to one ASCII character, and the start of a range's trailing whitespace. Each
// exists twice, as a portable search and as an SSE2 one; the unit forms take
// one of them as a template argument, chosen at compile time: SSE2 wherever
// the target has it (every x86_64), the portable one elsewhere (the i686 DLL,
// whose cost is its writes). The tests and the fuzz differential convert with
// both and compare.
//
// A form U gives: kWidth, Is(unit, c), and for UTF-16 kCharByte, the offset
// of the byte that holds an ASCII character within a unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tv {

template <class U>
bool IsWhitespaceUnit(const std::uint8_t* unit) {
  return U::Is(unit, ' ') || U::Is(unit, '\t') || U::Is(unit, '\r') || U::Is(unit, '\n');
}

struct PortableSearch {
  template <class U>
  static const std::uint8_t* Find(const std::uint8_t* from, const std::uint8_t* end, char c) {
    if constexpr (U::kWidth == 1) {
      return FindByte(from, end, c);
    } else {
      return FindUtf16Unit<U::kCharByte>(from, end, c);
    }
  }

  // The end of range without its trailing whitespace; never before its start.
  // Nothing before readable is read (readable <= range.first).
  template <class U>
  static const std::uint8_t* TrimEnd(const std::uint8_t* first, const std::uint8_t* last, const std::uint8_t*) {
    while (last != first && IsWhitespaceUnit<U>(last - U::kWidth)) last -= U::kWidth;
    return last;
  }

 private:
  // Names and values are mostly short, so the search starts eight bytes at a
  // time in a 64-bit word, which costs less than a call; memchr takes over
  // for long runs.
  static const std::uint8_t* FindByte(const std::uint8_t* from, const std::uint8_t* end, char c) {
    const std::uint8_t byte = static_cast<std::uint8_t>(c);
    const std::uint8_t* p = from;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t pattern = kOnes * byte;
    // The bound is a count, never a pointer past the end of the input.
    for (std::size_t words = 0; words < 8 && end - p >= 8; ++words, p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      word ^= pattern;  // a zero byte where the character stands
      // The lowest set bit marks the first zero byte; borrows only ever mark
      // bytes above it.
      const std::uint64_t zeros = (word - kOnes) & ~word & (kOnes << 7);
      if (zeros != 0) return p + (__builtin_ctzll(zeros) >> 3);
    }
#endif
    if (p == end) return end;
    const void* hit = std::memchr(p, byte, static_cast<std::size_t>(end - p));
    return hit != nullptr ? static_cast<const std::uint8_t*>(hit) : end;
  }

  // UTF-16: looks for the character's byte with memchr and accepts a hit only
  // where it is the character byte of a unit whose other byte is zero.
  template <std::size_t kCharByte>
  static const std::uint8_t* FindUtf16Unit(const std::uint8_t* from, const std::uint8_t* end, char c) {
    for (const std::uint8_t* p = from; p != end;) {
      const void* hit = std::memchr(p, static_cast<unsigned char>(c), static_cast<std::size_t>(end - p));
      if (hit == nullptr) return end;
      const std::uint8_t* h = static_cast<const std::uint8_t*>(hit);
      if (static_cast<std::size_t>(h - from) % 2 == kCharByte) {
        const std::uint8_t* unit = h - kCharByte;
        if (unit[1 - kCharByte] == 0) return unit;
      }
      p = h + 1;
    }
    return end;
  }
};

#if defined(__SSE2__)
// Sixteen bytes at a time: eight-bit lanes for 8-bit input, sixteen-bit lanes
// for UTF-16, where a lane is one unit because every load starts a whole
// number of units away from a unit. Loads are unaligned and never reach
// outside [readable, end).
struct Sse2Search {
  template <class U>
  static const std::uint8_t* Find(const std::uint8_t* from, const std::uint8_t* end, char c) {
    const __m128i pattern = Pattern<U>(c);
    const std::uint8_t* p = from;
    for (; end - p >= 16; p += 16) {
      const unsigned hits = Mask(Equal<U>(Load(p), pattern));
      if (hits != 0) return p + __builtin_ctz(hits);  // for UTF-16, the first byte of the unit
    }
    for (; p != end; p += U::kWidth) {
      if (U::Is(p, c)) return p;
    }
    return end;
  }

  // Looks at the sixteen bytes that end at last, reading before first when
  // the input there is readable, so that a short segment costs one load.
  template <class U>
  static const std::uint8_t* TrimEnd(const std::uint8_t* first, const std::uint8_t* last,
                                     const std::uint8_t* readable) {
    const __m128i space = Pattern<U>(' '), tab = Pattern<U>('\t'), cr = Pattern<U>('\r'), lf = Pattern<U>('\n');
    while (last - readable >= 16 && last != first) {
      const __m128i v = Load(last - 16);
      const __m128i white = _mm_or_si128(_mm_or_si128(Equal<U>(v, space), Equal<U>(v, tab)),
                                         _mm_or_si128(Equal<U>(v, cr), Equal<U>(v, lf)));
      unsigned text = ~Mask(white) & 0xFFFFu;
      const std::ptrdiff_t inRange = last - first;  // bytes of the range among the sixteen
      if (inRange < 16) text &= ~0u << (16 - inRange);
      // The highest byte that is no whitespace; for UTF-16 the high byte of
      // its unit, since both bytes of a lane carry the same bit.
      if (text != 0) return last - 16 + (31 - __builtin_clz(text)) + 1;
      if (inRange <= 16) return first;
      last -= 16;
    }
    return PortableSearch::TrimEnd<U>(first, last, readable);
  }

 private:
  static __m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static unsigned Mask(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

  // The character as a lane of the form.
  template <class U>
  static __m128i Pattern(char c) {
    const std::uint8_t b = static_cast<std::uint8_t>(c);
    if constexpr (U::kWidth == 1) {
      return _mm_set1_epi8(static_cast<char>(b));
    } else {
      // A lane is read little-endian: the character byte at offset kCharByte.
      return _mm_set1_epi16(static_cast<short>(U::kCharByte == 0 ? b : b << 8));
    }
  }

  template <class U>
  static __m128i Equal(__m128i v, __m128i pattern) {
    if constexpr (U::kWidth == 1) {
      return _mm_cmpeq_epi8(v, pattern);
    } else {
      return _mm_cmpeq_epi16(v, pattern);
    }
  }
};

using DefaultSearch = Sse2Search;
#else
using DefaultSearch = PortableSearch;
#endif

}  // namespace tv
