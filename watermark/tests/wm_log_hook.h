#ifndef WM_LOG_HOOK_H
#define WM_LOG_HOOK_H

// Hands every report of the Android log library to a function while a
// LogHook lives, through the library's own logger hook, with every priority
// let through (on Linux the library drops DEBUG by default). One hook at a
// time: the library keeps one logger per process.

#include <android/log.h>

namespace wmtest {

class LogHook {
 public:
  using Fn = void (*)(int prio, const char* tag, const char* message, void* context);

  LogHook(Fn fn, void* context) : previous_priority_(__android_log_get_minimum_priority()) {
    target() = {fn, context};
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(&LogHook::forward);
  }
  ~LogHook() {
    __android_log_set_logger(&__android_log_stderr_logger);
    __android_log_set_minimum_priority(previous_priority_);
    target() = {nullptr, nullptr};
  }
  LogHook(const LogHook&) = delete;
  LogHook& operator=(const LogHook&) = delete;

 private:
  struct Target {
    Fn fn;
    void* context;
  };
  static Target& target() {
    static Target t{nullptr, nullptr};
    return t;
  }
  static void forward(const __android_logger_data* data, const char* message) {
    const Target& t = target();
    if (t.fn) t.fn(data->priority, data->tag ? data->tag : "", message ? message : "", t.context);
  }
  int previous_priority_;
};

}  // namespace wmtest

#endif
