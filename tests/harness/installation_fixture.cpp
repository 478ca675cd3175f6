/*
 * Builds throwaway directories for tests and fills them with subdirectories, empty files or a
 * components.ini. The constructor claims an unused name under the temporary directory, and the
 * destructor deletes the tree below it. A manifest table is first turned into text, which then
 * takes the same path to disk as text given by hand.
 */
#include "installation_fixture.h"

#include "win32_owners.h"

namespace tvtest {
namespace {

// Works from the leaves up, because RemoveDirectoryW takes only an empty directory. Files have
// their attributes reset first, since DeleteFileW refuses a read-only file.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Recursing into these two would visit the same directory again or climb to its parent. In a
      // do-while, continue still evaluates the condition, so the search moves on.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(path.c_str());
}

// A name that is already taken counts as success, so entries may share parents: "a\x" and "a\y"
// both ask for "a".
testing::AssertionResult MakeDirectory(const std::wstring& path) {
  if (::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "cannot create directory " << testing::PrintToString(path) << ": error "
                                     << ::GetLastError();
}

testing::AssertionResult WriteFileBytes(const std::wstring& path, const void* data, DWORD size) {
  tv::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  // With size 0 nothing is written and written stays 0, which equals size, so an empty file
  // succeeds. A short write is a failure.
  if (!file || (size > 0 && !::WriteFile(file.Get(), data, size, &written, nullptr)) || written != size)
    return testing::AssertionFailure() << "cannot write " << testing::PrintToString(path) << ": error "
                                       << ::GetLastError();
  return testing::AssertionSuccess();
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  static unsigned counter = 0;
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring base = std::wstring(temp, length) + L"tvtest-" + std::to_wstring(::GetCurrentProcessId());
  // Only a taken name leads to another try: if the name ending in "-0" exists, the next pass tries
  // "-1". The counter is shared by all objects in the process, so their names differ.
  do {
    path_ = base + L"-" + std::to_wstring(counter++);
  } while (!::CreateDirectoryW(path_.c_str(), nullptr) && ::GetLastError() == ERROR_ALREADY_EXISTS);
}

ScratchDirectory::~ScratchDirectory() { RemoveTree(path_); }

testing::AssertionResult ScratchDirectory::Create(const std::vector<std::wstring>& entries) const {
  // "a\b\c.txt" makes "a", then "a\b", then the file; "a\b\" makes the two directories and stops
  // there.
  for (const std::wstring& entry : entries) {
    // every parent first, then the entry itself
    for (size_t slash = entry.find(L'\\'); slash != std::wstring::npos; slash = entry.find(L'\\', slash + 1)) {
      testing::AssertionResult made = MakeDirectory(*this / entry.substr(0, slash));
      if (!made) return made;
    }
    if (!entry.empty() && entry.back() != L'\\') {
      testing::AssertionResult written = WriteFileBytes(*this / entry, nullptr, 0);
      if (!written) return written;
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult Installation::WriteManifest(const std::vector<ManifestLine>& lines) const {
  std::vector<std::wstring> sections;
  for (const ManifestLine& line : lines) {
    bool known = false;
    for (const std::wstring& s : sections) known = known || s == line.section;
    if (!known) sections.push_back(line.section);
  }
  std::wstring text;
  // Rows of a section need not be adjacent: rows for A, B, A give [A] with two keys, then [B].
  for (const std::wstring& section : sections) {
    text += L"[" + section + L"]\r\n";
    for (const ManifestLine& line : lines) {
      if (line.section != section) continue;
      std::wstring value = line.value;
      // The search resumes behind the inserted path, so a path that itself contained "{dir}" would
      // not be expanded again without end.
      for (size_t at = value.find(L"{dir}"); at != std::wstring::npos; at = value.find(L"{dir}", at + Path().size()))
        value.replace(at, 5, Path());
      text += line.key + L"=" + value + L"\r\n";
    }
  }
  return WriteManifestText(text);
}

testing::AssertionResult Installation::WriteManifestText(const std::wstring& text) const {
  // The byte-order mark makes GetPrivateProfileStringW read the file as
  // UTF-16, so paths outside the ANSI code page survive.
  const std::wstring content = L"\xFEFF" + text;
  // The size is in bytes: "[A]" with its mark is 4 characters, so 8 bytes.
  return WriteFileBytes(*this / L"components.ini", content.data(),
                        static_cast<DWORD>(content.size() * sizeof(wchar_t)));
}

}  // namespace tvtest
