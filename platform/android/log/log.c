/*
 * Formats a report into a fixed buffer, then passes it to the sink if one is set, else prints it
 * to standard error.
 */
#include <android/log.h>
#include <android/log_capture.h>

#include <stdarg.h>
#include <stdio.h>

static android_log_sink g_sink;
static void* g_sink_context;

void android_log_set_sink(android_log_sink sink, void* context) {
  g_sink = sink;
  g_sink_context = context;
}

static char priority_letter(int prio) {
  /* Priority 4 picks I; the bound leaves out the terminating NUL. */
  static const char letters[] = "??VDIWEFS";
  return (prio >= 0 && prio < (int)sizeof letters - 1) ? letters[prio] : '?';
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  /* The real log truncates messages near 4 KiB as well. */
  char message[4096];
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(message, sizeof message, fmt, args);
  va_end(args);
  if (n < 0) return n;
  if (!tag) tag = "";
  if (g_sink) {
    g_sink(prio, tag, message, g_sink_context);
  } else {
    fprintf(stderr, "%c/%s: %s\n", priority_letter(prio), tag, message);
  }
  /* Length before truncation, so it can exceed 4095. */
  return n;
}
