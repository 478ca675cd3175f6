// Runs a program of this build as a user would meet it: the program and all
// that it starts in one job, each "Tallyvine" box that any of them shows
// read and closed with OK, and the whole tree ended if it outlives its time.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tvtest {

// One box as the user saw it.
struct Box {
  std::wstring text;
  bool errorIcon = false;  // it shows the system's error icon
  bool okOnly = false;     // its only button is OK
  DWORD processId = 0;     // who showed it; not compared
};
bool operator==(const Box& a, const Box& b);
void PrintTo(const Box& box, std::ostream* out);

// The box of our programs' failures: error icon, OK alone.
Box ErrorBox(const std::wstring& text);

struct RunResult {
  bool finished = false;  // false: it timed out and the whole tree was ended
  DWORD exitCode = 0;     // of the process that was started
  std::vector<Box> boxes;  // every "Tallyvine" box of the tree, in the order they appeared
  std::vector<DWORD> processIds;  // every process seen in the tree, the started one first
  // How each process seen in the tree ended, by process id.
  std::map<DWORD, DWORD> exitCodes;
};

struct RunOptions {
  DWORD timeoutMs = 20000;
  // Variables set in the program's environment, replacing any of the same
  // name; everything else is this process's environment.
  std::vector<std::pair<std::wstring, std::wstring>> environment;
  // The program inherits this process's inheritable handles.
  bool inheritHandles = false;
};

// A file beside the running test program, where the build puts every program.
std::wstring ProgramPath(const std::wstring& fileName);

// A command line: the quoted program path, then the arguments as given.
std::wstring CommandLine(const std::wstring& program, const std::wstring& arguments = L"");

// Starts `application` with `commandLine` in `currentDirectory` and waits
// until every process of its tree has ended. A tree still running after
// `timeoutMs` is ended and the running test fails.
RunResult RunProgram(const std::wstring& application, const std::wstring& commandLine,
                     const std::wstring& currentDirectory, const RunOptions& options);
RunResult RunProgram(const std::wstring& application, const std::wstring& commandLine,
                     const std::wstring& currentDirectory, DWORD timeoutMs = 20000);

}  // namespace tvtest
