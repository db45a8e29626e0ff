# Android armeabi-v7a, API level 21, from Debian's packages alone (no NDK):
# the library's C sources are compiled by Debian's clang for
# armv7a-linux-androideabi21 (softfp, Thumb-2, VFPv3-D16; NEON only in the
# kernel file, chosen at run time) against Debian's armel C headers, and
# linked by lld against stub libraries with the platform's sonames
# (platform/android). The test programs, C++, are armel glibc programs of
# Debian's arm-linux-gnueabi cross compiler (the soft-float calling
# convention, which softfp shares): under qemu-arm they load the Android
# build through a libc.so and a liblog.so of their own.
set(CMAKE_SYSTEM_NAME Linux)  # not Android: CMake's Android support wants an NDK
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(QOR_ANDROID_API 21 CACHE STRING "The Android API level that the library is built for")

set(CMAKE_C_COMPILER clang)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET armv7a-linux-androideabi${QOR_ANDROID_API})
set(CMAKE_ASM_COMPILER_TARGET armv7a-linux-androideabi${QOR_ANDROID_API})
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

# -nostdinc drops the host's headers; clang's own (stddef.h, arm_neon.h)
# come back from its resource folder, the C library's from the armel ones.
execute_process(COMMAND clang -print-resource-dir OUTPUT_VARIABLE clang_resource
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mthumb -mfloat-abi=softfp -mfpu=vfpv3-d16 -Qunused-arguments -nostdinc \
-isystem ${clang_resource}/include -isystem /usr/arm-linux-gnueabi/include \
-D_FILE_OFFSET_BITS=64 -U_FORTIFY_SOURCE \
-include ${CMAKE_CURRENT_LIST_DIR}/../../platform/android/include/qor_android_libc.h")
set(CMAKE_ASM_FLAGS_INIT "-march=armv7-a -mfloat-abi=softfp")
# The test programs' search path (DT_RPATH, not RUNPATH) also serves the
# libraries they load, so the Android build's libc.so and liblog.so are
# found beside the shim.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--disable-new-dtags")
# The Android C toolchain links nothing by itself: its checks only compile.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Debian's name for the test programs' architecture (cmake/Multiarch.cmake).
set(QOR_MULTIARCH_TRIPLET arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_NM arm-linux-gnueabi-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP arm-linux-gnueabi-objdump CACHE FILEPATH "")
set(CMAKE_READELF arm-linux-gnueabi-readelf CACHE FILEPATH "")
set(CMAKE_STRIP arm-linux-gnueabi-strip CACHE FILEPATH "")
# qemu's root: the armel C library as /lib, and /system/watermark/ as the
# recorder has it (platform/android/CMakeLists.txt makes both).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;${CMAKE_BINARY_DIR}/qemu-root)
