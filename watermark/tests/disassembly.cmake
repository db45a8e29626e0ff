# For the machine-code checks (cmake -P with OBJDUMP and LIBRARY set):
# disassembly_of(<function> <var>) sets <var> to the disassembly of one
# function of LIBRARY, and fails when the function is not there;
# expect_instructions(<function> <regex>) fails unless that disassembly
# matches the regex, and says how often it does.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
  OUTPUT_VARIABLE _disassembly RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()

function(disassembly_of name var)
  string(FIND "${_disassembly}" "<${name}>:" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${name} not found in ${LIBRARY}")
  endif()
  string(SUBSTRING "${_disassembly}" ${start} -1 rest)
  string(FIND "${rest}" "\n\n" end)
  string(SUBSTRING "${rest}" 0 ${end} body)
  set(${var} "${body}" PARENT_SCOPE)
endfunction()

function(expect_instructions name pattern)
  disassembly_of(${name} body)
  string(REGEX MATCHALL "${pattern}" found "${body}")
  list(LENGTH found count)
  if(count EQUAL 0)
    message(FATAL_ERROR "no ${pattern} in ${name}:\n${body}")
  endif()
  message(STATUS "${name}: ${count} of ${pattern}")
endfunction()
