#include "BlockedCall.h"

#include <atomic>
#include <cstdio>

namespace {

[[noreturn]] void EndProcess(const char* what) {
  std::fprintf(stderr, "QorFileList: the %s is still inside a library call; ending without it\n", what);
  // Our traces go to standard output: keep them.
  std::fflush(nullptr);
  // Not ExitProcess: that would run the libraries' detach code while the
  // call is still inside one of them.
  ::TerminateProcess(::GetCurrentProcess(), kExitCodeCallStillRunning);
  for (;;) ::Sleep(INFINITE);
}

std::atomic<BlockedCallHandler> g_handler{nullptr};

}  // namespace

BlockedCallHandler SetBlockedCallHandler(BlockedCallHandler handler) { return g_handler.exchange(handler); }

void OnCallStillRunning(const char* what) {
  const BlockedCallHandler handler = g_handler.load();
  if (handler == nullptr) EndProcess(what);
  handler(what);
}
