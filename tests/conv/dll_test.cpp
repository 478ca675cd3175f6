// tvparse.dll as a host uses it: linked through its import library and loaded
// by name and ordinal, converting real files, failing on real Win32 errors.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cases.h"
#include "dll_path.h"
#include "installation_fixture.h"
#include "tvparse.h"

namespace {

using tvtest::Case;

std::uint32_t U32(HRESULT hr) { return static_cast<std::uint32_t>(hr); }

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(h);
}

std::string ReadBytes(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(h, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(h);
  return bytes;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Nothing holds the file open any more: it can be opened with no sharing.
bool NotHeldOpen(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

struct Outcome {
  HRESULT result;
  std::string output;
};

Outcome Convert(TVPARSE_CONVERT convert, const std::string& input) {
  tvtest::ScratchDirectory dir;
  const std::wstring in = dir / L"in.dat", out = dir / L"out.xml";
  WriteBytes(in, input);
  const HRESULT hr = convert(in.c_str(), out.c_str());
  EXPECT_TRUE(NotHeldOpen(in));
  EXPECT_TRUE(NotHeldOpen(out));
  return {hr, ReadBytes(out)};
}

void ExpectCase(TVPARSE_CONVERT convert, const Case& c) {
  SCOPED_TRACE(c.name);
  const Outcome run = Convert(convert, c.input);
  EXPECT_EQ(U32(run.result), U32(c.result));
  EXPECT_EQ(run.output, c.output);
}

TEST(Exports, NameAndOrdinalGiveTheLinkedFunctions) {
  HMODULE dll = LoadLibraryW(L"tvparse.dll");
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll, "OFX1ToXML")),
            reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(1))));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll, "QIFToXML")),
            reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(2))));
  // the functions this program linked through the import library
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll, "OFX1ToXML")), reinterpret_cast<void*>(&OFX1ToXML));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll, "QIFToXML")), reinterpret_cast<void*>(&QIFToXML));
  EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(3)), nullptr);
  EXPECT_EQ(GetProcAddress(dll, "_OFX1ToXML@8"), nullptr);
  FreeLibrary(dll);
}

// The same tables as the core's own tests, here through the real DLL, its
// file frame and real files, on both ABIs.
TEST(Conversion, OfxTablesThroughFiles) {
  for (const Case& c : tvtest::AllOfxCases()) ExpectCase(OFX1ToXML, c);
}

TEST(Conversion, QifTableThroughFiles) {
  for (const Case& c : tvtest::QifCases()) ExpectCase(QIFToXML, c);
}

// Failures of the frame itself: what is returned, what is left on disk, and
// that nothing is held open afterwards.
TEST(Frame, MissingInputOrOutputDirectory) {
  struct Row {
    const char* name;
    const wchar_t* input;   // in the scratch directory; written when present is true
    bool present;
    const wchar_t* output;
    std::uint32_t result;
  };
  const Row rows[] = {
      // nothing is created when the input cannot be read
      {"missing input", L"missing.ofx", false, L"out.xml", 0x80070002u},
      // the input was read and released before the output failed
      {"no output directory", L"in.qif", true, L"no such dir\\out.xml", 0x80070003u},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tvtest::ScratchDirectory dir;
    const std::wstring in = dir / row.input, out = dir / row.output;
    if (row.present) WriteBytes(in, "D1\r\n^\r\n");
    for (TVPARSE_CONVERT convert : {OFX1ToXML, QIFToXML}) {
      EXPECT_EQ(U32(convert(in.c_str(), out.c_str())), row.result);
      EXPECT_FALSE(Exists(out));
      EXPECT_EQ(NotHeldOpen(in), row.present);
    }
  }
}

TEST(Frame, SharingViolations) {
  tvtest::ScratchDirectory dir;
  const std::wstring in = dir / L"in.qif", out = dir / L"out.xml";
  WriteBytes(in, "D1\r\n^\r\n");
  WriteBytes(out, "earlier output");
  {
    // another program has the input open for writing: it cannot be read, and
    // the earlier output is left alone
    HANDLE writer = CreateFileW(in.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(U32(QIFToXML(in.c_str(), out.c_str())), 0x80070020u);
    EXPECT_EQ(ReadBytes(out), "earlier output");
    CloseHandle(writer);
  }
  {
    // a conversion is writing the output: it holds the file exactly so, and a
    // second conversion can neither write it nor read it
    HANDLE converting = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(converting, INVALID_HANDLE_VALUE);
    EXPECT_EQ(U32(QIFToXML(in.c_str(), out.c_str())), 0x80070020u);
    EXPECT_EQ(U32(QIFToXML(out.c_str(), (dir / L"other.xml").c_str())), 0x80070020u);
    CloseHandle(converting);
  }
  EXPECT_TRUE(NotHeldOpen(in));
  EXPECT_EQ(U32(QIFToXML(in.c_str(), out.c_str())), 0u);
}

TEST(Frame, SamePathConvertsInPlace) {
  tvtest::ScratchDirectory dir;
  const std::wstring file = dir / L"statement";
  const Case qif = tvtest::Named(tvtest::QifCases(), "statement with splits");
  WriteBytes(file, qif.input);
  EXPECT_EQ(U32(QIFToXML(file.c_str(), file.c_str())), 0u);
  EXPECT_EQ(ReadBytes(file), qif.output);
  const Case ofx = tvtest::Named(tvtest::OfxDocumentCases(), "usual header");
  WriteBytes(file, ofx.input);
  EXPECT_EQ(U32(OFX1ToXML(file.c_str(), file.c_str())), 0u);
  EXPECT_EQ(ReadBytes(file), ofx.output);
}

TEST(Frame, OddUtf16TruncatesTheOutputToNothing) {
  tvtest::ScratchDirectory dir;
  const std::wstring in = dir / L"odd.ofx", out = dir / L"out.xml";
  WriteBytes(in, std::string("\xFF\xFE<\0O", 5));
  WriteBytes(out, "earlier output");
  EXPECT_EQ(U32(OFX1ToXML(in.c_str(), out.c_str())), U32(CONV_E_BADFORMAT));
  EXPECT_TRUE(Exists(out));
  EXPECT_EQ(ReadBytes(out), "");
}

// Bytes in use on the process heap, where the library takes every block.
std::size_t HeapBytesInUse() {
  HANDLE heap = GetProcessHeap();
  HeapLock(heap);
  PROCESS_HEAP_ENTRY entry{};
  std::size_t busy = 0;
  while (HeapWalk(heap, &entry)) {
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
  }
  HeapUnlock(heap);
  return busy;
}

// Whatever path a call takes, it gives back every block it took and holds no
// file open afterwards.
TEST(Frame, EveryPathReleasesWhatItTook) {
  std::string manyNames = "<OFX>";
  for (int i = 0; i < 300; ++i) manyNames += "<N" + std::to_string(i) + ">v";
  manyNames += "</OFX>";
  struct Row {
    const char* name;
    TVPARSE_CONVERT convert;
    std::string input;  // empty name: no input file at all
    bool outputDirExists;
    std::uint32_t result;
  };
  const Row rows[] = {
      {"converted", OFX1ToXML, tvtest::Named(tvtest::OfxBodyCases(), "indented statement, end tags left out").input,
       true, 0},
      {"table grown", OFX1ToXML, manyNames, true, 0},
      {"bad body", OFX1ToXML, "<B>value", true, 0x80040200u},
      {"bad header", OFX1ToXML, "OFXHEADER:100\r\n", true, 0x80040200u},
      {"odd UTF-16", OFX1ToXML, "\xFF\xFE<", true, 0x80040200u},
      {"trailing element", OFX1ToXML, "<A></A><B></B>", true, 0x8000FFFFu},
      {"QIF converted", QIFToXML, tvtest::Named(tvtest::QifCases(), "statement with splits").input, true, 0},
      {"QIF refused", QIFToXML, "x", true, 0x80040200u},
      {"no output directory", OFX1ToXML, "<A></A>", false, 0x80070003u},
  };
  {
    // the count sees a block of the process heap come and go
    const std::size_t before = HeapBytesInUse();
    void* block = HeapAlloc(GetProcessHeap(), 0, 4096);
    EXPECT_GE(HeapBytesInUse(), before + 4096);
    HeapFree(GetProcessHeap(), 0, block);
  }
  tvtest::ScratchDirectory dir;
  const std::wstring missing = dir / L"missing.ofx";
  EXPECT_EQ(U32(OFX1ToXML(missing.c_str(), (dir / L"x.xml").c_str())), 0x80070002u);  // warm up the heap once
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring in = dir / L"in.dat";
    const std::wstring out = row.outputDirExists ? dir / L"out.xml" : dir / L"none\\out.xml";
    WriteBytes(in, row.input);
    for (int i = 0; i < 2; ++i) {  // the first call may fill caches of the system's own
      const std::size_t before = HeapBytesInUse();
      const HRESULT hr = row.convert(in.c_str(), out.c_str());
      const std::size_t after = HeapBytesInUse();
      EXPECT_EQ(U32(hr), row.result);
      if (i == 1) {
        EXPECT_EQ(after, before);
      }
    }
    EXPECT_TRUE(NotHeldOpen(in));
    if (row.outputDirExists) {
      EXPECT_TRUE(NotHeldOpen(out));
    }
  }
  const std::size_t before = HeapBytesInUse();
  EXPECT_EQ(U32(OFX1ToXML(missing.c_str(), (dir / L"x.xml").c_str())), 0x80070002u);
  EXPECT_EQ(HeapBytesInUse(), before);
}

// A file whose reported size is more than one read delivers: the attribute
// files of Linux's sysfs, seen through Wine's Z: drive, report 4096 bytes and
// read a few. The conversion refuses such input rather than convert part of it.
TEST(Frame, ShortReadIsRefused) {
  const std::wstring sysfs = L"Z:\\sys\\devices\\system\\cpu\\online";
  if (!Exists(sysfs)) GTEST_SKIP() << "no sysfs file to read short (only under Wine on Linux)";
  tvtest::ScratchDirectory dir;
  EXPECT_EQ(U32(QIFToXML(sysfs.c_str(), (dir / L"out.xml").c_str())), 0x80070026u);  // ERROR_HANDLE_EOF
  EXPECT_FALSE(Exists(dir / L"out.xml"));
}

// Reads a few thousand bytes from the pipe, then closes it under the writer.
struct PipeReader {
  HANDLE pipe;
  std::string received;

  static DWORD WINAPI Main(void* self) {
    PipeReader* r = static_cast<PipeReader*>(self);
    ConnectNamedPipe(r->pipe, nullptr);
    char chunk[1000];
    DWORD read = 0;
    while (r->received.size() < 3000 && ReadFile(r->pipe, chunk, sizeof chunk, &read, nullptr)) {
      r->received.append(chunk, read);
    }
    DisconnectNamedPipe(r->pipe);
    CloseHandle(r->pipe);
    return 0;
  }
};

// The output is a pipe whose reader goes away after a few bytes: the write
// that fails ends the conversion with its error, and what the reader got is
// the beginning of the conversion.
TEST(Frame, WriteFailingHalfWay) {
  std::string statement = "<OFX>\r\n";
  for (int i = 0; i < 60000; ++i) statement += "<STMTTRN><TRNAMT>-10.00<MEMO>Padaria\r\n</STMTTRN>\r\n";
  statement += "</OFX>\r\n";
  const Outcome whole = Convert(OFX1ToXML, statement);
  ASSERT_EQ(whole.result, S_OK);

  tvtest::ScratchDirectory dir;
  const std::wstring in = dir / L"big.ofx";
  WriteBytes(in, statement);
  const std::wstring pipeName = L"\\\\.\\pipe\\tvparse-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                 nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  PipeReader reader{pipe, {}};
  HANDLE thread = CreateThread(nullptr, 0, PipeReader::Main, &reader, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const HRESULT hr = OFX1ToXML(in.c_str(), pipeName.c_str());
  ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
  CloseHandle(thread);
  // The reader disconnected: ERROR_PIPE_NOT_CONNECTED, or ERROR_NO_DATA while
  // the pipe is still being closed. Either is the failed write's own error.
  EXPECT_TRUE(U32(hr) == 0x800700E9u || U32(hr) == 0x800700E8u) << std::hex << U32(hr);
  EXPECT_GE(reader.received.size(), 3000u);
  EXPECT_EQ(reader.received, whole.output.substr(0, reader.received.size()));
  EXPECT_TRUE(NotHeldOpen(in));
}

// However deep the input nests, the conversion stops at its limit instead of
// running out of stack, here on a thread with only 64 KiB of it.
TEST(Conversion, DeepNestingOnASmallStack) {
  struct Job {
    std::string input;
    HRESULT result = E_FAIL;
    static DWORD WINAPI Main(void* self) {
      Job* j = static_cast<Job*>(self);
      j->result = Convert(OFX1ToXML, j->input).result;
      return 0;
    }
  };
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<AGGREGATE>";
    for (int i = 0; i < depth; ++i) s += "</AGGREGATE>";
    return s;
  };
  const std::pair<std::string, HRESULT> rows[] = {
      {nested(256), S_OK},
      {tvtest::AggregatesAround(256, false), S_OK},  // the deepest stack that converts
      {nested(257), CONV_E_BADFORMAT},
      {nested(200000), CONV_E_BADFORMAT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first.substr(0, 40) + "... of " + std::to_string(row.first.size()) + " bytes");
    Job job{row.first};
    HANDLE thread = CreateThread(nullptr, 64 * 1024, Job::Main, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(U32(job.result), U32(row.second));
  }
}

// tvconvert loads the DLL from beside itself and from nowhere else: when the
// program's own path cannot be had, there is no path to load, rather than the
// bare name that the search order would look up in the current directory too.
TEST(Tvconvert, DllBesideTheProgramOrNothing) {
  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, &self[0], MAX_PATH));
  std::wstring path = L"unchanged";
  ASSERT_TRUE(tv::DllBesideModule(nullptr, &path));
  EXPECT_EQ(path, self.substr(0, self.find_last_of(L'\\') + 1) + L"tvparse.dll");

  // an address that is no module: GetModuleFileNameW fails for real
  static const int kNotAModule = 0;
  SetLastError(0xDEADBEEF);
  path = L"unchanged";
  EXPECT_FALSE(tv::DllBesideModule(reinterpret_cast<HMODULE>(const_cast<int*>(&kNotAModule)), &path));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(path, L"unchanged");
}

// Public statements from other projects, read where they lie; they are not
// ours to copy into this tree.
std::wstring SamplesDir() {
  std::wstring dir = L"Z:" + Widen(TV_SHARED_SAMPLES_DIR);
  for (wchar_t& c : dir) {
    if (c == L'/') c = L'\\';
  }
  return dir;
}

struct SampleRow {
  const wchar_t* file;
  std::uint32_t result;
};

TEST(Samples, PublicStatementsConvert) {
  if (!Exists(SamplesDir())) GTEST_SKIP() << "no shared samples beside the project";
  const SampleRow ofx[] = {
#include "samples_expected.inc"
  };
  for (const SampleRow& row : ofx) {
    SCOPED_TRACE(std::string(row.file, row.file + wcslen(row.file)));
    const bool isQif = wcsstr(row.file, L".qif") != nullptr;
    const std::wstring in = SamplesDir() + L"\\" + row.file;
    ASSERT_TRUE(Exists(in));
    tvtest::ScratchDirectory dir;
    const std::wstring out = dir / L"out.xml";
    const HRESULT hr = (isQif ? QIFToXML : OFX1ToXML)(in.c_str(), out.c_str());
    EXPECT_EQ(U32(hr), row.result);
    if (hr == S_OK) {
      EXPECT_GT(ReadBytes(out).size(), 0u);
    }
  }
}

}  // namespace
