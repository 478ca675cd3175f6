/*
 * Changes values under the product's registry key for a test and undoes the changes when the
 * fixture is destroyed. Each changing method first records the old state through Touch or
 * TouchKeys, and goes on only if saving the value worked. The destructor replays those records:
 * values first, then the keys that were not there before. Registry paths are opened in the one
 * view given to the constructor, so saving, changing and restoring meet the same data.
 */
#include "registry_fixture.h"

#include <winternl.h>

#include "win32_owners.h"

namespace tvtest {
namespace {

constexpr wchar_t kMakerKey[] = L"Software\\Kelvanor";

// A null HKEY marks an empty owner, so RegCloseKey is meant for opened keys only.
struct RegKeyTraits {
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static void Close(Type key) { ::RegCloseKey(key); }
};
using UniqueKey = tv::UniqueResource<RegKeyTraits>;

const char* HiveName(HKEY hive) { return hive == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU"; }

// The name may be null when the failure concerns the whole key. The status is printed in
// hexadecimal because it can be a Win32 error or an NTSTATUS from WriteExact.
testing::AssertionResult Failed(const char* what, HKEY hive, const wchar_t* name, LONG status) {
  return testing::AssertionFailure() << what << " " << HiveName(hive) << "\\Software\\Kelvanor\\Tallyvine "
                                     << testing::PrintToString(std::wstring(name ? name : L"")) << ": status 0x"
                                     << std::hex << static_cast<unsigned long>(status);
}

bool KeyExists(HKEY hive, const wchar_t* path, REGSAM view) {
  UniqueKey key;
  return ::RegOpenKeyExW(hive, path, 0, KEY_QUERY_VALUE | view, key.Put()) == ERROR_SUCCESS;
}

// Creates the key when it is missing, so TouchKeys must have run before; otherwise a key made here
// would be taken for one that was there all along.
LONG OpenProductKey(HKEY hive, REGSAM view, REGSAM access, UniqueKey* key) {
  return ::RegCreateKeyExW(hive, kProductKey, 0, nullptr, 0, access | view, nullptr, key->Put(), nullptr);
}

// NtSetValueKey stores the bytes unchanged, whatever the type says.
LONG WriteExact(HKEY key, const std::wstring& name, DWORD type, const std::string& bytes) {
  using NtSetValueKeyFn = LONG(NTAPI*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, void*, ULONG);
  // Looked up on the first call only and kept for later ones.
  static const auto set = reinterpret_cast<NtSetValueKeyFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
  // Callers compare the result with ERROR_SUCCESS for both kinds of status, which works because
  // NTSTATUS success is 0 as well.
  if (set == nullptr) return ERROR_PROC_NOT_FOUND;
  UNICODE_STRING nativeName;
  nativeName.Buffer = const_cast<wchar_t*>(name.c_str());
  // UNICODE_STRING lengths count bytes and leave out the terminator: a name of 4 characters has
  // length 8.
  nativeName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  nativeName.MaximumLength = nativeName.Length;
  return set(key, &nativeName, 0, type, const_cast<char*>(bytes.data()), static_cast<ULONG>(bytes.size()));
}

}  // namespace

// Follows the pointer size of this process: 8 bytes select the 64-bit view, 4 bytes the 32-bit
// view.
REGSAM ProgramRegistryView() { return sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

// Puts the low byte first, as Windows stores UTF-16: "A" (0x0041) becomes 41 00. No terminator is
// added.
std::string WideBytes(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return bytes;
}

RegistryFixture::RegistryFixture(REGSAM view) : view_(view) {}

// Only the first call for a hive looks at the registry. A later look could find keys that the test
// itself created.
void RegistryFixture::TouchKeys(HKEY hive) {
  for (const SavedKeys& k : keys_) {
    if (k.hive == hive) return;
  }
  keys_.push_back({hive, KeyExists(hive, kMakerKey, view_), KeyExists(hive, kProductKey, view_)});
}

testing::AssertionResult RegistryFixture::Touch(HKEY hive, const wchar_t* name) {
  TouchKeys(hive);
  for (const SavedValue& v : values_) {
    // The first save is the one to keep, because by now the value may hold what the test wrote.
    if (v.hive == hive && v.name == name) return testing::AssertionSuccess();
  }
  // If the key or the value is missing, existed stays false, which tells the destructor to delete
  // the value.
  SavedValue saved{hive, name, false, REG_NONE, {}};
  UniqueKey key;
  if (::RegOpenKeyExW(hive, kProductKey, 0, KEY_QUERY_VALUE | view_, key.Put()) == ERROR_SUCCESS) {
    DWORD size = 0;
    // The first query yields only type and size; the second fills the buffer made to that size.
    LONG status = ::RegQueryValueExW(key.Get(), name, nullptr, &saved.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
      saved.bytes.resize(size);
      status = ::RegQueryValueExW(key.Get(), name, nullptr, &saved.type,
                                  reinterpret_cast<BYTE*>(&saved.bytes[0]), &size);
      if (status != ERROR_SUCCESS) return Failed("cannot save", hive, name, status);
      saved.bytes.resize(size);
      saved.existed = true;
    } else if (status != ERROR_FILE_NOT_FOUND) {
      return Failed("cannot save", hive, name, status);
    }
  }
  values_.push_back(saved);
  return testing::AssertionSuccess();
}

// The type and the bytes need not agree, so a test can store a REG_SZ without a terminator or with
// an odd number of bytes.
testing::AssertionResult RegistryFixture::SetBytes(HKEY hive, const wchar_t* name, DWORD type,
                                                   const std::string& bytes) {
  testing::AssertionResult saved = Touch(hive, name);
  if (!saved) return saved;
  UniqueKey key;
  LONG status = OpenProductKey(hive, view_, KEY_SET_VALUE, &key);
  if (status == ERROR_SUCCESS) status = WriteExact(key.Get(), name, type, bytes);
  if (status != ERROR_SUCCESS) return Failed("cannot set", hive, name, status);
  return testing::AssertionSuccess();
}

testing::AssertionResult RegistryFixture::SetString(HKEY hive, const wchar_t* name, const std::wstring& text,
                                                    DWORD type) {
  // The two zero bytes are the UTF-16 terminator: "ab" is stored as 61 00 62 00 00 00.
  return SetBytes(hive, name, type, WideBytes(text) + std::string(2, '\0'));
}

testing::AssertionResult RegistryFixture::SetDword(HKEY hive, const wchar_t* name, DWORD value) {
  return SetBytes(hive, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

// A missing key or value counts as success. The value is recorded even then, so one that appears
// later is still deleted at the end.
testing::AssertionResult RegistryFixture::Remove(HKEY hive, const wchar_t* name) {
  testing::AssertionResult saved = Touch(hive, name);
  if (!saved) return saved;
  UniqueKey key;
  LONG status = ::RegOpenKeyExW(hive, kProductKey, 0, KEY_SET_VALUE | view_, key.Put());
  if (status == ERROR_FILE_NOT_FOUND) return testing::AssertionSuccess();
  if (status == ERROR_SUCCESS) status = ::RegDeleteValueW(key.Get(), name);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return Failed("cannot remove", hive, name, status);
  return testing::AssertionSuccess();
}

testing::AssertionResult RegistryFixture::RemoveKey(HKEY hive) {
  TouchKeys(hive);
  UniqueKey key;
  LONG status = ::RegOpenKeyExW(hive, kProductKey, 0, KEY_QUERY_VALUE | view_, key.Put());
  if (status == ERROR_FILE_NOT_FOUND) return testing::AssertionSuccess();
  if (status != ERROR_SUCCESS) return Failed("cannot open", hive, nullptr, status);
  // Every value is saved first, so that the key comes back whole.
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    // RegEnumValueW replaces this with the length of the name, so it must be set to the full
    // buffer size on each pass.
    DWORD chars = 16384;
    status = ::RegEnumValueW(key.Get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return Failed("cannot list", hive, nullptr, status);
    // Touch only reads the registry, so the indexes do not shift during the listing.
    testing::AssertionResult saved = Touch(hive, name);
    if (!saved) return saved;
  }
  // A deleted key lingers until its last handle is closed, so this one is let go first.
  key.Reset();
  status = ::RegDeleteKeyExW(hive, kProductKey, view_, 0);
  if (status != ERROR_SUCCESS) return Failed("cannot remove the key", hive, nullptr, status);
  return testing::AssertionSuccess();
}

RegistryFixture::~RegistryFixture() {
  // Newest first, so the oldest save has the last word. Registry names ignore case but Touch
  // compares them exactly: "Path" and "PATH" make two records of one value, and the original must
  // be written last.
  for (auto v = values_.rbegin(); v != values_.rend(); ++v) {
    UniqueKey key;
    if (v->existed) {
      // This also makes the key again if RemoveKey deleted it.
      if (OpenProductKey(v->hive, view_, KEY_SET_VALUE, &key) == ERROR_SUCCESS)
        WriteExact(key.Get(), v->name, v->type, v->bytes);
    } else if (::RegOpenKeyExW(v->hive, kProductKey, 0, KEY_SET_VALUE | view_, key.Put()) == ERROR_SUCCESS) {
      ::RegDeleteValueW(key.Get(), v->name.c_str());
    }
  }
  // The product key goes before its parent, because RegDeleteKeyExW does not delete a key that has
  // subkeys. For the same reason a parent that holds other keys stays.
  for (const SavedKeys& k : keys_) {
    if (!k.productExisted) ::RegDeleteKeyExW(k.hive, kProductKey, view_, 0);
    if (!k.makerExisted) ::RegDeleteKeyExW(k.hive, kMakerKey, view_, 0);
  }
}

}  // namespace tvtest
