/*
 * Forwards common-control and image-list calls to comctl32.dll through pointers looked up at run
 * time, so nothing here links to those functions directly. The first call to any wrapper builds
 * one shared table, and later calls read it. If the library or an entry is absent, its pointer is
 * null and the wrapper returns its failure value instead of calling.
 */
#include <afxcmn.h>

#include "DllSearch.h"

namespace {

// Looks up one export by name and gives it the type the caller names; a null module gives a null
// pointer, so a failed load needs no check of its own.
template <typename Fn>
Fn Entry(HMODULE hModule, const char* pszName) {
  if (hModule == nullptr) return nullptr;
  // The step through a plain function pointer type avoids the warning some compilers give on a
  // direct cast between unlike function types.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(hModule, pszName)));
}

// comctl32.dll of the system folder with the entries used, looked up once on
// first use. The library stays loaded until the process ends: image lists
// may be destroyed as late as the destruction of static objects, and the
// controls' window classes live as long as the library.
class ComCtl32 {
 public:
  static const ComCtl32& Get() {
    // A local static is initialized once even when several threads arrive together, so callers
    // need no lock.
    static const ComCtl32 s_library;
    return s_library;
  }

  // Each type is taken from the header's own declaration, so a pointer can't drift from the real
  // signature. The members are const: after construction the table is read without
  // synchronization.
  const decltype(&::InitCommonControlsEx) pfnInitCommonControlsEx;
  const decltype(&::ImageList_Create) pfnImageListCreate;
  const decltype(&::ImageList_Destroy) pfnImageListDestroy;
  const decltype(&::ImageList_GetImageCount) pfnImageListGetImageCount;
  const decltype(&::ImageList_ReplaceIcon) pfnImageListReplaceIcon;
  const decltype(&::ImageList_GetImageInfo) pfnImageListGetImageInfo;

 private:
  // The default argument loads the library once, and all the initializers share that handle.
  explicit ComCtl32(HMODULE hModule = DllSearch::LoadSystemLibrary("comctl32.dll"))
      : pfnInitCommonControlsEx(Entry<decltype(pfnInitCommonControlsEx)>(hModule, "InitCommonControlsEx")),
        pfnImageListCreate(Entry<decltype(pfnImageListCreate)>(hModule, "ImageList_Create")),
        pfnImageListDestroy(Entry<decltype(pfnImageListDestroy)>(hModule, "ImageList_Destroy")),
        pfnImageListGetImageCount(Entry<decltype(pfnImageListGetImageCount)>(hModule, "ImageList_GetImageCount")),
        pfnImageListReplaceIcon(Entry<decltype(pfnImageListReplaceIcon)>(hModule, "ImageList_ReplaceIcon")),
        pfnImageListGetImageInfo(Entry<decltype(pfnImageListGetImageInfo)>(hModule, "ImageList_GetImageInfo")) {}
};

}  // namespace

BOOL AFXAPI AfxInitCommonControlsEx(const INITCOMMONCONTROLSEX* pInitCtrls) {
  const auto pfn = ComCtl32::Get().pfnInitCommonControlsEx;
  return pfn != nullptr ? pfn(pInitCtrls) : FALSE;
}

HIMAGELIST AFXAPI AfxImageListCreate(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
  const auto pfn = ComCtl32::Get().pfnImageListCreate;
  return pfn != nullptr ? pfn(cx, cy, nFlags, nInitial, nGrow) : nullptr;
}

BOOL AFXAPI AfxImageListDestroy(HIMAGELIST hImageList) {
  const auto pfn = ComCtl32::Get().pfnImageListDestroy;
  return pfn != nullptr ? pfn(hImageList) : FALSE;
}

int AFXAPI AfxImageListGetImageCount(HIMAGELIST hImageList) {
  const auto pfn = ComCtl32::Get().pfnImageListGetImageCount;
  return pfn != nullptr ? pfn(hImageList) : 0;
}

int AFXAPI AfxImageListReplaceIcon(HIMAGELIST hImageList, int nImage, HICON hIcon) {
  const auto pfn = ComCtl32::Get().pfnImageListReplaceIcon;
  // -1 is also what the library function returns on failure; 0 would be a valid image index.
  return pfn != nullptr ? pfn(hImageList, nImage, hIcon) : -1;
}

BOOL AFXAPI AfxImageListGetImageInfo(HIMAGELIST hImageList, int nImage, IMAGEINFO* pImageInfo) {
  const auto pfn = ComCtl32::Get().pfnImageListGetImageInfo;
  return pfn != nullptr ? pfn(hImageList, nImage, pImageInfo) : FALSE;
}
