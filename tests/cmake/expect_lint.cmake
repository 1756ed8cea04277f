# cmake -DFIXTURE_DIR=... -DTABLES_DIR=... -DEXPECT=... [-DNOT_EXPECT=...] -P expect_lint.cmake
#
# Runs the source lint over a fixture tree with the project's own tables and
# passes when the lint fails with EXPECT in its report (and, when given,
# without NOT_EXPECT: a fixture file the lint must pass).
execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE_DIR} -DTABLES_DIR=${TABLES_DIR}
        -P ${TABLES_DIR}/cmake/lint_sources.cmake
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
# The report is folded to the terminal's width; compare unfolded.
string(REGEX REPLACE "[ \t\n]+" " " flat "${output}")
if(result EQUAL 0)
    message(FATAL_ERROR "the lint passed the fixture; expected: ${EXPECT}\n${output}")
endif()
string(FIND "${flat}" "${EXPECT}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the lint's report lacks: ${EXPECT}\n${output}")
endif()
if(NOT_EXPECT)
    string(FIND "${flat}" "${NOT_EXPECT}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the lint's report names: ${NOT_EXPECT}\n${output}")
    endif()
endif()
