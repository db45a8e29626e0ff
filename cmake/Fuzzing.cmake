# libFuzzer targets. The fuzz configuration compiles everything with
# -fsanitize=fuzzer-no-link and the sanitizers through its flags (clang only);
# qor_add_fuzzer links one program with libFuzzer's main and registers it:
#
#   qor_add_fuzzer(<name> SOURCES ... [LIBS ...] [CORPUS <folder>] [OPTIONS ...])
#
# CORPUS is the seed folder kept in the repository (default: corpus/<name>
# beside the CMakeLists.txt); OPTIONS are extra libFuzzer flags for every run
# (such as -max_len=N or -dict=FILE). The `fuzzers` target builds every
# registered program, and <build>/fuzzers/<name>.txt lists the program, its
# seed folder and its options, one a line, for scripts/fuzz.sh.
include_guard(GLOBAL)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "libFuzzer targets need clang; configure with the fuzz preset")
endif()

add_custom_target(fuzzers)
# The lists are written afresh at every configuration, so a removed target
# leaves none behind.
file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/fuzzers")

function(qor_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS;OPTIONS" ${ARGN})
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  list(JOIN ARG_OPTIONS " " options)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzzers/${name}.txt"
       CONTENT "$<TARGET_FILE:${name}>\n${ARG_CORPUS}\n${options}\n")
endfunction()
