/* Included before every source of the Android build (-include), which
 * compiles against Debian's armel C headers (glibc's) and links against the
 * platform's C library. Where those headers name a glibc-only symbol, this
 * names the platform's instead; the stub libraries' --no-undefined link
 * catches any such name left over.
 *
 * The headers' other glibc-only names are avoided by the build's flags:
 * _FILE_OFFSET_BITS=64 takes the large-file forms (open64, fstat64), whose
 * struct stat64 is the kernel's layout on both, and fortify stays off
 * (no __*_chk calls). */
#ifndef QOR_ANDROID_LIBC_H
#define QOR_ANDROID_LIBC_H

#include <errno.h>

/* glibc's errno is (*__errno_location()); the platform's is (*__errno()). */
#undef errno
extern int* __errno(void) __attribute__((__const__));
#define errno (*__errno())

#endif
