# Asserts that LIBRARY exports exactly the nine operations of water_mark.h.
cmake_minimum_required(VERSION 3.21)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

set(expected
  doWaterMarkMultiple initialwaterMark region_bright_or_dark releaseWaterMark
  waterMarkSetMultiple watermark_blending watermark_blending_ajust_brightness
  yuv420sp_blending yuv420sp_blending_adjust_brightness)
set(linker_symbols _init _fini __bss_start _edata _end __bss_start__ __bss_end__ _bss_end__
  __end__)

set(found)
string(REPLACE "\n" ";" lines "${out}")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
    set(name ${CMAKE_MATCH_1})
    if(NOT name IN_LIST linker_symbols)
      list(APPEND found ${name})
    endif()
  endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
message(STATUS "exports: ${found}")
