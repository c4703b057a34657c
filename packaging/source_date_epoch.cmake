# SPDX-License-Identifier: MIT
# The time that the package's archive gives every file, SOURCE_DATE_EPOCH, which CPack reads from
# the environment: the time of the last commit in a git checkout, else that of the newest entry in
# debian/changelog, so that the same sources make the same package whenever they are built. A
# value that the caller sets is kept.
#
# CPack includes this file before it packages (CPACK_PROJECT_CONFIG_FILE), with
# CPACK_REGION_DEMO_SOURCE_DIR naming the top of the tree; `cmake -D
# CPACK_REGION_DEMO_SOURCE_DIR=DIR -P source_date_epoch.cmake` prints the time it would take.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(source_dir ${CPACK_REGION_DEMO_SOURCE_DIR})
    set(epoch)
    find_program(REGION_DEMO_GIT git)
    # Only a checkout of this tree counts, not a repository that an unpacked tree sits inside.
    if(REGION_DEMO_GIT AND EXISTS ${source_dir}/.git)
        execute_process(COMMAND ${REGION_DEMO_GIT} -C ${source_dir} log -1 --format=%ct
            OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
            ERROR_QUIET)
        if(NOT status EQUAL 0)
            set(epoch)
        endif()
    endif()
    if(NOT epoch)
        find_program(REGION_DEMO_DPKG_PARSECHANGELOG dpkg-parsechangelog)
        if(NOT REGION_DEMO_DPKG_PARSECHANGELOG)
            message(FATAL_ERROR "dpkg-parsechangelog (Debian package dpkg-dev) is needed to take "
                "the package's time from debian/changelog")
        endif()
        execute_process(COMMAND ${REGION_DEMO_DPKG_PARSECHANGELOG}
            -l ${source_dir}/debian/changelog -S Timestamp
            OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "no time for the package's files: '${epoch}'")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "$ENV{SOURCE_DATE_EPOCH}")
endif()
