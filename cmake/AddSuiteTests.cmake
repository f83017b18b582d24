# Run by ctest (through the test-include file _norvale_test_executable writes)
# before it runs any test: lists the cases of one GoogleTest executable and
# adds a ctest entry per test suite, "<prefix>.<Suite>", that runs the
# suite's cases in one process, or an entry per case, "<prefix>.<Suite>.<case>",
# for the suites named as needing a process of their own.
#
# A process per suite rather than per case: each start of a sanitized test
# executable registers every instrumented global of the program, and that
# start, not the cases, took most of the suite's time. Every case still runs
# in folders of its own (testing/TestFolders.cpp).
#
# Input variables: EXE, PREFIX, BASE_TIMEOUT, PER_CASE_TIMEOUT, ISOLATED (list
# of suite names), LIST_FILE (cache of the listing), CTEST_FILE (written).

if(NOT EXISTS "${EXE}")
  file(WRITE "${CTEST_FILE}"
    "add_test([==[${PREFIX}.NOT_BUILT]==] [==[${EXE}]==] --gtest_list_tests)\n")
  return()
endif()

if(NOT EXISTS "${LIST_FILE}" OR "${EXE}" IS_NEWER_THAN "${LIST_FILE}")
  execute_process(COMMAND "${EXE}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(WARNING "could not list the tests of ${EXE}: ${rc}\n${listing_err}")
    file(WRITE "${CTEST_FILE}"
      "add_test([==[${PREFIX}.LISTING_FAILED]==] [==[${EXE}]==] --gtest_list_tests)\n")
    return()
  endif()
  file(WRITE "${LIST_FILE}" "${listing}")
else()
  file(READ "${LIST_FILE}" listing)
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
set(suite "")
set(cases "")

macro(_emit_suite)
  if(suite AND cases)
    list(LENGTH cases count)
    list(FIND ISOLATED "${suite}" isolated)
    if(isolated GREATER_EQUAL 0)
      foreach(c IN LISTS cases)
        string(APPEND script
          "add_test([==[${PREFIX}.${suite}.${c}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.${c}]==])\n"
          "set_tests_properties([==[${PREFIX}.${suite}.${c}]==] PROPERTIES TIMEOUT ${BASE_TIMEOUT})\n")
      endforeach()
    else()
      math(EXPR timeout "${BASE_TIMEOUT} + ${PER_CASE_TIMEOUT} * (${count} - 1)")
      if(timeout GREATER 1800)
        set(timeout 1800)
      endif()
      string(APPEND script
        "add_test([==[${PREFIX}.${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${PREFIX}.${suite}]==] PROPERTIES TIMEOUT ${timeout})\n")
    endif()
  endif()
  set(cases "")
endmacro()

foreach(line IN LISTS lines)
  # Parameterised and typed cases carry their value after a "#".
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" name)
  if(name STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^ ")
    list(APPEND cases "${name}")
  else()
    _emit_suite()
    string(REGEX REPLACE "\\.$" "" suite "${name}")
  endif()
endforeach()
_emit_suite()

file(WRITE "${CTEST_FILE}" "${script}")
