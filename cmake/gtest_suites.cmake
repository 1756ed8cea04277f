# One CTest test per GoogleTest suite instead of one per case.
#
# Like gtest_discover_tests, the executable is asked for its tests after each
# build (--gtest_list_tests) and a CTest include file is written from the
# answer; here each suite becomes one test that runs the executable once with
# --gtest_filter=<suite>.*. Starting a process per case costs more than many
# cases themselves under the sanitizers. GoogleTest names every failing case
# in the suite's output, which ctest --output-on-failure shows.
#
#   mivor_gtest_suites(<target>
#       [FILTER <gtest filter>]        cases to take (default "*")
#       [CASE_TIMEOUT <seconds>]       what one case may take (default 120)
#       [PROPERTIES <name> <value>...] more test properties (e.g. LABELS))
#
# A suite may take CASE_TIMEOUT plus 60 s for each further case; its cost (what
# ctest starts first when it has no timings yet) is its number of cases.

set(_mivor_gtest_suites_script ${CMAKE_CURRENT_LIST_DIR}/gtest_suites_write.cmake)

function(mivor_gtest_suites target)
    cmake_parse_arguments(ARG "" "FILTER;CASE_TIMEOUT" "PROPERTIES" ${ARGN})
    if(NOT ARG_FILTER)
        set(ARG_FILTER "*")
    endif()
    if(NOT ARG_CASE_TIMEOUT)
        set(ARG_CASE_TIMEOUT 120)
    endif()
    # A target may be split into several sets by filter; each gets its file.
    get_property(count TARGET ${target} PROPERTY MIVOR_GTEST_SUITE_SETS)
    if(NOT count)
        set(count 0)
    endif()
    math(EXPR count "${count} + 1")
    set_property(TARGET ${target} PROPERTY MIVOR_GTEST_SUITE_SETS ${count})
    set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_${count}.cmake)

    add_custom_command(TARGET ${target} POST_BUILD
        BYPRODUCTS ${ctest_file}
        COMMAND ${CMAKE_COMMAND}
            -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
            -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -D "TEST_FILTER=${ARG_FILTER}"
            -D CASE_TIMEOUT=${ARG_CASE_TIMEOUT}
            -D "TEST_PROPERTIES=${ARG_PROPERTIES}"
            -D CTEST_FILE=${ctest_file}
            -P ${_mivor_gtest_suites_script}
        VERBATIM)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ctest_file})
endfunction()
