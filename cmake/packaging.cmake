# The packages, made by CPack from the install rules: from the Windows build a ZIP for editor
# users (component `windows`), from the native build a .deb of kvconvert (component `kvconvert`).
# Included last from the top-level CMakeLists.txt: the ZIP's checksums are taken over whatever
# its component has installed by then.
set(CPACK_PACKAGE_NAME KvFilter)
set(CPACK_PACKAGE_VENDOR "the KvFilter authors")
set(CPACK_PACKAGE_CONTACT "KvFilter authors <kvfilter@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Each package gets a .sha256 file beside it.
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_VERBATIM_VARIABLES ON)

# Writes the newest release of the Keep-a-Changelog file IN as a Debian changelog, compressed,
# to OUT. Debian wants one in the package, whose version has no Debian revision; it starts with
# 1.1.0, the first release packaged for Debian.
function(kvf_debian_changelog in out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${in})
  file(STRINGS ${in} lines)
  set(version "")
  set(entry "")
  set(kind "")
  set(item "")
  # The next release's heading, or this line, ends the newest release's last item.
  list(APPEND lines "## end")
  foreach(line IN LISTS lines)
    if(item AND NOT line MATCHES "^  +[^ ]")
      string(REPLACE "`" "" item "${kind}: ${item}")
      # Wrapped at spaces to lines of at most 76 columns.
      set(prefix "  * ")
      string(LENGTH "${item}" length)
      while(length GREATER 72)
        string(SUBSTRING "${item}" 0 73 head)
        string(FIND "${head}" " " cut REVERSE)
        string(SUBSTRING "${item}" 0 ${cut} head)
        math(EXPR cut "${cut} + 1")
        string(SUBSTRING "${item}" ${cut} -1 item)
        string(APPEND entry "${prefix}${head}\n")
        set(prefix "    ")
        string(LENGTH "${item}" length)
      endwhile()
      string(APPEND entry "${prefix}${item}\n")
      set(item "")
    endif()
    if(line MATCHES "^## " AND entry)
      break()
    elseif(line MATCHES "^## \\[([^]]+)\\] - ([0-9]+)-([0-9]+)-([0-9]+)")
      set(version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      math(EXPR month "${CMAKE_MATCH_3}")
      math(EXPR day "${CMAKE_MATCH_4}")
    elseif(NOT version)
      # A section for changes not yet released, before the newest release: not the package's.
    elseif(line MATCHES "^### (.+)")
      set(kind ${CMAKE_MATCH_1})
    elseif(line MATCHES "^- (.+)")
      set(item "${CMAKE_MATCH_1}")
    elseif(item AND line MATCHES "^  +(.+)")
      string(APPEND item " ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT entry)
    message(FATAL_ERROR "${in} names no release")
  endif()
  # The date in RFC 5322 form, its weekday by Sakamoto's method.
  set(names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  math(EXPR index "${month} - 1")
  list(GET names ${index} name)
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR w "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET weekdays ${w} weekday)
  file(WRITE ${out}.txt "kvconvert (${version}) unstable; urgency=medium\n\n${entry}\n"
       " -- ${CPACK_PACKAGE_CONTACT}  ${weekday}, ${day} ${name} ${year} 00:00:00 +0000\n")
  execute_process(COMMAND gzip -9n -c INPUT_FILE ${out}.txt OUTPUT_FILE ${out} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL windows)
  set(CPACK_ARCHIVE_WINDOWS_FILE_NAME KvFilter-${PROJECT_VERSION}-win64)
  # One folder in the archive, named like it, so that unpacking never scatters files.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)

  # Text files for Windows users, with the line ends Notepad has always shown.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt ${PROJECT_BINARY_DIR}/packaging/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt
          DESTINATION . COMPONENT windows)

  # SHA256SUMS, in sha256sum's format, for every file installed so far in this run: the install
  # manifest holds exactly those (without DESTDIR), so a file added to the component later is
  # listed too.
  install(CODE [[
    set(files ${CMAKE_INSTALL_MANIFEST_FILES})
    list(SORT files)
    set(sums "")
    foreach(file IN LISTS files)
      file(RELATIVE_PATH name "${CMAKE_INSTALL_PREFIX}" "${file}")
      if(NOT name STREQUAL "SHA256SUMS")
        file(SHA256 "$ENV{DESTDIR}${file}" sum)
        string(APPEND sums "${sum}  ${name}\n")
      endif()
    endforeach()
    message(STATUS "Writing: $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/SHA256SUMS")
    file(WRITE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/SHA256SUMS" "${sums}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/SHA256SUMS")
  ]] COMPONENT windows)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL kvconvert)
  set(CPACK_DEBIAN_KVCONVERT_PACKAGE_NAME kvconvert)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps works out Depends from the libraries the binary links.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_KVCONVERT_DESCRIPTION
      "convert between tabs and spaces, keeping display columns
kvconvert turns tabs into spaces, or runs of spaces into tabs, so that every
character stays in the display column it had at the given tab width. It
counts the double-byte characters of the East Asian code pages, UTF-8
characters by their display width and the Korvanel editor's four-byte
character escapes; it can leave spaces inside quoted strings alone, or
convert only the blanks that indent each line.

It runs the conversion engine of KvFilter, the tab and space filter library
for the Korvanel text editor, on files and pipes.")

  # The Debian copyright file: LICENSE's copyright line and permission text in its layout.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" match "${license}")
  set(KVF_COPYRIGHT "${CMAKE_MATCH_1}")
  string(FIND "${license}" "Permission is hereby" start)
  string(SUBSTRING "${license}" ${start} -1 text)
  string(STRIP "${text}" text)
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(KVF_LICENSE_TEXT " ${text}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in
                 ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)

  # The Debian changelog: CHANGELOG.md's newest release, one item per point.
  kvf_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kvconvert COMPONENT kvconvert)
endif()

include(CPack)
