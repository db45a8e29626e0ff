# Asserts that the NEON kernels of LIBRARY multiply and accumulate bytes into
# 16-bit lanes (vmlal.u8 and vmlsl.u8, vmlsl.u8 inverted), and that
# draw_glyphs calls the kernels rather than carrying a vectorised copy of
# its own.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/disassembly.cmake)

expect_instructions(wm_blend_rows_neon "vmlal\\.u8[ \t]+q[0-9]+")
expect_instructions(wm_blend_rows_neon "vmlsl\\.u8[ \t]+q[0-9]+")
expect_instructions(wm_blend_rows_inverted_neon "vmlsl\\.u8[ \t]+q[0-9]+")
disassembly_of(draw_glyphs body)
if(body MATCHES "vml[as]l\\.u8")
  message(FATAL_ERROR "draw_glyphs blends by itself instead of calling the kernels")
endif()
