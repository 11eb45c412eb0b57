# SPDX-License-Identifier: GPL-3.0-or-later
# talvik_add_test(): every compiled test, built and registered in one way.
#
# talvik_add_test(<target>
#     [NAME <test>]                    default <area>.<target>
#     [SOURCES <files...>]             default <target>.cpp
#     [RESOURCES <qrc files...>]       compiled in with AUTORCC
#     [LIBRARIES <libraries...>]       beyond the area's (TALVIK_TEST_LIBRARIES)
#     [DEFINITIONS <definitions...>]
#     [BUILT_CATALOGUE]                TALVIK_BUILT_CATALOGUE: the catalogue the build compiles
#     [CLIENT]                         TALVIK_CLIENT_BINARY: the real talvik-client, built first
#     [LAUNCH <launcher...>]           outermost first; none runs the binary as it is
#     [ARGS <arguments...>]
#     [LABELS <labels...>]             default <area>
#     [ENVIRONMENT <variables...>]     default TALVIK_TEST_ENVIRONMENT (replaced, not added to)
#     [TIMEOUT <seconds>]              default TALVIK_TEST_TIMEOUT
#     [SKIP_RETURN_CODE <code>])
#
# Each test folder sets its area's defaults: TALVIK_TEST_AREA, TALVIK_TEST_LIBRARIES,
# TALVIK_TEST_ENVIRONMENT and TALVIK_TEST_TIMEOUT. A target built already is only run again,
# under another NAME (other arguments, launcher or environment).
#
# Launchers, each wrapping the ones after it and the binary:
#  NETNS          a private network namespace with only loopback up, so that the test may bind
#                 the fixed ports the client appends (80, 8090) without root and without meeting
#                 anything else on the machine; it must come first.
#  UNPRIVILEGED   as an ordinary user in a user namespace of its own, so that file permissions
#                 hold for it even when the suite runs as root.
#  XVFB           on an X display of its own (tests/support/with-xvfb.sh).
#  INTEGRATION:<name>  under that Qt integration (scripts/with-integration.sh).
#  FAULTYFS       with a read-only and a full file system and no capabilities
#                 (tests/hostile/with-faulty-filesystems.sh).
#  WITHOUT_LIBRSVG  where another icon engine claims SVG files and cannot draw them
#                 (tests/ui/without-librsvg.sh).
function(talvik_add_test target)
    cmake_parse_arguments(ARG "BUILT_CATALOGUE;CLIENT" "NAME;TIMEOUT;SKIP_RETURN_CODE"
        "SOURCES;RESOURCES;LIBRARIES;DEFINITIONS;LAUNCH;ARGS;LABELS;ENVIRONMENT" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "talvik_add_test(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    set(name ${TALVIK_TEST_AREA}.${target})
    if(ARG_NAME)
        set(name ${ARG_NAME})
    endif()

    if(TARGET ${target})
        if(ARG_SOURCES OR ARG_RESOURCES OR ARG_LIBRARIES OR ARG_DEFINITIONS OR ARG_BUILT_CATALOGUE
           OR ARG_CLIENT)
            message(FATAL_ERROR "talvik_add_test(${target}): built already; only run it again")
        endif()
    else()
        set(sources ${target}.cpp)
        if(ARG_SOURCES)
            set(sources ${ARG_SOURCES})
        endif()
        add_executable(${target} ${sources} ${ARG_RESOURCES})
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
        if(ARG_RESOURCES)
            set_target_properties(${target} PROPERTIES AUTORCC ON)
        endif()
        target_link_libraries(${target} PRIVATE ${TALVIK_TEST_LIBRARIES} talvik_testsupport
                                                Qt::Test ${ARG_LIBRARIES} talvik_build_flags)
        target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
        if(ARG_BUILT_CATALOGUE)
            add_dependencies(${target} talvik_translations)
            target_compile_definitions(${target} PRIVATE
                TALVIK_BUILT_CATALOGUE="${CMAKE_BINARY_DIR}/translations/Talvik_zh_CN.qm")
        endif()
        if(ARG_CLIENT)
            add_dependencies(${target} talvik-client)
            target_compile_definitions(${target} PRIVATE
                TALVIK_CLIENT_BINARY="$<TARGET_FILE:talvik-client>")
        endif()
    endif()

    set(command)
    foreach(launcher ${ARG_LAUNCH})
        if(launcher STREQUAL "NETNS")
            if(command)
                message(FATAL_ERROR "talvik_add_test(${target}): NETNS must be the first launcher")
            endif()
            list(APPEND command ${UNSHARE_EXECUTABLE} -rn sh -c
                 "${IP_EXECUTABLE} link set lo up && exec \"$0\" \"$@\"")
        elseif(launcher STREQUAL "UNPRIVILEGED")
            list(APPEND command ${UNSHARE_EXECUTABLE} --user --map-user=1000 --map-group=1000)
        elseif(launcher STREQUAL "XVFB")
            list(APPEND command ${TALVIK_WITH_XVFB})
        elseif(launcher MATCHES "^INTEGRATION:(.+)$")
            list(APPEND command ${PROJECT_SOURCE_DIR}/scripts/with-integration.sh ${CMAKE_MATCH_1})
        elseif(launcher STREQUAL "FAULTYFS")
            list(APPEND command ${PROJECT_SOURCE_DIR}/tests/hostile/with-faulty-filesystems.sh)
        elseif(launcher STREQUAL "WITHOUT_LIBRSVG")
            list(APPEND command ${PROJECT_SOURCE_DIR}/tests/ui/without-librsvg.sh)
        else()
            message(FATAL_ERROR "talvik_add_test(${target}): unknown launcher ${launcher}")
        endif()
    endforeach()
    add_test(NAME ${name} COMMAND ${command} $<TARGET_FILE:${target}> ${ARG_ARGS})

    set(labels ${TALVIK_TEST_AREA})
    if(ARG_LABELS)
        set(labels ${ARG_LABELS})
    endif()
    set(environment ${TALVIK_TEST_ENVIRONMENT})
    if(ARG_ENVIRONMENT)
        set(environment ${ARG_ENVIRONMENT})
    endif()
    set(timeout ${TALVIK_TEST_TIMEOUT})
    if(ARG_TIMEOUT)
        set(timeout ${ARG_TIMEOUT})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS "${labels}")
    if(environment)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    if(DEFINED ARG_SKIP_RETURN_CODE)
        set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${ARG_SKIP_RETURN_CODE})
    endif()
endfunction()
