// What the launcher costs, measured inside Windows (or Wine) so that only
// process starts and the launcher's own work count: a normal start against
// starting the main program directly, with manifests of several sizes, and
// a whole update handoff against the same process starts made one after
// another. Prints a table; it is not a test.
//   tvbench_launch.exe [ROUNDS]
// It needs tallyvine.exe and the stand-ins beside it, and sets the
// product's registry values for the time it runs.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "process_information.h"
#include "record.h"
#include "standin.h"
#include "win32_owners.h"

namespace {

using tvtest::kProductKey;

std::wstring Beside(const std::wstring& name) { return tvtest::OwnDirectory() + L"\\" + name; }

double Now() {
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Starts `program` in `directory` and waits until it and everything it
// started have ended; answers the milliseconds that took.
double RunTree(const std::wstring& program, const std::wstring& directory) {
  tv::UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  tv::UniqueHandle port(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT completion{job.Get(), port.Get()};
  ::SetInformationJobObject(job.Get(), JobObjectAssociateCompletionPortInformation, &completion, sizeof completion);
  std::wstring line = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  tv::UniqueProcessInformation process;
  const double start = Now();
  if (!::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        directory.c_str(), &startup, process.Put())) {
    std::fprintf(stderr, "cannot start %ls: error %lu\n", program.c_str(), ::GetLastError());
    std::exit(1);
  }
  ::AssignProcessToJobObject(job.Get(), process.Process());
  ::ResumeThread(process.Thread());
  for (;;) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* detail = nullptr;
    if (!::GetQueuedCompletionStatus(port.Get(), &message, &key, &detail, 60000)) {
      std::fprintf(stderr, "%ls did not end within a minute\n", program.c_str());
      std::exit(1);
    }
    if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) break;
  }
  return Now() - start;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// An installation with `main` as its main program and a manifest that
// lists `files` files, all present.
struct Installation {
  Installation(int files, const wchar_t* main) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    path = std::wstring(temp) + L"tvbench-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(files) +
           L"-" + main;
    ::CreateDirectoryW(path.c_str(), nullptr);
    ::CopyFileW(Beside(L"tallyvine.exe").c_str(), (path + L"\\tallyvine.exe").c_str(), FALSE);
    ::CopyFileW(Beside(main).c_str(), (path + L"\\tvcore.exe").c_str(), FALSE);
    ::CopyFileW(Beside(L"standin_installer.exe").c_str(), (path + L"\\atualizacao.exe").c_str(), FALSE);
    std::wstring manifest = L"\xFEFF[components]\r\nComponent.0=programa\r\n[programa]\r\n";
    for (int m = 0; m < files; ++m) {
      const std::wstring name = path + L"\\arquivo" + std::to_wstring(m) + L".dat";
      tvtest::WriteText(name, L"");
      manifest += L"File." + std::to_wstring(m) + L"=" + name + L"\r\n";
    }
    tvtest::WriteText(path + L"\\components.ini", manifest);
  }
  ~Installation() {
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do ::DeleteFileW((path + L"\\" + found.cFileName).c_str());
      while (::FindNextFileW(find, &found));
      ::FindClose(find);
    }
    ::RemoveDirectoryW(path.c_str());
  }
  std::wstring path;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? _wtoi(argv[1]) : 15;
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kProductKey, L"InstallRequest");
  std::printf("| what | median ms (%d rounds) | against the direct start |\n|---|---:|---:|\n", rounds);

  // The stand-in main program loads nothing but the kernel; the graphical
  // one loads the window system, as the real main program must.
  const struct {
    const wchar_t* program;
    const char* name;
  } mains[] = {{L"standin_tvcore.exe", "stand-in"}, {L"tvbench_gui_main.exe", "graphical"}};
  for (const auto& main : mains) {
    double withTen = 0;
    for (int files : {10, 200}) {
      const Installation install(files, main.program);
      tvtest::SetProductString(HKEY_LOCAL_MACHINE, L"InstallLocation", install.path);
      std::vector<double> direct, launched;
      RunTree(install.path + L"\\tallyvine.exe", install.path);  // warm the caches first
      for (int i = 0; i < rounds; ++i) {
        direct.push_back(RunTree(install.path + L"\\tvcore.exe", install.path));
        launched.push_back(RunTree(install.path + L"\\tallyvine.exe", install.path));
      }
      const double d = Median(direct);
      const double l = Median(launched);
      if (files == 10) withTen = l;
      if (files == 10) std::printf("| %s main program started directly | %.1f | 1.00x |\n", main.name, d);
      std::printf("| normal start, %s main program, %d files listed | %.1f | %.2fx |\n", main.name, files, l, l / d);
      if (files == 200) std::printf("| 200 files against 10 | | %+.1f %% |\n", (l / withTen - 1) * 100);
    }
  }

  // The handoff: the launcher, the main program, the copy, the installer,
  // the restarted launcher and the main program again. Directly: the main
  // program, the installer, a launcher's start (the copy's part, as a
  // normal start would be, here the main program again) and the main
  // program once more.
  const Installation install(10, L"standin_tvcore.exe");
  tvtest::SetProductString(HKEY_LOCAL_MACHINE, L"InstallLocation", install.path);
  std::vector<double> direct, handoff;
  for (int i = 0; i < rounds; ++i) {
    double floor = 0;
    floor += RunTree(install.path + L"\\tvcore.exe", install.path);
    floor += RunTree(install.path + L"\\atualizacao.exe", install.path);
    floor += RunTree(install.path + L"\\tvcore.exe", install.path);
    floor += RunTree(install.path + L"\\tvcore.exe", install.path);
    direct.push_back(floor);
    tvtest::WriteText(install.path + L"\\tvcore-request.txt", install.path + L"\\atualizacao.exe");
    handoff.push_back(RunTree(install.path + L"\\tallyvine.exe", install.path));
  }
  const double d = Median(direct);
  const double h = Median(handoff);
  std::printf("| four process starts made directly | %.1f | 1.00x |\n", d);
  std::printf("| whole handoff (six processes) | %.1f | %.2fx |\n", h, h / d);
  ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProductKey, L"InstallLocation");
  return 0;
}
