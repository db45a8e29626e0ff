# QOR_MULTIARCH_TRIPLET: the Debian multiarch name of the target (x86_64-linux-gnu,
# arm-linux-gnueabi), under which Debian keeps that architecture's libraries
# (/usr/lib/<triplet>); the cross configurations reach them outside their root.
if(DEFINED QOR_MULTIARCH_TRIPLET)
  return()
endif()
set(QOR_MULTIARCH_TRIPLET "${CMAKE_LIBRARY_ARCHITECTURE}")
if(NOT QOR_MULTIARCH_TRIPLET)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine
    OUTPUT_VARIABLE QOR_MULTIARCH_TRIPLET OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
