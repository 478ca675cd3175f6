// The demo main program. It shows nothing and ends by itself, like a user who
// opens the product and closes it at once. It counts its starts, so that
// whoever watches a launch can tell that it ran, and it turns an update that
// was announced to it into an install request, as the product does once it
// has downloaded an update package.
//
// Both live in HKEY_CURRENT_USER\Software\Kelvanor\Tallyvine:
//   DemoStarts (REG_DWORD)  how often it has started; a missing or unreadable
//                           value counts as 0
//   DemoUpdate (REG_SZ)     the path of a downloaded update package; taken
//                           once and written as "InstallRequest"
#include <windows.h>

namespace {

constexpr wchar_t kProductKey[] = L"Software\\Kelvanor\\Tallyvine";

void CountStart() {
  DWORD starts = 0;
  DWORD size = sizeof starts;
  if (::RegGetValueW(HKEY_CURRENT_USER, kProductKey, L"DemoStarts", RRF_RT_REG_DWORD, nullptr, &starts, &size) !=
      ERROR_SUCCESS)
    starts = 0;
  ++starts;
  ::RegSetKeyValueW(HKEY_CURRENT_USER, kProductKey, L"DemoStarts", REG_DWORD, &starts, sizeof starts);
}

void RequestAnnouncedUpdate() {
  wchar_t package[MAX_PATH];
  DWORD size = sizeof package;
  if (::RegGetValueW(HKEY_CURRENT_USER, kProductKey, L"DemoUpdate", RRF_RT_REG_SZ, nullptr, package, &size) !=
      ERROR_SUCCESS)
    return;
  // The announcement goes before the request is made: the start that follows
  // the update must not ask for the same update again, or the launcher would
  // hand over for ever.
  if (::RegDeleteKeyValueW(HKEY_CURRENT_USER, kProductKey, L"DemoUpdate") != ERROR_SUCCESS) return;
  ::RegSetKeyValueW(HKEY_CURRENT_USER, kProductKey, L"InstallRequest", REG_SZ, package, size);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CountStart();
  RequestAnnouncedUpdate();
  return 0;
}
