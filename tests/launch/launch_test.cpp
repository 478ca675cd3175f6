// tallyvine.exe as a user meets it: an installation with the stand-in main
// program, real registry values, the launcher started from the desktop's
// point of view, and every box read off the screen. What ran, where, and
// what was left behind comes from the stand-ins' records and the file
// system; nothing waits by sleeping.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <wchar.h>
#include <wctype.h>

#include "installation_fixture.h"
#include "launch.h"
#include "process_runner.h"
#include "record.h"
#include "registry_fixture.h"
#include "standin.h"
#include "wine.h"

namespace {

using tvtest::Box;
using tvtest::ErrorBox;
using tvtest::Record;
using tvtest::RunResult;

const std::wstring kFailed = L"A opera\u00e7\u00e3o foi conclu\u00edda com erro.";
const std::wstring kIncomplete = L"Instala\u00e7\u00e3o incompleta. Favor reinstalar.";
const std::wstring kNoDirectory = L"Erro obtendo diret\u00f3rio de instala\u00e7\u00e3o.";
const std::wstring kFilesMissing = L"Alguns arquivos do programa n\u00e3o foram encontrados. Favor reinstalar.";

// The system's own text for a code, asked for as the launcher asks. Wine's
// wording differs from Windows', so the tests never spell it out.
std::wstring SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const std::wstring answer = length != 0 && text != nullptr ? std::wstring(text, length) : L"";
  ::LocalFree(text);
  return answer;
}

// Why starting `path` fails here, as the launcher would start it.
DWORD StartError(const std::wstring& path) {
  std::wstring line = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (::CreateProcessW(path.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                       &started)) {
    ::TerminateProcess(started.hProcess, 0);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return 0;  // a row that expects a failure then fails visibly
  }
  return ::GetLastError();
}

std::wstring Field(const Record& record, const wchar_t* name) {
  const auto found = record.find(name);
  return found == record.end() ? L"<missing>" : found->second;
}

// Everything below `directory`, relative to it, sorted; a directory ends
// with a backslash. A first component drawn by the handoff ("tvl...") is
// written "<scratch>", since its name is the system's choice.
std::vector<std::wstring> Listing(const std::wstring& directory, const std::wstring& prefix = L"") {
  std::vector<std::wstring> entries;
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW((directory + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring shown = prefix.empty() && name.compare(0, 3, L"tvl") == 0 ? L"<scratch>" : name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      entries.push_back(prefix + shown + L"\\");
      for (const std::wstring& inner : Listing(directory + L"\\" + name, prefix + shown + L"\\"))
        entries.push_back(inner);
    } else {
      entries.push_back(prefix + shown);
    }
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool CopyProgram(const wchar_t* built, const std::wstring& to) {
  return ::CopyFileW(tvtest::ProgramPath(built).c_str(), to.c_str(), FALSE) != FALSE;
}

bool RequestPending() {
  DWORD bytes = 0;
  return ::RegGetValueW(HKEY_CURRENT_USER, tvtest::kProductKey, L"InstallRequest", RRF_RT_ANY, nullptr, nullptr,
                        &bytes) == ERROR_SUCCESS;
}

// An installation as a setup program leaves it, with the stand-in main
// program, a downloaded stand-in installer and a temporary directory of the
// run's own, so that what the handoff leaves there can be listed.
struct Scene {
  Scene() {
    EXPECT_TRUE(registry.SetString(HKEY_LOCAL_MACHINE, L"InstallLocation", install.Path()));
    EXPECT_TRUE(registry.Remove(HKEY_CURRENT_USER, L"InstallRequest"));
    EXPECT_TRUE(CopyProgram(L"tallyvine.exe", Launcher()));
    EXPECT_TRUE(CopyProgram(L"standin_tvcore.exe", install / L"tvcore.exe"));
    EXPECT_TRUE(CopyProgram(L"standin_installer.exe", Installer()));
    EXPECT_TRUE(install.WriteManifest({{L"components", L"Component.0", L"program"},
                                       {L"program", L"File.0", L"{dir}\\tallyvine.exe"},
                                       {L"program", L"File.1", L"{dir}\\tvcore.exe"}}));
    tmp = temp.Path();
  }

  std::wstring Launcher() const { return install / L"tallyvine.exe"; }
  std::wstring Installer() const { return downloads / L"atualizacao.exe"; }
  // The main program leaves a request for `program` on its next run.
  void RequestOnNextRun(const std::wstring& program) const {
    EXPECT_TRUE(tvtest::WriteText(install / L"tvcore-request.txt", program));
  }
  void InstallerDoes(const wchar_t* control, const std::wstring& text = L"") const {
    EXPECT_TRUE(tvtest::WriteText(downloads / control, text));
  }

  RunResult Run(const std::wstring& arguments = L"", const std::wstring& launcher = L"",
                bool inheritHandles = false) const {
    const std::wstring program = launcher.empty() ? Launcher() : launcher;
    tvtest::RunOptions options;
    options.environment = {{L"TMP", tmp}, {L"TEMP", tmp}};
    options.inheritHandles = inheritHandles;
    return tvtest::RunProgram(program, tvtest::CommandLine(program, arguments), start.Path(), options);
  }

  std::vector<Record> MainRuns() const { return tvtest::ReadRecords(install / L"tvcore-runs.txt"); }
  std::vector<Record> InstallerRuns() const { return tvtest::ReadRecords(downloads / L"installer-runs.txt"); }

  tvtest::RegistryFixture registry;
  tvtest::Installation install;
  tvtest::ScratchDirectory temp;       // the run's temporary directory
  tvtest::ScratchDirectory downloads;  // where the requested installer lies
  tvtest::ScratchDirectory start;      // the current directory the user starts in
  std::wstring tmp;                    // TMP and TEMP of the run
};

// Every process that showed a box ended with 1, and no other did: a
// failure without its box would show here. (The stand-in main program ends
// with whatever a row tells it.)
void ExpectExitCodes(const RunResult& run) {
  for (const auto& exit : run.exitCodes) {
    bool showedBox = false;
    for (const Box& box : run.boxes) showedBox = showedBox || box.processId == exit.first;
    if (showedBox) {
      EXPECT_EQ(exit.second, 1u) << "process " << exit.first;
    } else {
      EXPECT_NE(exit.second, 1u) << "process " << exit.first << " failed without a box";
    }
  }
}

TEST(Handoff, TheWholeUpdate) {
  Scene scene;
  scene.RequestOnNextRun(scene.Installer());
  const RunResult run = scene.Run();
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.boxes, std::vector<Box>{});
  ExpectExitCodes(run);
  // The launcher, the main program, the copy, the installer, the restarted
  // launcher and the main program again.
  EXPECT_EQ(run.processIds.size(), 6u);

  const std::vector<Record> main = scene.MainRuns();
  ASSERT_EQ(main.size(), 2u);
  for (const Record& r : main) {
    EXPECT_EQ(Field(r, L"commandLine"), L"\"" + (scene.install / L"tvcore.exe") + L"\"");
    EXPECT_EQ(Field(r, L"currentDirectory"), scene.install.Path());
  }
  EXPECT_EQ(Field(main[0], L"leftRequest"), L"1");
  EXPECT_EQ(Field(main[0], L"launcherUpdated"), L"0");
  EXPECT_EQ(Field(main[1], L"launcherUpdated"), L"1") << "the main program ran before the update";

  const std::vector<Record> installer = scene.InstallerRuns();
  ASSERT_EQ(installer.size(), 1u);
  EXPECT_EQ(Field(installer[0], L"commandLine"), L"\"" + scene.Installer() + L"\"");
  const std::wstring scratch = Field(installer[0], L"currentDirectory");
  EXPECT_EQ(scratch.substr(0, scene.tmp.size() + 4), scene.tmp + L"\\tvl") << "run in the scratch directory";
  EXPECT_EQ(scratch.find(L'\\', scene.tmp.size() + 1), std::wstring::npos);
  EXPECT_EQ(Field(installer[0], L"launcherRunning"), L"0") << "the installed launcher still ran";
  EXPECT_EQ(Field(installer[0], L"requestPresent"), L"0") << "the request was not taken first";
  EXPECT_EQ(Field(installer[0], L"launcherChanged"), L"1");

  EXPECT_FALSE(RequestPending());
  EXPECT_EQ(Listing(scene.temp.Path()), std::vector<std::wstring>{}) << "the scratch directory stayed";
  EXPECT_TRUE(tvtest::CarriesUpdateMark(scene.Launcher()));
}

// What each failure of the handoff leaves: its one box, from the process
// that failed, the request, the scratch directory, and what ran.
struct FailureCase {
  const char* name;
  std::function<void(Scene&)> prepare;
  std::function<std::wstring(const Scene&)> box;  // empty: no box
  bool requestPending;
  std::vector<std::wstring> tempAfter;
  size_t mainRuns;
  size_t installerRuns;
  bool fromBuild = false;  // the launcher runs from the build, not the installation
};

TEST(Handoff, FailuresAndWhatTheyLeave) {
  const std::vector<std::wstring> nothing;
  const std::vector<std::wstring> emptyScratch = {L"<scratch>\\"};
  const std::vector<std::wstring> scratchWithCopy = {L"<scratch>\\", L"<scratch>\\tvlaunch.exe"};
  const auto request = [](Scene& s) { s.RequestOnNextRun(s.Installer()); };
  const bool wine = tvtest::RunningOnWine();

  const std::vector<FailureCase> cases = {
      {"no temporary directory: no name can be drawn",
       [&](Scene& s) {
         request(s);
         s.tmp = s.temp / L"missing";
       },
       [](const Scene& s) {
         wchar_t name[MAX_PATH];
         ::GetTempFileNameW(s.tmp.c_str(), L"tvl", 0, name);
         return SystemText(::GetLastError());
       },
       true, nothing, 1, 0},
      // Windows answers the size it would need; Wine answers 0 with error
      // 206, whose box the launcher shows as for any failed call.
      {wine ? "Wine: a temporary path too long for its buffer fails with 206"
            : "a temporary path too long for its buffer",
       [&](Scene& s) {
         request(s);
         s.tmp = s.temp / std::wstring(270, L't');
       },
       [wine](const Scene&) { return SystemText(wine ? ERROR_FILENAME_EXCED_RANGE : ERROR_INSUFFICIENT_BUFFER); },
       true, nothing, 1, 0},
      {"no tallyvine.exe in the installation: the copy fails",
       [&](Scene& s) {
         request(s);
         ::DeleteFileW(s.Launcher().c_str());
         EXPECT_TRUE(s.install.WriteManifest({}));
       },
       [](const Scene&) { return SystemText(ERROR_FILE_NOT_FOUND); }, true, emptyScratch, 1, 0, true},
      {"an installed tallyvine.exe that is no program: the copy cannot start",
       [&](Scene& s) {
         request(s);
         EXPECT_TRUE(tvtest::WriteText(s.Launcher(), L"not a program"));
       },
       [](const Scene& s) { return SystemText(StartError(s.Launcher())); }, true, scratchWithCopy, 1, 0, true},
      {"a numeric request: the copy cannot read it, and it stays",
       [](Scene& s) { EXPECT_TRUE(s.registry.SetDword(HKEY_CURRENT_USER, L"InstallRequest", 1)); },
       [](const Scene&) { return kFailed; }, true, scratchWithCopy, 1, 0},
      {"an empty request: taken, and its start fails",
       [](Scene& s) { EXPECT_TRUE(s.registry.SetString(HKEY_CURRENT_USER, L"InstallRequest", L"")); },
       [](const Scene&) { return SystemText(StartError(L"")); }, false, scratchWithCopy, 1, 0},
      {"a request with arguments is one program name",
       [](Scene& s) { s.RequestOnNextRun(s.Installer() + L" /S"); },
       [](const Scene& s) { return SystemText(StartError(s.Installer() + L" /S")); }, false, scratchWithCopy, 1,
       0},
      {"an installer that removes the launcher: no restart",
       [&](Scene& s) {
         request(s);
         s.InstallerDoes(L"installer-remove-launcher.txt");
       },
       [](const Scene&) { return SystemText(ERROR_FILE_NOT_FOUND); }, false, scratchWithCopy, 1, 1},
      {"an installer that leaves a file: the scratch directory stays, without the copy",
       [&](Scene& s) {
         request(s);
         s.InstallerDoes(L"installer-leave-file.txt");
       },
       nullptr, false, {L"<scratch>\\", L"<scratch>\\left-by-installer.txt"}, 2, 1},
      {"a main program that ends with 3 hands over all the same",
       [&](Scene& s) {
         request(s);
         EXPECT_TRUE(tvtest::WriteText(s.install / L"tvcore-exit.txt", L"3"));
       },
       nullptr, false, nothing, 2, 1},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    c.prepare(scene);
    const RunResult run = scene.Run(L"", c.fromBuild ? tvtest::ProgramPath(L"tallyvine.exe") : L"");
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.boxes, c.box ? std::vector<Box>{ErrorBox(c.box(scene))} : std::vector<Box>{});
    ExpectExitCodes(run);
    EXPECT_EQ(RequestPending(), c.requestPending);
    EXPECT_EQ(Listing(scene.temp.Path()), c.tempAfter);
    EXPECT_EQ(scene.MainRuns().size(), c.mainRuns);
    EXPECT_EQ(scene.InstallerRuns().size(), c.installerRuns);
  }
}

// The restart goes to the launcher that began the handoff, even when the
// installer records the installation somewhere else; the normal start that
// follows reads the new place. That place has no launcher at all, so a
// restart from there would fail with a box.
TEST(Handoff, RestartUsesTheDirectoryReadBeforeTheInstaller) {
  Scene scene;
  tvtest::Installation moved;
  ASSERT_TRUE(CopyProgram(L"standin_tvcore.exe", moved / L"tvcore.exe"));
  scene.RequestOnNextRun(scene.Installer());
  scene.InstallerDoes(L"installer-move-location.txt", moved.Path());
  const RunResult run = scene.Run();
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.boxes, std::vector<Box>{});
  EXPECT_EQ(scene.MainRuns().size(), 1u);
  EXPECT_EQ(tvtest::ReadRecords(moved / L"tvcore-runs.txt").size(), 1u);
  EXPECT_EQ(Listing(scene.temp.Path()), std::vector<std::wstring>{});
}

// A handle to an event that is already set, inheritable, so that a mode
// started by the test finds its wait over at once.
struct FinishedWait {
  FinishedWait() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    handle = ::CreateEventW(&inherit, TRUE, TRUE, nullptr);
    EXPECT_NE(handle, nullptr);
  }
  ~FinishedWait() { ::CloseHandle(handle); }
  unsigned long Value() const { return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(handle)); }
  HANDLE handle;
};

std::wstring Hex(unsigned long value, const wchar_t* format) {
  wchar_t text[32];
  swprintf(text, 32, format, value);
  return text;
}

enum class Outcome { kNormalStart, kRefused, kWaitFails };

struct ModeCase {
  const char* name;
  std::wstring arguments;
  Outcome outcome;
};

void ExpectOutcome(const Scene& scene, const RunResult& run, Outcome outcome) {
  EXPECT_TRUE(run.finished);
  switch (outcome) {
    case Outcome::kNormalStart:
      EXPECT_EQ(run.exitCode, 0u);
      EXPECT_EQ(run.boxes, std::vector<Box>{});
      EXPECT_EQ(scene.MainRuns().size(), 1u);
      break;
    case Outcome::kRefused:
    case Outcome::kWaitFails: {
      // No handle of this value exists in a new process; why a wait on it
      // fails is asked of the system here.
      const HANDLE none = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FFFFFFC));
      ::WaitForSingleObject(none, 0);
      const std::wstring text = outcome == Outcome::kRefused ? kFailed : SystemText(::GetLastError());
      EXPECT_EQ(run.exitCode, 1u);
      EXPECT_EQ(run.boxes, std::vector<Box>{ErrorBox(text)});
      EXPECT_EQ(scene.MainRuns().size(), 0u);
      break;
    }
  }
}

TEST(Launcher, DispatchOnTheCommandLine) {
  const FinishedWait done;
  const std::wstring handle = Hex(done.Value(), L"%lx");
  const std::vector<ModeCase> cases = {
      {"no arguments", L"", Outcome::kNormalStart},
      {"one argument", L"/INSTALLMODE", Outcome::kNormalStart},
      {"two arguments", L"/INSTALLMODE 0", Outcome::kNormalStart},
      {"install mode", L"/INSTALLMODE 0 C:\\", Outcome::kRefused},
      {"restart mode", L"/RESTARTMODE 0 C:\\", Outcome::kRefused},
      {"install mode with more arguments", L"/INSTALLMODE 0 C:\\ x y", Outcome::kRefused},
      {"restart mode, what follows is ignored", L"/RESTARTMODE " + handle + L" C:\\nothing x", Outcome::kNormalStart},
      {"a mode in lower case is no mode", L"/installmode 0 C:\\", Outcome::kNormalStart},
      {"a mode without its slash", L"RESTARTMODE 0 C:\\", Outcome::kNormalStart},
      {"an unknown mode", L"/UPDATE 0 C:\\ x", Outcome::kNormalStart},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    ExpectOutcome(scene, scene.Run(c.arguments, L"", true), c.outcome);
  }
}

TEST(Launcher, HandleTexts) {
  const FinishedWait done;
  const unsigned long value = done.Value();
  struct TextCase {
    const char* name;
    std::wstring text;
    Outcome outcome;
  };
  const std::vector<TextCase> cases = {
      {"lower-case digits", Hex(value, L"%lx"), Outcome::kNormalStart},
      {"upper-case digits", Hex(value, L"%lX"), Outcome::kNormalStart},
      {"a 0x prefix", Hex(value, L"0x%lx"), Outcome::kNormalStart},
      {"leading zeros and white space", Hex(value, L" 000%lx"), Outcome::kNormalStart},
      {"digits up to a stop", Hex(value, L"%lxzz"), Outcome::kNormalStart},
      {"zero", L"0", Outcome::kRefused},
      {"empty", L"", Outcome::kRefused},
      {"no digits", L"zz", Outcome::kRefused},
      {"more than eight digits", L"1" + Hex(value, L"%08lx"), Outcome::kRefused},
      {"ffffffff", L"ffffffff", Outcome::kRefused},
      {"-1", L"-1", Outcome::kRefused},
      // The current thread's pseudo handle on 32-bit Windows: a wait on it
      // would never end.
      {"fffffffe", L"fffffffe", Outcome::kRefused},
      {"-2 is fffffffe too", L"-2", Outcome::kRefused},
      {"a value that names no handle", L"7ffffffc", Outcome::kWaitFails},
  };
  for (const wchar_t* mode : {tv::kInstallMode, tv::kRestartMode}) {
    for (const TextCase& c : cases) {
      // A wait that ends goes on with the mode; only the restart's is
      // followed by no more than a normal start.
      if (c.outcome == Outcome::kNormalStart && mode == tv::kInstallMode) continue;
      SCOPED_TRACE(std::string(c.name) + (mode == tv::kInstallMode ? " (install mode)" : " (restart mode)"));
      Scene scene;
      const std::wstring arguments = std::wstring(mode) + L" \"" + c.text + L"\" \"" + (scene.temp / L"tvl1.tmp") + L"\"";
      ExpectOutcome(scene, scene.Run(arguments, L"", true), c.outcome);
    }
  }
}

// What the restart removes: only a directory its own handoff could have
// made, directly inside the temporary directory and named "tvl...". The
// normal start follows in every row.
TEST(Launcher, RestartRemovesOnlyItsOwnScratchDirectory) {
  const FinishedWait done;
  const tvtest::ScratchDirectory outside;
  const std::wstring outsideName = outside.Path().substr(outside.Path().rfind(L'\\') + 1);
  struct CleanCase {
    const char* name;
    std::wstring where;     // the directory, below the run's temporary directory or `outside`
    std::wstring argument;  // how the command line names it; empty: as `where`
    bool inTemp;
    bool removed;
  };
  const std::vector<CleanCase> cases = {
      {"its own scratch directory", L"tvl1F.tmp", L"", true, true},
      {"a name without the prefix", L"other", L"", true, false},
      {"deeper inside the temporary directory", L"tvl1\\tvl1F.tmp", L"", true, false},
      {"a directory outside the temporary directory", L"tvl1F.tmp", L"", false, false},
      // Resolves to the directory outside, a sibling of the run's temporary directory.
      {"a way out through ..", L"tvl1F.tmp", L"tvl\\..\\..\\" + outsideName + L"\\tvl1F.tmp", false, false},
  };
  for (const CleanCase& c : cases) {
    for (bool upper : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (upper ? ", the path in upper case" : ""));
      Scene scene;
      const std::wstring real = (c.inTemp ? scene.temp.Path() : outside.Path()) + L"\\" + c.where;
      std::wstring argument = c.argument.empty() ? real : scene.temp / c.argument;
      if (upper) std::transform(argument.begin(), argument.end(), argument.begin(), ::towupper);
      // The directory as a handoff leaves it.
      ::CreateDirectoryW(real.substr(0, real.rfind(L'\\')).c_str(), nullptr);
      ASSERT_TRUE(::CreateDirectoryW(real.c_str(), nullptr)) << ::GetLastError();
      ASSERT_TRUE(CopyProgram(L"tallyvine.exe", real + L"\\tvlaunch.exe"));

      const std::wstring arguments =
          std::wstring(tv::kRestartMode) + L" " + Hex(done.Value(), L"%lx") + L" \"" + argument + L"\"";
      ExpectOutcome(scene, scene.Run(arguments, L"", true), Outcome::kNormalStart);
      EXPECT_EQ(tvtest::FileExists(real + L"\\tvlaunch.exe"), !c.removed);
      EXPECT_EQ(tvtest::FileExists(real), !c.removed);
      ::DeleteFileW((real + L"\\tvlaunch.exe").c_str());
      ::RemoveDirectoryW(real.c_str());
    }
  }
}

TEST(Launcher, RestartKeepsWhatTheInstallerLeft) {
  const FinishedWait done;
  Scene scene;
  const std::wstring scratch = scene.temp / L"tvl20.tmp";
  ASSERT_TRUE(::CreateDirectoryW(scratch.c_str(), nullptr));
  ASSERT_TRUE(CopyProgram(L"tallyvine.exe", scratch + L"\\tvlaunch.exe"));
  ASSERT_TRUE(tvtest::WriteText(scratch + L"\\log.txt", L"x"));
  const std::wstring arguments =
      std::wstring(tv::kRestartMode) + L" " + Hex(done.Value(), L"%lx") + L" \"" + scratch + L"\"";
  ExpectOutcome(scene, scene.Run(arguments, L"", true), Outcome::kNormalStart);
  EXPECT_EQ(Listing(scene.temp.Path()), (std::vector<std::wstring>{L"<scratch>\\", L"<scratch>\\log.txt"}));
}

struct StartCase {
  const char* name;
  std::function<void(Scene&)> prepare;
  std::function<std::wstring(const Scene&)> box;  // empty: no box, exit code 0
  size_t mainRuns;
};

TEST(Launcher, NormalStart) {
  const std::vector<StartCase> cases = {
      {"a complete installation", [](Scene&) {}, nullptr, 1},
      {"no key in the user's hive at all", [](Scene& s) { EXPECT_TRUE(s.registry.RemoveKey(HKEY_CURRENT_USER)); },
       nullptr, 1},
      {"a main program that ends with 3", [](Scene& s) { EXPECT_TRUE(tvtest::WriteText(s.install / L"tvcore-exit.txt", L"3")); },
       nullptr, 1},
      {"no installation directory recorded",
       [](Scene& s) { EXPECT_TRUE(s.registry.Remove(HKEY_LOCAL_MACHINE, L"InstallLocation")); },
       [](const Scene&) { return kNoDirectory; }, 0},
      {"an installation cut short",
       [](Scene& s) { EXPECT_TRUE(s.install.WriteManifest({{L"components", L"Installing", L"1"}})); },
       [](const Scene&) { return kIncomplete; }, 0},
      // The check runs before the directory changes: a relative entry means
      // the directory the user started in, where this one is missing.
      {"relative entries mean the starting directory",
       [](Scene& s) {
         EXPECT_TRUE(s.install.WriteManifest({{L"components", L"Component.0", L"p"}, {L"p", L"File.0", L"tvcore.exe"}}));
       },
       [](const Scene&) { return kFilesMissing; }, 0},
      {"an installation directory that does not exist",
       [](Scene& s) {
         EXPECT_TRUE(s.registry.SetString(HKEY_LOCAL_MACHINE, L"InstallLocation", s.install / L"missing"));
       },
       [](const Scene& s) {
         ::SetCurrentDirectoryW((s.install / L"missing").c_str());
         return SystemText(::GetLastError());
       },
       0},
      {"no main program", [](Scene& s) { ::DeleteFileW((s.install / L"tvcore.exe").c_str()); EXPECT_TRUE(s.install.WriteManifest({})); },
       [](const Scene& s) { return SystemText(StartError(s.install / L"tvcore.exe")); }, 0},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    c.prepare(scene);
    const RunResult run = scene.Run();
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.box ? 1u : 0u);
    EXPECT_EQ(run.boxes, c.box ? std::vector<Box>{ErrorBox(c.box(scene))} : std::vector<Box>{});
    EXPECT_EQ(scene.MainRuns().size(), c.mainRuns);
    EXPECT_FALSE(RequestPending());
  }
}

// The launcher's box for a code, shown by this program started again.
TEST(Launcher, ErrorBoxForCodes) {
  const DWORD kNoText = 0x2000ABCD;  // a customer code: the system has no text
  ASSERT_EQ(SystemText(kNoText), L"");
  ASSERT_NE(SystemText(ERROR_OUTOFMEMORY), L"");
  struct CodeCase {
    DWORD code;
    std::wstring text;
  };
  // Code 0 has a system text that says the operation succeeded: not shown.
  const std::vector<CodeCase> cases = {
      {0, kFailed},
      {ERROR_FILE_NOT_FOUND, SystemText(ERROR_FILE_NOT_FOUND)},
      {ERROR_OUTOFMEMORY, SystemText(ERROR_OUTOFMEMORY)},
      {kNoText, kFailed},
  };
  const std::wstring self = tvtest::ProgramPath(L"launch_tests.exe");
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.code);
    const tvtest::ScratchDirectory cwd;
    const RunResult run =
        tvtest::RunProgram(self, tvtest::CommandLine(self, L"--show-error-for-code " + std::to_wstring(c.code)),
                           cwd.Path());
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.boxes, std::vector<Box>{ErrorBox(c.text)});
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--show-error-for-code") {
    tv::ShowErrorForCode(static_cast<DWORD>(wcstoul(argv[2], nullptr, 10)));
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
