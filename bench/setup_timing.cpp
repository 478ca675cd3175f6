// What installing and updating cost, measured inside Windows (or Wine) so
// that only the programs' own work counts: a silent install, the update
// package run directly, the same package run through the launcher's
// handoff, a normal start for comparison, and an uninstall. Each run is
// timed until every process of its tree has ended, with the test runner,
// which also closes any box (there should be none). Prints a table; it is
// not a test.
//   tvbench_setup.exe SETUP UPDATE [ROUNDS]
// The product must not be installed; it is installed and removed again in
// each round, in a directory under the temporary directory.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "installation_fixture.h"
#include "process_runner.h"
#include "registry_fixture.h"

namespace {

constexpr DWORD kTimeoutMs = 120000;

// Milliseconds until `program` and all it started have ended; a failure,
// a box or a time-out ends the benchmark, since its figures would be wrong.
double Timed(const std::wstring& program, const std::wstring& arguments, const std::wstring& directory) {
  const auto start = std::chrono::steady_clock::now();
  const tvtest::RunResult run =
      tvtest::RunProgram(program, tvtest::CommandLine(program, arguments), directory, kTimeoutMs);
  const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!run.finished || run.exitCode != 0 || !run.boxes.empty()) {
    std::fprintf(stderr, "%ls %ls: exit code %lu, %zu boxes\n", program.c_str(), arguments.c_str(), run.exitCode,
                 run.boxes.size());
    std::exit(1);
  }
  return elapsed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tvbench_setup SETUP UPDATE [ROUNDS]\n");
    return 2;
  }
  const std::wstring setup = argv[1];
  const std::wstring update = argv[2];
  const int rounds = argc > 3 ? _wtoi(argv[3]) : 9;

  // The demo main program's values, put back at the end.
  tvtest::RegistryFixture registry;
  registry.Remove(HKEY_CURRENT_USER, L"DemoStarts");
  std::vector<double> install, direct, main, handoff, normal, uninstall;
  for (int i = 0; i < rounds; ++i) {
    const tvtest::ScratchDirectory parent;
    const tvtest::ScratchDirectory scratch;  // where the handoff runs the package
    const std::wstring directory = parent / L"Tallyvine";
    const std::wstring launcher = directory + L"\\tallyvine.exe";
    install.push_back(Timed(setup, L"/S /D=" + directory, parent.Path()));
    direct.push_back(Timed(update, L"", scratch.Path()));
    main.push_back(Timed(directory + L"\\tvcore.exe", L"", directory));
    registry.SetString(HKEY_CURRENT_USER, L"DemoUpdate", update);
    handoff.push_back(Timed(launcher, L"", directory));
    normal.push_back(Timed(launcher, L"", directory));
    uninstall.push_back(Timed(directory + L"\\uninstall.exe", L"/S", parent.Path()));
  }

  const double d = Median(direct);
  const double h = Median(handoff);
  const double n = Median(normal);
  const double m = Median(main);
  // The handoff also runs the main program before and after the update:
  // done by hand, the user would close it, run the package and start it again.
  const double byHand = m + d + m;
  std::printf("| what | median ms (%d rounds) | against the update run directly | against the same by hand |\n"
              "|---|---:|---:|---:|\n",
              rounds);
  std::printf("| silent install (/S /D=) | %.0f | | |\n", Median(install));
  std::printf("| update package run directly | %.0f | 1.00x | |\n", d);
  std::printf("| main program run directly | %.0f | | |\n", m);
  std::printf("| main program, update package, main program, run directly | %.0f | | 1.00x |\n", byHand);
  std::printf("| update through the handoff (main program twice, launcher three times) | %.0f | %.2fx | %.2fx |\n",
              h, h / d, h / byHand);
  std::printf("| normal start, no update | %.0f | | |\n", n);
  std::printf("| silent uninstall | %.0f | | |\n", Median(uninstall));
  return 0;
}
