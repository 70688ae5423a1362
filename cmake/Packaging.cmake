# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Debian package: in a build folder configured for Release, `cpack -G DEB` makes
# velk_<version>_<architecture>.deb from what `cmake --install` puts in place, under /usr.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VELK developers")
set(CPACK_PACKAGE_CONTACT "VELK developers <velk@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "composes music while it plays, from seed melodies and chords")
# Lines as they appear in the package's description (Debian wants them under 80 characters;
# "." separates paragraphs).
set(CPACK_PACKAGE_DESCRIPTION
  "VELK composes music while it plays: you type a few short melodies and a"
  "chord progression, and each track carries its melody on by itself, note"
  "after note, in time and in harmony. You steer it with sliders as it plays,"
  "hear it through the built-in synthesizer or any MIDI instrument, and keep"
  "what you like as a MIDI or audio file with velk-render."
  "."
  "It has up to 16 tracks, each with its own seed melody, instrument and MIDI"
  "channel, a harmony of scales and chord symbols written as text, a user guide"
  "in musical terms, and three example compositions.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Everything but the component "licence", and the component "debian" that only the package has
# (the guide's registration with doc-base). The package points to the system's copy of the GPL
# from /usr/share/doc/velk/copyright. Naming the component also keeps CPack's install from
# overwriting install_manifest.txt, which the uninstall target reads.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};VELK;Unspecified;/"
  "${CMAKE_BINARY_DIR};VELK;debian;/")
# The install steps leave the desktop caches alone in the staging folder: on the target system
# Debian's triggers refresh them.
set(CPACK_CUSTOM_INSTALL_VARIABLES "VELK_PACKAGE_STAGING=ON")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
