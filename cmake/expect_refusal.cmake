# Runs COMMAND (a list) and asserts that it fails with status 1 and prints
# a line matching each regular expression of EXPECT (a list).
cmake_minimum_required(VERSION 3.21)
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message(STATUS "${out}${err}")
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "expected exit status 1, got ${rc}")
endif()
foreach(re IN LISTS EXPECT)
  if(NOT out MATCHES "${re}")
    message(FATAL_ERROR "no line matching '${re}'")
  endif()
endforeach()
