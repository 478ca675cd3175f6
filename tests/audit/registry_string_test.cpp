// ReadRegistryString in this process, against values stored byte for byte:
// what it answers, what it leaves in the last-error value, and that the
// string it answers ends inside its own block.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <wchar.h>
#include <vector>

#include "install.h"
#include "last_error.h"
#include "registry_fixture.h"
#include "wine.h"

namespace {

using tvtest::kSentinelError;
constexpr wchar_t kMissing[] = L"<none>";

struct ReaderCase {
  const char* name;
  HKEY hive;
  DWORD type;
  std::string bytes;  // stored exactly; a row without a type removes the value
  std::wstring expected;  // kMissing when none is answered
  DWORD lastError;  // checked only when none is answered
};

std::string Terminated(const std::wstring& text) { return tvtest::WideBytes(text) + std::string(2, '\0'); }

struct Answer {
  std::wstring text = kMissing;
  DWORD lastError = kSentinelError;
};

Answer Read(HKEY hive, const wchar_t* name) {
  Answer answer;
  ::SetLastError(kSentinelError);
  wchar_t* text = tv::ReadRegistryString(hive, tv::kProductKey, name);
  answer.lastError = ::GetLastError();
  if (text != nullptr) {
    answer.text = text;
    // The zero that ends the string lies inside the block it came in.
    EXPECT_GE(::HeapSize(::GetProcessHeap(), 0, text), (answer.text.size() + 1) * sizeof(wchar_t));
    ::HeapFree(::GetProcessHeap(), 0, text);
  }
  return answer;
}

TEST(ReadRegistryString, StoredValues) {
  ::SetEnvironmentVariableW(L"TV_SHORT", L"ab");
  const std::vector<ReaderCase> cases = {
      {"string", HKEY_LOCAL_MACHINE, REG_SZ, Terminated(L"C:\\Tallyvine"), L"C:\\Tallyvine", 0},
      {"string in the user's hive", HKEY_CURRENT_USER, REG_SZ, Terminated(L"D:\\setup.exe"), L"D:\\setup.exe", 0},
      {"without terminating zero", HKEY_LOCAL_MACHINE, REG_SZ, tvtest::WideBytes(L"C:\\Tallyvine"), L"C:\\Tallyvine",
       0},
      {"odd byte count: the half character goes", HKEY_LOCAL_MACHINE, REG_SZ,
       tvtest::WideBytes(L"C:\\Tallyvine") + "Z", L"C:\\Tallyvine", 0},
      {"no bytes at all", HKEY_LOCAL_MACHINE, REG_SZ, "", L"", 0},
      {"a zero inside ends the text", HKEY_LOCAL_MACHINE, REG_SZ, Terminated(L"ab") + Terminated(L"cd"), L"ab", 0},
      {"non-ASCII text", HKEY_LOCAL_MACHINE, REG_SZ, Terminated(L"C:\\Programas\\Instala\u00e7\u00e3o"),
       L"C:\\Programas\\Instala\u00e7\u00e3o", 0},
      {"expand string, expanded", HKEY_LOCAL_MACHINE, REG_EXPAND_SZ, Terminated(L"C:\\%TV_SHORT%\\x"),
       L"C:\\ab\\x", 0},
      {"number", HKEY_LOCAL_MACHINE, REG_DWORD, std::string(4, '\1'), kMissing, 0},
      {"binary", HKEY_LOCAL_MACHINE, REG_BINARY, Terminated(L"C:\\Tallyvine"), kMissing, 0},
      {"multi-string", HKEY_LOCAL_MACHINE, REG_MULTI_SZ, Terminated(L"C:\\a") + std::string(2, '\0'), kMissing, 0},
      {"missing value", HKEY_LOCAL_MACHINE, REG_NONE, "", kMissing, ERROR_FILE_NOT_FOUND},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    tvtest::RegistryFixture registry;
    if (c.type == REG_NONE) {
      ASSERT_TRUE(registry.Remove(c.hive, L"Probe"));
    } else {
      ASSERT_TRUE(registry.SetBytes(c.hive, L"Probe", c.type, c.bytes));
    }
    const Answer answer = Read(c.hive, L"Probe");
    EXPECT_EQ(answer.text, c.expected);
    if (c.expected == kMissing) {
      EXPECT_EQ(answer.lastError, c.lastError);
    }
  }
}

TEST(ReadRegistryString, MissingKey) {
  tvtest::RegistryFixture registry;
  ASSERT_TRUE(registry.RemoveKey(HKEY_CURRENT_USER));
  const Answer answer = Read(HKEY_CURRENT_USER, L"InstallRequest");
  EXPECT_EQ(answer.text, kMissing);
  EXPECT_EQ(answer.lastError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// An expand string stored without its zero, read where the heap last held
// other text: the reader's spare room must already hold the zero, because the
// system may measure the string before it expands it (Wine does).
TEST(ReadRegistryString, UnterminatedExpandStringOverUsedHeap) {
  ::SetEnvironmentVariableW(L"TV_SHORT", L"ab");
  tvtest::RegistryFixture registry;
  ASSERT_TRUE(registry.SetBytes(HKEY_LOCAL_MACHINE, L"Probe", REG_EXPAND_SZ, tvtest::WideBytes(L"C:\\%TV_SHORT%")));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // Blocks of every small size, full of text and freed, so that the
    // reader's block comes back holding some of it.
    std::vector<void*> used;
    for (SIZE_T size = 2; size <= 256; size += 2) {
      void* block = ::HeapAlloc(::GetProcessHeap(), 0, size);
      ASSERT_NE(block, nullptr);
      wmemset(static_cast<wchar_t*>(block), L'X', size / sizeof(wchar_t));
      used.push_back(block);
    }
    for (void* block : used) ::HeapFree(::GetProcessHeap(), 0, block);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Probe").text, L"C:\\ab");
  }
}

// An expand string whose expansion is longer than the stored text. Windows
// sizes the first answer for the expansion; Wine reports the size in
// characters and delivers the expansion cut short, with success.
TEST(ReadRegistryString, ExpansionLongerThanStored) {
  const std::wstring longer = L"C:\\Arquivos de programas\\Kelvanor\\Tallyvine";
  ::SetEnvironmentVariableW(L"TV_LONG", longer.c_str());
  tvtest::RegistryFixture registry;
  ASSERT_TRUE(registry.SetString(HKEY_LOCAL_MACHINE, L"Probe", L"%TV_LONG%\\bin", REG_EXPAND_SZ));
  const Answer answer = Read(HKEY_LOCAL_MACHINE, L"Probe");
  if (tvtest::RunningOnWine()) {
    EXPECT_NE(answer.text, longer + L"\\bin") << "Wine now expands in full: drop this difference";
    EXPECT_EQ(answer.text, (longer + L"\\bin").substr(0, answer.text.size())) << "Wine: cut short";
  } else {
    EXPECT_EQ(answer.text, longer + L"\\bin");
  }
}

}  // namespace
