#ifndef QOR_PLATFORM_ANDROID_LOG_CAPTURE_H
#define QOR_PLATFORM_ANDROID_LOG_CAPTURE_H

/* Test hook of the log stand-in (not part of Android): while a sink is set,
 * every report goes to it, already formatted, instead of standard error. */

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*android_log_sink)(int prio, const char* tag, const char* message, void* context);

void android_log_set_sink(android_log_sink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif
