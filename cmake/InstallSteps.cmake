# SPDX-License-Identifier: GPL-3.0-or-later
#
# Steps shared by the install script (cmake --install) and the uninstall script. They need the
# variables of velk_install_layout.cmake in the build folder. Installs into a staging folder
# (DESTDIR set, as the Debian package's build does) leave the caches and the record alone: there
# the package manager's triggers refresh the caches on the target system.

function(velk_staging out)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The record of which shared folders existed before the first install into a prefix, so that
# uninstalling removes only the folders that install created.
set(VELK_EXISTING_DIRS_FILE "${VELK_BINARY_DIR}/install_existing_dirs.txt")

# Whether path lies strictly inside the folder dir (both absolute and normalised).
function(velk_is_inside path dir out)
  string(LENGTH "${dir}/" length)
  string(SUBSTRING "${path}/" 0 ${length} start)
  if(start STREQUAL "${dir}/" AND NOT path STREQUAL dir)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The prefix as the install wrote it into the manifest: absolute, no "//", no trailing "/".
function(velk_normal_prefix prefix out)
  cmake_path(SET normal NORMALIZE "${prefix}")
  string(REGEX REPLACE "(.)/$" "\\1" normal "${normal}")
  set(${out} "${normal}" PARENT_SCOPE)
endfunction()

# The shared folders and every folder above them, up to but not including the prefix.
function(velk_shared_dirs_with_parents prefix out)
  set(dirs)
  foreach(relative IN LISTS VELK_SHARED_DIRS)
    cmake_path(SET dir NORMALIZE "${prefix}/${relative}")
    velk_is_inside("${dir}" "${prefix}" inside)
    while(inside)
      list(APPEND dirs "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
      velk_is_inside("${dir}" "${prefix}" inside)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

function(velk_remember_existing_dirs)
  velk_staging(staging)
  if(staging)
    return()
  endif()
  # A second install into the same prefix keeps the first one's record: the folders it finds
  # were made by the first.
  velk_normal_prefix("${CMAKE_INSTALL_PREFIX}" prefix)
  if(EXISTS "${VELK_EXISTING_DIRS_FILE}")
    file(STRINGS "${VELK_EXISTING_DIRS_FILE}" recorded LIMIT_COUNT 1)
    if(recorded STREQUAL prefix)
      return()
    endif()
  endif()
  velk_shared_dirs_with_parents("${prefix}" candidates)
  set(lines "${prefix}\n")
  foreach(dir IN LISTS candidates)
    if(IS_DIRECTORY "${dir}")
      string(APPEND lines "${dir}\n")
    endif()
  endforeach()
  file(WRITE "${VELK_EXISTING_DIRS_FILE}" "${lines}")
endfunction()

function(_velk_run_if_found program)
  find_program(found_${program} ${program})
  if(NOT found_${program})
    return()
  endif()
  # Quiet unless it fails: update-mime-database, for one, notes every prefix outside XDG_DATA_DIRS.
  execute_process(COMMAND "${found_${program}}" ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(JOIN " " command ${program} ${ARGN})
  if(result EQUAL 0)
    message(STATUS "Refreshed: ${command}")
  else()
    message(STATUS "${command} failed (${result}):\n${output}")
  endif()
endfunction()

# After an install: the menu's MIME index, the MIME database and the icon cache. The icon cache
# is only refreshed where a theme has one or could have one (index.theme): without a cache the
# desktop reads the icon folders themselves, so none is made in a prefix that had none.
function(velk_refresh_desktop_caches)
  velk_staging(staging)
  if(staging)
    return()
  endif()
  set(share "${CMAKE_INSTALL_PREFIX}/${VELK_DATADIR}")
  if(IS_DIRECTORY "${share}/applications")
    _velk_run_if_found(update-desktop-database -q "${share}/applications")
  endif()
  if(IS_DIRECTORY "${share}/mime/packages")
    _velk_run_if_found(update-mime-database "${share}/mime")
  endif()
  set(hicolor "${share}/icons/hicolor")
  if(EXISTS "${hicolor}/index.theme" OR EXISTS "${hicolor}/icon-theme.cache")
    _velk_run_if_found(gtk-update-icon-cache -q -t -f "${hicolor}")
  endif()
endfunction()
