// Registry values under Software\Kelvanor\Tallyvine, in HKEY_LOCAL_MACHINE
// and HKEY_CURRENT_USER, set by a test and put back as they were when the
// fixture goes. Tests that use it share the key: they must not run at the
// same time (one CTest resource lock per build).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_key.h"

namespace tvtest {

// The view of HKLM\Software that this build's programs read: a 32-bit
// program on 64-bit Windows reads the 32-bit view. (Wine's "wine reg" from
// the shell writes the 32-bit view whatever the prefix, so it is no way to
// prepare values for a 64-bit program.)
REGSAM ProgramRegistryView();

// A wide string as the bytes the registry stores, without a terminating zero.
std::string WideBytes(const std::wstring& text);

class RegistryFixture {
 public:
  explicit RegistryFixture(REGSAM view = ProgramRegistryView());
  RegistryFixture(const RegistryFixture&) = delete;
  RegistryFixture& operator=(const RegistryFixture&) = delete;
  // Puts back every value it touched and removes the keys that it created.
  ~RegistryFixture();

  // A string with its terminating zero, as an installer writes it.
  testing::AssertionResult SetString(HKEY hive, const wchar_t* name, const std::wstring& text,
                                     DWORD type = REG_SZ);
  testing::AssertionResult SetDword(HKEY hive, const wchar_t* name, DWORD value);
  // Exactly these bytes under this type. RegSetValueExW would add a missing
  // terminating zero to a string, so this writes through NtSetValueKey,
  // which stores what it is given: strings without their zero, odd lengths.
  testing::AssertionResult SetBytes(HKEY hive, const wchar_t* name, DWORD type, const std::string& bytes);
  testing::AssertionResult Remove(HKEY hive, const wchar_t* name);
  // The key itself gone (it must have no subkeys); its values come back at the end.
  testing::AssertionResult RemoveKey(HKEY hive);

 private:
  struct SavedValue {
    HKEY hive;
    std::wstring name;
    bool existed;
    DWORD type;
    std::string bytes;
  };
  struct SavedKeys {
    HKEY hive;
    bool makerExisted;    // Software\Kelvanor
    bool productExisted;  // Software\Kelvanor\Tallyvine
  };

  testing::AssertionResult Touch(HKEY hive, const wchar_t* name);
  void TouchKeys(HKEY hive);

  REGSAM view_;
  std::vector<SavedKeys> keys_;
  std::vector<SavedValue> values_;
};

}  // namespace tvtest
