/*
 * Fixes the binary interface to the recorder library: record layouts, call signatures and the
 * table of exported names. The loader walks the table by slot number, stores each address under
 * that number and casts it to the matching signature when it is called. The compiler cannot
 * compare any of this with the library, so a wrong type, size or row would show up only at run
 * time. The assertions guard the record layouts alone; signatures and table rows must be kept
 * right by hand.
 */
#pragma once
// What the viewer passes to QORLib.dll and relies on: the entry points'
// signatures (Windows API calling convention, context handle first), the
// recording categories and the two records that the library fills.

#include <windows.h>

#include <cstddef>

// The library's context handle: a 32-bit value on every platform; 0 = none.
typedef DWORD QORHANDLE;

// Recording category, passed to the library as one unsigned byte.
enum QorCategory : BYTE {
  QorCategoryEvent = 0,
  QorCategoryNormal = 1,
  QorCategoryPark = 2,
  QorCategoryPhoto = 3,
};
// One more than the highest category value, so it has to change together with the enum.
const int QOR_CATEGORY_COUNT = 4;

#pragma pack(push, 1)

// One recording as the list call returns it.
struct QorFileEntry {
  // Leaves room for 15 characters and the closing NUL.
  char szName[16];     // NUL-terminated ANSI name
  char cKind;          // kind letter: E/e Event, I Normal, M/P Park, J/j Photo
  // Fills the entry up to 40 bytes (16 + 1 + 23). The library writes an array of these, so with
  // another size every entry after the first would be read from the wrong place.
  BYTE reserved[23];
};

// The details of one recording; little-endian, the caller reserves all of it.
struct QorFileInfo {
  // The number in a reserved field's name is its byte offset, which helps when a field is split:
  // reserved53 starts right after byFps at 52 and its 15 bytes end at 68, where wFrontFrames
  // begins.
  BYTE reserved0[52];
  BYTE byFps;
  BYTE reserved53[15];
  // Without the packing to one byte the compiler would be free to pad between fields; the offsets
  // are counted with no gaps.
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
  // Signed, unlike the sizes and frame counts above.
  LONG nGSensor;
  // Brings the record to 392 bytes (244 + 148). Cutting this tail would let the library write past
  // the caller's record.
  BYTE reserved244[148];
};

#pragma pack(pop)

static_assert(sizeof(QorFileEntry) == 40, "QorFileEntry is 40 bytes");
static_assert(offsetof(QorFileEntry, szName) == 0, "name at 0");
static_assert(offsetof(QorFileEntry, cKind) == 16, "kind letter at 16");

// When a reserved block is split to name a new field, the offsets checked here must all stay the
// same.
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
// The records and signatures rely on these widths in 32-bit and 64-bit builds alike.
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(WORD) == 2, "fixed widths");

// Size of the buffer that QOR_Make_Picture_File fills; no capacity is passed.
const DWORD QOR_PICTURE_BUFFER_SIZE = 1048576;
// Size of the text buffer that QOR_Get_File_Flag fills.
const int QOR_FILE_FLAG_SIZE = 65;

// Entry point signatures, in slot order.
typedef QORHANDLE(WINAPI* QOR_Create_Fn)(void);
// In a 32-bit build WINAPI makes the called function remove its arguments from the stack, so a
// signature with a missing or extra parameter corrupts the caller's stack.
typedef int(WINAPI* QOR_Delete_Fn)(QORHANDLE hContext);
typedef int(WINAPI* QOR_Open_Fn)(QORHANDLE hContext, BYTE nDisk);
typedef int(WINAPI* QOR_Close_Fn)(QORHANDLE hContext);
typedef int(WINAPI* QOR_Read_Fn)(QORHANDLE hContext, DWORD dwSector, DWORD dwCount, BYTE* pBuffer);
typedef int(WINAPI* QOR_Write_Fn)(QORHANDLE hContext, DWORD dwSector, DWORD dwCount, const BYTE* pBuffer);
typedef int(WINAPI* QOR_Format_Fn)(QORHANDLE hContext, BYTE nDisk);
// The disk number comes back as a single byte through pDisk.
typedef int(WINAPI* QOR_Check_Qor_Device_Fn)(QORHANDLE hContext, BYTE* pDisk);
typedef int(WINAPI* QOR_Get_File_Frame_Cnt_Fn)(QORHANDLE hContext, BYTE nCategory, const char* pszName);
typedef int(WINAPI* QOR_Get_File_Index_Info_Fn)(QORHANDLE hContext, BYTE nCategory, const char* pszName,
                                                QorFileInfo* pInfo);
typedef int(WINAPI* QOR_Get_File_Cnt_Fn)(QORHANDLE hContext, BYTE nCategory);
typedef int(WINAPI* QOR_Get_File_List_Fn)(QORHANDLE hContext, BYTE nCategory, int nCapacity,
                                          QorFileEntry* pEntries);
// nCapacity is the one size passed, for the entries and the three DWORD pointers together.
typedef int(WINAPI* QOR_Get_File_List_tt_Fn)(QORHANDLE hContext, BYTE nCategory, int nCapacity,
                                             QorFileEntry* pEntries, DWORD* pdwIndex, DWORD* pdwSize,
                                             DWORD* pdwSeconds);
// No size is passed for pszFlag, so the caller must provide all QOR_FILE_FLAG_SIZE bytes.
typedef int(WINAPI* QOR_Get_File_Flag_Fn)(QORHANDLE hContext, char* pszFlag, BYTE* pFlag1, BYTE* pFlag2,
                                          BYTE* pFlag3);
typedef int(WINAPI* QOR_Find_Start_Stop_Fn)(QORHANDLE hContext, BYTE nCategory, const char* pszName,
                                            DWORD* pdwStart, DWORD* pdwStop);
typedef int(WINAPI* QOR_Get_PB_Pos_Fn)(QORHANDLE hContext, DWORD* pdwPos);
typedef int(WINAPI* QOR_Set_Seek_Pos_Fn)(QORHANDLE hContext, DWORD dwPos);
typedef int(WINAPI* QOR_PB_Init_Fn)(QORHANDLE hContext, HWND hWnd);
typedef int(WINAPI* QOR_PB_DeInit_Fn)(QORHANDLE hContext);
typedef int(WINAPI* QOR_PB_Start_Fn)(QORHANDLE hContext, BYTE nCategory, const char* pszName);
typedef int(WINAPI* QOR_PB_Stop_Fn)(QORHANDLE hContext);
typedef int(WINAPI* QOR_FAT_PB_Start_Fn)(QORHANDLE hContext, const char* pszPath);
typedef int(WINAPI* QOR_FAT_PB_Stop_Fn)(QORHANDLE hContext);
// Takes the buffer's capacity, which QOR_Make_Picture_File does not.
typedef int(WINAPI* QOR_Read_Frame_Fn)(QORHANDLE hContext, BYTE* pBuffer, DWORD dwCapacity, DWORD* pdwLength);
// Only a name is passed; where the file goes is set beforehand through QOR_Set_Pcfolder.
typedef int(WINAPI* QOR_Make_Avi_File_Fn)(QORHANDLE hContext, const char* pszName);
typedef int(WINAPI* QOR_Make_Qor_File_Fn)(QORHANDLE hContext, const char* pszName);
typedef int(WINAPI* QOR_Make_Play_File_Fn)(QORHANDLE hContext, const char* pszName);
typedef int(WINAPI* QOR_Make_Data_File_Fn)(QORHANDLE hContext, const char* pszName);
typedef int(WINAPI* QOR_Set_Pcfolder_Fn)(QORHANDLE hContext, const char* pszFolder);
typedef int(WINAPI* QOR_Set_Config_Data_Fn)(QORHANDLE hContext, const BYTE* pData, DWORD dwLength);
typedef int(WINAPI* QOR_Get_Config_Data_Fn)(QORHANDLE hContext, BYTE* pData, DWORD dwCapacity);
// The length that comes back can exceed QOR_PICTURE_BUFFER_SIZE, so it must be compared with that
// size before that many bytes are read from the buffer.
typedef int(WINAPI* QOR_Make_Picture_File_Fn)(QORHANDLE hContext, const char* pszName, DWORD* pdwLength,
                                              BYTE* pBuffer);

// The library's 32 entries by slot.
enum QorSlot {
  // Slot numbers index both the loader's address table and g_QorEntries. A slot inserted in the
  // middle shifts all later ones, so its table row must go in at the same place.
  QOR_SLOT_CREATE = 0,
  QOR_SLOT_DELETE,
  QOR_SLOT_OPEN,
  QOR_SLOT_CLOSE,
  QOR_SLOT_READ,
  QOR_SLOT_WRITE,
  QOR_SLOT_FORMAT,
  QOR_SLOT_CHECK_QOR_DEVICE,
  QOR_SLOT_GET_FILE_FRAME_CNT,
  QOR_SLOT_GET_FILE_INDEX_INFO,
  QOR_SLOT_GET_FILE_CNT,
  QOR_SLOT_GET_FILE_LIST,
  QOR_SLOT_GET_FILE_LIST_TT,
  QOR_SLOT_GET_FILE_FLAG,
  QOR_SLOT_FIND_START_STOP,
  QOR_SLOT_GET_PB_POS,
  // The loader's lookup order places QOR_SLOT_SET_PCFOLDER straight after this slot and relies on
  // both being present.
  QOR_SLOT_SET_SEEK_POS,
  QOR_SLOT_PB_INIT,
  QOR_SLOT_PB_DEINIT,
  QOR_SLOT_PB_START,
  QOR_SLOT_PB_STOP,
  QOR_SLOT_FAT_PB_START,
  QOR_SLOT_FAT_PB_STOP,
  QOR_SLOT_READ_FRAME,
  QOR_SLOT_MAKE_AVI_FILE,
  QOR_SLOT_MAKE_QOR_FILE,
  QOR_SLOT_MAKE_PLAY_FILE,
  QOR_SLOT_MAKE_DATA_FILE,
  QOR_SLOT_SET_PCFOLDER,
  QOR_SLOT_SET_CONFIG_DATA,
  QOR_SLOT_GET_CONFIG_DATA,
  QOR_SLOT_MAKE_PICTURE_FILE,
  // Follows the last slot, 31, and is therefore 32. A new slot without a table row still compiles,
  // but leaves a null name at the end of g_QorEntries.
  QOR_SLOT_COUNT
};

// With bRequired false, a library that lacks the entry still loads and the slot stays null, so a
// caller has to test the address first. With true, one missing name makes the whole Load fail.
struct QorEntryDef {
  const char* pszName;
  bool bRequired;
};

// Exported name and whether the binding needs it, by slot.
inline constexpr QorEntryDef g_QorEntries[QOR_SLOT_COUNT] = {
    {"QOR_Create", true},
    {"QOR_Delete", true},
    {"QOR_Open", true},
    {"QOR_Close", true},
    {"QOR_Read", true},
    {"QOR_Write", true},
    {"QOR_Format", false},
    {"QOR_Check_Qor_Device", true},
    {"QOR_Get_File_Frame_Cnt", true},
    {"QOR_Get_File_Index_Info", true},
    {"QOR_Get_File_Cnt", true},
    {"QOR_Get_File_List", true},
    {"QOR_Get_File_List_tt", false},
    {"QOR_Get_File_Flag", true},
    {"QOR_Find_Start_Stop", true},
    {"QOR_Get_PB_Pos", true},
    {"QOR_Set_Seek_Pos", true},
    {"QOR_PB_Init", true},
    {"QOR_PB_DeInit", true},
    {"QOR_PB_Start", true},
    {"QOR_PB_Stop", true},
    {"QOR_FAT_PB_Start", false},
    {"QOR_FAT_PB_Stop", false},
    {"QOR_Read_Frame", true},
    {"QOR_Make_Avi_File", true},
    {"QOR_Make_Qor_File", true},
    {"QOR_Make_Play_File", true},
    {"QOR_Make_Data_File", true},
    {"QOR_Set_Pcfolder", true},
    {"QOR_Set_Config_Data", true},
    {"QOR_Get_Config_Data", true},
    {"QOR_Make_Picture_File", true},
};
