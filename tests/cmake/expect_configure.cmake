# cmake -P driver: configures the link fixture with CASE and checks that
# configure succeeds (EXPECT empty) or fails with output matching EXPECT.
set(build_dir "${WORK_DIR}/${CASE}")
file(REMOVE_RECURSE "${build_dir}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${FIXTURE_DIR}" -B "${build_dir}" -G Ninja
            -DMIVOR_SOURCE_DIR=${MIVOR_SOURCE_DIR} -DCASE=${CASE}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
file(REMOVE_RECURSE "${build_dir}")
if(EXPECT STREQUAL "")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "configure failed for ${CASE}:\n${output}")
    endif()
else()
    if(result EQUAL 0)
        message(FATAL_ERROR "configure succeeded for ${CASE} but should fail")
    endif()
    string(REGEX REPLACE "[ \n]+" " " flat "${output}")
    if(NOT flat MATCHES "${EXPECT}")
        message(FATAL_ERROR "output for ${CASE} does not match '${EXPECT}':\n${output}")
    endif()
endif()
