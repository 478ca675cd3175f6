// QIF to a small XML vocabulary. QIF is cut only into header lines, entries
// and fields by the first byte of each line; no value is interpreted, and
// values go to the output byte for byte (the output declares windows-1252).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "result.h"

namespace tv {
namespace qif {

inline bool IsBlank(std::uint8_t b) { return b == ' ' || b == '\t'; }
inline bool IsLineBreak(std::uint8_t b) { return b == '\r' || b == '\n'; }

struct Reader {
  const std::uint8_t* pos;
  const std::uint8_t* end;

  bool AtEnd() const { return pos == end; }
  void SkipBlanks() {
    while (pos != end && IsBlank(*pos)) ++pos;
  }
  // A line break is any run of CR and LF, so empty lines vanish with it.
  void SkipLineBreaks() {
    while (pos != end && IsLineBreak(*pos)) ++pos;
  }
  const std::uint8_t* LineEnd() const {
    const std::uint8_t* p = pos;
    while (p != end && !IsLineBreak(*p)) ++p;
    return p;
  }
  bool StartsWith(const char* keyword) const {
    const std::size_t n = std::strlen(keyword);
    return static_cast<std::size_t>(end - pos) >= n && std::memcmp(pos, keyword, n) == 0;
  }
};

template <class Sink>
bool WriteBytes(Sink& out, const void* data, std::size_t bytes) {
  return out.Write(data, bytes);
}

template <class Sink, std::size_t N>
bool WriteText(Sink& out, const char (&text)[N]) {
  return out.Write(text, N - 1);
}

// "<header>", the text (when not empty), "</header>\r\n": one write each.
template <class Sink>
HResult WriteHeaderLine(Sink& out, const std::uint8_t* first, const std::uint8_t* last) {
  if (!WriteText(out, "<header>") || (first != last && !WriteBytes(out, first, static_cast<std::size_t>(last - first))) ||
      !WriteText(out, "</header>\r\n")) {
    return HResultFromWin32(out.Error());
  }
  return kOk;
}

// One field: leading blanks dropped, the value up to the line break (trailing
// blanks kept), the line break skipped, then the open tag, the value and the
// close tag, one write each.
template <class Sink>
HResult WriteField(Sink& out, Reader& in, const char* open, std::size_t openBytes, const char* close,
                   std::size_t closeBytes) {
  in.SkipBlanks();
  const std::uint8_t* first = in.pos;
  in.pos = in.LineEnd();
  const std::uint8_t* last = in.pos;
  in.SkipLineBreaks();
  if (!WriteBytes(out, open, openBytes) ||
      (first != last && !WriteBytes(out, first, static_cast<std::size_t>(last - first))) ||
      !WriteBytes(out, close, closeBytes)) {
    return HResultFromWin32(out.Error());
  }
  return kOk;
}

// Reads one header line's text: a known keyword cuts it at the keyword's end,
// otherwise it runs to the line break. Blanks after it, then a line break, are
// skipped; anything else stays for whatever reads next.
template <class Sink, std::size_t N>
HResult ConvertHeaderLine(Sink& out, Reader& in, const char* const (&keywords)[N]) {
  ++in.pos;  // the "!"
  const std::uint8_t* first = in.pos;
  const std::uint8_t* last = nullptr;
  for (const char* keyword : keywords) {
    if (in.StartsWith(keyword)) {
      last = first + std::strlen(keyword);
      break;
    }
  }
  if (last == nullptr) last = in.LineEnd();
  in.pos = last;
  in.SkipBlanks();
  in.SkipLineBreaks();
  return WriteHeaderLine(out, first, last);
}

inline bool IsLetterField(std::uint8_t code) {
  return std::strchr("ABCDEILMNOPQRTY", code) != nullptr && code != 0;
}

inline bool IsKField(std::uint8_t code) { return std::strchr("CDEIP", code) != nullptr && code != 0; }

}  // namespace qif

template <class Sink>
HResult ConvertQif(const std::uint8_t* data, std::size_t size, Sink& out) {
  using namespace qif;
  static constexpr const char* kFirstLineKeywords[] = {
      "Type:Bank",  "Type:Cash", "Type:CCard", "Type:Invst", "Type:Oth A",
      "Type:Oth L", "Account",   "Type:Cat",   "Type:Class", "Type:Memorized"};
  static constexpr const char* kLaterLineKeywords[] = {"Option:AllXfr"};

  Reader in{data, data + size};
  if (!WriteText(out, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n") || !WriteText(out, "<QIF>\r\n")) {
    return HResultFromWin32(out.Error());
  }

  if (!in.AtEnd() && *in.pos == '!') {
    HResult hr = ConvertHeaderLine(out, in, kFirstLineKeywords);
    // A later "!Account" line is left for the first entry.
    while (Succeeded(hr) && !in.AtEnd() && *in.pos == '!' && !in.StartsWith("!Account")) {
      hr = ConvertHeaderLine(out, in, kLaterLineKeywords);
    }
    if (Failed(hr)) return hr;
  }

  while (!in.AtEnd()) {
    if (!WriteText(out, "<entry>\r\n")) return HResultFromWin32(out.Error());
    bool splitOpen = false;
    for (;;) {
      const std::uint8_t code = *in.pos++;
      HResult hr = kOk;
      if (code == '^') {
        // Only CR and LF are skipped here: a blank after "^" begins the next
        // entry. A split still open is closed so that the entry stays
        // well-formed.
        in.SkipLineBreaks();
        if ((splitOpen && !WriteText(out, "</split>\r\n")) || !WriteText(out, "</entry>\r\n")) {
          return HResultFromWin32(out.Error());
        }
        break;
      }
      if (code == '!') {
        static const char kOpen[] = "<header>";
        static const char kClose[] = "</header>\r\n";
        hr = WriteField(out, in, kOpen, sizeof kOpen - 1, kClose, sizeof kClose - 1);
      } else if (code == '$') {
        static const char kOpen[] = "<dollar>";
        static const char kClose[] = "</dollar>\r\n";
        hr = WriteField(out, in, kOpen, sizeof kOpen - 1, kClose, sizeof kClose - 1);
        if (Succeeded(hr) && splitOpen) {
          if (!WriteText(out, "</split>\r\n")) return HResultFromWin32(out.Error());
          splitOpen = false;
        }
      } else if (code == '/') {
        static const char kOpen[] = "<slash>";
        static const char kClose[] = "</slash>\r\n";
        hr = WriteField(out, in, kOpen, sizeof kOpen - 1, kClose, sizeof kClose - 1);
      } else if (code == 'S') {
        // A second "S" before its "$" closes the split that is still open
        // rather than nesting a split inside it.
        if ((splitOpen && !WriteText(out, "</split>\r\n")) || !WriteText(out, "<split>\r\n")) {
          return HResultFromWin32(out.Error());
        }
        splitOpen = true;
        const char open[] = {'<', 'S', '>'};
        const char close[] = {'<', '/', 'S', '>', '\r', '\n'};
        hr = WriteField(out, in, open, sizeof open, close, sizeof close);
      } else if (code == 'K') {
        if (in.AtEnd() || !IsKField(*in.pos)) return kConvEBadFormat;
        const char second = static_cast<char>(*in.pos++);
        const char open[] = {'<', 'K', second, '>'};
        const char close[] = {'<', '/', 'K', second, '>', '\r', '\n'};
        hr = WriteField(out, in, open, sizeof open, close, sizeof close);
      } else if (IsLetterField(code)) {
        const char letter = static_cast<char>(code);
        const char open[] = {'<', letter, '>'};
        const char close[] = {'<', '/', letter, '>', '\r', '\n'};
        hr = WriteField(out, in, open, sizeof open, close, sizeof close);
      } else {
        return kConvEBadFormat;
      }
      if (Failed(hr)) return hr;
      if (in.AtEnd()) return kConvEBadFormat;  // an entry ends with "^"
    }
  }

  if (!WriteText(out, "</QIF>\r\n")) return HResultFromWin32(out.Error());
  return kOk;
}

}  // namespace tv
