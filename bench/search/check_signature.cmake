# Runs search_bench (BENCH) and checks that every program's fingerprint line
# ("signature depth 9: N nodes, best moves ...") equals the one recorded in
# EXPECTED. Usage: cmake -DBENCH=... -DEXPECTED=... -P check_signature.cmake
file(STRINGS "${EXPECTED}" expected REGEX "^depth ")
list(LENGTH expected count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${EXPECTED} must hold one line starting with \"depth \"")
endif()
execute_process(COMMAND "${BENCH}" OUTPUT_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "search_bench failed (${result}):\n${output}")
endif()
string(REGEX MATCHALL "signature [^\n]*" signatures "${output}")
list(LENGTH signatures programs)
if(programs LESS 2)
  message(FATAL_ERROR "search_bench printed ${programs} signatures, expected one per program:\n${output}")
endif()
foreach(line IN LISTS signatures)
  string(REGEX REPLACE "^signature " "" got "${line}")
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "The search's tree moved.\n  recorded: ${expected}\n  searched: ${got}\n"
      "A change that moves it records the new signature in bench/signature.txt in the same commit, "
      "with its reason.\n${output}")
  endif()
endforeach()
message(STATUS "Both programs search the recorded tree: ${expected}")
