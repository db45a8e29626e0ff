#include "QorExportRun.h"

#include "QorTestSupport.h"

#include <sstream>

namespace qorexport {

namespace {

// A text's Windows line ends as "\n": the program writes in text mode.
std::string UnixLineEnds(const std::string& text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  }
  return lines;
}

}  // namespace

// Runs a copy of the program with the given arguments in a folder (empty:
// this test's own current folder); its standard output and error apart.
Outcome RunProgram(const std::string& program, const std::string& arguments, const std::string& folder) {
  const qortest::ProgramRun run = qortest::RunProgram("\"" + program + "\" " + arguments, folder);
  Outcome outcome;
  outcome.status = static_cast<DWORD>(run.status);
  outcome.out = UnixLineEnds(run.out);
  outcome.err = UnixLineEnds(run.err);
  return outcome;
}

// The program as installed: a copy with the stand-in's QORLib.dll beside it,
// made once for this test program.
const std::string& InstalledProgram() {
  static const qortest::Installation installed(qortest::WinPath(QOR_EXPORT_EXE), "standard");
  return installed.Program();
}

// Runs the installed program with the given arguments. The card's lines say
// how the stand-in behaves.
Outcome RunQorExport(const std::string& arguments) { return RunProgram(InstalledProgram(), arguments, ""); }

std::string Describe(const Outcome& run) {
  return "exit " + std::to_string(run.status) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string ReadAll(const std::string& path) {
  std::string bytes;
  qortest::ReadFile(path, &bytes);
  return bytes;
}

}  // namespace qorexport
