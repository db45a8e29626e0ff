#include "BlockedCall.h"

#include <atomic>
#include <cstdio>

namespace {

[[noreturn]] void EndProcess(const char* what, const char* step) {
  std::fprintf(stderr, "%s\n", BlockedCallText(what, step).c_str());
  // Our traces go to standard output: keep them.
  std::fflush(nullptr);
  // Not ExitProcess: that would run the libraries' detach code while the
  // call is still inside one of them.
  ::TerminateProcess(::GetCurrentProcess(), kExitCodeCallStillRunning);
  for (;;) ::Sleep(INFINITE);
}

std::atomic<BlockedCallHandler> g_handler{nullptr};

}  // namespace

std::string BlockedCallText(const char* what, const char* step) {
  std::string text = std::string("QorFileList: the ") + what + " is still inside a library call";
  if (step != nullptr && *step != '\0') text += std::string(" (") + step + ")";
  return text + "; ending without it";
}

BlockedCallHandler SetBlockedCallHandler(BlockedCallHandler handler) { return g_handler.exchange(handler); }

void OnCallStillRunning(const char* what, const char* step) {
  const BlockedCallHandler handler = g_handler.load();
  if (handler == nullptr) EndProcess(what, step);
  handler(what, step);
}
