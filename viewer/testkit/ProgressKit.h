// Test kit of the progress dialog's own tests: the card they export from
// with the stand-in bound (ProgressDialog), a dialog made for a job list and
// run modally with what it showed (DialogRun), the checks of its completion
// prompt and of the report before it, the recordings the manifest lists and
// the free space the export session sees.
#pragma once

#include <afxwin.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AVIProgress.h"
#include "Driver.h"
#include "ExportKit.h"
#include "ExportPlan.h"
#include "QorLib.h"
#include "QorTestSupport.h"

namespace qorui {

// The completion prompt of an export in which every recording was exported.
extern const char kSavedPrompt[];
// Three event recordings and two photos on disk 2.
extern const char kProgressCard[];
// The payload of the card's P1.jpg; P2.jpg has none, so the library gives
// its built-in picture (BuiltinJpeg).
const std::string& P1Payload();
std::string BuiltinJpeg();

// A file's bytes, or "<missing>".
std::string ReadOrMissing(const std::string& path);
std::vector<std::string> Sorted(std::vector<std::string> names);

// The recordings that the output folder's manifest lists, in the order of
// its entries, and whether every listed file is there with the hash and size
// it records.
std::vector<std::string> ManifestRecordings(bool* allMatch = nullptr);

// What one modal run of a progress dialog showed.
struct DialogRun {
  INT_PTR result = 0;
  HWND dialog = nullptr;
  std::string label;
  bool hasCaption = true;
  int buttons = -1;
  std::vector<BoxSeen> boxes;
  std::vector<BarRecorder::Change> bars;
  bool timedOut = false;
};

// Runs the dialog modally, answering Yes/No boxes with `answer`; the extra
// steps run once the dialog has been looked at.
DialogRun RunDialog(AVIProgress& dlg, int answer = IDNO, std::vector<Driver::PlainStep> extra = {});

// The one completion prompt, owned by the progress dialog.
void ExpectOnePrompt(const DialogRun& run);
// The box naming the recordings that were not exported, then the prompt,
// both owned by the progress dialog.
void ExpectReportThenPrompt(const DialogRun& run, const std::vector<ExportPlan::Skipped>& skipped, std::size_t total);

// A progress dialog for the jobs, calling through lib.
std::unique_ptr<AVIProgress> Progress(CQorLib* lib, BYTE backup, int mode, const std::vector<std::string>& jobs);

// A card with three event recordings and two photos and the lines that
// choose how the library behaves, the library bound, the output folder
// empty (or absent), the probe's call records reset and the folder's opens
// recorded.
class ProgressDialog : public ::testing::Test {
 protected:
  explicit ProgressDialog(const std::string& behaviour = std::string(), bool folderPresent = true);

  void SetUp() override;

  qortest::TempCard m_card;
  ScratchOutputFolder m_folder;
  std::string m_behaviour;
  qortest::StandIn m_probe;
  CQorLib m_lib;
  ShellRecorder m_shell;
};

// The free space the session sees, for as long as the object lives: the
// room check before the run gets `before`, every later look `after`.
class FreeSpace {
 public:
  FreeSpace(std::uint64_t before, std::uint64_t after);
  ~FreeSpace();
  FreeSpace(const FreeSpace&) = delete;
  FreeSpace& operator=(const FreeSpace&) = delete;

 private:
  static std::optional<std::uint64_t> Bytes(const std::string&);
};

}  // namespace qorui
