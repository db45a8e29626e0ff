// Resource ids of QorFileList, shared by the resource script and the code.
#pragma once

// The values tie the compiled resources to the code, so after a change both must be rebuilt.
#define IDD_ABOUTBOX            100
#define IDS_ABOUTBOX            101
#define IDD_QORFILELIST_DIALOG  102
#define IDR_MAINFRAME           128
#define IDD_AVI_PROGRESS        129

// Main window (template 102)
#define IDC_BTN_EVENT_AVI       1000
#define IDC_LIST_EVENT          1001
#define IDC_LIST_NORMAL         1002
#define IDC_LIST_PARK           1003
#define IDC_LIST_PHOTO          1004
#define IDC_BTN_NORMAL_AVI      1005
#define IDC_BTN_PARK_AVI        1006
#define IDC_BTN_PHOTO_JPG       1007
#define IDC_BTN_RELOAD          1008
#define IDC_GRP_EVENT           1009
#define IDC_GRP_NORMAL          1010
#define IDC_GRP_PARK            1011
#define IDC_GRP_PHOTO           1012
// The numbers jump from 1012 to 1015 because 1013 and 1014 belong to the progress dialog below.
// Look through both blocks before taking a new number.
#define IDC_BTN_CHECKALL_EVENT  1015
#define IDC_BTN_CHECKALL_NORMAL 1016
#define IDC_BTN_CHECKALL_PARK   1017
#define IDC_BTN_EVENT_BACKUP    1018
#define IDC_BTN_NORMAL_BACKUP   1019
#define IDC_BTN_PARK_BACKUP     1020
#define IDC_BTN_PHOTO_BACKUP    1021
#define IDC_BTN_CHECKALL_PHOTO  1022
#define IDC_TXT_EVENT_SUM       1023
#define IDC_TXT_NORMAL_SUM      1024
// 1025 is skipped here, as IDC_TXT_REQUEST uses it, so the four sum ids are not consecutive and
// cannot be computed from the first.
#define IDC_TXT_PARK_SUM        1026
#define IDC_TXT_PHOTO_SUM       1028

// Export progress dialog (template 129)
#define IDC_PROGRESS_TOTAL      1013
#define IDC_PROGRESS_STEP       1014
#define IDC_TXT_REQUEST         1025

#ifndef IDC_STATIC
// For controls the code does not address; several may share it. The guard avoids a second
// definition.
#define IDC_STATIC              (-1)
#endif
