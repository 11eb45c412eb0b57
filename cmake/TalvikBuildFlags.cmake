# SPDX-License-Identifier: GPL-3.0-or-later
# The compile definitions and warnings of every target the project builds, written once: each
# target links talvik_build_flags. No implicit conversion between QString and 8-bit text or
# between QUrl and QString, so that every such conversion names its encoding.
add_library(talvik_build_flags INTERFACE)
target_compile_definitions(talvik_build_flags INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
target_compile_options(talvik_build_flags INTERFACE -Wall -Wextra)
