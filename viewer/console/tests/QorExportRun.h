// QorExport.exe run by its tests as a script runs it: the installed copy
// (the stand-in's QORLib.dll beside it), its exit status and what it
// printed, and the small text checks the tests share.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qorexport {

struct Outcome {
  DWORD status = 0xFFFFFFFF;
  std::string out;
  std::string err;
};

// Runs a copy of the program with the given arguments in a folder (empty:
// the test's own current folder); its standard output and error apart.
Outcome RunProgram(const std::string& program, const std::string& arguments, const std::string& folder);
// The program as installed, made once for the test program.
const std::string& InstalledProgram();
// Runs the installed program with the given arguments.
Outcome RunQorExport(const std::string& arguments);

std::string Describe(const Outcome& run);
std::vector<std::string> Lines(const std::string& text);
bool Contains(const std::string& text, const std::string& part);
std::string ReadAll(const std::string& path);

}  // namespace qorexport
