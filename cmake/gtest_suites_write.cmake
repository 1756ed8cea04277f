# Run after a test executable is built (see gtest_suites.cmake): lists its
# cases and writes CTEST_FILE with one test per suite.
#
# In: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_FILTER, CASE_TIMEOUT,
# TEST_PROPERTIES (a list of name/value pairs), CTEST_FILE.
cmake_minimum_required(VERSION 3.25)

execute_process(
    COMMAND ${TEST_EXECUTABLE} --gtest_list_tests "--gtest_filter=${TEST_FILTER}"
    WORKING_DIRECTORY ${TEST_WORKING_DIR}
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE ${CTEST_FILE})
    message(FATAL_ERROR
        "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# Only names matter here; the comments after them (parameter values) may hold
# characters that split or bracket a CMake list.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

# The filter's positive patterns pick cases; its negative ones stay on every
# suite's filter.
string(FIND "${TEST_FILTER}" "-" dash)
if(dash EQUAL -1)
    set(positive "${TEST_FILTER}")
    set(negative "")
else()
    string(SUBSTRING "${TEST_FILTER}" 0 ${dash} positive)
    math(EXPR after "${dash} + 1")
    string(SUBSTRING "${TEST_FILTER}" ${after} -1 negative)
endif()
set(whole_suites OFF)
if(positive STREQUAL "" OR positive STREQUAL "*")
    set(whole_suites ON)
endif()

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(cases_${suite} "")
    elseif(suite AND line MATCHES "^  ([^ #]+)")
        list(APPEND cases_${suite} "${suite}.${CMAKE_MATCH_1}")
    endif()
endforeach()

set(content "# Written by gtest_suites_write.cmake from ${TEST_EXECUTABLE}\n")
foreach(suite IN LISTS suites)
    list(LENGTH cases_${suite} count)
    if(count EQUAL 0)
        continue()
    endif()
    if(whole_suites)
        set(filter "${suite}.*")
    else()
        list(JOIN cases_${suite} ":" filter)
    endif()
    if(NOT negative STREQUAL "")
        string(APPEND filter "-${negative}")
    endif()
    math(EXPR timeout "${CASE_TIMEOUT} + 60 * (${count} - 1)")
    string(APPEND content
        "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES"
        " WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] TIMEOUT ${timeout} COST ${count}")
    foreach(property IN LISTS TEST_PROPERTIES)
        string(APPEND content " [==[${property}]==]")
    endforeach()
    string(APPEND content ")\n")
endforeach()
file(WRITE ${CTEST_FILE} "${content}")
