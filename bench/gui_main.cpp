// Stands in for a graphical main program at the least it costs: the window
// system loaded, as every graphical program has it, before any window is
// made. Under Wine loading it costs about as much as the process start
// itself, and the launcher pays it too (its box needs it), so the launcher
// is also measured against a main program that pays it. Ends at once.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return ::IsCharAlphaW(L'a') ? 0 : 1; }
