// The real setup program and update package under Wine, in a prefix made
// fresh for this program: silent installs, a reinstall, an uninstall, an
// update through the launcher's handoff and an installation cut short. What
// happened is read from the file system, the registry and the boxes that the
// runner saw; the demo main program counts its starts in the registry.
//
// Started as: setup_tests SETUP UPDATE_NEXT, the setup package of this build
// and an update package of a later version, as Windows paths.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "installation_fixture.h"
#include "process_runner.h"
#include "registry_fixture.h"
#include "win32_owners.h"

namespace {

using tvtest::Box;
using tvtest::ErrorBox;
using tvtest::ManifestLine;

std::wstring gSetup;
std::wstring gUpdateNext;

const std::wstring kNoDirectory = L"Erro obtendo diret\u00f3rio de instala\u00e7\u00e3o.";
const std::wstring kIncomplete = L"Instala\u00e7\u00e3o incompleta. Favor reinstalar.";
const std::wstring kFilesMissing = L"Alguns arquivos do programa n\u00e3o foram encontrados. Favor reinstalar.";
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tallyvine";
// An installer under Wine takes about a second; a loaded machine may take many.
constexpr DWORD kInstallTimeoutMs = 120000;

// What the setup installs, each compared with the file of this build.
const std::vector<std::wstring> kProgramFiles = {L"tallyvine.exe", L"tvaudit.exe", L"tvparse.dll",
                                                 L"tvconvert.exe", L"tvcore.exe"};

// A registry string, or nothing when the value is missing.
using Text = std::optional<std::wstring>;

struct RegKeyTraits {
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static void Close(Type key) { ::RegCloseKey(key); }
};
using UniqueKey = tv::UniqueResource<RegKeyTraits>;

REGSAM OtherRegistryView() {
  return tvtest::ProgramRegistryView() == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

// RegGetValueW's way of naming a registry view; 0 for a key that has only one.
DWORD ViewFlag(REGSAM view) {
  if (view == KEY_WOW64_64KEY) return RRF_SUBKEY_WOW6464KEY;
  if (view == KEY_WOW64_32KEY) return RRF_SUBKEY_WOW6432KEY;
  return 0;
}

// A value as the type it is stored as; nothing when it is missing.
Text ReadString(HKEY hive, const wchar_t* key, const wchar_t* name,
                                       REGSAM view = tvtest::ProgramRegistryView()) {
  wchar_t value[1024];
  DWORD size = sizeof value;
  if (::RegGetValueW(hive, key, name, RRF_RT_REG_SZ | ViewFlag(view),
                     nullptr, value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(value);
}

std::optional<DWORD> ReadDword(HKEY hive, const wchar_t* key, const wchar_t* name,
                               REGSAM view = tvtest::ProgramRegistryView()) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (::RegGetValueW(hive, key, name, RRF_RT_REG_DWORD | ViewFlag(view),
                     nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

bool KeyExists(HKEY hive, const wchar_t* key, REGSAM view) {
  UniqueKey opened;
  return ::RegOpenKeyExW(hive, key, 0, KEY_QUERY_VALUE | view, opened.Put()) == ERROR_SUCCESS;
}

// How often the demo main program has started since the test began.
DWORD MainProgramStarts() {
  return ReadDword(HKEY_CURRENT_USER, tvtest::kProductKey, L"DemoStarts", 0).value_or(0);
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string FileBytes(const std::wstring& path) {
  tv::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  std::string bytes;
  if (!file) return "<cannot open>";
  char buffer[65536];
  DWORD read = 0;
  while (::ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  return bytes;
}

std::wstring KnownFolder(int csidl) {
  wchar_t path[MAX_PATH] = L"";
  ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::wstring Shortcut() { return KnownFolder(CSIDL_COMMON_PROGRAMS) + L"\\Tallyvine.lnk"; }

// The names of the launcher's scratch directories in the temporary directory.
std::vector<std::wstring> LauncherScratchDirectories() {
  wchar_t temp[MAX_PATH + 1];
  const std::wstring pattern = std::wstring(temp, ::GetTempPathW(MAX_PATH + 1, temp)) + L"tvl*.tmp";
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(found.cFileName);
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return names;
}

std::wstring TempDirectory() {
  wchar_t temp[MAX_PATH + 1];
  return std::wstring(temp, ::GetTempPathW(MAX_PATH + 1, temp));
}

// NSIS reads /S and /D= from the raw command line: unquoted, /D= last, and
// the directory not quoted even when it holds spaces.
tvtest::RunResult RunSetup(const std::wstring& package, const std::wstring& directory = L"") {
  std::wstring arguments = L"/S";
  if (!directory.empty()) arguments += L" /D=" + directory;
  return tvtest::RunProgram(package, tvtest::CommandLine(package, arguments), TempDirectory(), kInstallTimeoutMs);
}

// The uninstaller copies itself to the temporary directory and runs from
// there; the runner waits for the whole tree, so for the copy too.
tvtest::RunResult RunUninstaller(const std::wstring& directory) {
  const std::wstring uninstaller = directory + L"\\uninstall.exe";
  return tvtest::RunProgram(uninstaller, tvtest::CommandLine(uninstaller, L"/S"), TempDirectory(),
                            kInstallTimeoutMs);
}

// Started as the user starts it from anywhere: the manifest's paths must not
// depend on the current directory.
tvtest::RunResult RunFrom(const std::wstring& program) {
  return tvtest::RunProgram(program, tvtest::CommandLine(program), TempDirectory(), kInstallTimeoutMs);
}

void ExpectClean(const tvtest::RunResult& run) {
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.boxes, std::vector<Box>{});
}

// The manifest as the check reads it, key by key.
void ExpectManifest(const std::wstring& directory) {
  const std::wstring manifest = directory + L"\\components.ini";
  // UTF-16 with its mark, so that any directory name survives.
  EXPECT_EQ(FileBytes(manifest).substr(0, 2), std::string("\xFF\xFE"));
  const std::vector<ManifestLine> expected = {
      {L"components", L"Installing", L""},
      {L"components", L"Component.0", L"Programa"},
      {L"components", L"Component.1", L"Extratos"},
      {L"components", L"Component.2", L"Ferramentas"},
      {L"components", L"Component.3", L""},
      {L"Programa", L"Optional", L""},
      {L"Programa", L"File.0", L"{dir}\\tallyvine.exe"},
      {L"Programa", L"File.1", L"{dir}\\tvcore.exe"},
      {L"Programa", L"File.2", L"{dir}\\tvaudit.exe"},
      {L"Programa", L"File.3", L""},
      {L"Extratos", L"Optional", L""},
      {L"Extratos", L"File.0", L"{dir}\\tvparse.dll"},
      {L"Extratos", L"File.1", L""},
      {L"Ferramentas", L"Optional", L"1"},
      {L"Ferramentas", L"File.0", L"{dir}\\tvconvert.exe"},
      {L"Ferramentas", L"File.1", L""},
  };
  for (const ManifestLine& line : expected) {
    SCOPED_TRACE(testing::PrintToString(line.section + L"/" + line.key));
    std::wstring value = line.value;
    if (value.rfind(L"{dir}", 0) == 0) value.replace(0, 5, directory);
    wchar_t read[1024] = L"";
    ::GetPrivateProfileStringW(line.section.c_str(), line.key.c_str(), L"", read, 1024, manifest.c_str());
    EXPECT_EQ(std::wstring(read), value);
  }
}

// Everything a complete installation in `directory` shows, of `version`.
void ExpectInstalled(const std::wstring& directory, const std::wstring& version) {
  for (const std::wstring& name : kProgramFiles) {
    SCOPED_TRACE(testing::PrintToString(name));
    const std::wstring built = tvtest::ProgramPath(name == L"tvcore.exe" ? L"..\\demo\\tvcore.exe" : name);
    EXPECT_TRUE(FileBytes(directory + L"\\" + name) == FileBytes(built)) << "not this build's file";
  }
  EXPECT_TRUE(Exists(directory + L"\\uninstall.exe"));
  ExpectManifest(directory);

  // In the view that this build's programs read, and only there.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, tvtest::kProductKey, L"InstallLocation"), directory);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, tvtest::kProductKey, L"InstallLocation", OtherRegistryView()),
            std::nullopt);

  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayName"), Text(L"Tallyvine"));
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion"), Text(version));
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"Publisher"), Text(L"Kelvanor"));
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation"), directory);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString"),
            Text(L"\"" + directory + L"\\uninstall.exe\""));
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayIcon"), Text(directory + L"\\tallyvine.exe,0"));
  // In KiB: the files come to well over one.
  EXPECT_GT(ReadDword(HKEY_LOCAL_MACHINE, kUninstallKey, L"EstimatedSize").value_or(0), 100u);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey, OtherRegistryView()));
  EXPECT_TRUE(Exists(Shortcut()));

  SCOPED_TRACE("the check accepts it");
  ExpectClean(RunFrom(directory + L"\\tvaudit.exe"));
}

// What an uninstall leaves: nothing of ours, and the check has no
// installation to find.
void ExpectUninstalled(const std::wstring& directory) {
  for (const std::wstring& name : kProgramFiles)
    EXPECT_FALSE(Exists(directory + L"\\" + name)) << testing::PrintToString(name);
  EXPECT_FALSE(Exists(directory + L"\\components.ini"));
  EXPECT_FALSE(Exists(directory + L"\\uninstall.exe"));
  EXPECT_FALSE(Exists(Shortcut()));
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, tvtest::kProductKey, L"InstallLocation"), std::nullopt);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey, tvtest::ProgramRegistryView()));

  SCOPED_TRACE("this build's check, since the installed one is gone");
  const tvtest::RunResult audit = RunFrom(tvtest::ProgramPath(L"tvaudit.exe"));
  EXPECT_EQ(audit.exitCode, 1u);
  EXPECT_EQ(audit.boxes, std::vector<Box>{ErrorBox(kNoDirectory)});
}

// Every test starts with the product not installed and the demo's record at
// zero, and puts the user's values back at the end.
class SetupTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ReadString(HKEY_LOCAL_MACHINE, tvtest::kProductKey, L"InstallLocation"), std::nullopt)
        << "a test before this one left an installation";
    for (const wchar_t* name : {L"DemoStarts", L"DemoUpdate", L"InstallRequest"})
      ASSERT_TRUE(registry_.Remove(HKEY_CURRENT_USER, name));
  }

  tvtest::RegistryFixture registry_;
  // Where a test installs with /D=: a name with a space and a letter outside
  // ASCII, both of which the manifest and the registry must keep.
  tvtest::ScratchDirectory parent_;
  const std::wstring directory_ = parent_ / L"Finan\u00e7as pessoais";
};

TEST_F(SetupTest, SilentInstallIntoProgramFilesThenUninstall) {
  // The program-files folder of this build's architecture, as a program of
  // that architecture sees it.
  const std::wstring directory = KnownFolder(CSIDL_PROGRAM_FILES) + L"\\Tallyvine";
  ExpectClean(RunSetup(gSetup));
  ExpectInstalled(directory, TV_VERSION);

  SCOPED_TRACE("the launcher starts the main program");
  ExpectClean(RunFrom(directory + L"\\tallyvine.exe"));
  EXPECT_EQ(MainProgramStarts(), 1u);

  ExpectClean(RunUninstaller(directory));
  ExpectUninstalled(directory);
  EXPECT_FALSE(Exists(directory)) << "an empty installation directory stays";
}

TEST_F(SetupTest, ReinstallRepairsAndReplacesAFormerListThenUninstallKeepsUserFiles) {
  ExpectClean(RunSetup(gSetup, directory_));
  ExpectInstalled(directory_, TV_VERSION);

  // A damaged installation whose manifest still has a former version's
  // longer list, and a file of the user's.
  ASSERT_TRUE(::DeleteFileW((directory_ + L"\\tvcore.exe").c_str()));
  const std::wstring manifest = directory_ + L"\\components.ini";
  ASSERT_TRUE(::WritePrivateProfileStringW(L"components", L"Component.3", L"Antigo", manifest.c_str()));
  ASSERT_TRUE(::WritePrivateProfileStringW(L"Antigo", L"File.0", (directory_ + L"\\antigo.dll").c_str(),
                                           manifest.c_str()));
  ASSERT_TRUE(::WritePrivateProfileStringW(L"Programa", L"File.3", (directory_ + L"\\antigo.exe").c_str(),
                                           manifest.c_str()));
  const std::wstring userFile = directory_ + L"\\dezembro.ofx";
  ASSERT_TRUE(parent_.Create({L"Finan\u00e7as pessoais\\dezembro.ofx"}));

  // No /D=: a reinstall goes where the product is installed.
  ExpectClean(RunSetup(gSetup));
  ExpectInstalled(directory_, TV_VERSION);
  EXPECT_TRUE(Exists(userFile));

  ExpectClean(RunUninstaller(directory_));
  ExpectUninstalled(directory_);
  EXPECT_TRUE(Exists(userFile));
}

TEST_F(SetupTest, UpdateThroughTheLaunchersHandoff) {
  ExpectClean(RunSetup(gSetup, directory_));
  ExpectInstalled(directory_, TV_VERSION);

  // The main program finds the update package where it downloaded it.
  tvtest::ScratchDirectory downloads;
  const std::wstring package = downloads / L"tallyvine-update.exe";
  ASSERT_TRUE(::CopyFileW(gUpdateNext.c_str(), package.c_str(), TRUE));
  ASSERT_TRUE(registry_.SetString(HKEY_CURRENT_USER, L"DemoUpdate", package));
  const std::vector<std::wstring> scratchBefore = LauncherScratchDirectories();

  // Started from the Start menu: in the installation directory.
  const std::wstring launcher = directory_ + L"\\tallyvine.exe";
  ExpectClean(tvtest::RunProgram(launcher, tvtest::CommandLine(launcher), directory_, kInstallTimeoutMs));

  ExpectInstalled(directory_, TV_NEXT_VERSION);
  EXPECT_EQ(MainProgramStarts(), 2u) << "once before the update, once after the restart";
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, tvtest::kProductKey, L"InstallRequest", 0), std::nullopt);
  EXPECT_EQ(LauncherScratchDirectories(), scratchBefore);

  ExpectClean(RunUninstaller(directory_));
  ExpectUninstalled(directory_);
}

TEST_F(SetupTest, InstallationCutShortSendsTheUserToReinstall) {
  ExpectClean(RunSetup(gSetup, directory_));

  // A host program holds the converter open, so the reinstall cannot replace
  // it and stops with its copying half done.
  {
    tv::UniqueFile held(::CreateFileW((directory_ + L"\\tvconvert.exe").c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.Valid());
    const tvtest::RunResult reinstall = RunSetup(gSetup, directory_);
    EXPECT_TRUE(reinstall.finished);
    EXPECT_NE(reinstall.exitCode, 0u);
    EXPECT_EQ(reinstall.boxes, std::vector<Box>{});
  }
  wchar_t installing[4] = L"";
  ::GetPrivateProfileStringW(L"components", L"Installing", L"", installing, 4,
                             (directory_ + L"\\components.ini").c_str());
  EXPECT_STRNE(installing, L"");

  const tvtest::RunResult start = RunFrom(directory_ + L"\\tallyvine.exe");
  EXPECT_EQ(start.exitCode, 1u);
  EXPECT_EQ(start.boxes, std::vector<Box>{ErrorBox(kIncomplete)});
  EXPECT_EQ(MainProgramStarts(), 0u);

  SCOPED_TRACE("reinstalled, it starts again");
  ExpectClean(RunSetup(gSetup));
  ExpectInstalled(directory_, TV_VERSION);
  ExpectClean(RunUninstaller(directory_));
  ExpectUninstalled(directory_);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    fprintf(stderr, "usage: setup_tests SETUP UPDATE_NEXT\n");
    return 2;
  }
  gSetup = argv[1];
  gUpdateNext = argv[2];
  return RUN_ALL_TESTS();
}
