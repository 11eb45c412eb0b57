# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the launcher and the session autostart entry. Runs at install time, so that both
# follow the prefix given then ("cmake --install <build> --prefix P") and start the program
# in the translations folder of that prefix.
# Set before: TALVIK_ENTRY_SOURCE_DIR, TALVIK_ENTRY_BINARY_DIR, TALVIK_INSTALL_DATADIR and
# TALVIK_INSTALL_SYSCONFDIR (as configured: relative to the prefix, or absolute).

# GNUInstallDirs' rule, applied to the prefix of this installation: a relative directory lies
# under the prefix, but the system configuration of the /usr prefix is /etc.
function(talvik_full_dir out dir kind)
    if(IS_ABSOLUTE "${dir}")
        set(full "${dir}")
    elseif(kind STREQUAL "sysconf" AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        set(full "/${dir}")
    else()
        set(full "${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    set(${out} "${full}" PARENT_SCOPE)
endfunction()

talvik_full_dir(datadir "${TALVIK_INSTALL_DATADIR}" data)
talvik_full_dir(sysconfdir "${TALVIK_INSTALL_SYSCONFDIR}" sysconf)
set(TALVIK_TRANSLATIONS_DIR "${datadir}/talvik-client/translations")

set(staged "${TALVIK_ENTRY_BINARY_DIR}/installed")
configure_file("${TALVIK_ENTRY_SOURCE_DIR}/talvik-client.desktop.in"
    "${staged}/talvik-client.desktop" @ONLY)
configure_file("${TALVIK_ENTRY_SOURCE_DIR}/talvik-client-autostart.desktop.in"
    "${staged}/autostart/talvik-client.desktop" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE
    FILES "${staged}/talvik-client.desktop")
file(INSTALL DESTINATION "${sysconfdir}/xdg/autostart" TYPE FILE
    FILES "${staged}/autostart/talvik-client.desktop")
