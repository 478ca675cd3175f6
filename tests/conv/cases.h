// Conversion cases, written once in ASCII. The native tests run them through
// the core into memory; the Windows tests run them through the real DLL and
// real files. OFX body rows are widened to all three unit forms.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tvtest {

// Result codes spelled as plain integers, so that this header needs no Windows header. The failure
// values do not fit a signed 32-bit literal, hence the unsigned literal and the cast; they come
// out negative.
constexpr std::int32_t kOk = 0;
// The rows expect this for input that breaks off, nests too deep, has an odd byte count in UTF-16,
// or holds a header, tag or field code that is refused.
constexpr std::int32_t kBadFormat = static_cast<std::int32_t>(0x80040200u);
// The rows expect this when the root has been closed in the output but input other than whitespace
// is still left, as with a second root or an end tag that matches nothing open.
constexpr std::int32_t kUnexpected = static_cast<std::int32_t>(0x8000FFFFu);
constexpr std::int32_t kOutOfMemory = static_cast<std::int32_t>(0x8007000Eu);

// One conversion: the bytes that go in, the code that comes back and the bytes that come out. The
// strings are raw bytes and may contain zeros, so compare and write them by size, not as C
// strings.
struct Case {
  std::string name;
  std::string input;
  std::int32_t result;
  std::string output;  // everything written, also when the conversion failed
};

// The width and byte order of one text unit: a single byte, or two bytes with the low or the high
// one first.
enum class Form { kByte, kUtf16LE, kUtf16BE };

// Used to build row names, so a changed text here also changes the names that Named has to be
// given.
inline const char* FormName(Form f) {
  return f == Form::kByte ? "Byte" : f == Form::kUtf16LE ? "UTF-16LE" : "UTF-16BE";
}

// ASCII text in the units of a form.
inline std::string Widen(const std::string& ascii, Form form) {
  if (form == Form::kByte) return ascii;
  std::string out;
  out.reserve(ascii.size() * 2);
  // Each byte becomes one unit: '<' turns into 3C 00 in UTF-16LE and 00 3C in UTF-16BE. A byte
  // above 7F is not decoded either: C3 A7 becomes the two units 00C3 and 00A7. The body row with
  // non-ASCII bytes still holds, because its input and output are widened the same way.
  for (char c : ascii) {
    if (form == Form::kUtf16LE) {
      out += c;
      out += '\0';
    } else {
      out += '\0';
      out += c;
    }
  }
  return out;
}

// The byte form answers an empty mark; the rows that need the UTF-8 mark EF BB BF spell it out
// themselves. None of these literals contains a zero byte, so the conversion to std::string keeps
// them whole.
inline std::string Mark(Form form) {
  return form == Form::kByte ? "" : form == Form::kUtf16LE ? "\xFF\xFE" : "\xFE\xFF";
}

// Expected for 8-bit input without a mark when there is no header, or when the CHARSET value
// begins with 1252; 12520 therefore counts too.
const std::string kDecl1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>";
// Expected when the CHARSET value begins with ISO-8859-1, which ISO-8859-15 does as well.
const std::string kDeclLatin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
// Expected for CHARSET NONE, for ENCODING UTF-8 or UNICODE, and for input that is UTF-16 or has
// the UTF-8 mark, whatever its header declares.
const std::string kDeclPlain = "<?xml version=\"1.0\"?>";

// The row of a table with that name; tests pick rows by name, not position.
inline const Case& Named(const std::vector<Case>& table, const std::string& name) {
  // The answer is a reference into `table`, so the table must outlive it; a table passed as a
  // temporary is gone after the full expression. The name is compared whole and the first match
  // wins. Rows from AllOfxCases carry their form, as in "empty value (Byte)".
  for (const Case& c : table) {
    if (c.name == name) return c;
  }
  std::abort();  // a row that a test names must be there
}

// A body row as a whole document of the form: 8-bit input without a mark gets
// the windows-1252 declaration, UTF-16 input its mark and the plain one. The
// form goes into the row's name.
inline Case BodyInForm(const Case& body, Form form) {
  // The copy keeps the expected result: a body row must answer the same code in every form.
  Case c = body;
  c.name = body.name + " (" + FormName(form) + ")";
  // The mark is already in its final bytes and goes in front unwidened.
  c.input = Mark(form) + Widen(body.input, form);
  // Mark and declaration are expected on failure too, since they are written before the body is
  // looked at. The row "body not at a tag" has an empty output of its own, yet here it becomes the
  // mark and the declaration.
  c.output = Mark(form) + Widen((form == Form::kByte ? kDecl1252 : kDeclPlain) + body.output, form);
  return c;
}

// n aggregates, one inside the other, around one data element; converted is
// what a conversion that accepts them writes.
inline std::string AggregatesAround(int n, bool converted) {
  // With n = 1 the input is <A><B>0</A> and the converted text <A><B>0</B></A>: only the data
  // element gains an end tag.
  std::string s;
  // Each start tag is three characters long. The row with 257 aggregates relies on that: its
  // expected output is the first 257 * 3 characters, which are the start tags alone.
  for (int i = 0; i < n; ++i) s += "<A>";
  s += converted ? "<B>0</B>" : "<B>0";
  for (int i = 0; i < n; ++i) s += "</A>";
  return s;
}

// The element body: input body and what is written after the declaration.
inline std::vector<Case> OfxBodyCases() {
  // The rows fit one reading: an element whose name has an end tag further on may hold children,
  // and one without is a data element that ends before the next tag. An end tag that does not
  // match closes the element and is left for the parent. In <A><B><C>1</A></B>, </A> closes C,
  // then B, then matches A; </B> is left over, so the result is kUnexpected. OFC without an end
  // tag is the exception and holds children up to the parent's end tag or the end of the input.
  return {
      {"indented statement, end tags left out",
       "<OFX>\r\n"
       "  <SIGNONMSGSRSV1>\r\n"
       "    <SONRS>\r\n"
       "      <STATUS>\r\n"
       "        <CODE>0\r\n"
       "        <SEVERITY>INFO\r\n"
       "      </STATUS>\r\n"
       "      <DTSERVER>20081107\r\n"
       "      <LANGUAGE>POR\r\n"
       "    </SONRS>\r\n"
       "  </SIGNONMSGSRSV1>\r\n"
       "</OFX>\r\n",
       kOk,
       "<OFX>\r\n"
       "  <SIGNONMSGSRSV1>\r\n"
       "    <SONRS>\r\n"
       "      <STATUS>\r\n"
       "        <CODE>0</CODE>\r\n"
       "        <SEVERITY>INFO</SEVERITY>\r\n"
       "      </STATUS>\r\n"
       "      <DTSERVER>20081107</DTSERVER>\r\n"
       "      <LANGUAGE>POR</LANGUAGE>\r\n"
       "    </SONRS>\r\n"
       "  </SIGNONMSGSRSV1>\r\n"
       "</OFX>\r\n"},
      {"whitespace behind a value stays outside it", "<A><CODE>0  \t\r\n</A>", kOk,
       "<A><CODE>0</CODE>  \t\r\n</A>"},
      {"leading blanks stay in the value", "<A><NAME>  Loja\r\n</A>", kOk, "<A><NAME>  Loja</NAME>\r\n</A>"},
      {"a value with its end tag is copied as it is", "<A><CODE>0</CODE></A>", kOk, "<A><CODE>0</CODE></A>"},
      {"empty value", "<STMTTRN><MEMO>\r\n</STMTTRN>", kOk, "<STMTTRN><MEMO></MEMO>\r\n</STMTTRN>"},
      {"value right before the parent's end tag", "<STATUS><SEVERITY>INFO</STATUS>", kOk,
       "<STATUS><SEVERITY>INFO</SEVERITY></STATUS>"},
      {"names match unit for unit", "<A><Code>1<CODE>2</CODE></A>", kOk, "<A><Code>1</Code><CODE>2</CODE></A>"},
      {"a blank is part of the name", "<A><CODE >1</CODE ></A>", kOk, "<A><CODE >1</CODE ></A>"},
      {"markup inside a value passes through", "<A><MEMO>a&b \"c\" 'd' ]]></A>", kOk,
       "<A><MEMO>a&b \"c\" 'd' ]]></MEMO></A>"},
      {"non-ASCII units are plain text", "<A><MEMO>\xC3\xA7\xE9\x80</A>", kOk, "<A><MEMO>\xC3\xA7\xE9\x80</MEMO></A>"},
      {"first without, later with end tag: the early one takes children",
       "<OFX><T><MEMO>a<NAME>b</T><T><MEMO>c</MEMO></T></OFX>", kOk,
       "<OFX><T><MEMO>a<NAME>b</NAME></MEMO></T><T><MEMO>c</MEMO></T></OFX>"},
      {"first with, later without end tag: still closed at the next end tag",
       "<OFX><T><MEMO>c</MEMO></T><T><MEMO>a</T></OFX>", kOk,
       "<OFX><T><MEMO>c</MEMO></T><T><MEMO>a</MEMO></T></OFX>"},
      {"an end tag of another name closes an element with end tag and goes up",
       "<A><B><C>1</A></B>", kUnexpected, "<A><B><C>1</C></B></A>"},
      {"end tag whose name was never opened", "<A><Code>1</CODE></A>", kUnexpected, "<A><Code>1</Code></A>"},
      {"a root without end tag closes before its first child", "<ROOT>x\r\n<CHILD>y", kUnexpected,
       "<ROOT>x</ROOT>\r\n"},
      {"OFC without end tag runs to the end of the input",
       "<OFC>\r\n<STATUS>\r\n<CODE>0\r\n</STATUS>\r\n", kOk,
       // the whitespace that ends the input goes behind the added </OFC>
       "<OFC>\r\n<STATUS>\r\n<CODE>0</CODE>\r\n</STATUS></OFC>\r\n"},
      {"OFC ended right behind its last child", "<OFC>\r\n<STATUS>\r\n<CODE>0\r\n</STATUS>", kOk,
       "<OFC>\r\n<STATUS>\r\n<CODE>0</CODE>\r\n</STATUS></OFC>"},
      {"OFC ended by the end of a text", "<OFC><STATUS></STATUS>tail \r\n", kOk,
       "<OFC><STATUS></STATUS>tail</OFC> \r\n"},
      {"OFC with its end tag is an ordinary element", "<OFC><A>1</OFC>", kOk, "<OFC><A>1</A></OFC>"},
      {"ofc in lower case is not OFC", "<ofc><A>1</A>", kUnexpected, "<ofc></ofc>"},
      {"OFC inside an element ends at the parent's end tag", "<A><OFC><B>1</A>", kOk, "<A><OFC><B>1</B></OFC></A>"},
      {"OFCX is not OFC", "<OFCX><A>1</A>", kUnexpected, "<OFCX></OFCX>"},
      {"whitespace after the root is copied", "<A></A> \r\n\t", kOk, "<A></A> \r\n\t"},
      {"a second root", "<A></A>\r\n<B></B>", kUnexpected, "<A></A>\r\n"},
      {"empty name", "<A><>x</></A>", kOk, "<A><>x</></A>"},
      {"body not at a tag", "x<A></A>", kBadFormat, ""},
      {"empty body", "", kBadFormat, ""},
      {"start tag without >", "<A", kBadFormat, ""},
      {"value runs to the end of the input", "<B>value", kBadFormat, "<B>"},
      {"< as the last unit", "<B>value<", kBadFormat, "<B>value"},
      {"end tag without >", "<B>value</B", kBadFormat, "<B>value"},
      {"input ends behind a start tag", "<B>", kBadFormat, "<B>"},
      {"input ends inside an element with end tag", "<A><A></A>", kBadFormat, "<A><A></A>"},
      // Cut before its end tag, the root is a data element and what follows it
      // is refused: a truncated statement never converts as complete.
      {"statement cut before </OFX>", "<OFX><S><CODE>0</S><S><CODE>1\r\n", kUnexpected, "<OFX></OFX>"},
      // The limit counts aggregates; the data element inside the innermost one
      // is no level of its own. The 257th aggregate is refused after its start
      // tag was written.
      {"255 aggregates around a data element", AggregatesAround(255, false), kOk, AggregatesAround(255, true)},
      {"256 aggregates around a data element", AggregatesAround(256, false), kOk, AggregatesAround(256, true)},
      {"257 aggregates around a data element", AggregatesAround(257, false), kBadFormat,
       AggregatesAround(257, false).substr(0, 257 * 3)},
  };
}

// Whole 8-bit documents without a mark: the header, the declaration and what
// follows the root.
inline std::vector<Case> OfxDocumentCases() {
  // Stops before the CHARSET line and before the empty line that ends a header, so each row adds
  // its own. h followed directly by an empty line is thus the header without CHARSET.
  const std::string h = "OFXHEADER:100\r\nENCODING:USASCII\r\n";
  // A header line KEY:VALUE becomes KEY="VALUE" and one blank; the line breaks are dropped. This
  // text fits only rows whose header is h and a single CHARSET:1252 line; the others spell theirs
  // out.
  const std::string pi = "<?OFX OFXHEADER=\"100\" ENCODING=\"USASCII\" CHARSET=\"1252\" ?>";
  // The expected output tells how far a failing conversion came. A refused header leaves nothing,
  // not even the mark, because the declaration depends on it: CHARSET:437 gives "". Once the
  // header is accepted, the declaration and the instruction are out, as in the row with two empty
  // lines. Text that does not begin as a header is taken for the body, so the lower-case header
  // fails after the 1252 declaration. Of two CHARSET lines the last one decides, but both are
  // copied: 437 then 1252 gives the 1252 declaration and two CHARSET attributes.
  return {
      {"usual header", h + "CHARSET:1252\r\n\r\n<OFX></OFX>\r\n", kOk, kDecl1252 + pi + "<OFX></OFX>\r\n"},
      {"full header",
       "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
       "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX></OFX>",
       kOk,
       kDecl1252 +
           "<?OFX OFXHEADER=\"100\" DATA=\"OFXSGML\" VERSION=\"102\" SECURITY=\"NONE\" ENCODING=\"USASCII\" "
           "CHARSET=\"1252\" COMPRESSION=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\" ?><OFX></OFX>"},
      {"no header, blank lines dropped", "\r\n \r\n<OFX></OFX>", kOk, kDecl1252 + "<OFX></OFX>"},
      {"whitespace before the header dropped", " \r\n\t" + h + "CHARSET:1252\r\n\r\n<OFX></OFX>", kOk,
       kDecl1252 + pi + "<OFX></OFX>"},
      {"header in lower case is no header", "ofxheader:100\r\n\r\n<OFX></OFX>", kBadFormat, kDecl1252},
      {"CHARSET prefix ISO-8859-15", h + "CHARSET:ISO-8859-15\r\n\r\n<A></A>", kOk,
       kDeclLatin1 + "<?OFX OFXHEADER=\"100\" ENCODING=\"USASCII\" CHARSET=\"ISO-8859-15\" ?><A></A>"},
      {"CHARSET prefix 12520", h + "CHARSET:12520\r\n\r\n<A></A>", kOk,
       kDecl1252 + "<?OFX OFXHEADER=\"100\" ENCODING=\"USASCII\" CHARSET=\"12520\" ?><A></A>"},
      {"CHARSET NONE", h + "CHARSET:NONE\r\n\r\n<A></A>", kOk,
       kDeclPlain + "<?OFX OFXHEADER=\"100\" ENCODING=\"USASCII\" CHARSET=\"NONE\" ?><A></A>"},
      {"ENCODING UTF-8", "OFXHEADER:100\r\nENCODING:UTF-8\r\nCHARSET:CSUNICODE\r\n\r\n<A></A>", kOk,
       kDeclPlain + "<?OFX OFXHEADER=\"100\" ENCODING=\"UTF-8\" CHARSET=\"CSUNICODE\" ?><A></A>"},
      {"ENCODING UNICODE", "OFXHEADER:100\r\nENCODING:UNICODE\r\nCHARSET:x\r\n\r\n<A></A>", kOk,
       kDeclPlain + "<?OFX OFXHEADER=\"100\" ENCODING=\"UNICODE\" CHARSET=\"x\" ?><A></A>"},
      {"ENCODING in lower case", "OFXHEADER:100\r\nENCODING:utf-8\r\nCHARSET:NONE\r\n\r\n<A></A>", kBadFormat, ""},
      {"blank before the ENCODING value", "OFXHEADER:100\r\nENCODING: USASCII\r\nCHARSET:1252\r\n\r\n<A></A>",
       kBadFormat, ""},
      {"unknown CHARSET", h + "CHARSET:437\r\n\r\n<A></A>", kBadFormat, ""},
      {"empty CHARSET value", h + "CHARSET:\r\n\r\n<A></A>", kBadFormat, ""},
      {"key ENCODINGX counts as ENCODING", "OFXHEADER:100\r\nENCODINGX:USASCII\r\nCHARSET:1252\r\n\r\n<A></A>", kOk,
       kDecl1252 + "<?OFX OFXHEADER=\"100\" ENCODINGX=\"USASCII\" CHARSET=\"1252\" ?><A></A>"},
      {"key with a blank before ENCODING", "OFXHEADER:100\r\n ENCODING:USASCII\r\nCHARSET:1252\r\n\r\n<A></A>",
       kBadFormat, ""},
      {"no CHARSET line", h + "\r\n<A></A>", kBadFormat, ""},
      {"a later line replaces an earlier one", h + "CHARSET:437\r\nCHARSET:1252\r\n\r\n<A></A>", kOk,
       kDecl1252 + "<?OFX OFXHEADER=\"100\" ENCODING=\"USASCII\" CHARSET=\"437\" CHARSET=\"1252\" ?><A></A>"},
      {"first tag on the line after the header", h + "CHARSET:1252\r\n<OFX></OFX>", kOk,
       kDecl1252 + pi + "<OFX></OFX>"},
      {"two empty lines after the header", h + "CHARSET:1252\r\n\r\n\r\n<OFX></OFX>", kBadFormat, kDecl1252 + pi},
      {"input ends behind the last header line", h + "CHARSET:1252\r\n", kBadFormat, ""},
      {"input ends inside a header line", "OFXHEADER:100\r\nENCOD", kBadFormat, ""},
      {"input ends at a colon", "OFXHEADER:", kBadFormat, ""},
      {"value without a line break", "OFXHEADER:100", kBadFormat, ""},
      {"lines ended by CR alone", "OFXHEADER:100\rENCODING:USASCII\rCHARSET:1252\r\r<OFX></OFX>", kOk,
       kDecl1252 + pi + "<OFX></OFX>"},
      {"lines ended by LF alone", "OFXHEADER:100\nENCODING:USASCII\nCHARSET:1252\n\n<OFX></OFX>", kOk,
       kDecl1252 + pi + "<OFX></OFX>"},
      {"CR CR ends the header", "OFXHEADER:100\r\rENCODING:USASCII\rCHARSET:1252\r\r<OFX></OFX>", kBadFormat, ""},
      {"colons, quotes and < in values; an empty key",
       h + "CHARSET:1252\r\nX:a:b\"<c\r\n:v\r\n\r\n<A></A>", kOk,
       kDecl1252 + "<?OFX OFXHEADER=\"100\" ENCODING=\"USASCII\" CHARSET=\"1252\" X=\"a:b\"<c\" =\"v\" ?><A></A>"},
      {"UTF-8 mark: plain declaration whatever the header says",
       "\xEF\xBB\xBF" + h + "CHARSET:1252\r\n\r\n<A>\xC3\xA7</A>", kOk,
       "\xEF\xBB\xBF" + kDeclPlain + pi + "<A>\xC3\xA7</A>"},
      {"UTF-8 mark accepts an empty CHARSET", "\xEF\xBB\xBF" + h + "CHARSET:\r\n\r\n<A></A>", kOk,
       "\xEF\xBB\xBF" + kDeclPlain + "<?OFX OFXHEADER=\"100\" ENCODING=\"USASCII\" CHARSET=\"\" ?><A></A>"},
      {"UTF-8 mark still needs a CHARSET line", "\xEF\xBB\xBF" + h + "\r\n<A></A>", kBadFormat, ""},
  };
}

// Whole UTF-16 documents, given in ASCII: the input is widened (with or
// without its mark) and the output is the mark and the widened text.
inline std::vector<Case> OfxUtf16DocumentCases() {
  // The outputs leave the mark out, since AllOfxCases adds it for each byte order. An empty output
  // stands for a file without any bytes, so it gets no mark there.
  return {
      {"header", "OFXHEADER:100\r\nENCODING:UNICODE\r\nCHARSET:NONE\r\n\r\n<OFX><CODE>0</OFX>\r\n", kOk,
       kDeclPlain + "<?OFX OFXHEADER=\"100\" ENCODING=\"UNICODE\" CHARSET=\"NONE\" ?><OFX><CODE>0</CODE></OFX>\r\n"},
      {"header declaring 1252 still gets the plain declaration",
       "OFXHEADER:100\r\nENCODING:USASCII\r\nCHARSET:1252\r\n\r\n<OFX></OFX>", kOk,
       kDeclPlain + "<?OFX OFXHEADER=\"100\" ENCODING=\"USASCII\" CHARSET=\"1252\" ?><OFX></OFX>"},
      {"no CHARSET line", "OFXHEADER:100\r\nENCODING:UNICODE\r\n\r\n<OFX></OFX>", kBadFormat, ""},
  };
}

// How the first bytes choose the form, where conversion starts and which mark
// the output gets. Whole inputs, as they stand in the file.
inline std::vector<Case> ClassificationCases() {
  // `body` and `converted` differ only in the end tag of CODE, so a row that succeeds proves that
  // the units were read in the right width and order, not merely copied.
  const std::string body = "<OFX><CODE>0</OFX>";
  const std::string converted = "<OFX><CODE>0</CODE></OFX>";
  const std::string header = "OFXHEADER:100\r\nENCODING:UNICODE\r\nCHARSET:NONE\r\n\r\n";
  const std::string pi = "<?OFX OFXHEADER=\"100\" ENCODING=\"UNICODE\" CHARSET=\"NONE\" ?>";
  // The mark is missing from both texts on purpose: the rows put it in front, in its own bytes.
  const std::string le = Widen(kDeclPlain + converted, Form::kUtf16LE);
  const std::string be = Widen(kDeclPlain + converted, Form::kUtf16BE);
  // Literals with zero bytes give their length, because std::string would otherwise stop at the
  // first zero: "\xFF\xFE\0\0" would shrink to two bytes. Keep the length in step when changing
  // one. The odd rows are refused before anything is written: FF FE 3C 00 4F leaves three bytes
  // behind the mark, which is no whole number of units, so the output is empty. FF FE 00 00 leaves
  // one whole unit, so the mark and the declaration are written before the body is refused.
  return {
      {"0 bytes: 8-bit, no mark", "", kBadFormat, kDecl1252},
      {"1 byte: 8-bit, start 0", "<", kBadFormat, kDecl1252},
      {"FF FE: UTF-16LE from the third byte", "\xFF\xFE" + Widen(body, Form::kUtf16LE), kOk, "\xFF\xFE" + le},
      {"FE FF: UTF-16BE from the third byte", "\xFE\xFF" + Widen(body, Form::kUtf16BE), kOk, "\xFE\xFF" + be},
      {"UTF-16LE without a mark gets one", Widen(header + body, Form::kUtf16LE), kOk,
       "\xFF\xFE" + Widen(kDeclPlain + pi + converted, Form::kUtf16LE)},
      {"UTF-16BE without a mark gets one", Widen(header + body, Form::kUtf16BE), kOk,
       "\xFE\xFF" + Widen(kDeclPlain + pi + converted, Form::kUtf16BE)},
      {"EF BB BF: 8-bit from the fourth byte, mark kept", "\xEF\xBB\xBF" + body, kOk,
       "\xEF\xBB\xBF" + kDeclPlain + converted},
      {"EF BB alone is no mark", "\xEF\xBB", kBadFormat, kDecl1252},
      {"FF FE 00 00 is UTF-16LE", std::string("\xFF\xFE\0\0", 4), kBadFormat,
       "\xFF\xFE" + Widen(kDeclPlain, Form::kUtf16LE)},
      {"two zero bytes: 8-bit", std::string("\0\0", 2), kBadFormat, kDecl1252},
      {"odd UTF-16LE after the mark: empty output", std::string("\xFF\xFE<\0O", 5), kBadFormat, ""},
      {"odd UTF-16BE after the mark: empty output", std::string("\xFE\xFF\0<\0", 5), kBadFormat, ""},
      {"odd UTF-16LE without a mark: empty output", std::string("<\0A", 3), kBadFormat, ""},
      {"odd UTF-16BE without a mark: empty output", std::string("\0<\0", 3), kBadFormat, ""},
  };
}

// Every OFX row as a whole input: body rows in all three forms, 8-bit
// documents, UTF-16 documents in both byte orders with and without their
// mark, and the classification rows.
inline std::vector<Case> AllOfxCases() {
  std::vector<Case> all;
  for (const Case& body : OfxBodyCases()) {
    // Each body row yields three rows, told apart by the form in their names.
    for (Form f : {Form::kByte, Form::kUtf16LE, Form::kUtf16BE}) all.push_back(BodyInForm(body, f));
  }
  // These go in unchanged: they are whole 8-bit files, and widening them would break the ones that
  // begin with the UTF-8 mark.
  for (const Case& doc : OfxDocumentCases()) all.push_back(doc);
  for (const Case& doc : OfxUtf16DocumentCases()) {
    for (Form f : {Form::kUtf16LE, Form::kUtf16BE}) {
      // Two byte orders, each with and without a mark, make four rows out of one document. The
      // result stays as the document gives it.
      for (bool withMark : {true, false}) {
        Case c = doc;
        c.name = doc.name + " (" + FormName(f) + (withMark ? ", with its mark)" : ", without a mark)");
        // Without the mark the form has to be recognised from the first bytes, the O of OFXHEADER
        // and its zero byte.
        c.input = (withMark ? Mark(f) : "") + Widen(doc.input, f);
        // The output gets the mark even where the input had none. An empty output has to stay
        // empty: a refused header leaves no bytes, so adding the mark would make the row "no
        // CHARSET line" fail.
        c.output = doc.output.empty() ? "" : Mark(f) + Widen(doc.output, f);
        all.push_back(c);
      }
    }
  }
  for (const Case& c : ClassificationCases()) all.push_back(c);
  return all;
}

// Written before the first input byte is judged, so failing rows expect it as well, even for a
// UTF-8 mark or UTF-16. Unlike the OFX declarations it includes its line break.
const std::string kQifHead = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<QIF>\r\n";
// Present only in rows that succeed; after a failure the output stops where the conversion did.
const std::string kQifTail = "</QIF>\r\n";

inline std::vector<Case> QifCases() {
  // Shared by three rows whose input lines end in CR LF, LF or CR, which shows that the output has
  // CR LF regardless. S opens a split that takes the E and $ lines behind it. The second S closes
  // that split and opens the next, and ^ closes the open split before the entry.
  const std::string example =
      "<header>Type:Bank</header>\r\n"
      "<entry>\r\n<D>10/13/2008</D>\r\n<T>-1,250.00</T>\r\n<N>1001</N>\r\n<P>Loja Central</P>\r\n"
      "<L>Moradia</L>\r\n</entry>\r\n"
      "<entry>\r\n<D>10/14/2008</D>\r\n<T>350.00</T>\r\n<split>\r\n<S>Investimentos</S>\r\n<E>Aplicacao</E>\r\n"
      "<dollar>200.00</dollar>\r\n</split>\r\n<split>\r\n<S>Lazer</S>\r\n<dollar>150.00</dollar>\r\n</split>\r\n"
      "</entry>\r\n";
  // An entry is opened before its first field code is checked, so a refused first byte still
  // leaves <entry> in the output. A known header keyword is matched as a prefix: !Type:Banking
  // gives the header Type:Bank, and the remaining "ing" begins an entry that fails at i. Blanks
  // behind a known keyword are dropped, those of an unknown header stay, and a ! line inside an
  // entry is copied whole. When adding rows, put no hex digit right behind a \x escape: it would
  // become part of the escape.
  return {
      {"statement with splits",
       "!Type:Bank\r\nD10/13/2008\r\nT-1,250.00\r\nN1001\r\nPLoja Central\r\nLMoradia\r\n^\r\n"
       "D10/14/2008\r\nT350.00\r\nSInvestimentos\r\nEAplicacao\r\n$200.00\r\nSLazer\r\n$150.00\r\n^\r\n",
       kOk, kQifHead + example + kQifTail},
      {"lines ended by LF alone, with empty lines",
       "!Type:Bank\n\nD10/13/2008\nT-1,250.00\nN1001\nPLoja Central\nLMoradia\n^\n\n\n"
       "D10/14/2008\nT350.00\nSInvestimentos\nEAplicacao\n$200.00\nSLazer\n$150.00\n^\n",
       kOk, kQifHead + example + kQifTail},
      {"lines ended by CR alone",
       "!Type:Bank\rD10/13/2008\rT-1,250.00\rN1001\rPLoja Central\rLMoradia\r^\r"
       "D10/14/2008\rT350.00\rSInvestimentos\rEAplicacao\r$200.00\rSLazer\r$150.00\r^",
       kOk, kQifHead + example + kQifTail},
      {"option line, account list, type",
       "!Option:AllXfr\r\n!Account\r\nNConta Corrente\r\nTBank\r\n^\r\n!Type:Bank\r\nD10/13/2008\r\n^\r\n", kOk,
       kQifHead +
           "<header>Option:AllXfr</header>\r\n<entry>\r\n<header>Account</header>\r\n<N>Conta Corrente</N>\r\n"
           "<T>Bank</T>\r\n</entry>\r\n<entry>\r\n<header>Type:Bank</header>\r\n<D>10/13/2008</D>\r\n</entry>\r\n" +
           kQifTail},
      {"empty input", "", kOk, kQifHead + kQifTail},
      {"header lines only", "!Type:Bank\r\n!Option:AllXfr\r\n!Clear:AutoSwitch\r\n", kOk,
       kQifHead + "<header>Type:Bank</header>\r\n<header>Option:AllXfr</header>\r\n<header>Clear:AutoSwitch</header>\r\n" +
           kQifTail},
      {"first line Account", "!Account\r\nNCaixa\r\n^\r\n", kOk,
       kQifHead + "<header>Account</header>\r\n<entry>\r\n<N>Caixa</N>\r\n</entry>\r\n" + kQifTail},
      {"known keyword with trailing blanks", "!Type:Bank  \r\n", kOk,
       kQifHead + "<header>Type:Bank</header>\r\n" + kQifTail},
      {"unknown header keeps its blanks", "!Type:Foo  \r\n", kOk,
       kQifHead + "<header>Type:Foo  </header>\r\n" + kQifTail},
      {"keyword cut short: Type:Banking", "!Type:Banking\r\n", kBadFormat,
       kQifHead + "<header>Type:Bank</header>\r\n<entry>\r\n"},
      {"a ! line inside an entry", "D1\r\n!Type:Bank  x \r\n^", kOk,
       kQifHead + "<entry>\r\n<D>1</D>\r\n<header>Type:Bank  x </header>\r\n</entry>\r\n" + kQifTail},
      {"^ as the last byte", "D1\r\n^", kOk, kQifHead + "<entry>\r\n<D>1</D>\r\n</entry>\r\n" + kQifTail},
      {"empty values", "N\r\nM\r\n^\r\n", kOk, kQifHead + "<entry>\r\n<N></N>\r\n<M></M>\r\n</entry>\r\n" + kQifTail},
      {"leading blanks dropped, trailing kept", "P \t Loja  \r\n^\r\n", kOk,
       kQifHead + "<entry>\r\n<P>Loja  </P>\r\n</entry>\r\n" + kQifTail},
      {"& and < copied unchanged", "PA&B <C>\r\n^\r\n", kOk,
       kQifHead + "<entry>\r\n<P>A&B <C></P>\r\n</entry>\r\n" + kQifTail},
      {"every field code",
       "$1\r\n!h\r\n/2\r\nAa\r\nBb\r\nCc\r\nDd\r\nEe\r\nIi\r\nLl\r\nMm\r\nNn\r\nOo\r\nPp\r\nQq\r\nRr\r\nTt\r\nYy\r\n"
       "KCc\r\nKDd\r\nKEe\r\nKIi\r\nKPp\r\n^\r\n",
       kOk,
       kQifHead +
           "<entry>\r\n<dollar>1</dollar>\r\n<header>h</header>\r\n<slash>2</slash>\r\n<A>a</A>\r\n<B>b</B>\r\n"
           "<C>c</C>\r\n<D>d</D>\r\n<E>e</E>\r\n<I>i</I>\r\n<L>l</L>\r\n<M>m</M>\r\n<N>n</N>\r\n<O>o</O>\r\n"
           "<P>p</P>\r\n<Q>q</Q>\r\n<R>r</R>\r\n<T>t</T>\r\n<Y>y</Y>\r\n<KC>c</KC>\r\n<KD>d</KD>\r\n<KE>e</KE>\r\n"
           "<KI>i</KI>\r\n<KP>p</KP>\r\n</entry>\r\n" +
           kQifTail},
      {"a split still open at ^ is closed", "SA\r\n^\r\n", kOk,
       kQifHead + "<entry>\r\n<split>\r\n<S>A</S>\r\n</split>\r\n</entry>\r\n" + kQifTail},
      {"a second S closes the open split", "SA\r\nSB\r\n$1\r\n^\r\n", kOk,
       kQifHead + "<entry>\r\n<split>\r\n<S>A</S>\r\n</split>\r\n<split>\r\n<S>B</S>\r\n<dollar>1</dollar>\r\n"
                  "</split>\r\n</entry>\r\n" + kQifTail},
      {"$ without a split", "$5\r\n^\r\n", kOk, kQifHead + "<entry>\r\n<dollar>5</dollar>\r\n</entry>\r\n" + kQifTail},
      {"a new entry clears the split", "SA\r\n$1\r\n^\r\n$2\r\n^\r\n", kOk,
       kQifHead + "<entry>\r\n<split>\r\n<S>A</S>\r\n<dollar>1</dollar>\r\n</split>\r\n</entry>\r\n"
                  "<entry>\r\n<dollar>2</dollar>\r\n</entry>\r\n" + kQifTail},
      {"begins with a line break", "\r\nD1\r\n^", kBadFormat, kQifHead + "<entry>\r\n"},
      {"begins with a blank", " D1\r\n^", kBadFormat, kQifHead + "<entry>\r\n"},
      {"a blank after ^ begins the next entry", "D1\r\n^ \r\nD2\r\n^", kBadFormat,
       kQifHead + "<entry>\r\n<D>1</D>\r\n</entry>\r\n<entry>\r\n"},
      {"lower-case field code", "d1\r\n^", kBadFormat, kQifHead + "<entry>\r\n"},
      {"refused letter", "D1\r\nU2\r\n^", kBadFormat, kQifHead + "<entry>\r\n<D>1</D>\r\n"},
      {"K with a wrong second byte", "KX1\r\n^", kBadFormat, kQifHead + "<entry>\r\n"},
      {"K as the last byte", "D1\r\nK", kBadFormat, kQifHead + "<entry>\r\n<D>1</D>\r\n"},
      {"entry without ^", "D1\r\nT2\r\n", kBadFormat, kQifHead + "<entry>\r\n<D>1</D>\r\n<T>2</T>\r\n"},
      {"UTF-8 mark", "\xEF\xBB\xBF!Type:Bank\r\n", kBadFormat, kQifHead + "<entry>\r\n"},
      {"UTF-16", std::string("\xFF\xFE!\0T\0", 6), kBadFormat, kQifHead + "<entry>\r\n"},
      {"8-bit values copied byte for byte", "PCaf\xE9 \xA0S\xC3\xA3o\r\n^", kOk,
       kQifHead + "<entry>\r\n<P>Caf\xE9 \xA0S\xC3\xA3o</P>\r\n</entry>\r\n" + kQifTail},
  };
}

}  // namespace tvtest
