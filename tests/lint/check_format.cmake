# SPDX-License-Identifier: MIT
# cmake -DCLANG_FORMAT=<program> -DSOURCE_DIR=<top of the tree> -P check_format.cmake
# Checks every .cpp and .h file of the tree, leaving out hidden folders and build folders (any
# folder at the top that holds a CMakeCache.txt), and names each file that is not formatted.
if(NOT CLANG_FORMAT)
    message(FATAL_ERROR
        "clang-format was not found when the build was configured: install the Debian package "
        "clang-format-19 (./scripts/test.sh does) and configure again")
endif()

file(GLOB top RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(files)
foreach(entry IN LISTS top)
    set(path ${SOURCE_DIR}/${entry})
    if(entry MATCHES "^\\.")
        continue()
    elseif(IS_DIRECTORY ${path})
        if(EXISTS ${path}/CMakeCache.txt)
            continue()
        endif()
        file(GLOB_RECURSE found ${path}/*.cpp ${path}/*.h)
        list(APPEND files ${found})
    elseif(entry MATCHES "\\.(cpp|h)$")
        list(APPEND files ${path})
    endif()
endforeach()
list(SORT files)
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no C++ files found under ${SOURCE_DIR}")
endif()

execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR
        "clang-format would change the files named above: run clang-format -i on them")
endif()
message(STATUS "${count} C++ files are formatted")
