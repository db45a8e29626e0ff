// QorMarkerUser.dll: a library that imports from QorMarker.dll, so that it
// loads only where that import can be found.
extern "C" __declspec(dllimport) int QorMarker_Id();

extern "C" __declspec(dllexport) int QorMarkerUser_Id() { return QorMarker_Id() + 1; }
