# Asserts that the NEON kernels of LIBRARY multiply and accumulate bytes into
# 16-bit lanes (vmlal.u8 and vmlsl.u8, vmlsl.u8 inverted), that draw_glyphs
# calls the kernels rather than carrying a vectorised copy of its own, and
# that no code outside the NEON kernels uses NEON: the library runs on
# processors without it, where only the C reference is chosen.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/disassembly.cmake)

expect_instructions(wm_blend_rows_neon "vmlal\\.u8[ \t]+q[0-9]+")
expect_instructions(wm_blend_rows_neon "vmlsl\\.u8[ \t]+q[0-9]+")
expect_instructions(wm_blend_rows_inverted_neon "vmlsl\\.u8[ \t]+q[0-9]+")
disassembly_of(draw_glyphs body)
if(body MATCHES "vml[as]l\\.u8")
  message(FATAL_ERROR "draw_glyphs blends by itself instead of calling the kernels")
endif()

# NEON-only forms as objdump writes them: quad registers, integer and
# polynomial element types (but a conversion's .s32 or .u32), the element
# loads and stores, the bitwise and permuting operations, a move between
# doubleword registers.
set(neon_only
  "[ \t]q[0-9]+"
  "[ \t]v[a-z0-9]+\\.[iusp](8|16|64)[ \t.]"
  "[ \t]v(ld|st)[1-4]\\."
  "[ \t]v(dup|eor|orr|and|bic|bsl|bit|bif|ext|tbl|tbx|zip|uzp|trn|rev[0-9]*|swp|mvn)[ .\t]"
  "[ \t]vmov[ \t]+d[0-9]+, d[0-9]+$")
string(REPLACE "\n" ";" lines "${_disassembly}")
set(function "")
set(offenders "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <([^>]+)>:")
    set(function ${CMAKE_MATCH_1})
  elseif(NOT function MATCHES "_neon$" AND NOT line MATCHES "vcvt")
    foreach(form IN LISTS neon_only)
      if(line MATCHES "${form}")
        list(APPEND offenders "${function}: ${line}")
        break()
      endif()
    endforeach()
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n" offenders)
  message(FATAL_ERROR "NEON outside the NEON kernels:\n${offenders}")
endif()
message(STATUS "no NEON outside wm_blend_rows_neon and wm_blend_rows_inverted_neon")
