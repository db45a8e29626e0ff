// Common controls of the class library's stand-in: image list, header,
// list view and progress bar. The control classes wrap a handle they do not
// own (bind them with DDX_Control); CImageList owns its image list.
#pragma once

#include "afxwin.h"

#include <commctrl.h>

// The common controls' entries that the class library and its programs call.
// They are taken at run time from comctl32.dll of the system folder, never
// imported: the program asks for no version 6 of the controls, so the
// library is no Known DLL and Windows would load, for an import, a
// COMCTL32.DLL found beside the program before any of its code runs. When
// the library or the entry cannot be had, each returns what the entry returns
// on failure.
BOOL AFXAPI AfxInitCommonControlsEx(const INITCOMMONCONTROLSEX* pInitCtrls);
HIMAGELIST AFXAPI AfxImageListCreate(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
BOOL AFXAPI AfxImageListDestroy(HIMAGELIST hImageList);
int AFXAPI AfxImageListGetImageCount(HIMAGELIST hImageList);
int AFXAPI AfxImageListReplaceIcon(HIMAGELIST hImageList, int nImage, HICON hIcon);
BOOL AFXAPI AfxImageListGetImageInfo(HIMAGELIST hImageList, int nImage, IMAGEINFO* pImageInfo);

// Image list; owns its HIMAGELIST (destroyed with it).
class CImageList : public CObject {
 public:
  CImageList() = default;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;
  ~CImageList() override { DeleteImageList(); }

  HIMAGELIST m_hImageList = nullptr;

  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  BOOL DeleteImageList();
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }
  BOOL Attach(HIMAGELIST hImageList) {
    if (m_hImageList) return FALSE;
    m_hImageList = hImageList;
    return hImageList != nullptr;
  }
  HIMAGELIST Detach() {
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
  }
  int GetImageCount() const { return AfxImageListGetImageCount(m_hImageList); }
  int Add(HICON hIcon) { return AfxImageListReplaceIcon(m_hImageList, -1, hIcon); }
  BOOL GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const {
    return AfxImageListGetImageInfo(m_hImageList, nImage, pImageInfo);
  }
};

// Header control of a list view.
class CHeaderCtrl : public CWnd {
 public:
  int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
};

// List-view control.
class CListCtrl : public CWnd {
 public:
  DWORD SetExtendedStyle(DWORD dwNewStyle) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
  }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }

  // Sets image list nImageListType (LVSIL_SMALL, ...). The previous list is
  // not wrapped: the result is always NULL.
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  HIMAGELIST GetImageList(int nImageListType) const {
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(nImageListType)));
  }

  // The list's header; the object is valid as long as this one.
  CHeaderCtrl* GetHeaderCtrl();

  int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
  BOOL DeleteColumn(int nCol) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol))); }
  int GetColumnWidth(int nCol) const {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol)));
  }
  BOOL SetColumnWidth(int nCol, int cx) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0)));
  }

  // Index of the new row, or -1.
  int InsertItem(int nItem, LPCTSTR lpszItem);
  int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
  int InsertItem(const LVITEM* pItem) {
    return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
  // Whole text of a cell, however long.
  CString GetItemText(int nItem, int nSubItem) const;
  int GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const;
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }

  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  UINT GetItemState(int nItem, UINT nMask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nMask)));
  }
  // Check box of a row (list with LVS_EX_CHECKBOXES): 1 ticked, 0 not, -1
  // when the row has no check box state.
  BOOL GetCheck(int nItem) const { return static_cast<BOOL>(GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) - 1; }
  BOOL SetCheck(int nItem, BOOL bCheck = TRUE) {
    return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(bCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
  }

  int GetNextItem(int nItem, int nFlags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
  }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  // Row at client point pt, or -1; *pFlags gets the LVHT_ flags.
  int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
  int HitTest(LVHITTESTINFO* pHitTestInfo) const {
    return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  BOOL EnsureVisible(int nItem, BOOL bPartialOK) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), MAKELPARAM(bPartialOK, 0)));
  }

 private:
  CHeaderCtrl m_wndHeader;
};

// Progress bar.
class CProgressCtrl : public CWnd {
 public:
  // 16-bit range: both bounds are taken modulo 65536.
  void SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
  void SetRange32(int nLower, int nUpper) {
    SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), static_cast<LPARAM>(nUpper));
  }
  void GetRange(int& nLower, int& nUpper) const;
  int SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  int OffsetPos(int nPos) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos))); }
  int SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep))); }
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};
