# SPDX-License-Identifier: GPL-3.0-or-later
#
# Everything an installed VELK has besides its two programs: the menu entry, icons, file type and
# software-centre data, the manual pages, the user guide, the examples and the licence, the LV2
# plugin's bundle; the desktop caches refreshed after a source install; and the uninstall target.
#
# Included from the top CMakeLists.txt before the subdirectories: its first install step (which
# notes the folders that exist before anything is installed) then runs before the programs are
# installed, and its last one (deferred to the end of the top directory) after everything else.

include(GNUInstallDirs)

set(VELK_APP_ID io.github.velk.Velk)
set(VELK_ICON_SIZES 16 22 24 32 48 64 128 256)
# Where every LV2 host looks for plugins, whatever its own default path: /usr/lib/lv2 and
# /usr/local/lib/lv2. Not the multiarch libdir of a /usr prefix: only hosts that keep lilv's
# default path search it, so Debian's own plugin packages use /usr/lib/lv2 too.
set(VELK_LV2_INSTALL_DIR lib/lv2)

# Folders other programs install into too. Uninstalling removes one of them only when this
# install created it and it is empty again; VELK's own folders go whenever they are empty.
set(_velk_shared_dirs
  ${CMAKE_INSTALL_BINDIR}
  ${CMAKE_INSTALL_DATADIR}/applications
  ${CMAKE_INSTALL_DATADIR}/metainfo
  ${CMAKE_INSTALL_DATADIR}/mime/packages
  ${CMAKE_INSTALL_MANDIR}/man1
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  ${VELK_LV2_INSTALL_DIR})
foreach(size IN LISTS VELK_ICON_SIZES)
  list(APPEND _velk_shared_dirs ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
get_filename_component(_velk_doc_parent ${CMAKE_INSTALL_DOCDIR} DIRECTORY)
list(APPEND _velk_shared_dirs ${_velk_doc_parent})
set(_velk_own_dirs ${CMAKE_INSTALL_DATADIR}/velk ${CMAKE_INSTALL_DOCDIR} ${VELK_LV2_INSTALL_DIR}/velk.lv2)

# What the install steps and the uninstall script need to know, kept in the build folder.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/velk_install_layout.cmake CONTENT [[
set(VELK_BINARY_DIR [=[@CMAKE_BINARY_DIR@]=])
set(VELK_CONFIGURED_PREFIX [=[@CMAKE_INSTALL_PREFIX@]=])
set(VELK_DATADIR [=[@CMAKE_INSTALL_DATADIR@]=])
set(VELK_SHARED_DIRS [=[@_velk_shared_dirs@]=])
set(VELK_OWN_DIRS [=[@_velk_own_dirs@]=])
]] @ONLY)
set(_velk_steps "include([[${CMAKE_BINARY_DIR}/velk_install_layout.cmake]])
include([[${CMAKE_CURRENT_LIST_DIR}/InstallSteps.cmake]])")

install(CODE "${_velk_steps}\nvelk_remember_existing_dirs()")

# The manual pages and the changelog, compressed as Debian wants them (man and zless read them).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(_velk_compressed)
foreach(page velk.1 velk-render.1)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/man/${page} ${CMAKE_BINARY_DIR}/man/${page}
    COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND _velk_compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/NEWS ${CMAKE_BINARY_DIR}/doc/changelog
  COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/NEWS
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(velk_docs ALL DEPENDS ${_velk_compressed} ${CMAKE_BINARY_DIR}/doc/changelog.gz)

install(FILES ${CMAKE_BINARY_DIR}/man/velk-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The Debian package removes it again (debian/rules): its copyright file points to the system's copy.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velk/examples
        FILES_MATCHING PATTERN "*.vel")

if(VELK_UI)
  install(FILES ${CMAKE_BINARY_DIR}/man/velk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The guide once, in share/velk, which the program opens first (minimal systems drop share/doc),
  # and a link to it where documentation is looked for (the Debian package's doc-base entry,
  # debian/velk.doc-base, names the guide itself).
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/zuzivuz DESTINATION ${CMAKE_INSTALL_DATADIR}/velk)
  file(RELATIVE_PATH _velk_guide_target /${CMAKE_INSTALL_DOCDIR} /${CMAKE_INSTALL_DATADIR}/velk/zuzivuz)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/doc)
  file(CREATE_LINK ${_velk_guide_target} ${CMAKE_BINARY_DIR}/doc/zuzivuz SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/doc/zuzivuz DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Desktop integration: a menu entry, the icon, .vel files opening in VELK, software centres.
  set(_velk_desktop ${PROJECT_SOURCE_DIR}/app/desktop)
  install(FILES ${_velk_desktop}/${VELK_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_velk_desktop}/${VELK_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${_velk_desktop}/${VELK_APP_ID}.mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${VELK_APP_ID}.xml)

  # The icon is drawn once as SVG; the fixed sizes are rendered from it.
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(_velk_svg ${_velk_desktop}/${VELK_APP_ID}.svg)
  set(_velk_pngs)
  foreach(size IN LISTS VELK_ICON_SIZES)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${VELK_APP_ID}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${_velk_svg}
      DEPENDS ${_velk_svg}
      COMMENT "Rendering the ${size} px icon"
      VERBATIM)
    list(APPEND _velk_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(velk_icons ALL DEPENDS ${_velk_pngs})
  install(FILES ${_velk_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The plugin's bundle, as the build tree has it: the module and its Turtle. Deferred, as the plugin
# target is made after this file is read, and only where the LV2 headers are found.
function(_velk_install_lv2_bundle)
  if(NOT TARGET velk_lv2)
    return()
  endif()
  set(bundle ${VELK_LV2_INSTALL_DIR}/velk.lv2)
  install(TARGETS velk_lv2 LIBRARY DESTINATION ${bundle})
  install(FILES ${VELK_LV2_BUNDLE}/manifest.ttl ${VELK_LV2_BUNDLE}/velk.ttl DESTINATION ${bundle})
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _velk_install_lv2_bundle)

# After everything else: desktops learn of the new menu entry, file type and icons at once.
function(_velk_refresh_after_install)
  install(CODE "${_velk_steps}\nvelk_refresh_desktop_caches()")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _velk_refresh_after_install)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_LIST_DIR}/Uninstall.cmake ${CMAKE_BINARY_DIR}
  COMMENT "Removing what the last install from this build folder put in place"
  VERBATIM)
