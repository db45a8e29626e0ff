# Asserts that the AVX2 clone of draw_glyphs in LIBRARY, into which the row
# kernel is inlined, multiplies in 256-bit ymm registers.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/disassembly.cmake)
disassembly_of(draw_glyphs.avx2 body)
string(REGEX MATCHALL "vpmullw[ \t]+[^\n]*%ymm[0-9]+" avx2 "${body}")
list(LENGTH avx2 count)
if(count EQUAL 0)
  message(FATAL_ERROR "no 256-bit multiplication in draw_glyphs.avx2")
endif()
list(GET avx2 0 sample)
message(STATUS "draw_glyphs.avx2: ${count} ymm multiplications, e.g. ${sample}")
