// What Windows shows of our files: version information in every deliverable,
// and in the program the manifest that the loader reads and the GUI subsystem.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_runner.h"

namespace {

std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
  void* value = nullptr;
  UINT chars = 0;
  // Only this one language and code page key is tried, so strings filed under another key count as
  // missing.
  const std::wstring path = std::wstring(L"\\StringFileInfo\\041604B0\\") + name;
  if (!::VerQueryValueW(info.data(), path.c_str(), &value, &chars) || chars == 0) return L"<none>";
  // The pointer leads into `info`; the string copies the text up to its terminating zero.
  return static_cast<const wchar_t*>(value);
}

struct Deliverable {
  const wchar_t* file;
  std::wstring description;
  DWORD fileType;
};

TEST(Resources, VersionInformation) {
  const std::vector<Deliverable> files = {
      {L"tvaudit.exe", L"Verifica\u00e7\u00e3o da instala\u00e7\u00e3o do Tallyvine", VFT_APP},
      {L"tallyvine.exe", L"Tallyvine", VFT_APP},
      {L"tvparse.dll", L"Convers\u00e3o de extratos banc\u00e1rios para XML", VFT_DLL},
  };
  for (const Deliverable& d : files) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(d.file)));
    const std::wstring path = tvtest::ProgramPath(d.file);
    DWORD ignored = 0;
    // The size is 0 when the file has no version information, so an empty buffer is the sign of
    // failure.
    std::vector<char> info(::GetFileVersionInfoSizeW(path.c_str(), &ignored));
    ASSERT_FALSE(info.empty()) << "no version information: error " << ::GetLastError();
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    EXPECT_EQ(VersionString(info, L"ProductName"), L"Tallyvine");
    EXPECT_EQ(VersionString(info, L"FileVersion"), TV_VERSION);
    EXPECT_EQ(VersionString(info, L"ProductVersion"), TV_VERSION);
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), d.file);
    EXPECT_EQ(VersionString(info, L"FileDescription"), d.description);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    // The path "\\" names the fixed block; `fixed` points into `info` and needs no release.
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Major goes in the high word and minor in the low one: 2 and 3 give 0x00020003.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(TV_VERSION_MAJOR << 16 | TV_VERSION_MINOR));
    // Patch 4 gives 0x00040000, so the fourth number of the version has to be 0.
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(TV_VERSION_PATCH << 16));
    EXPECT_EQ(fixed->dwFileType, d.fileType);
  }
}

// The DLL is left out because both tests below look at what matters when a process starts.
const wchar_t* const kPrograms[] = {L"tvaudit.exe", L"tallyvine.exe"};

TEST(Resources, ProgramManifest) {
  for (const wchar_t* program : kPrograms) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(program)));
    const std::wstring path = tvtest::ProgramPath(program);
    // Mapped as data only, so none of the program's code runs.
    HMODULE image = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HRSRC found = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // the process manifest
    ASSERT_NE(found, nullptr);
    const char* data = static_cast<const char*>(::LockResource(::LoadResource(image, found)));
    // A resource has no terminating zero, hence the explicit size, and the copy has to be made
    // before the image is freed.
    const std::string manifest(data, ::SizeofResource(image, found));
    ::FreeLibrary(image);
    // Plain text search: quote style, spacing and attribute order must match too.
    for (const char* part : {"level=\"asInvoker\"", "uiAccess=\"false\"",
                             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
                             "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",
                             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""}) {
      EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
  }
}

// Started by an installer or from the desktop, a console program would open
// a console window.
TEST(Resources, GuiSubsystem) {
  for (const wchar_t* program : kPrograms) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(program)));
    const std::wstring path = tvtest::ProgramPath(program);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    unsigned char head[4096] = {};
    DWORD read = 0;
    ::ReadFile(file, head, sizeof head, &read, nullptr);
    ::CloseHandle(file);
    // A file shorter than the buffer fails here.
    ASSERT_EQ(read, sizeof head);
    const DWORD peOffset = head[0x3C] | head[0x3D] << 8;
    // The largest offset accepted is 4001; the field is then read at 4093 and 4094, inside the
    // 4096 bytes.
    ASSERT_LT(peOffset, sizeof head - 24 - 70);
    // Subsystem lies at the same place in the 32- and 64-bit optional headers.
    const size_t at = peOffset + 4 + sizeof(IMAGE_FILE_HEADER) + 68;
    EXPECT_EQ(head[at] | head[at + 1] << 8, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  }
}

}  // namespace
