# Asserts that the AVX-512 and AVX2 clones of draw_glyphs in LIBRARY, into
# which the row kernel is inlined, multiply in 256-bit ymm registers.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/disassembly.cmake)
foreach(clone draw_glyphs.arch_x86_64_v4 draw_glyphs.avx2)
  disassembly_of(${clone} body)
  string(REGEX MATCHALL "vpmullw[ \t]+[^\n]*%ymm[0-9]+" products "${body}")
  list(LENGTH products count)
  if(count EQUAL 0)
    message(FATAL_ERROR "no 256-bit multiplication in ${clone}")
  endif()
  list(GET products 0 sample)
  message(STATUS "${clone}: ${count} ymm multiplications, e.g. ${sample}")
endforeach()
