#include "ViewerClass.h"

const char kViewerName[] = "VARNO.QORFILELIST";

namespace {

// Atom of the system's predefined dialog class.
const WORD kDialogClassAtom = 0x8002;

// Pop-ups of pop-ups followed at most this deep.
const int kPopupDepth = 4;

}  // namespace

BOOL RegisterViewerWindowClass(HINSTANCE hInstance) {
  WNDCLASSA wc = {};
  if (!::GetClassInfoA(hInstance, MAKEINTATOM(kDialogClassAtom), &wc)) return FALSE;
  wc.hInstance = hInstance;
  wc.lpszClassName = kViewerName;
  return ::RegisterClassA(&wc) != 0;
}

// Windows keeps the last active pop-up on the top owner; the chain is
// followed further for a system that keeps it on each owner.
HWND WindowToBringForward(HWND hMain) {
  HWND hFront = hMain;
  for (int i = 0; i < kPopupDepth; ++i) {
    HWND hPopup = ::GetLastActivePopup(hFront);
    if (hPopup == nullptr || hPopup == hFront || !::IsWindowVisible(hPopup)) break;
    hFront = hPopup;
  }
  return ::IsWindowVisible(hFront) ? hFront : nullptr;
}
