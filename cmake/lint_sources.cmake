# cmake -P cmake/lint_sources.cmake -DSOURCE_DIR=...
#
# 1. An include of a header from a layer the including file's layer may not
#    use (the table in layers.txt; the same one the link check reads).
# 2. A capturing lambda written inside a co_await expression: g++ 12 destroys
#    such a temporary twice. Name the lambda first, then await.
cmake_policy(SET CMP0057 NEW)
if(NOT SOURCE_DIR)
    get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

file(STRINGS "${SOURCE_DIR}/cmake/layers.txt" lines REGEX "^mivor_")
set(folders "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields layer folder)
    set(allowed_${layer} "${fields}")
    set(layer_of_${folder} ${layer})
    list(APPEND folders "${folder}")
endforeach()
# Longest folder first, so nested layers win over their parents.
list(SORT folders ORDER DESCENDING)

function(layer_of path out)
    foreach(folder IN LISTS folders)
        string(LENGTH "${folder}/" n)
        string(SUBSTRING "${path}" 0 ${n} head)
        if(head STREQUAL "${folder}/")
            set(${out} "${layer_of_${folder}}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp"
    "${SOURCE_DIR}/tests/*.h" "${SOURCE_DIR}/tests/*.cpp"
    "${SOURCE_DIR}/bench/*.cpp")
foreach(file IN LISTS files)
    file(READ "${SOURCE_DIR}/${file}" content)
    # Semicolons would split the text into a CMake list; neutralise them.
    string(REPLACE ";" "`" content "${content}")

    layer_of("${file}" layer)
    if(layer)
        string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${content}")
        foreach(inc IN LISTS includes)
            string(REGEX REPLACE "#include \"([^\"]+)\"" "src/\\1" target "${inc}")
            layer_of("${target}" used)
            if(used AND NOT used IN_LIST allowed_${layer})
                list(APPEND problems "${file}: ${layer} may not include ${inc} (${used})")
            endif()
        endforeach()
    endif()

    # Each co_await expression up to the end of its statement.
    string(REGEX MATCHALL "co_await[^`{}]*" awaits "${content}")
    foreach(expr IN LISTS awaits)
        if(expr MATCHES "\\[[^]\\[]*(&|=|this)[^]\\[]*\\]"
           OR expr MATCHES "\\[[^]\\[]+\\][ \t\n]*(\\(|mutable|->)")
            string(REPLACE "\n" " " shown "${expr}")
            list(APPEND problems "${file}: capturing lambda inside co_await: ${shown}")
        endif()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n" text)
    message(FATAL_ERROR "lint found problems:\n${text}")
endif()
message(STATUS "lint: no problems")
