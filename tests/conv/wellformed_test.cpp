// Whatever converts successfully is well-formed XML, as a real parser reads
// it: the demo statements, the public samples beside the project, and
// generated statements in every form. The converters neither escape nor
// transcode, so input that carries a raw "&" or "<" in a value gives output
// that no parser accepts; those inputs are listed below, not hidden.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classify.h"
#include "native_seam.h"
#include "qif.h"

namespace {

struct Converted {
  std::int32_t result;
  std::string xml;
};

Converted Convert(bool qif, const std::string& input) {
  tv::StringSink out;
  tv::MallocHeap heap;
  const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
  const std::int32_t hr =
      qif ? tv::ConvertQif(data, input.size(), out) : tv::ConvertOfx(data, input.size(), out, heap);
  return {hr, out.Text()};
}

// Empty when the document is well-formed, else the parser's first complaint.
std::string WellFormednessError(const std::string& xml) {
  xmlResetLastError();
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "statement.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc != nullptr) {
    xmlFreeDoc(doc);
    return "";
  }
  const xmlError* error = xmlGetLastError();
  return error != nullptr && error->message != nullptr ? error->message : "not well-formed";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The files of a folder, in name order; none when it is not there.
std::vector<std::string> ListFiles(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.is_regular_file(error)) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool IsQif(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".qif") == 0; }

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void ExpectWellFormedFiles(const std::vector<std::string>& files, const std::set<std::string>& rawMarkup) {
  int converted = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const Converted c = Convert(IsQif(path), ReadFile(path));
    if (c.result != 0) continue;
    ++converted;
    const std::string error = WellFormednessError(c.xml);
    if (rawMarkup.count(BaseName(path)) != 0) {
      EXPECT_NE(error, "") << "listed as carrying raw markup, but its output is well-formed";
    } else {
      EXPECT_EQ(error, "");
    }
  }
  EXPECT_GT(converted, 0);
}

TEST(WellFormed, DemoStatements) { ExpectWellFormedFiles(ListFiles(TV_SOURCE_DIR "/samples"), {}); }

TEST(WellFormed, PublicSamples) {
  const std::string shared = TV_SHARED_SAMPLES_DIR;
  std::vector<std::string> files = ListFiles(shared + "/ofx");
  for (const std::string& q : ListFiles(shared + "/qif")) files.push_back(q);
  if (files.empty()) GTEST_SKIP() << "no shared samples beside the project";
  // Samples whose values hold a raw "&" or "<", copied as they stand, would be
  // named here; of the samples that convert, none does today.
  const std::set<std::string> rawMarkup = {};
  ExpectWellFormedFiles(files, rawMarkup);
}

// Generated statements: random transactions with Portuguese text, names with
// and without end tags, optional header, every unit form, and QIF with splits.
class StatementGenerator {
 public:
  explicit StatementGenerator(unsigned seed) : random_(seed) {}

  // 8-bit text: ASCII letters, digits, blanks and Latin-1 letters.
  std::string Text() {
    static const char* words[] = {"Padaria", "Pagamento", "Transfer\xEAncia", "Sal\xE1rio", "Caf\xE9",
                                  "S\xE3o Jo\xE3o", "Manuten\xE7\xE3o", "Cart\xE3o", "D\xE9" "bito", "n\xBA 42"};
    std::string s;
    for (int i = 1 + Next(3); i > 0; --i) s += std::string(words[Next(10)]) + (i > 1 ? " " : "");
    return s;
  }

  std::string Ofx(bool endTags, bool header, bool ofcRoot) {
    const std::string nl = Next(2) ? "\r\n" : "\n";
    std::string s;
    if (header) s += "OFXHEADER:100" + nl + "DATA:OFXSGML" + nl + "ENCODING:USASCII" + nl + "CHARSET:1252" + nl + nl;
    const std::string root = ofcRoot ? "OFC" : "OFX";
    s += "<" + root + ">" + nl;
    auto leaf = [&](const std::string& name, const std::string& value) {
      s += Indent() + "<" + name + ">" + value + (endTags ? "</" + name + ">" : "") + nl;
    };
    s += "<SIGNONMSGSRSV1><SONRS><STATUS>" + nl;
    leaf("CODE", "0");
    leaf("SEVERITY", "INFO");
    s += "</STATUS>" + nl;
    leaf("DTSERVER", "20261218120000[-3:BRT]");
    leaf("LANGUAGE", "POR");
    s += "</SONRS></SIGNONMSGSRSV1>" + nl + "<BANKMSGSRSV1><STMTTRNRS><STMTRS>" + nl;
    leaf("CURDEF", "BRL");
    s += "<BANKTRANLIST>" + nl;
    for (int i = Next(40); i > 0; --i) {
      s += Indent() + "<STMTTRN>" + nl;
      leaf("TRNTYPE", Next(2) ? "DEBIT" : "CREDIT");
      leaf("DTPOSTED", "202612" + std::to_string(10 + Next(18)));
      leaf("TRNAMT", (Next(2) ? "-" : "") + std::to_string(Next(100000)) + "." + std::to_string(10 + Next(89)));
      leaf("FITID", std::to_string(Next(1000000)));
      leaf("NAME", Text());
      if (Next(2)) leaf("MEMO", Next(4) ? Text() : "");
      s += Indent() + "</STMTTRN>" + nl;
    }
    s += "</BANKTRANLIST>" + nl + "</STMTRS></STMTTRNRS></BANKMSGSRSV1>" + nl;
    if (!ofcRoot || Next(2)) s += "</" + root + ">" + nl;
    return s;
  }

  std::string Qif() {
    std::string s = "!Type:Bank\r\n";
    for (int i = Next(30); i > 0; --i) {
      s += "D12/" + std::to_string(10 + Next(18)) + "/2026\r\nT-" + std::to_string(Next(5000)) + ".00\r\nP" + Text() +
           "\r\n";
      if (Next(3) == 0) s += "M" + Text() + "\r\n";
      for (int k = Next(3); k > 0; --k) s += "S" + Text() + "\r\nE" + Text() + "\r\n$-" + std::to_string(Next(99)) + ".00\r\n";
      s += "^\r\n";
    }
    return s;
  }

 private:
  int Next(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  std::string Indent() { return std::string(static_cast<std::size_t>(Next(4)) * 2, ' '); }

  std::mt19937 random_;
};

// 8-bit text taken as Latin-1 and written as UTF-16 in one byte order.
std::string ToUtf16(const std::string& latin1, bool littleEndian) {
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : latin1) {
    out += littleEndian ? c : '\0';
    out += littleEndian ? '\0' : c;
  }
  return out;
}

TEST(WellFormed, GeneratedStatements) {
  StatementGenerator generate(20261218);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const bool endTags = round % 2 == 0, header = round % 3 != 0, ofc = round % 7 == 0;
    std::string ofx = generate.Ofx(endTags, header, ofc);
    std::vector<std::string> forms = {ofx};
    if (!header) {
      // without a header the 8-bit text keeps its windows-1252 declaration;
      // the UTF-16 forms carry the same letters as Unicode
      forms.push_back(ToUtf16(ofx, true));
      forms.push_back(ToUtf16(ofx, false));
    }
    for (const std::string& input : forms) {
      const Converted c = Convert(false, input);
      ASSERT_EQ(c.result, 0);
      EXPECT_EQ(WellFormednessError(c.xml), "");
    }
    const Converted q = Convert(true, generate.Qif());
    ASSERT_EQ(q.result, 0);
    EXPECT_EQ(WellFormednessError(q.xml), "");
  }
}

}  // namespace
