/*
 * Passes text between processes through files of raw UTF-16. AppendRecord turns a list of fields
 * into lines and adds them to a file in one write; ReadRecords loads the file through ReadText and
 * cuts it back into maps at the empty lines. Field order is not kept in the maps.
 */
#include "record.h"

#include <windows.h>

#include "win32_owners.h"

namespace tvtest {

// Fields are "name=value" lines; an empty line ends a record. Values are
// paths and command lines, which hold no line breaks.
bool AppendRecord(const std::wstring& path, const RecordFields& fields) {
  std::wstring text;
  for (const auto& field : fields) text += field.first + L"=" + field.second + L"\n";
  // A single field "dir" with value "x" becomes "dir=x", a line break and an empty line. With no
  // fields, the empty line alone still reads back as an empty record.
  text += L"\n";
  // Appended whole, so that a reader never meets half a record.
  tv::UniqueFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  return ::WriteFile(file.Get(), text.data(), bytes, &written, nullptr) && written == bytes;
}

bool ReadText(const std::wstring& path, std::wstring* text) {
  text->clear();
  tv::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  // Files above 16 MiB are refused before memory is set aside for them.
  if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart > (1 << 24)) return false;
  // An odd last byte is dropped: 7 bytes give 3 characters, and 6 bytes are read.
  text->resize(static_cast<size_t>(size.QuadPart) / sizeof(wchar_t));
  DWORD read = 0;
  const DWORD bytes = static_cast<DWORD>(text->size() * sizeof(wchar_t));
  return bytes == 0 || (::ReadFile(file.Get(), &(*text)[0], bytes, &read, nullptr) && read == bytes);
}

bool WriteText(const std::wstring& path, const std::wstring& text) {
  tv::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  // Empty text succeeds without a write, since CREATE_ALWAYS has already emptied the file.
  return bytes == 0 || (::WriteFile(file.Get(), text.data(), bytes, &written, nullptr) && written == bytes);
}

std::vector<Record> ReadRecords(const std::wstring& path) {
  std::vector<Record> records;
  std::wstring text;
  if (!ReadText(path, &text)) return records;
  Record current;
  size_t start = 0;
  // Only lines that end in a line break are taken, and a record counts only once its empty line is
  // met. In the step, start must move before find uses it.
  for (size_t end = text.find(L'\n'); end != std::wstring::npos; start = end + 1, end = text.find(L'\n', start)) {
    const std::wstring line = text.substr(start, end - start);
    if (line.empty()) {
      records.push_back(current);
      current.clear();
      continue;
    }
    // The first sign divides the line, so "args=a=b" gives "args" the value "a=b". Without a sign,
    // the whole line is the name and the value is empty.
    const size_t sign = line.find(L'=');
    current[line.substr(0, sign)] = sign == std::wstring::npos ? L"" : line.substr(sign + 1);
  }
  return records;
}

}  // namespace tvtest
