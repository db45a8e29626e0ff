#pragma once
// What the viewer passes to QORLib.dll and relies on: the entry points'
// signatures (Windows API calling convention, context handle first), the
// recording categories and the two records that the library fills. The
// viewer's binding and the stand-in library both build on it.

#include <windows.h>

#include <cstddef>

// The categories (QorCategory) and the picture buffer's size.
#include "QorLibValues.h"

// The library's context handle: a 32-bit value on every platform; 0 = none.
typedef DWORD QORHANDLE;

#pragma pack(push, 1)

// One recording as the list call returns it.
struct QorFileEntry {
  char szName[16];  // NUL-terminated ANSI name
  char cKind;       // kind letter, naming the category (g_QorCategories)
  BYTE reserved[23];
};

// The details of one recording; little-endian, the caller reserves all of it.
struct QorFileInfo {
  BYTE reserved0[52];
  BYTE byFps;
  BYTE reserved53[15];
  WORD wFrontFrames;
  WORD wRearFrames;
  BYTE reserved72[28];
  DWORD dwFrontSize;
  DWORD dwRearSize;
  BYTE reserved108[56];
  WORD wFrontHeight;
  WORD wRearHeight;
  BYTE reserved168[28];
  WORD wFrontWidth;
  WORD wRearWidth;
  BYTE reserved200[40];
  LONG nGSensor;
  BYTE reserved244[148];
};

#pragma pack(pop)

static_assert(sizeof(QorFileEntry) == 40, "QorFileEntry is 40 bytes");
static_assert(offsetof(QorFileEntry, szName) == 0, "name at 0");
static_assert(offsetof(QorFileEntry, cKind) == 16, "kind letter at 16");

static_assert(sizeof(QorFileInfo) == 392, "QorFileInfo is 392 bytes");
static_assert(offsetof(QorFileInfo, byFps) == 52, "fps at 52");
static_assert(offsetof(QorFileInfo, wFrontFrames) == 68, "front frames at 68");
static_assert(offsetof(QorFileInfo, wRearFrames) == 70, "rear frames at 70");
static_assert(offsetof(QorFileInfo, dwFrontSize) == 100, "front size at 100");
static_assert(offsetof(QorFileInfo, dwRearSize) == 104, "rear size at 104");
static_assert(offsetof(QorFileInfo, wFrontHeight) == 164, "front height at 164");
static_assert(offsetof(QorFileInfo, wRearHeight) == 166, "rear height at 166");
static_assert(offsetof(QorFileInfo, wFrontWidth) == 196, "front width at 196");
static_assert(offsetof(QorFileInfo, wRearWidth) == 198, "rear width at 198");
static_assert(offsetof(QorFileInfo, nGSensor) == 240, "G-sensor at 240");
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(WORD) == 2, "fixed widths");
static_assert(sizeof(QorCategory) == sizeof(BYTE), "a category is one byte");

// Size of the text buffer that QOR_Get_File_Flag fills.
const int QOR_FILE_FLAG_SIZE = 65;

// Whether the binding fails to load without the entry.
enum QorNeed : bool { QorOptional = false, QorRequired = true };

// The library's 32 entries, in slot order, each on one line:
//   X(slot, name, result, (parameters), need)
// The typedefs, the slot numbers and the binding's table below, the
// stand-in's declarations and its module-definition files (the CMake of
// platform/win/qorlib reads this list) are made from it.
// clang-format off
#define QORLIB_ENTRIES(X) \
  X(CREATE, QOR_Create, QORHANDLE, (void), QorRequired) \
  X(DELETE, QOR_Delete, int, (QORHANDLE hContext), QorRequired) \
  X(OPEN, QOR_Open, int, (QORHANDLE hContext, BYTE nDisk), QorRequired) \
  X(CLOSE, QOR_Close, int, (QORHANDLE hContext), QorRequired) \
  X(READ, QOR_Read, int, (QORHANDLE hContext, DWORD dwSector, DWORD dwCount, BYTE* pBuffer), QorRequired) \
  X(WRITE, QOR_Write, int, (QORHANDLE hContext, DWORD dwSector, DWORD dwCount, const BYTE* pBuffer), QorRequired) \
  X(FORMAT, QOR_Format, int, (QORHANDLE hContext, BYTE nDisk), QorOptional) \
  X(CHECK_QOR_DEVICE, QOR_Check_Qor_Device, int, (QORHANDLE hContext, BYTE* pDisk), QorRequired) \
  X(GET_FILE_FRAME_CNT, QOR_Get_File_Frame_Cnt, int, (QORHANDLE hContext, BYTE nCategory, const char* pszName), QorRequired) \
  X(GET_FILE_INDEX_INFO, QOR_Get_File_Index_Info, int, (QORHANDLE hContext, BYTE nCategory, const char* pszName, QorFileInfo* pInfo), QorRequired) \
  X(GET_FILE_CNT, QOR_Get_File_Cnt, int, (QORHANDLE hContext, BYTE nCategory), QorRequired) \
  X(GET_FILE_LIST, QOR_Get_File_List, int, (QORHANDLE hContext, BYTE nCategory, int nCapacity, QorFileEntry* pEntries), QorRequired) \
  X(GET_FILE_LIST_TT, QOR_Get_File_List_tt, int, (QORHANDLE hContext, BYTE nCategory, int nCapacity, QorFileEntry* pEntries, DWORD* pdwIndex, DWORD* pdwSize, DWORD* pdwSeconds), QorOptional) \
  X(GET_FILE_FLAG, QOR_Get_File_Flag, int, (QORHANDLE hContext, char* pszFlag, BYTE* pFlag1, BYTE* pFlag2, BYTE* pFlag3), QorRequired) \
  X(FIND_START_STOP, QOR_Find_Start_Stop, int, (QORHANDLE hContext, BYTE nCategory, const char* pszName, DWORD* pdwStart, DWORD* pdwStop), QorRequired) \
  X(GET_PB_POS, QOR_Get_PB_Pos, int, (QORHANDLE hContext, DWORD* pdwPos), QorRequired) \
  X(SET_SEEK_POS, QOR_Set_Seek_Pos, int, (QORHANDLE hContext, DWORD dwPos), QorRequired) \
  X(PB_INIT, QOR_PB_Init, int, (QORHANDLE hContext, HWND hWnd), QorRequired) \
  X(PB_DEINIT, QOR_PB_DeInit, int, (QORHANDLE hContext), QorRequired) \
  X(PB_START, QOR_PB_Start, int, (QORHANDLE hContext, BYTE nCategory, const char* pszName), QorRequired) \
  X(PB_STOP, QOR_PB_Stop, int, (QORHANDLE hContext), QorRequired) \
  X(FAT_PB_START, QOR_FAT_PB_Start, int, (QORHANDLE hContext, const char* pszPath), QorOptional) \
  X(FAT_PB_STOP, QOR_FAT_PB_Stop, int, (QORHANDLE hContext), QorOptional) \
  X(READ_FRAME, QOR_Read_Frame, int, (QORHANDLE hContext, BYTE* pBuffer, DWORD dwCapacity, DWORD* pdwLength), QorRequired) \
  X(MAKE_AVI_FILE, QOR_Make_Avi_File, int, (QORHANDLE hContext, const char* pszName), QorRequired) \
  X(MAKE_QOR_FILE, QOR_Make_Qor_File, int, (QORHANDLE hContext, const char* pszName), QorRequired) \
  X(MAKE_PLAY_FILE, QOR_Make_Play_File, int, (QORHANDLE hContext, const char* pszName), QorRequired) \
  X(MAKE_DATA_FILE, QOR_Make_Data_File, int, (QORHANDLE hContext, const char* pszName), QorRequired) \
  X(SET_PCFOLDER, QOR_Set_Pcfolder, int, (QORHANDLE hContext, const char* pszFolder), QorRequired) \
  X(SET_CONFIG_DATA, QOR_Set_Config_Data, int, (QORHANDLE hContext, const BYTE* pData, DWORD dwLength), QorRequired) \
  X(GET_CONFIG_DATA, QOR_Get_Config_Data, int, (QORHANDLE hContext, BYTE* pData, DWORD dwCapacity), QorRequired) \
  X(MAKE_PICTURE_FILE, QOR_Make_Picture_File, int, (QORHANDLE hContext, const char* pszName, DWORD* pdwLength, BYTE* pBuffer), QorRequired)
// clang-format on

// Entry point signatures: QOR_Create_Fn and so on.
#define QORLIB_TYPEDEF(slot, name, result, params, need) typedef result(WINAPI* name##_Fn) params;
QORLIB_ENTRIES(QORLIB_TYPEDEF)
#undef QORLIB_TYPEDEF

// The library's entries by slot: QOR_SLOT_CREATE and so on.
enum QorSlot {
#define QORLIB_SLOT(slot, name, result, params, need) QOR_SLOT_##slot,
  QORLIB_ENTRIES(QORLIB_SLOT)
#undef QORLIB_SLOT
      QOR_SLOT_COUNT
};

struct QorEntryDef {
  const char* pszName;
  bool bRequired;
};

// Exported name and whether the binding needs it, by slot.
inline constexpr QorEntryDef g_QorEntries[QOR_SLOT_COUNT] = {
#define QORLIB_DEF(slot, name, result, params, need) {#name, need == QorRequired},
    QORLIB_ENTRIES(QORLIB_DEF)
#undef QORLIB_DEF
};
