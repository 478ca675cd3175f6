#include "install.h"

namespace tv {

void ShowErrorBox(const wchar_t* text) {
  // No owner window and no style beyond the icon: an application-modal box
  // with OK alone. Its answer carries nothing.
  ::MessageBoxW(nullptr, text, L"Tallyvine", MB_ICONERROR);
}

}  // namespace tv
