// The conversion core on Linux, under AddressSanitizer and UBSan: every case
// table, every write failing in turn, the heap failing, and the indexes that
// stand behind the element table checked against the plain searches.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cases.h"
#include "classify.h"
#include "native_seam.h"
#include "qif.h"

namespace {

using tvtest::Case;
using tvtest::Form;

// The case table runs both ways of writing a run of pieces.
static_assert(tv::SinkReserves<tv::ReservingStringSink>::value, "takes the path of the native command's buffer");
static_assert(!tv::SinkReserves<tv::StringSink>::value, "takes the path of one write per piece, as the DLL");

// The input at the very end of a readable region, right before a page that
// cannot be read: a converter that looks one byte too far faults at once.
class GuardedInput {
 public:
  explicit GuardedInput(const std::string& bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t data = (bytes.size() + page - 1) / page * page;
    size_ = data + page;
    void* region = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) std::abort();
    region_ = static_cast<std::uint8_t*>(region);
    mprotect(region_ + data, page, PROT_NONE);
    begin_ = region_ + data - bytes.size();
    if (!bytes.empty()) std::memcpy(begin_, bytes.data(), bytes.size());
    end_ = begin_ + bytes.size();
  }
  GuardedInput(const GuardedInput&) = delete;
  GuardedInput& operator=(const GuardedInput&) = delete;
  ~GuardedInput() { munmap(region_, size_); }

  const std::uint8_t* begin() const { return begin_; }
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }

 private:
  std::uint8_t* region_;
  std::size_t size_;
  std::uint8_t* begin_;
  std::uint8_t* end_;
};

// Fails the write with index failAt, and any write after it.
class FailingSink {
 public:
  explicit FailingSink(std::size_t failAt) : failAt_(failAt) {}
  bool Write(const void* data, std::size_t bytes) {
    if (writes_++ >= failAt_) return false;
    text_.append(static_cast<const char*>(data), bytes);
    return true;
  }
  std::uint32_t Error() const { return 112; }  // ERROR_DISK_FULL
  const std::string& Text() const { return text_; }
  std::size_t Writes() const { return writes_; }

 private:
  std::size_t failAt_;
  std::size_t writes_ = 0;
  std::string text_;
};

// malloc underneath, with allocations and reallocations that can be refused.
class TestHeap {
 public:
  void* Alloc(std::size_t bytes) {
    if (allocs_++ >= allowAllocs_) return nullptr;
    return heap_.Alloc(bytes);
  }
  void* ReAlloc(void* block, std::size_t bytes) {
    reallocBytes_.push_back(bytes);
    if (failReAlloc_) return nullptr;
    return heap_.ReAlloc(block, bytes);
  }
  void Free(void* block) { heap_.Free(block); }

  std::size_t allowAllocs_ = SIZE_MAX;
  bool failReAlloc_ = false;
  std::size_t allocs_ = 0;
  std::vector<std::size_t> reallocBytes_;

 private:
  tv::MallocHeap heap_;
};

template <class Search = tv::DefaultSearch, class Sink, class Heap>
std::int32_t RunOfx(const std::string& input, Sink& out, Heap& heap) {
  GuardedInput in(input);
  return tv::ConvertOfx<Search>(in.begin(), in.size(), out, heap);
}

template <class Search = tv::DefaultSearch, class Sink = tv::StringSink>
std::int32_t RunOfx(const std::string& input, std::string* output) {
  Sink out;
  tv::MallocHeap heap;
  const std::int32_t hr = RunOfx<Search>(input, out, heap);
  *output = out.Text();
  return hr;
}

void ExpectCase(const Case& c, std::int32_t hr, const std::string& output) {
  EXPECT_EQ(static_cast<std::uint32_t>(hr), static_cast<std::uint32_t>(c.result));
  EXPECT_EQ(output, c.output);
}

// Every OFX row, each before the guard page: with the target's search into
// a sink that reserves room, and with the portable one into a plain sink.
TEST(OfxConversion, CaseTable) {
  for (const Case& c : tvtest::AllOfxCases()) {
    SCOPED_TRACE(c.name);
    std::string output;
    ExpectCase(c, RunOfx<tv::DefaultSearch, tv::ReservingStringSink>(c.input, &output), output);
    ExpectCase(c, RunOfx<tv::PortableSearch>(c.input, &output), output);
  }
}

TEST(QifConversion, CaseTable) {
  for (const Case& c : tvtest::QifCases()) {
    SCOPED_TRACE(c.name);
    GuardedInput in(c.input);
    tv::StringSink out;
    const std::int32_t hr = tv::ConvertQif(in.begin(), in.size(), out);
    ExpectCase(c, hr, out.Text());
  }
}

// Every write fails in turn: the result is the write's error, nothing is
// written after it, and what came before is all there.
TEST(WriteFailure, EveryWriteInTurn) {
  const std::vector<Case> all = tvtest::AllOfxCases();
  std::vector<Case> cases = {tvtest::Named(tvtest::OfxDocumentCases(), "full header")};
  for (const char* form : {"Byte", "UTF-16LE", "UTF-16BE"}) {
    cases.push_back(tvtest::Named(all, std::string("indented statement, end tags left out (") + form + ")"));
  }
  cases.push_back(tvtest::Named(all, "OFC without end tag runs to the end of the input (Byte)"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tv::StringSink whole;
    tv::MallocHeap heap;
    ASSERT_EQ(RunOfx(c.input, whole, heap), 0);
    std::string written;
    for (std::size_t k = 0; k < whole.Writes(); ++k) {
      SCOPED_TRACE(k);
      FailingSink out(k);
      EXPECT_EQ(static_cast<std::uint32_t>(RunOfx(c.input, out, heap)), 0x80070070u);
      EXPECT_EQ(out.Writes(), k + 1);
      EXPECT_EQ(out.Text(), whole.Text().substr(0, out.Text().size()));
      EXPECT_GE(out.Text().size(), written.size());
      written = out.Text();
    }
  }
  for (const Case& c : tvtest::QifCases()) {
    if (c.result != 0) continue;
    SCOPED_TRACE(c.name);
    tv::StringSink whole;
    ASSERT_EQ(tv::ConvertQif(reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size(), whole), 0);
    for (std::size_t k = 0; k < whole.Writes(); ++k) {
      FailingSink out(k);
      EXPECT_EQ(static_cast<std::uint32_t>(
                    tv::ConvertQif(reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size(), out)),
                0x80070070u);
      EXPECT_EQ(out.Writes(), k + 1);
      EXPECT_EQ(out.Text(), whole.Text().substr(0, out.Text().size()));
    }
  }
}

// A statement with n distinct data element names inside one aggregate.
std::string DistinctNames(int n) {
  std::string s = "<OFX>";
  for (int i = 0; i < n; ++i) s += "<N" + std::to_string(i) + ">v";
  return s + "</OFX>";
}

TEST(TagTable, GrowsByDoublingFrom64) {
  struct Row {
    int names;
    std::vector<std::size_t> reallocEntries;
  };
  for (const Row& row : {Row{63, {}}, Row{64, {}}, Row{65, {128}}, Row{129, {128, 256}}}) {
    SCOPED_TRACE(row.names);
    tv::StringSink out;
    TestHeap heap;
    ASSERT_EQ(RunOfx(DistinctNames(row.names - 1), out, heap), 0);  // OFX is a name too
    std::vector<std::size_t> entries;
    for (std::size_t bytes : heap.reallocBytes_) entries.push_back(bytes / sizeof(tv::TagEntry));
    EXPECT_EQ(entries, row.reallocEntries);
  }
}

TEST(TagTable, FailedGrowthIsOutOfMemoryAfterTheStartTag) {
  tv::StringSink out;
  TestHeap heap;
  heap.failReAlloc_ = true;
  EXPECT_EQ(RunOfx(DistinctNames(64), out, heap), tvtest::kOutOfMemory);
  // the 65th name, N63, was written before the table had to grow
  const std::string& text = out.Text();
  EXPECT_EQ(text.substr(text.size() - 5), "<N63>");
}

TEST(TagTable, NoArrayIsOutOfMemoryAfterTheInstruction) {
  const Case doc = tvtest::Named(tvtest::OfxDocumentCases(), "usual header");
  tv::StringSink out;
  TestHeap heap;
  heap.allowAllocs_ = 0;
  EXPECT_EQ(RunOfx(doc.input, out, heap), tvtest::kOutOfMemory);
  EXPECT_EQ(out.Text(), tvtest::kDecl1252 + "<?OFX OFXHEADER=\"100\" ENCODING=\"USASCII\" CHARSET=\"1252\" ?>");
}

TEST(TagTable, GrowingWithoutArrayIsUnexpected) {
  const std::string body = "<A></A>";
  tv::StringSink out;
  tv::MallocHeap heap;
  tv::TagTable table{nullptr, 0, 0};
  const auto* p = reinterpret_cast<const std::uint8_t*>(body.data());
  tv::ElementScope<tv::StringSink, tv::MallocHeap> scope(out, heap, table, p, p + body.size());
  tv::InputCursor cursor{p, p + body.size()};
  EXPECT_EQ(tv::ConvertElement<tv::ByteUnits>(cursor, scope, 1), tvtest::kUnexpected);
  EXPECT_EQ(out.Text(), "<A>");
}

// When the indexes behind the table cannot get memory the plain searches
// answer, with the same results; here also with the portable unit search.
TEST(TagTable, WithoutIndexesTheResultsAreTheSame) {
  std::vector<Case> cases = tvtest::AllOfxCases();
  cases.push_back({"many names", DistinctNames(300), 0, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tv::StringSink expected;
    tv::MallocHeap plain;
    const std::int32_t hr = RunOfx(c.input, expected, plain);
    tv::StringSink out;
    TestHeap heap;
    heap.allowAllocs_ = 1;  // the table's array and nothing else
    EXPECT_EQ(RunOfx<tv::PortableSearch>(c.input, out, heap), hr);
    EXPECT_EQ(out.Text(), expected.Text());
  }
}

template <class U>
void CompareEndTagSearches(const std::string& ascii, Form form) {
  const std::string input = tvtest::Widen(ascii, form);
  GuardedInput in(input);
  const std::uint8_t* base = in.begin();
  const std::uint8_t* end = base + in.size();
  // every range of the input that could be a name: names never hold ">"
  for (std::size_t first = 0; first <= ascii.size(); ++first) {
    for (std::size_t last = first; last <= ascii.size() && last <= first + 4; ++last) {
      if (ascii.substr(first, last - first).find('>') != std::string::npos) break;
      const tv::UnitRange name{base + first * U::kWidth, base + last * U::kWidth};
      tv::MallocHeap heap;
      tv::EndTagIndex<tv::MallocHeap> index(heap, base, end);
      for (std::size_t from = 0; from <= ascii.size(); from += 3) {
        const std::uint8_t* at = base + from * U::kWidth;
        ASSERT_EQ(index.template Occurs<U>(name, tv::hash61::Of(name), at),
                  tv::SearchEndTag<U>(name, at, end))
            << ascii << " name " << ascii.substr(first, last - first) << " from " << from;
      }
    }
  }
}

TEST(EndTagIndex, AgreesWithThePlainSearch) {
  std::mt19937 random(20261218);
  const char alphabet[] = "<</>>ab";
  for (int round = 0; round < 300; ++round) {
    std::string s(random() % 40, ' ');
    for (char& c : s) c = alphabet[random() % (sizeof alphabet - 1)];
    CompareEndTagSearches<tv::ByteUnits>(s, Form::kByte);
    CompareEndTagSearches<tv::Utf16LEUnits>(s, Form::kUtf16LE);
    CompareEndTagSearches<tv::Utf16BEUnits>(s, Form::kUtf16BE);
  }
}

TEST(EndTagIndex, HashIsTheSameOnBothPaths) {
  // The 32-bit fallback multiplication must agree with the 128-bit one.
  std::mt19937_64 random(7);
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t a = random() % tv::hash61::kPrime, b = random() % tv::hash61::kPrime;
    const tv::hash61::Uint128 p = static_cast<tv::hash61::Uint128>(a) * b;
    const std::uint64_t expected = static_cast<std::uint64_t>(p % tv::hash61::kPrime);
    EXPECT_EQ(tv::hash61::MulMod(a, b), expected);
    EXPECT_EQ(tv::hash61::MulModSplit(a, b), expected);
  }
}

std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<A>";
  for (int i = 0; i < depth; ++i) s += "</A>";
  return s;
}

TEST(OfxConversion, NestingDepthIsLimited) {
  std::string output;
  EXPECT_EQ(RunOfx(Nested(tv::kMaxElementDepth), &output), 0);
  EXPECT_EQ(RunOfx(Nested(tv::kMaxElementDepth + 1), &output), tvtest::kBadFormat);
  EXPECT_EQ(RunOfx(Nested(100000), &output), tvtest::kBadFormat);
}

// Every cut of a statement is refused: only the whole converts, or the whole
// less some of its trailing whitespace.
TEST(OfxConversion, EveryPrefixOfAStatementFails) {
  const std::string doc = tvtest::Named(tvtest::OfxDocumentCases(), "full header").input + "\r\n";
  const std::string body = tvtest::Named(tvtest::OfxBodyCases(), "indented statement, end tags left out").input;
  for (const std::string& whole : {doc, "OFXHEADER:100\r\nENCODING:USASCII\r\nCHARSET:1252\r\n\r\n" + body}) {
    const std::size_t content = whole.find_last_not_of("\r\n ") + 1;
    for (std::size_t n = 0; n < whole.size(); ++n) {
      std::string output;
      const std::int32_t hr = RunOfx(whole.substr(0, n), &output);
      if (n < content) {
        EXPECT_LT(hr, 0) << n;
      } else {
        EXPECT_EQ(hr, 0) << n;
      }
    }
  }
}

// Both searches find what a plain pass finds, at every length and position,
// in every form, in a heap block of exactly the input's size: under
// AddressSanitizer's pointer-pair check, a bound formed past the end of the
// block and compared with a position in it is reported, and a load past it
// is a fault. Trailing whitespace likewise, readable or not before the range.
template <class U>
void CompareSearches(Form form) {
  for (std::size_t units = 0; units <= 70; ++units) {
    for (std::size_t at = 0; at <= units; ++at) {  // at == units: no "<" at all
      std::string ascii(units, 'x');
      for (std::size_t i = at + 1; i < units; ++i) ascii[i] = " \t\r\n"[i % 4];
      if (at < units) ascii[at] = '<';
      const std::string bytes = tvtest::Widen(ascii, form);
      std::uint8_t* block = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
      std::memcpy(block, bytes.data(), bytes.size());
      const std::uint8_t* end = block + bytes.size();
      for (std::size_t from = 0; from <= units; ++from) {
        const std::uint8_t* first = block + from * U::kWidth;
        const std::uint8_t* plain = first;
        while (plain != end && !U::Is(plain, '<')) plain += U::kWidth;
        ASSERT_EQ(tv::PortableSearch::Find<U>(first, end, '<'), plain) << units << " " << at << " " << from;
        ASSERT_EQ(tv::DefaultSearch::Find<U>(first, end, '<'), plain) << units << " " << at << " " << from;
        const std::uint8_t* trimmed = end;
        while (trimmed != first && tv::IsWhitespaceUnit<U>(trimmed - U::kWidth)) trimmed -= U::kWidth;
        ASSERT_EQ(tv::PortableSearch::TrimEnd<U>(first, end, first), trimmed) << units << " " << at << " " << from;
        ASSERT_EQ(tv::DefaultSearch::TrimEnd<U>(first, end, first), trimmed) << units << " " << at << " " << from;
        ASSERT_EQ(tv::DefaultSearch::TrimEnd<U>(first, end, block), trimmed) << units << " " << at << " " << from;
      }
      std::free(block);
    }
  }
}

TEST(TextUnits, SearchesAgreeWithAPlainPass) {
  CompareSearches<tv::ByteUnits>(Form::kByte);
  CompareSearches<tv::Utf16LEUnits>(Form::kUtf16LE);
  CompareSearches<tv::Utf16BEUnits>(Form::kUtf16BE);
}

// The two-load compare of short names answers as memcmp does, whatever the
// length and wherever the one differing byte stands.
TEST(TextUnits, RangesEqualAgreesWithMemcmp) {
  for (std::size_t n = 0; n <= 40; ++n) {
    for (std::size_t differ = 0; differ <= n; ++differ) {  // differ == n: equal
      std::vector<std::uint8_t> a(n), b(n);
      for (std::size_t i = 0; i < n; ++i) a[i] = b[i] = static_cast<std::uint8_t>('A' + i);
      if (differ < n) b[differ] ^= 0x20;
      const tv::UnitRange ra{a.data(), a.data() + n}, rb{b.data(), b.data() + n};
      EXPECT_EQ(tv::RangesEqual(ra, rb), n == 0 || std::memcmp(a.data(), b.data(), n) == 0) << n << " " << differ;
    }
    if (n > 0) {
      std::vector<std::uint8_t> a(n, 'A');
      EXPECT_FALSE(tv::RangesEqual(tv::UnitRange{a.data(), a.data() + n}, tv::UnitRange{a.data(), a.data() + n - 1}));
    }
  }
}

// The primitives' own edge cases, in the forms where they differ.
TEST(TextUnits, UnitTestsAreExact) {
  const std::uint8_t le[] = {0x3C, 0x00, 0x3C, 0x01};
  EXPECT_TRUE(tv::UnitIs<tv::Utf16LEUnits>(le, '<'));
  EXPECT_FALSE(tv::UnitIs<tv::Utf16LEUnits>(le + 2, '<'));
  const std::uint8_t be[] = {0x00, 0x3C, 0x3C, 0x00};
  EXPECT_TRUE(tv::UnitIs<tv::Utf16BEUnits>(be, '<'));
  EXPECT_FALSE(tv::UnitIs<tv::Utf16BEUnits>(be + 2, '<'));
}

TEST(TextUnits, MatchLiteralIsACaseSensitivePrefixTest) {
  struct Row {
    const char* text;
    bool match;
  };
  for (const Row& row : {Row{"ENCODING", true}, Row{"ENCODINGX", true}, Row{"ENCODIN", false},
                         Row{"encoding", false}, Row{"", false}}) {
    const std::string t = row.text;
    const auto* p = reinterpret_cast<const std::uint8_t*>(t.data());
    EXPECT_EQ(tv::MatchLiteral<tv::ByteUnits>(tv::UnitRange{p, p + t.size()}, "ENCODING"), row.match) << row.text;
  }
}

TEST(TextUnits, SkipWhitespaceAndLineBreaks) {
  const std::string ws = " \t\r\nx";
  const auto* p = reinterpret_cast<const std::uint8_t*>(ws.data());
  tv::InputCursor c{p, p + ws.size()};
  EXPECT_EQ(tv::SkipWhitespace<tv::ByteUnits>(c).Bytes(), 4u);
  EXPECT_EQ(c.pos, p + 4);
  const std::string ff = "\x0C";
  tv::InputCursor f{reinterpret_cast<const std::uint8_t*>(ff.data()), reinterpret_cast<const std::uint8_t*>(ff.data()) + 1};
  EXPECT_TRUE(tv::SkipWhitespace<tv::ByteUnits>(f).Empty());

  struct Row {
    const char* text;
    std::size_t consumed;
  };
  for (const Row& row : {Row{"\r\n", 2}, Row{"\r\r", 1}, Row{"\n\r", 1}, Row{"\r", 1}, Row{"<", 0}, Row{"", 0}}) {
    const std::string t = row.text;
    const auto* q = reinterpret_cast<const std::uint8_t*>(t.data());
    tv::InputCursor lc{q, q + t.size()};
    tv::ConsumeLineBreak<tv::ByteUnits>(lc);
    EXPECT_EQ(static_cast<std::size_t>(lc.pos - q), row.consumed) << row.consumed;
  }
}

TEST(TextUnits, WriteLiteralWidensInOneWrite) {
  tv::StringSink b, le, be;
  tv::WriteLiteral<tv::ByteUnits>(b, "?>");
  tv::WriteLiteral<tv::Utf16LEUnits>(le, "?>");
  tv::WriteLiteral<tv::Utf16BEUnits>(be, "?>");
  EXPECT_EQ(b.Text(), "?>");
  EXPECT_EQ(le.Text(), std::string("?\0>\0", 4));
  EXPECT_EQ(be.Text(), std::string("\0?\0>", 4));
  EXPECT_EQ(b.Writes() + le.Writes() + be.Writes(), 3u);
}

}  // namespace
