/*
 * Wraps list-view and progress-bar operations as window messages sent to the control. Each method
 * packs its arguments into the structure the message expects, sends it and turns the answer back
 * into plain values. The contents stay in the control; of the wrapper's own state, just the header
 * object is touched here.
 */
#include <afxcmn.h>

#include <string>

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  // A null argument sends a null handle, which takes the image list off the control.
  SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
              reinterpret_cast<LPARAM>(pImageList != nullptr ? pImageList->m_hImageList : nullptr));
  return nullptr;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() {
  HWND hHeader = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  if (hHeader == nullptr) return nullptr;
  // The header wrapper is a member, refreshed with the current handle on each call. The returned
  // pointer is therefore owned by the list object and must not be deleted.
  m_wndHeader.m_hWnd = hHeader;
  return &m_wndHeader;
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMN column = {};
  // The control reads just the fields named in the mask, so the optional ones below add their bit
  // when they are filled in.
  column.mask = LVCF_TEXT | LVCF_FMT;
  column.pszText = const_cast<LPTSTR>(lpszColumnHeading);
  column.fmt = nFormat;
  // -1 stands for "not given": the width field is then left out of the mask rather than sent as a
  // value.
  if (nWidth != -1) {
    column.mask |= LVCF_WIDTH;
    column.cx = nWidth;
  }
  if (nSubItem != -1) {
    column.mask |= LVCF_SUBITEM;
    column.iSubItem = nSubItem;
  }
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(&column)));
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
  LVITEM item = {};
  item.mask = LVIF_TEXT;
  item.iItem = nItem;
  item.pszText = const_cast<LPTSTR>(lpszItem);
  // The overload taking a structure does the sending; the result is the new item's index, or -1 on
  // failure. In a sorted list it can differ from nItem.
  return InsertItem(&item);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
  LVITEM item = {};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = nItem;
  item.pszText = const_cast<LPTSTR>(lpszItem);
  item.iImage = nImage;
  return InsertItem(&item);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
  LVITEM item = {};
  // The item index travels in wParam, so the structure needs just the column and the text. Column
  // 0 is the item's own label.
  item.iSubItem = nSubItem;
  item.pszText = const_cast<LPTSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // The control copies at most the buffer's size minus one; a copy that
  // fills the buffer may have been cut, so try again with a bigger one.
  std::string buf;
  for (int size = 256; size <= (1 << 20); size *= 2) {
    buf.assign(static_cast<size_t>(size), '\0');
    LVITEM item = {};
    item.iSubItem = nSubItem;
    item.pszText = &buf[0];
    item.cchTextMax = size;
    const int n =
        static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
    // With size 256, a text of 255 characters or more returns 255 and is read again with 512; 254
    // is accepted at once.
    if (n < size - 1) return CString(buf.c_str(), n);
  }
  // Reached when even the largest buffer, 1048576 bytes, was filled: the text is returned up to
  // its terminator, possibly cut.
  return CString(buf.c_str());
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const {
  LVITEM item = {};
  item.iSubItem = nSubItem;
  item.pszText = lpszText;
  // The length counts the terminator, so a buffer of 10 receives at most 9 characters.
  item.cchTextMax = nLen;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEM item = {};
  item.state = nState;
  // Bits outside the mask keep their value: state 0 with the selected bit in the mask deselects
  // and leaves the focus as it was. An nItem of -1 applies the change to all items.
  item.stateMask = nMask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  LVHITTESTINFO info = {};
  info.pt = pt;
  // The control writes the flags into the same structure, so they can be read just after this
  // call.
  const int n = HitTest(&info);
  if (pFlags != nullptr) *pFlags = info.flags;
  return n;
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  PBRANGE range = {};
  // Both limits come back through the structure. wParam merely picks which of them is the
  // message's return value, which isn't used here.
  SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  nLower = range.iLow;
  nUpper = range.iHigh;
}
