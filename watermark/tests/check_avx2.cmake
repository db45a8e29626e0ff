# Asserts that the AVX-512 and AVX2 clones of draw_glyphs in LIBRARY, into
# which the row kernel is inlined, multiply in 256-bit ymm registers.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/disassembly.cmake)
expect_instructions(draw_glyphs.arch_x86_64_v4 "vpmullw[ \t]+[^\n]*%ymm[0-9]+")
expect_instructions(draw_glyphs.avx2 "vpmullw[ \t]+[^\n]*%ymm[0-9]+")
