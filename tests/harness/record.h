// What a stand-in program saw, written to a file for the test to read back:
// one record per run, each a list of named fields.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tvtest {

using RecordFields = std::vector<std::pair<std::wstring, std::wstring>>;
using Record = std::map<std::wstring, std::wstring>;

// Adds one run's record at the end of `path`. False when it cannot be written.
bool AppendRecord(const std::wstring& path, const RecordFields& fields);

// Every record in `path`, oldest first; none when the file does not exist.
std::vector<Record> ReadRecords(const std::wstring& path);

// A whole small file as text (UTF-16, as AppendRecord and WriteText write
// it), or nothing when it does not exist.
bool ReadText(const std::wstring& path, std::wstring* text);
bool WriteText(const std::wstring& path, const std::wstring& text);

}  // namespace tvtest
