// Stands in for the installer that an install request names: records what
// it saw beside itself, checks that the installed launcher no longer runs,
// and updates it by appending a mark, as a real update replaces the file.
// Files beside it change what it does:
//   installer-leave-file.txt       leave a file in the current directory
//   installer-move-location.txt    set "InstallLocation" to the text inside
//   installer-remove-launcher.txt  delete the installed launcher instead
//   installer-runs.txt             the record
#include <windows.h>

#include <tlhelp32.h>

#include "standin.h"
#include "win32_owners.h"

namespace {

using tvtest::kProductKey;

std::wstring InstallLocation() {
  wchar_t path[MAX_PATH] = L"";
  DWORD bytes = sizeof path;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kProductKey, L"InstallLocation", RRF_RT_REG_SZ, nullptr, path, &bytes) !=
      ERROR_SUCCESS)
    return L"";
  return path;
}

bool RequestPresent() {
  DWORD bytes = 0;
  return ::RegGetValueW(HKEY_CURRENT_USER, kProductKey, L"InstallRequest", RRF_RT_ANY, nullptr, nullptr, &bytes) ==
         ERROR_SUCCESS;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// True when any process runs the program at `path`. A process whose image
// cannot be read counts when its name matches.
bool AnyProcessRuns(const std::wstring& path) {
  const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  tv::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return true;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (!SamePath(entry.szExeFile, name)) continue;
    tv::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    wchar_t image[MAX_PATH];
    DWORD length = MAX_PATH;
    if (!process || !::QueryFullProcessImageNameW(process.Get(), 0, image, &length) || SamePath(image, path))
      return true;
  }
  return false;
}

bool AppendMark(const std::wstring& path) {
  tv::UniqueFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
  DWORD written = 0;
  const DWORD bytes = sizeof tvtest::kUpdateMark - 1;
  return file && ::WriteFile(file.Get(), tvtest::kUpdateMark, bytes, &written, nullptr) && written == bytes;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring here = tvtest::OwnDirectory();
  const std::wstring install = InstallLocation();
  const std::wstring launcher = install + L"\\tallyvine.exe";
  tvtest::RecordFields record = {{L"commandLine", ::GetCommandLineW()},
                                 {L"currentDirectory", tvtest::CurrentDirectory()},
                                 {L"launcherRunning", AnyProcessRuns(launcher) ? L"1" : L"0"},
                                 {L"requestPresent", RequestPresent() ? L"1" : L"0"}};
  if (tvtest::FileExists(here + L"\\installer-leave-file.txt"))
    tvtest::WriteText(tvtest::CurrentDirectory() + L"\\left-by-installer.txt", L"x");
  std::wstring moved;
  if (tvtest::ReadText(here + L"\\installer-move-location.txt", &moved))
    tvtest::SetProductString(HKEY_LOCAL_MACHINE, L"InstallLocation", moved);
  bool changed = false;
  if (tvtest::FileExists(here + L"\\installer-remove-launcher.txt")) {
    changed = ::DeleteFileW(launcher.c_str()) != FALSE;
  } else {
    changed = AppendMark(launcher);
  }
  record.push_back({L"launcherChanged", changed ? L"1" : L"0"});
  tvtest::AppendRecord(here + L"\\installer-runs.txt", record);
  return 0;
}
