# Asserts that the row kernels of LIBRARY are the NEON ones: blend_rows_plain
# multiplies and accumulates bytes into 16-bit lanes with vmlal.u8/vmlsl.u8,
# blend_rows_inverted with vmlsl.u8, and draw_glyphs calls them rather than
# carrying a vectorised copy of its own.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/disassembly.cmake)

expect_instructions(blend_rows_plain "vmlal\\.u8[ \t]+q[0-9]+")
expect_instructions(blend_rows_plain "vmlsl\\.u8[ \t]+q[0-9]+")
expect_instructions(blend_rows_inverted "vmlsl\\.u8[ \t]+q[0-9]+")
disassembly_of(draw_glyphs body)
if(body MATCHES "vml[as]l\\.u8")
  message(FATAL_ERROR "draw_glyphs blends by itself instead of calling the row kernels")
endif()
