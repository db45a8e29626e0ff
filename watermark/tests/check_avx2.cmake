# Asserts that the AVX-512 and AVX2 kernels in LIBRARY multiply in 256-bit
# ymm registers.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/disassembly.cmake)
foreach(kernel wm_blend_rows_avx512 wm_blend_rows_inverted_avx512 wm_blend_rows_avx2 wm_blend_rows_inverted_avx2)
  expect_instructions(${kernel} "vpmullw[ \t]+[^\n]*%ymm[0-9]+")
endforeach()
