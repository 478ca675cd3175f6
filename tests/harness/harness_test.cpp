// The harness against stand-ins: this program started again with
// "--stand-in" plays the part of a program under test, so that what the
// launcher's tests will rely on (a box from a grandchild after its parent has
// gone, boxes in order, a hung tree ended) is shown to work first.
#include <windows.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "installation_fixture.h"
#include "last_error.h"
#include "process_information.h"
#include "process_runner.h"
#include "registry_fixture.h"

namespace {

using tvtest::Box;
using tvtest::ErrorBox;

// "--stand-in spawn CODE REST...": starts itself with REST and ends with CODE
// at once. "--stand-in boxes TEXT...": one error box per text, in turn, then
// ends with 7. "--stand-in hang": waits for an event nobody sets (for at most
// a minute, so that even a broken runner cannot keep it for ever).
int StandIn(int argc, wchar_t** argv) {
  const std::wstring mode = argv[2];
  if (mode == L"spawn" && argc > 4) {
    std::wstring rest;
    for (int i = 4; i < argc; ++i) rest += std::wstring(L" \"") + argv[i] + L"\"";
    const std::wstring self = tvtest::ProgramPath(L"harness_tests.exe");
    std::wstring line = tvtest::CommandLine(self, L"--stand-in" + rest);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(self.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
      return 99;
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    return std::stoi(argv[3]);
  }
  if (mode == L"boxes") {
    for (int i = 3; i < argc; ++i) ::MessageBoxW(nullptr, argv[i], L"Tallyvine", MB_ICONERROR);
    return 7;
  }
  if (mode == L"hang") {
    HANDLE never = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::WaitForSingleObject(never, 60000);
    return 8;
  }
  return 98;
}

tvtest::RunResult RunStandIn(const std::wstring& arguments, DWORD timeoutMs = 20000) {
  const std::wstring self = tvtest::ProgramPath(L"harness_tests.exe");
  tvtest::ScratchDirectory cwd;
  return tvtest::RunProgram(self, tvtest::CommandLine(self, L"--stand-in " + arguments), cwd.Path(), timeoutMs);
}

TEST(Runner, BoxesOfAGrandchildAfterItsParentEnded) {
  const tvtest::RunResult run = RunStandIn(L"spawn 3 boxes \"Primeira caixa\" \"Segunda ção\"");
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 3u);  // the started process's, not the grandchild's 7
  EXPECT_EQ(run.boxes, (std::vector<Box>{ErrorBox(L"Primeira caixa"), ErrorBox(L"Segunda \u00e7\u00e3o")}));
  EXPECT_EQ(run.processIds.size(), 2u);
}

TEST(Runner, NoBoxAndTheExitCode) {
  const tvtest::RunResult run = RunStandIn(L"boxes");
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 7u);
  EXPECT_TRUE(run.boxes.empty());
}

TEST(Runner, TimeOutEndsTheWholeTreeAndFails) {
  static tvtest::RunResult run;
  EXPECT_NONFATAL_FAILURE(run = RunStandIn(L"spawn 0 hang", 3000), "its whole process tree was ended");
  EXPECT_FALSE(run.finished);
  ASSERT_EQ(run.processIds.size(), 2u);
  for (DWORD pid : run.processIds) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) continue;  // gone entirely
    EXPECT_EQ(::WaitForSingleObject(process, 5000), WAIT_OBJECT_0) << "process " << pid << " still runs";
    ::CloseHandle(process);
  }
}

TEST(Fixtures, RegistryComesBackAsItWas) {
  const HKEY kHives[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  for (HKEY hive : kHives) {
    SCOPED_TRACE(hive == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU");
    const auto read = [hive](const wchar_t* name) {
      HKEY key = nullptr;
      LONG status = ::RegOpenKeyExW(hive, tvtest::kProductKey, 0, KEY_QUERY_VALUE | tvtest::ProgramRegistryView(), &key);
      wchar_t data[64] = L"";
      DWORD size = sizeof data - sizeof(wchar_t);
      if (status == ERROR_SUCCESS) {
        status = ::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        ::RegCloseKey(key);
      }
      return status == ERROR_SUCCESS ? std::wstring(data) : L"<" + std::to_wstring(status) + L">";
    };
    {
      tvtest::RegistryFixture outer;
      ASSERT_TRUE(outer.SetString(hive, L"Kept", L"before"));
      {
        tvtest::RegistryFixture inner;
        ASSERT_TRUE(inner.SetString(hive, L"Kept", L"during"));
        ASSERT_TRUE(inner.SetDword(hive, L"Added", 5));
        EXPECT_EQ(read(L"Kept"), L"during");
        ASSERT_TRUE(inner.RemoveKey(hive));
        EXPECT_EQ(read(L"Kept"), L"<2>");
      }
      EXPECT_EQ(read(L"Kept"), L"before");
      EXPECT_EQ(read(L"Added"), L"<2>");
    }
    EXPECT_EQ(read(L"Kept"), L"<2>");
  }
}

// Releasing a started process on an error path must leave the caller's
// last-error value as the failed call set it.
TEST(Owners, ProcessInformationClosesBothAndKeepsTheLastError) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destructor" : "Reset");
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    {
      tv::UniqueProcessInformation info;
      PROCESS_INFORMATION* slot = info.Put();
      ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(),
                                    &slot->hProcess, 0, FALSE, DUPLICATE_SAME_ACCESS));
      ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                                    &slot->hThread, 0, FALSE, DUPLICATE_SAME_ACCESS));
      process = info.Process();
      thread = info.Thread();
      ::SetLastError(tvtest::kSentinelError);
      if (!destroy) info.Reset();
    }
    EXPECT_EQ(::GetLastError(), tvtest::kSentinelError);
    DWORD flags = 0;
    EXPECT_FALSE(::GetHandleInformation(process, &flags));
    EXPECT_FALSE(::GetHandleInformation(thread, &flags));
  }
}

// Owners move, and taking what is held again keeps it open: a helper can
// hand a started process back, and a stray Reset cannot close a live handle.
TEST(Owners, MoveAndResetWithTheHeldValue) {
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  DWORD flags = 0;
  {
    tv::UniqueHandle owner(event);
    owner.Reset(event);
    EXPECT_TRUE(::GetHandleInformation(event, &flags)) << "Reset with the held value closed it";
    tv::UniqueHandle taken(std::move(owner));
    EXPECT_FALSE(owner.Valid());
    EXPECT_EQ(taken.Get(), event);
  }
  EXPECT_FALSE(::GetHandleInformation(event, &flags));

  HANDLE process = nullptr;
  {
    tv::UniqueProcessInformation moved;
    {
      tv::UniqueProcessInformation info;
      PROCESS_INFORMATION* slot = info.Put();
      ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(),
                                    &slot->hProcess, 0, FALSE, DUPLICATE_SAME_ACCESS));
      process = info.Process();
      moved = std::move(info);
      EXPECT_EQ(info.Process(), nullptr);
    }
    EXPECT_TRUE(::GetHandleInformation(process, &flags)) << "the moved-from owner closed it";
    EXPECT_EQ(moved.Process(), process);
  }
  EXPECT_FALSE(::GetHandleInformation(process, &flags));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 2 && std::wstring(argv[1]) == L"--stand-in") return StandIn(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
