// tvaudit.exe as an installer runs it: real registry values, a real
// installation directory with its components.ini, and the boxes read off the
// screen. One table of cases; each row gets a fresh installation, a fresh
// current directory and the registry put back afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installation_fixture.h"
#include "process_runner.h"
#include "registry_fixture.h"
#include "wine.h"

namespace {

using tvtest::Box;
using tvtest::ManifestLine;

// The texts as UTF-16 escapes, independent of how any source file is read.
const std::wstring kNoDirectory = L"Erro obtendo diret\u00f3rio de instala\u00e7\u00e3o.";
const std::wstring kIncomplete = L"Instala\u00e7\u00e3o incompleta. Favor reinstalar.";
const std::wstring kFilesMissing = L"Alguns arquivos do programa n\u00e3o foram encontrados. Favor reinstalar.";

// How "InstallLocation" is stored for a row.
enum class Location {
  kDirectory,       // the installation directory, as an installer writes it
  kTrailingSlash,   // the same with a backslash at the end
  kUnterminated,    // REG_SZ without its terminating zero
  kOddBytes,        // REG_SZ without its zero and with half a character at the end
  kNumber,          // REG_DWORD
  kMissing,
};

struct AuditCase {
  const char* name;
  Location location;
  std::vector<ManifestLine> manifest;  // none at all when empty
  std::vector<std::wstring> installFiles;
  std::vector<std::wstring> currentFiles;  // in the verifier's current directory
  std::wstring arguments;
  DWORD exitCode;
  std::vector<Box> boxes;
};

tvtest::RunResult RunAudit(const AuditCase& c, const tvtest::Installation& install) {
  tvtest::RegistryFixture registry;
  tvtest::ScratchDirectory current;
  const wchar_t* const kValue = L"InstallLocation";
  switch (c.location) {
    case Location::kDirectory:
      EXPECT_TRUE(registry.SetString(HKEY_LOCAL_MACHINE, kValue, install.Path()));
      break;
    case Location::kTrailingSlash:
      EXPECT_TRUE(registry.SetString(HKEY_LOCAL_MACHINE, kValue, install.Path() + L"\\"));
      break;
    case Location::kUnterminated:
      EXPECT_TRUE(registry.SetBytes(HKEY_LOCAL_MACHINE, kValue, REG_SZ, tvtest::WideBytes(install.Path())));
      break;
    case Location::kOddBytes:
      EXPECT_TRUE(registry.SetBytes(HKEY_LOCAL_MACHINE, kValue, REG_SZ, tvtest::WideBytes(install.Path()) + "X"));
      break;
    case Location::kNumber:
      EXPECT_TRUE(registry.SetDword(HKEY_LOCAL_MACHINE, kValue, 1));
      break;
    case Location::kMissing:
      EXPECT_TRUE(registry.Remove(HKEY_LOCAL_MACHINE, kValue));
      break;
  }
  if (!c.manifest.empty()) {
    EXPECT_TRUE(install.WriteManifest(c.manifest));
  }
  EXPECT_TRUE(install.Create(c.installFiles));
  EXPECT_TRUE(current.Create(c.currentFiles));
  const std::wstring audit = tvtest::ProgramPath(L"tvaudit.exe");
  return tvtest::RunProgram(audit, tvtest::CommandLine(audit, c.arguments), current.Path());
}

void ExpectCase(const AuditCase& c, const tvtest::Installation& install) {
  SCOPED_TRACE(c.name);
  const tvtest::RunResult run = RunAudit(c, install);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.boxes, c.boxes);
}

// A complete component "core" with two files, both present.
const std::vector<ManifestLine> kComplete = {
    {L"components", L"Component.0", L"core"},
    {L"core", L"File.0", L"{dir}\\tallyvine.exe"},
    {L"core", L"File.1", L"{dir}\\tvparse.dll"},
};
const std::vector<std::wstring> kCompleteFiles = {L"tallyvine.exe", L"tvparse.dll"};

// A component "extras" with one missing file, and "Optional" as given.
std::vector<ManifestLine> Extras(const wchar_t* optional) {
  return {{L"components", L"Component.0", L"extras"},
          {L"extras", L"Optional", optional},
          {L"extras", L"File.0", L"{dir}\\missing.dll"}};
}

std::vector<ManifestLine> With(std::vector<ManifestLine> lines, const std::vector<ManifestLine>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Components 0 to 10 all complete but the last: the eleventh key is
// "Component.10", so a list read with any other numbering passes.
std::vector<ManifestLine> ElevenComponents() {
  std::vector<ManifestLine> lines;
  for (int n = 0; n <= 10; ++n) {
    const std::wstring section = L"part" + std::to_wstring(n);
    lines.push_back({L"components", L"Component." + std::to_wstring(n), section});
    lines.push_back({section, L"File.0", n < 10 ? L"{dir}\\tallyvine.exe" : L"{dir}\\missing.dll"});
  }
  return lines;
}

TEST(Audit, ExitCodesAndBoxes) {
  const Box noDirectory = tvtest::ErrorBox(kNoDirectory);
  const Box incomplete = tvtest::ErrorBox(kIncomplete);
  const Box filesMissing = tvtest::ErrorBox(kFilesMissing);
  const std::vector<ManifestLine> installing = {{L"components", L"Installing", L"1"}};
  const std::wstring longSection(259, L'S');
  // A section whose one file is missing: wherever it is looked at, the check fails.
  const ManifestLine broken = {L"broken", L"File.0", L"{dir}\\missing.dll"};

  const std::vector<AuditCase> cases = {
      {"complete installation", Location::kDirectory, kComplete, kCompleteFiles, {}, L"", 0, {}},
      {"no manifest: nothing to test", Location::kDirectory, {}, {}, {}, L"", 0, {}},
      {"location missing", Location::kMissing, kComplete, kCompleteFiles, {}, L"", 1, {noDirectory}},
      {"location stored as a number", Location::kNumber, kComplete, kCompleteFiles, {}, L"", 1, {noDirectory}},
      // The manifest is found only if the string ends where the value does.
      {"location without terminating zero", Location::kUnterminated, installing, {}, {}, L"", 1, {incomplete}},
      {"location with an odd byte count", Location::kOddBytes, installing, {}, {}, L"", 1, {incomplete}},
      {"location with trailing backslash: two in a row", Location::kTrailingSlash, installing, {}, {}, L"", 1,
       {incomplete}},
      {"any argument: nothing is read", Location::kMissing, {}, {}, {}, L"x", 1, {}},
      {"an empty argument counts", Location::kMissing, {}, {}, {}, L"\"\"", 1, {}},
      {"argument on a complete installation", Location::kDirectory, kComplete, kCompleteFiles, {}, L"/S", 1, {}},
      {"Installing empty is ignored", Location::kDirectory, With(kComplete, {{L"components", L"Installing", L""}}),
       kCompleteFiles, {}, L"", 0, {}},
      {"Installing set: no file is tested", Location::kDirectory,
       With({{L"components", L"Installing", L"0"}}, kComplete), {}, {}, L"", 1, {incomplete}},
      {"a missing file", Location::kDirectory, kComplete, {L"tallyvine.exe"}, {}, L"", 1, {filesMissing}},
      {"two missing files and a missing component: one box", Location::kDirectory,
       With(kComplete, {{L"components", L"Component.1", L"extra"}, {L"extra", L"File.0", L"{dir}\\extra.dll"}}),
       {}, {}, L"", 1, {filesMissing}},
      {"a gap ends the component list", Location::kDirectory,
       With(kComplete, {{L"components", L"Component.1", L"core"}, {L"components", L"Component.3", L"broken"}, broken}),
       kCompleteFiles, {}, L"", 0, {}},
      {"an empty component value ends the list", Location::kDirectory,
       {{L"components", L"Component.0", L""}, {L"components", L"Component.1", L"broken"}, broken},
       {}, {}, L"", 0, {}},
      {"a gap ends the file list", Location::kDirectory,
       With(kComplete, {{L"core", L"File.3", L"{dir}\\missing.dll"}}), kCompleteFiles, {}, L"", 0, {}},
      {"component numbers are decimal", Location::kDirectory, ElevenComponents(), {L"tallyvine.exe"}, {}, L"", 1,
       {filesMissing}},
      {"a missing section tests nothing, and the list goes on", Location::kDirectory,
       {{L"components", L"Component.0", L"nosuch"}, {L"components", L"Component.1", L"broken"}, broken},
       {}, {}, L"", 1, {filesMissing}},
      {"Optional 0 skips the component", Location::kDirectory, Extras(L"0"), {}, {}, L"", 0, {}},
      {"Optional empty: the component is required", Location::kDirectory, Extras(L""), {}, {}, L"", 1,
       {filesMissing}},
      {"a directory counts as present", Location::kDirectory,
       {{L"components", L"Component.0", L"data"}, {L"data", L"File.0", L"{dir}\\dados"}}, {L"dados\\"}, {}, L"", 0,
       {}},
      {"a path outside the ANSI code page", Location::kDirectory,
       {{L"components", L"Component.0", L"data"}, {L"data", L"File.0", L"{dir}\\Configura\u00e7\u00e3o\u4e2d.xml"}},
       {L"Configura\u00e7\u00e3o\u4e2d.xml"}, {}, L"", 0, {}},
      {"a relative path means the current directory", Location::kDirectory,
       {{L"components", L"Component.0", L"rel"}, {L"rel", L"File.0", L"bin\\tvcore.exe"}}, {},
       {L"bin\\tvcore.exe"}, L"", 0, {}},
      {"a relative path never means the installation directory", Location::kDirectory,
       {{L"components", L"Component.0", L"rel"}, {L"rel", L"File.0", L"bin\\tvcore.exe"}}, {L"bin\\tvcore.exe"},
       {}, L"", 1, {filesMissing}},
      // Only the first 259 characters name the section, and that one exists.
      {"a long section name is cut to 259 characters", Location::kDirectory,
       {{L"components", L"Component.0", longSection + L"-cut-off"}, {longSection, L"File.0", L"{dir}\\missing.dll"}},
       {}, {}, L"", 1, {filesMissing}},
  };
  for (const AuditCase& c : cases) ExpectCase(c, tvtest::Installation());
}

// A "File." value of more than 259 characters: what is tested is its first
// 259, here an existing file; the whole value names nothing.
TEST(Audit, LongFileValueIsCutTo259Characters) {
  const tvtest::Installation install;
  const size_t nameLength = 259 - install.Path().size() - 1;
  ASSERT_LT(nameLength, 250u);
  const std::wstring name(nameLength, L'f');
  ExpectCase({"long file value", Location::kDirectory,
              {{L"components", L"Component.0", L"long"}, {L"long", L"File.0", L"{dir}\\" + name + L"-cut-off"}},
              {name}, {}, L"", 0, {}},
             install);
}

// GetPrivateProfileStringW strips the quotes around a value. Windows gives
// the one character inside them in a 2-character buffer; Wine gives nothing,
// so there the optional component is tested and fails.
TEST(Audit, QuotedOneCharacterOptional) {
  const bool wine = tvtest::RunningOnWine();
  ExpectCase({wine ? "Wine: quoted flag reads empty" : "quoted flag", Location::kDirectory,
              Extras(L"\"1\""), {}, {}, L"", wine ? 1u : 0u,
              wine ? std::vector<Box>{tvtest::ErrorBox(kFilesMissing)} : std::vector<Box>{}},
             tvtest::Installation());
}

}  // namespace
