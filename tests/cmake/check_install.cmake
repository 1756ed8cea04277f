# cmake -P driver: installs the build into a fresh prefix and checks that the
# program and the plug-in library sit side by side and that the program
# neither links nor names the library.
set(prefix "${WORK_DIR}/install")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file bin/mivor bin/libsqueeze_bridge.so)
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "${file} was not installed")
    endif()
endforeach()
execute_process(COMMAND readelf -d -W "${prefix}/bin/mivor" OUTPUT_VARIABLE dynamic
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf failed on mivor")
endif()
if(dynamic MATCHES "squeeze_bridge")
    message(FATAL_ERROR "mivor names libsqueeze_bridge:\n${dynamic}")
endif()
file(REMOVE_RECURSE "${prefix}")
