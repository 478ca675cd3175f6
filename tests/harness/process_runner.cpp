#include "process_runner.h"

#include <algorithm>
#include <wchar.h>

#include "process_information.h"
#include "win32_owners.h"
#include "wine.h"

namespace tvtest {
namespace {

// Cross-process messages are answered by the other process's thread; a hung
// program must not hang the test with it.
constexpr UINT kMessageTimeoutMs = 2000;
// How often the desktop is searched for new boxes while the tree runs. A box
// of another process gives no event to wait for; the end of the tree does,
// and ends the wait at once.
constexpr DWORD kScanIntervalMs = 10;
// The text control of a message box has this id on Windows and on Wine.
constexpr int kBoxTextId = 0xFFFF;

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = L"";
  ::GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length))
    return L"<no answer>";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG,
                             kMessageTimeoutMs, &copied))
    return L"<no answer>";
  text.resize(copied);
  return text;
}

struct BoxParts {
  HWND icon = nullptr;
  std::vector<HWND> buttons;
};

BOOL CALLBACK CollectPart(HWND child, LPARAM context) {
  auto* parts = reinterpret_cast<BoxParts*>(context);
  if (!::IsWindowVisible(child)) return TRUE;
  const std::wstring cls = ClassOf(child);
  if (cls == L"Button") {
    parts->buttons.push_back(child);
  } else if (cls == L"Static" && (::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    // Found by its style: the icon control's id is 20 on Windows and 1088 on Wine.
    parts->icon = child;
  }
  return TRUE;
}

// Reads a box and presses its OK button (or closes it, when it has none).
Box ReadAndClose(HWND window) {
  Box box;
  HWND text = ::GetDlgItem(window, kBoxTextId);
  box.text = text ? TextOf(text) : L"<no text control>";
  BoxParts parts;
  ::EnumChildWindows(window, CollectPart, reinterpret_cast<LPARAM>(&parts));
  if (parts.icon != nullptr) {
    DWORD_PTR shown = 0;
    ::SendMessageTimeoutW(parts.icon, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &shown);
    // Windows shares the system icons between processes, so the box shows
    // the very handle that this process loads for IDI_ERROR. Under Wine each
    // process has icon handles of its own: there a test sees only that an
    // icon is shown.
    const HICON error = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32513));  // IDI_ERROR
    box.errorIcon = shown != 0 && (RunningOnWine() || reinterpret_cast<HICON>(shown) == error);
  }
  box.okOnly = parts.buttons.size() == 1 && ::GetDlgCtrlID(parts.buttons[0]) == IDOK;
  HWND ok = ::GetDlgItem(window, IDOK);
  if (ok != nullptr) {
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  } else {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  }
  return box;
}

struct Search {
  const std::vector<DWORD>* tree;
  std::vector<HWND>* handled;
  std::vector<Box>* boxes;
};

BOOL CALLBACK VisitTopLevel(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  if (std::find(search->tree->begin(), search->tree->end(), pid) == search->tree->end()) return TRUE;
  if (!::IsWindowVisible(window) || ClassOf(window) != L"#32770") return TRUE;
  if (std::find(search->handled->begin(), search->handled->end(), window) != search->handled->end()) return TRUE;
  wchar_t caption[32] = L"";
  ::GetWindowTextW(window, caption, 32);
  if (std::wstring(caption) != L"Tallyvine") return TRUE;
  search->handled->push_back(window);
  search->boxes->push_back(ReadAndClose(window));
  search->boxes->back().processId = pid;
  return TRUE;
}

// The ids of the processes in the job now. IsProcessInJob is not to be
// trusted under Wine; the job's own list is.
std::vector<DWORD> ProcessesOf(HANDLE job) {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[255];
  } ids{};
  std::vector<DWORD> tree;
  if (!::QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return tree;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i)
    tree.push_back(static_cast<DWORD>(ids.list.ProcessIdList[i]));
  return tree;
}

// The processes of a tree, each held open from the moment it is seen, so
// that how it ended can be read after it has gone.
class Tree {
 public:
  void Saw(DWORD pid, RunResult* result) {
    if (std::find(result->processIds.begin(), result->processIds.end(), pid) != result->processIds.end()) return;
    result->processIds.push_back(pid);
    handles_.emplace_back(pid, tv::UniqueHandle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE,
                                                               FALSE, pid)));
  }
  void Held(DWORD pid, HANDLE process) {
    HANDLE copy = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), process, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    handles_.emplace_back(pid, tv::UniqueHandle(copy));
  }
  void ReadExitCodes(RunResult* result) const {
    for (const auto& held : handles_) {
      DWORD code = STILL_ACTIVE;
      if (held.second && ::WaitForSingleObject(held.second.Get(), kMessageTimeoutMs) == WAIT_OBJECT_0 &&
          ::GetExitCodeProcess(held.second.Get(), &code))
        result->exitCodes[held.first] = code;
    }
  }

 private:
  std::vector<std::pair<DWORD, tv::UniqueHandle>> handles_;
};

// Waits up to `ms` for news of the job, taking note of every process that it
// says has started; true when its last process has ended.
bool JobEmptied(HANDLE port, DWORD ms, Tree* tree, RunResult* result) {
  for (;;) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* detail = nullptr;
    if (!::GetQueuedCompletionStatus(port, &message, &key, &detail, ms)) return false;
    if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) return true;
    if (message == JOB_OBJECT_MSG_NEW_PROCESS) tree->Saw(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(detail)), result);
    ms = 0;  // take what else is queued, then look for boxes again
  }
}

// This process's environment with `changes` made: a block of "NAME=value"
// strings, each terminated, and one more zero at the end.
std::wstring EnvironmentWith(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
  std::wstring block;
  wchar_t* own = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = own; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    // Names like "=C:" (a drive's current directory) start with the sign.
    const size_t sign = text.find(L'=', 1);
    const std::wstring name = text.substr(0, sign);
    bool replaced = false;
    for (const auto& change : changes)
      replaced = replaced || ::CompareStringOrdinal(name.c_str(), -1, change.first.c_str(), -1, TRUE) == CSTR_EQUAL;
    if (!replaced) block += text + L'\0';
  }
  if (own != nullptr) ::FreeEnvironmentStringsW(own);
  for (const auto& change : changes) block += change.first + L"=" + change.second + L'\0';
  return block + L'\0';
}

}  // namespace

bool operator==(const Box& a, const Box& b) {
  return a.text == b.text && a.errorIcon == b.errorIcon && a.okOnly == b.okOnly;
}

void PrintTo(const Box& box, std::ostream* out) {
  *out << testing::PrintToString(box.text) << (box.errorIcon ? " error-icon" : " other-icon")
       << (box.okOnly ? " ok-only" : " other-buttons");
}

Box ErrorBox(const std::wstring& text) { return Box{text, true, true}; }

std::wstring ProgramPath(const std::wstring& fileName) {
  wchar_t self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return path.substr(0, path.find_last_of(L'\\') + 1) + fileName;
}

std::wstring CommandLine(const std::wstring& program, const std::wstring& arguments) {
  std::wstring line = L"\"" + program + L"\"";
  if (!arguments.empty()) line += L" " + arguments;
  return line;
}

RunResult RunProgram(const std::wstring& application, const std::wstring& commandLine,
                     const std::wstring& currentDirectory, DWORD timeoutMs) {
  RunOptions options;
  options.timeoutMs = timeoutMs;
  return RunProgram(application, commandLine, currentDirectory, options);
}

RunResult RunProgram(const std::wstring& application, const std::wstring& commandLine,
                     const std::wstring& currentDirectory, const RunOptions& options) {
  const DWORD timeoutMs = options.timeoutMs;
  RunResult result;
  Tree tree;
  // Closing the job ends whatever is still in it, on every way out of here.
  tv::UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  tv::UniqueHandle port(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (!job || !port) {
    ADD_FAILURE() << "cannot create the job: error " << ::GetLastError();
    return result;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT completion{job.Get(), port.Get()};
  if (!::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !::SetInformationJobObject(job.Get(), JobObjectAssociateCompletionPortInformation, &completion,
                                 sizeof completion)) {
    ADD_FAILURE() << "cannot set up the job: error " << ::GetLastError();
    return result;
  }

  // Started suspended, so that it is in the job before it can start anything.
  std::wstring line = commandLine;  // CreateProcessW may write to it
  std::wstring environment;
  if (!options.environment.empty()) environment = EnvironmentWith(options.environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  tv::UniqueProcessInformation process;
  if (!::CreateProcessW(application.c_str(), &line[0], nullptr, nullptr, options.inheritHandles ? TRUE : FALSE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                        environment.empty() ? nullptr : &environment[0], currentDirectory.c_str(), &startup,
                        process.Put())) {
    ADD_FAILURE() << "cannot start " << testing::PrintToString(application) << ": error " << ::GetLastError();
    return result;
  }
  if (!::AssignProcessToJobObject(job.Get(), process.Process())) {
    ADD_FAILURE() << "cannot put the process in the job: error " << ::GetLastError();
    ::TerminateProcess(process.Process(), 1);
    return result;
  }
  result.processIds.push_back(process.ProcessId());
  tree.Held(process.ProcessId(), process.Process());
  ::ResumeThread(process.Thread());

  std::vector<HWND> handled;
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    const std::vector<DWORD> running = ProcessesOf(job.Get());
    for (DWORD pid : running) tree.Saw(pid, &result);
    // Boxes are looked for in every process the tree has had. Under Wine the
    // job's own list can miss a process that the job's messages announced
    // (seen: tvaudit.exe started by a silent installer), and its box would
    // then wait for ever.
    Search search{&result.processIds, &handled, &result.boxes};
    ::EnumWindows(VisitTopLevel, reinterpret_cast<LPARAM>(&search));
    handled.erase(std::remove_if(handled.begin(), handled.end(), [](HWND w) { return !::IsWindow(w); }),
                  handled.end());
    if (running.empty()) break;
    if (::GetTickCount64() >= deadline) {
      ::TerminateJobObject(job.Get(), ERROR_TIMEOUT);
      ADD_FAILURE() << testing::PrintToString(commandLine) << " still ran after " << timeoutMs
                    << " ms; its whole process tree was ended";
      ::WaitForSingleObject(process.Process(), kMessageTimeoutMs);
      return result;
    }
    // Any news of the job (a process started or ended) cuts the wait short;
    // once the last process has gone there is no box left to look for.
    if (JobEmptied(port.Get(), kScanIntervalMs, &tree, &result)) break;
  }
  ::WaitForSingleObject(process.Process(), kMessageTimeoutMs);
  tree.ReadExitCodes(&result);
  result.finished = ::GetExitCodeProcess(process.Process(), &result.exitCode) && result.exitCode != STILL_ACTIVE;
  if (!result.finished) ADD_FAILURE() << "the job was empty but the process had not ended";
  return result;
}

}  // namespace tvtest
