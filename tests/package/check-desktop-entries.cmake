# SPDX-License-Identifier: GPL-3.0-or-later
# Fails unless every entry runs talvik-client from TRANSLATIONS_DIR.
foreach(entry IN LISTS ENTRIES)
    file(STRINGS ${entry} exec_lines REGEX "^Exec=")
    file(STRINGS ${entry} path_lines REGEX "^Path=")
    if(NOT exec_lines STREQUAL "Exec=talvik-client")
        message(FATAL_ERROR "${entry}: expected Exec=talvik-client, found '${exec_lines}'")
    endif()
    if(NOT path_lines STREQUAL "Path=${TRANSLATIONS_DIR}")
        message(FATAL_ERROR "${entry}: expected Path=${TRANSLATIONS_DIR}, found '${path_lines}'")
    endif()
endforeach()
