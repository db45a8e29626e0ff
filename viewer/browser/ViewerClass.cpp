#include "ViewerClass.h"

const char kViewerName[] = "VARNO.QORFILELIST";

namespace {

// Atom of the system's predefined dialog class.
const WORD kDialogClassAtom = 0x8002;

}  // namespace

BOOL RegisterViewerWindowClass(HINSTANCE hInstance) {
  WNDCLASSA wc = {};
  if (!::GetClassInfoA(hInstance, MAKEINTATOM(kDialogClassAtom), &wc)) return FALSE;
  wc.hInstance = hInstance;
  wc.lpszClassName = kViewerName;
  return ::RegisterClassA(&wc) != 0;
}
