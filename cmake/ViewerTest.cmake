# qor_add_viewer_test(<name> PLAIN|WINDOW [WIN32_WINE [WIN32_WINE_FILTER <gtest filter>]]
#                     SOURCES <file>... [LIBS <lib>...] | COMMAND <program> [<arg>...]
#                     [TIMEOUT <seconds>] [LOCKS <resource>...]
#                     [DEFINITIONS <definition>...] [DEPENDS <target>...])
#
# Registers one test of the viewer, in the configurations that run it:
#   PLAIN       plain logic without window or system calls: the host and the
#               Windows configurations build and run it.
#   WINDOW      needs Windows (windows, the recorder library, programs under
#               Wine): only the Windows configurations.
#   WIN32_WINE  it runs under 32-bit Wine (the i686 configuration) as well.
#               Without it the test is left out there: everything runs emulated
#               by qemu-i386 and every process start costs about a minute, so
#               the host and x86-64 runs cover it.
#   WIN32_WINE_FILTER  under 32-bit Wine only these gtest cases run.
#   SOURCES, LIBS      a gtest program (qor_add_gtest) with its libraries;
#   COMMAND            or a test that runs a program or script that exists
#                      already (a benchmark, a shell script).
#   TIMEOUT     seconds; a gtest program's default is qor_add_gtest's.
#   LOCKS       what of a Wine session the test needs to itself: the export
#               folder C:\DizodOda\ of the prefix, the main window's class
#               (one copy per desktop), the desktop's foreground. Such a test
#               runs in a Wine slot of its own (RESOURCE_GROUPS wine:1): its
#               own prefix, session and display (cmake/wine-run), so tests
#               with locks run side by side.
#   DEFINITIONS compile definitions of the gtest program.
#   DEPENDS     targets that the program needs at run time (the stand-in
#               library, the programs it starts).
function(qor_add_viewer_test name)
  cmake_parse_arguments(ARG "PLAIN;WINDOW;WIN32_WINE" "TIMEOUT;WIN32_WINE_FILTER"
                        "SOURCES;LIBS;COMMAND;LOCKS;DEFINITIONS;DEPENDS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qor_add_viewer_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_PLAIN STREQUAL ARG_WINDOW)
    message(FATAL_ERROR "qor_add_viewer_test(${name}): PLAIN or WINDOW, one of them")
  endif()
  if(ARG_SOURCES AND ARG_COMMAND)
    message(FATAL_ERROR "qor_add_viewer_test(${name}): SOURCES or COMMAND, not both")
  endif()
  set(under_win32_wine FALSE)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(under_win32_wine TRUE)
  endif()
  if(NOT BUILD_TESTING OR (ARG_WINDOW AND NOT WIN32) OR (under_win32_wine AND NOT ARG_WIN32_WINE))
    return()
  endif()

  if(ARG_COMMAND)
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
    if(ARG_TIMEOUT)
      set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
  else()
    set(timeout)
    if(ARG_TIMEOUT)
      set(timeout TIMEOUT ${ARG_TIMEOUT})
    endif()
    qor_add_gtest(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} ${timeout})
    if(ARG_DEFINITIONS)
      target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
    endif()
    if(ARG_DEPENDS)
      add_dependencies(${name} ${ARG_DEPENDS})
    endif()
  endif()
  if(ARG_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS wine:1)
  endif()
  if(under_win32_wine AND ARG_WIN32_WINE_FILTER)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "GTEST_FILTER=${ARG_WIN32_WINE_FILTER}")
  endif()
endfunction()
