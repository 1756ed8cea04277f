# cmake -P cmake/lint_sources.cmake -DSOURCE_DIR=...
#
# 1. An include of a header from a layer the including file's layer may not
#    use (the table in layers.txt; the same one the link check reads).
# 2. Inside src/ui, an include that runs up the order of its folders
#    (ui_levels.txt): a folder uses only its own headers and lower levels'.
# 3. A route name written as a string literal outside the route table.
# 4. A capturing lambda written inside a co_await expression: g++ 12 destroys
#    such a temporary twice. Name the lambda first, then await.
# 5. A test that waits for a task with QCoro::waitFor, which has no bound:
#    a dialog that never answers would hang the test instead of failing it.
# 6. Inside src/ui, a pointer press or release the program handles itself
#    (a mousePressEvent, mouseReleaseEvent or mouseDoubleClickEvent, a
#    delegate's editorEvent, a mouse button's press, release or double click
#    looked at in an event filter or handler) in a paragraph of code (lines
#    without a blank one between) that says neither where a key does the
#    same ("// key: <where>") nor why none needs to ("// no key: <reason>"):
#    every click has a key unless its comment says why not.
#
# TABLES_DIR (default: SOURCE_DIR) is where the tables and the route table
# are read from, so a fixture tree can be checked against the real ones.
cmake_policy(SET CMP0057 NEW)
if(NOT SOURCE_DIR)
    get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
if(NOT TABLES_DIR)
    set(TABLES_DIR "${SOURCE_DIR}")
endif()

file(STRINGS "${TABLES_DIR}/cmake/layers.txt" lines REGEX "^mivor_")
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

# The levels of src/ui's folders: level_<folder> is its line's index, top 0.
file(STRINGS "${TABLES_DIR}/cmake/ui_levels.txt" ui_lines REGEX "^ui_")
set(ui_index 0)
foreach(line IN LISTS ui_lines)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields level_name)
    foreach(folder IN LISTS fields)
        if(folder STREQUAL "*")
            set(folder "OTHER")
        endif()
        set(ui_level_of_${folder} ${ui_index})
        set(ui_level_name_of_${folder} ${level_name})
    endforeach()
    math(EXPR ui_index "${ui_index} + 1")
endforeach()

# Sets <out> to the level index of a src/ui folder and <out>_name to its name.
function(ui_level folder out)
    if(DEFINED ui_level_of_${folder})
        set(${out} ${ui_level_of_${folder}} PARENT_SCOPE)
        set(${out}_name ${ui_level_name_of_${folder}} PARENT_SCOPE)
    else()
        set(${out} ${ui_level_of_OTHER} PARENT_SCOPE)
        set(${out}_name ${ui_level_name_of_OTHER} PARENT_SCOPE)
    endif()
endfunction()

# The route names, as the route table spells them.
set(route_table "src/ui/foundation/route_table.h")
file(READ "${TABLES_DIR}/${route_table}" route_table_text)
string(REGEX MATCHALL "RouteTableEntry{[^,]+, \"/[a-z_]+\"" route_rows "${route_table_text}")
set(route_names "")
foreach(row IN LISTS route_rows)
    string(REGEX REPLACE ".*\"(/[a-z_]+)\"" "\\1" name "${row}")
    list(APPEND route_names "${name}")
endforeach()
if(NOT route_names)
    message(FATAL_ERROR "lint: no route names found in ${route_table}")
endif()

# A pointer press or release handled in place: an override of a mouse
# button's handler, a delegate's editorEvent, or a look at a mouse button's
# event type.
set(mouse_handler
    "(mousePressEvent|mouseReleaseEvent|mouseDoubleClickEvent)\\(QMouseEvent\\*|editorEvent\\(QEvent\\*|QEvent::MouseButton(Press|Release|DblClick)")
# The comment that goes with one: where a key does the same, or why no key needs to.
set(key_comment "//[ \t]*(no )?key:[ \t]*[^ \t\n`]")

# Adds a problem for each paragraph of `content` (lines without a blank one
# between them) that handles a pointer press or release and holds no key
# comment. Declarations (a header's `override;`) handle nothing; nor does an
# event made up to be sent (`QMouseEvent press(QEvent::MouseButtonPress, ...`).
function(mouse_handlers_without_key file content)
    # A declaration runs to its `;` before any `{`; rename its handler so
    # that it does not count. Captures keep the newlines, and the line count.
    string(REGEX REPLACE
        "(mouse(Press|Release|DoubleClick)Event|editorEvent)(\\((QMouseEvent|QEvent)\\*[^`{]*`)"
        "\\1_declared\\3" content "${content}")
    string(REGEX REPLACE "(QMouseEvent[ \t]*[A-Za-z_]*[ \t]*[({][ \t]*)QEvent::MouseButton" "\\1made_MouseButton"
        content "${content}")
    # One list element a line: brackets and backslashes would join lines.
    string(REGEX REPLACE "[][\\]" "_" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    list(APPEND lines "")
    set(number 0)
    set(first_handler "")
    set(commented FALSE)
    set(found "")
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "^[ \t]*$")
            if(first_handler AND NOT commented)
                list(APPEND found "${file}:${first_handler}: a pointer press or release handled without a key: give a key the same action and say where (// key: <where>), or say why none is needed (// no key: <reason>)")
            endif()
            set(first_handler "")
            set(commented FALSE)
            continue()
        endif()
        if(line MATCHES "${key_comment}")
            set(commented TRUE)
        endif()
        # A handler named in a comment handles nothing.
        string(REGEX REPLACE "//.*" "" code "${line}")
        if(NOT first_handler AND code MATCHES "${mouse_handler}")
            set(first_handler ${number})
        endif()
    endforeach()
    list(APPEND problems ${found})
    set(problems "${problems}" PARENT_SCOPE)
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

    if(file MATCHES "^src/ui/([a-z_]+)/")
        set(folder "${CMAKE_MATCH_1}")
        ui_level("${folder}" own)
        string(REGEX MATCHALL "#include \"ui/[a-z_]+/[^\"]+\"" ui_includes "${content}")
        foreach(inc IN LISTS ui_includes)
            string(REGEX REPLACE "#include \"ui/([a-z_]+)/.*" "\\1" used_folder "${inc}")
            if(used_folder STREQUAL folder)
                continue()
            endif()
            ui_level("${used_folder}" used)
            if(NOT used GREATER own)
                list(APPEND problems
                    "${file}: ui/${folder} (${own_name}) may not include ${inc} (${used_name}): src/ui includes only lower levels of cmake/ui_levels.txt")
            endif()
        endforeach()
    endif()

    if(file MATCHES "^src/" AND NOT file STREQUAL route_table)
        # Line comments may name routes; strings are what counts.
        string(REGEX REPLACE "//[^\n]*" "" code "${content}")
        foreach(name IN LISTS route_names)
            string(FIND "${code}" "\"${name}\"" at)
            if(NOT at EQUAL -1)
                list(APPEND problems
                    "${file}: route name \"${name}\" written as a literal: take it from ${route_table}")
            endif()
        endforeach()
    endif()

    if(file MATCHES "^tests/" AND NOT file MATCHES "^tests/cmake/")
        string(REGEX REPLACE "//[^\n]*" "" code "${content}")
        # Under any spelling of its name: a template argument, a space
        # before the call, a using declaration that drops the namespace.
        if(code MATCHES "QCoro[ \t\n]*::[ \t\n]*waitFor([^A-Za-z0-9_]|$)")
            list(APPEND problems
                "${file}: QCoro::waitFor waits without a bound: run the task with test::runTask (tests/ui/common/run_task.h)")
        endif()
    endif()

    if(file MATCHES "^src/ui/.*\\.(h|cpp)$" AND content MATCHES "${mouse_handler}")
        mouse_handlers_without_key("${file}" "${content}")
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
