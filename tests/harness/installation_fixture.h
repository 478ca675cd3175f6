// Directories made fresh for one test and removed with all they hold: an
// installation with its components.ini, or any other directory a program
// under test is started in.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvtest {

class ScratchDirectory {
 public:
  ScratchDirectory();  // a new, empty directory under the temporary directory
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  const std::wstring& Path() const { return path_; }
  std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

  // Each entry relative to this directory; a trailing backslash makes a
  // directory, anything else an empty file. Missing parents are made too.
  testing::AssertionResult Create(const std::vector<std::wstring>& entries) const;

 private:
  std::wstring path_;
};

// One "key=value" line of components.ini, in its section.
struct ManifestLine {
  std::wstring section;
  std::wstring key;
  std::wstring value;
};

class Installation : public ScratchDirectory {
 public:
  // components.ini from a table: sections in order of their first line, keys
  // in table order. "{dir}" in a value stands for this directory.
  testing::AssertionResult WriteManifest(const std::vector<ManifestLine>& lines) const;
  // components.ini exactly as given (as UTF-16 with a byte-order mark), for
  // what a table cannot say: quotes, comments, malformed lines.
  testing::AssertionResult WriteManifestText(const std::wstring& text) const;
};

}  // namespace tvtest
