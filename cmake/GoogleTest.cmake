# GoogleTest is compiled from Debian's sources with the configuration's own
# compiler, so every target (host, ARM, mingw) gets a matching build.
set(QOR_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
if(BUILD_TESTING AND ANDROID AND NOT EXISTS "${QOR_GTEST_SOURCE_DIR}/CMakeLists.txt")
  # An NDK build needs nothing of Debian's: without the sources it builds the
  # library alone.
  message(STATUS "GoogleTest sources not found at ${QOR_GTEST_SOURCE_DIR}: tests not built")
  set(BUILD_TESTING OFF)
endif()
if(BUILD_TESTING)
  if(NOT EXISTS "${QOR_GTEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found at ${QOR_GTEST_SOURCE_DIR}; run scripts/setup.sh")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory("${QOR_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()

# One CTest entry per test program: under Wine or qemu each process start is
# expensive, so a program runs all its cases in one go.
function(qor_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT ARG_TIMEOUT)
    # Everything under 32-bit Wine runs emulated by qemu-i386.
    if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(ARG_TIMEOUT 1800)
    else()
      set(ARG_TIMEOUT 600)
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()
