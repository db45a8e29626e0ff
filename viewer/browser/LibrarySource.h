// The list load's questions passed to the recorder library binding: the
// source that the loading thread hands to RecordingList::Load, and that the
// load benchmark measures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QorLib.h"
#include "RecordingList.h"

static_assert(sizeof(QorFileEntry) == RecordingList::kEntrySize, "entry size");
static_assert(offsetof(QorFileEntry, cKind) == RecordingList::kKindOffset, "kind letter offset");

class LibrarySource : public RecordingList::Source {
 public:
  explicit LibrarySource(const CQorLib& lib) : m_lib(lib) {}

  void FileFlag() override {
    char szFlag[QOR_FILE_FLAG_SIZE] = {};
    BYTE nFlag1 = 0, nFlag2 = 0, nFlag3 = 0;
    m_lib.Get_File_Flag(szFlag, &nFlag1, &nFlag2, &nFlag3);
  }
  int Count(int category) override { return m_lib.Get_File_Cnt(static_cast<BYTE>(category)); }
  int List(int category, int capacity, unsigned char* entries, std::uint32_t* index, std::uint32_t* sizes,
           std::uint32_t* seconds) override {
    return m_lib.Get_File_List_tt(static_cast<BYTE>(category), capacity, reinterpret_cast<QorFileEntry*>(entries),
                                  reinterpret_cast<DWORD*>(index), reinterpret_cast<DWORD*>(sizes),
                                  reinterpret_cast<DWORD*>(seconds));
  }

 private:
  const CQorLib& m_lib;
};
