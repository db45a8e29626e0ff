// The platform's C library as the Android build's tests meet it on a glibc
// system: a library named libc.so (its soname too, as on the device) that
// answers the names whose meaning on the platform differs from glibc's and
// leaves the rest to glibc, which the test programs load anyway.
//
// It is built for armel (the soft-float calling convention, which the
// platform's softfp shares) and only ever loaded under qemu-arm.

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

extern "C" {

// The platform's errno is (*__errno()).
__attribute__((visibility("default"))) int* __errno() { return &errno; }

// The platform's fstat64 on 32-bit ARM is the kernel's fstat64 call, which
// fills the kernel's struct stat64 (st_size a 64-bit field at byte 48).
// Passing it straight to the kernel, rather than to glibc's wrapper, is what
// makes a library compiled against another layout read wrong sizes here as
// it would on the device.
__attribute__((visibility("default"))) int fstat64(int fd, void* buf) {
  return static_cast<int>(syscall(SYS_fstat64, fd, buf));
}
}
