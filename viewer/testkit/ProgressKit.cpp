/*
 * Runs the export progress dialog modally under a scripted driver and checks what it showed. The
 * ProgressDialog fixture writes the card, binds the library and clears its call records; Progress
 * makes a dialog for a job list, RunDialog runs it and gathers a DialogRun, and the Expect
 * functions judge that record. ManifestRecordings compares the exported files with the manifest.
 * FreeSpace swaps the export session's free space function and keeps its numbers in file-wide
 * variables, so its objects must not overlap.
 */
#include "ProgressKit.h"

#include <algorithm>

#include "ExportSession.h"
#include "Manifest.h"
#include "Sha256.h"
#include "WindowKit.h"
#include "card.h"

namespace qorui {

// ExpectOnePrompt compares the box with this text exactly, line break included, so a change of the
// program's wording has to be made here too.
const char kSavedPrompt[] =
    "Save the conversion is complete.\nThe folder is C:\\DizodOda\\. Do you want to open the folder?";
const char kProgressCard[] =
    "disk 2\n"
    "Event EVA1 E 1000 10\n"
    "Event EVB2 E 2000 20\n"
    "Event EVC3 e 3000 30\n"
    "Photo P1.jpg J -\n"
    "Photo P2.jpg J -\n";

const std::string& P1Payload() {
  // The length is explicit because the text holds a zero byte: 21 written bytes and the closing
  // zero make 22, and 3000 times x brings the payload to 3022 bytes.
  static const std::string payload =
      std::string("\xFF\xD8\xFF\xE0 payload of P1\0\x01\x02", 22) + std::string(3000, 'x');
  return payload;
}

std::string BuiltinJpeg() {
  const std::vector<unsigned char>& jpeg = qorcard::BuiltinJpeg();
  return std::string(jpeg.begin(), jpeg.end());
}

std::string ReadOrMissing(const std::string& path) {
  std::string bytes;
  return qortest::ReadFile(path, &bytes) ? bytes : std::string("<missing>");
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ManifestRecordings(bool* allMatch) {
  std::vector<std::string> recordings;
  // An empty manifest leaves this true, so a caller has to look at the returned list as well.
  bool match = true;
  for (const ExportPlan::ManifestEntry& e : ExportPlan::ParseManifest(ScratchOutputFolder::Manifest(), nullptr)) {
    recordings.push_back(e.recording);
    std::string hex;
    std::uint64_t size = 0;
    // After the first mismatch the && skips further hashing, while the loop still lists every
    // recording.
    match = match && ExportPlan::Sha256OfFile(ScratchOutputFolder::File(e.file), &hex, &size) && hex == e.sha256 &&
            size == e.size;
  }
  if (allMatch != nullptr) *allMatch = match;
  return recordings;
}

DialogRun RunDialog(AVIProgress& dlg, int answer, std::vector<Driver::PlainStep> extra) {
  DialogRun run;
  Driver driver;
  driver.AnswerYesNo(answer);
  // Queued before Run, because DoModal does not return until the dialog has closed; the step
  // reports false while there is no dialog to look at.
  driver.Then([&] {
    run.dialog = FindProgressDialog();
    if (run.dialog == nullptr) return false;
    run.label = WindowText(::GetDlgItem(run.dialog, IDC_TXT_REQUEST));
    // WS_CAPTION is two style bits, so both are compared; a dialog with a mere border would pass a
    // test for non-zero.
    run.hasCaption = (::GetWindowLongA(run.dialog, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
    run.buttons = 0;
    for (HWND c = ::GetWindow(run.dialog, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT))
      run.buttons += ClassName(c) == "Button" ? 1 : 0;
    return true;
  });
  for (auto& step : extra) driver.Then(step);
  BarRecorder recorder;
  driver.Run([&] { run.result = dlg.DoModal(); });
  run.boxes = driver.Boxes();
  run.bars = recorder.Changes();
  run.timedOut = driver.TimedOut();
  return run;
}

void ExpectOnePrompt(const DialogRun& run) {
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.result, IDOK);
  ASSERT_EQ(run.boxes.size(), 1u);
  const BoxSeen& box = run.boxes.front();
  EXPECT_EQ(box.title, "Saved");
  EXPECT_EQ(box.text, kSavedPrompt);
  EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
  EXPECT_FALSE(box.hasIcon);
  // Two null handles would compare equal, so the owner check below needs this one.
  EXPECT_NE(run.dialog, nullptr);
  EXPECT_EQ(box.owner, run.dialog);
}

void ExpectReportThenPrompt(const DialogRun& run, const std::vector<ExportPlan::Skipped>& skipped, std::size_t total) {
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.result, IDOK);
  ASSERT_EQ(run.boxes.size(), 2u);
  const BoxSeen& report = run.boxes[0];
  EXPECT_EQ(report.title, "Not exported");
  EXPECT_EQ(report.text, ExportPlan::SkippedReport(skipped));
  EXPECT_EQ(report.buttons, (std::vector<int>{IDOK}));
  EXPECT_TRUE(report.hasIcon);
  const BoxSeen& prompt = run.boxes[1];
  EXPECT_EQ(prompt.title, "Saved");
  EXPECT_EQ(prompt.text, ExportPlan::CompletionPrompt(skipped.size(), total));
  EXPECT_NE(prompt.text, kSavedPrompt) << "the completion is not claimed";
  EXPECT_EQ(prompt.buttons, (std::vector<int>{IDYES, IDNO}));
  EXPECT_NE(run.dialog, nullptr);
  EXPECT_EQ(report.owner, run.dialog);
  EXPECT_EQ(prompt.owner, run.dialog);
}

std::unique_ptr<AVIProgress> Progress(CQorLib* lib, BYTE backup, int mode, const std::vector<std::string>& jobs) {
  std::unique_ptr<AVIProgress> dlg(new AVIProgress(nullptr, backup));
  dlg->m_pQorLib = lib;
  dlg->m_nMode = mode;
  for (const std::string& job : jobs) dlg->m_arrJobs.Add(job.c_str());
  return dlg;
}

ProgressDialog::ProgressDialog(const std::string& behaviour, bool folderPresent)
    : m_folder(folderPresent), m_behaviour(behaviour), m_probe("standard") {}

void ProgressDialog::SetUp() {
  ASSERT_TRUE(m_card.Describe(kProgressCard + m_behaviour));
  ASSERT_TRUE(qortest::WriteFile(m_card.File("P1.jpg"), P1Payload()));
  ASSERT_EQ(m_lib.Load(qortest::VariantFolder("standard").c_str()), 1);
  ASSERT_TRUE(m_probe.Ready());
  // Comes last, so that the calls made while loading the library are not among those a test
  // counts.
  m_probe.Reset();
}

namespace {

std::uint64_t g_freeBefore = 0;
std::uint64_t g_freeAfter = 0;
int g_freeLooks = 0;

}  // namespace

FreeSpace::FreeSpace(std::uint64_t before, std::uint64_t after) {
  g_freeBefore = before;
  g_freeAfter = after;
  g_freeLooks = 0;
  ExportPlan::ExportSession::s_pfnFreeBytes = &Bytes;
}

FreeSpace::~FreeSpace() { ExportPlan::ExportSession::s_pfnFreeBytes = &ExportPlan::FreeBytes; }

std::optional<std::uint64_t> FreeSpace::Bytes(const std::string&) {
  // With FreeSpace(100, 5) the first look gets 100 and later ones get 5, whatever the path.
  return g_freeLooks++ == 0 ? g_freeBefore : g_freeAfter;
}

}  // namespace qorui
