#include <stdlib.h>
#include <wchar.h>

#include "joined_string.h"
#include "win32_owners.h"
#include "install.h"

namespace tv {
namespace {

constexpr wchar_t kNoInstallDirectory[] = L"Erro obtendo diretório de instalação.";
constexpr wchar_t kIncomplete[] = L"Instalação incompleta. Favor reinstalar.";
constexpr wchar_t kFilesMissing[] = L"Alguns arquivos do programa não foram encontrados. Favor reinstalar.";

constexpr wchar_t kManifestName[] = L"components.ini";
constexpr wchar_t kComponentsSection[] = L"components";
// Section names and file paths: what fits a path buffer, longer values are
// cut to 259 characters by the reader itself.
constexpr DWORD kValueChars = 260;
// "Installing" and "Optional" only tell by being non-empty, so one character
// and the terminating zero are all that is read.
constexpr DWORD kFlagChars = 2;

// "Component.N" and "File.N" with N in decimal; the buffer holds any int.
class NumberedKey {
 public:
  template <size_t N>
  explicit NumberedKey(const wchar_t (&prefix)[N]) : digits_(N - 1) {
    wmemcpy(text_, prefix, N - 1);
  }
  const wchar_t* For(int number) {
    _itow(number, text_ + digits_, 10);
    return text_;
  }

 private:
  wchar_t text_[32];
  size_t digits_;
};

bool ReadsSomething(const wchar_t* section, const wchar_t* key, wchar_t* buffer, DWORD chars,
                    const wchar_t* manifest) {
  return ::GetPrivateProfileStringW(section, key, L"", buffer, chars, manifest) > 0;
}

// True when every file of the component named by `section` exists, or when
// it is optional. A section that is missing lists no file.
bool ComponentComplete(const wchar_t* section, const wchar_t* manifest) {
  wchar_t flag[kFlagChars];
  if (ReadsSomething(section, L"Optional", flag, kFlagChars, manifest)) return true;
  NumberedKey fileKey(L"File.");
  wchar_t path[kValueChars];
  for (int m = 0; ReadsSomething(section, fileKey.For(m), path, kValueChars, manifest); ++m) {
    // Used as written: a relative path means the current directory, not the
    // installation directory, and a directory of that name counts as there.
    if (::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return false;
  }
  return true;
}

}  // namespace

bool CheckComponents() {
  UniqueHeapString directory(ReadRegistryString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallLocation"));
  // The directory as stored, a backslash and the name; nothing is trimmed, so
  // a stored trailing backslash gives two in a row. Without memory for that
  // path the directory is as good as unread: the user is told the same, and
  // the check must not pass untested.
  UniqueHeapString manifestPath;
  if (directory) manifestPath = JoinStrings({directory.Get(), L"\\", kManifestName});
  if (!manifestPath) {
    ShowErrorBox(kNoInstallDirectory);
    return false;
  }
  const wchar_t* manifest = manifestPath.Get();

  wchar_t flag[kFlagChars];
  if (ReadsSomething(kComponentsSection, L"Installing", flag, kFlagChars, manifest)) {
    ShowErrorBox(kIncomplete);
    return false;
  }
  // The list ends at the first number without a value; a manifest that is
  // missing lists nothing, and then there is nothing to test.
  NumberedKey componentKey(L"Component.");
  wchar_t section[kValueChars];
  for (int n = 0; ReadsSomething(kComponentsSection, componentKey.For(n), section, kValueChars, manifest); ++n) {
    if (!ComponentComplete(section, manifest)) {
      ShowErrorBox(kFilesMissing);
      return false;
    }
  }
  return true;
}

}  // namespace tv
