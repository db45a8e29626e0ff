# The Android log library as the target android_log. An NDK build links the
# platform's own liblog. Every other build links Debian's build of the same
# library (android-liblog-dev): its <android/log.h> sits under
# /usr/include/android, the library under /usr/lib/<triplet>/android, and on
# Linux it writes to standard error. The android configuration's library
# itself links a stub liblog.so instead (platform/android).
if(TARGET android_log)
  return()
endif()
if(ANDROID)
  find_library(ANDROID_LOG_LIBRARY log REQUIRED)
  add_library(android_log INTERFACE)
  target_link_libraries(android_log INTERFACE ${ANDROID_LOG_LIBRARY})
  return()
endif()

# The Android build's test programs are armel glibc programs: Debian's armel
# build of the library, unpacked by scripts/setup.sh (the armel C library
# that Debian would install it with comes from the cross compiler's
# packages instead).
if(QOR_ANDROID_API)
  set(QOR_ARMEL_LIBLOG "/var/cache/qor-src/armel/usr/lib/arm-linux-gnueabi/android/liblog.so.0"
    CACHE FILEPATH "Debian's armel build of the Android log library")
  if(NOT EXISTS "${QOR_ARMEL_LIBLOG}" OR NOT EXISTS /usr/include/android/android/log.h)
    message(FATAL_ERROR "Debian's armel Android log library not found at ${QOR_ARMEL_LIBLOG}; "
      "run scripts/setup.sh")
  endif()
  add_library(android_log SHARED IMPORTED GLOBAL)
  set_target_properties(android_log PROPERTIES
    IMPORTED_LOCATION "${QOR_ARMEL_LIBLOG}"
    INTERFACE_INCLUDE_DIRECTORIES /usr/include/android)
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Multiarch.cmake)
# The cross configurations search only their own root; the multiarch
# folders are outside it.
find_path(ANDROID_LOG_INCLUDE_DIR android/log.h
  PATHS /usr/include/android NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(ANDROID_LOG_LIBRARY log
  PATHS /usr/lib/${QOR_MULTIARCH_TRIPLET}/android NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ANDROID_LOG_INCLUDE_DIR OR NOT ANDROID_LOG_LIBRARY)
  message(FATAL_ERROR "Android log library for ${QOR_MULTIARCH_TRIPLET} not found "
    "(Debian's android-liblog-dev:<arch>); run scripts/setup.sh")
endif()
add_library(android_log SHARED IMPORTED GLOBAL)
set_target_properties(android_log PROPERTIES
  IMPORTED_LOCATION "${ANDROID_LOG_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${ANDROID_LOG_INCLUDE_DIR}")
# Its own dependencies (the C++ runtime of the same architecture) are found
# by the linker through the multiarch folder.
if(CMAKE_CROSSCOMPILING)
  set_property(TARGET android_log APPEND PROPERTY
    INTERFACE_LINK_OPTIONS "LINKER:-rpath-link,/usr/lib/${QOR_MULTIARCH_TRIPLET}")
endif()
