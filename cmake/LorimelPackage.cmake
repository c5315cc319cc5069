# The installed layout beyond what each folder installs itself, and the
# Debian package (cpack, "make package" in the build tree).
#   bin/lorimel
#   lib/lorimel/       libSolcaro.so, lorimel-encodercheck, libOggVorbis.so,
#                      libLorimelTags.so, libLorimelVideo.so,
#                      libLorimelDownload.so, libLorimelSound.so, Players/
#   share/lorimel/     Langs, Colors, CurrentColor.clr, Demo (the first start
#                      seeds the user's program folder from here)
#   share/applications, share/icons, share/metainfo, share/man/man1
include_guard(GLOBAL)

# The installed program's player plug-ins, beside the ripper library.
install(DIRECTORY DESTINATION lib/lorimel/Players)

# The Ogg Vorbis encoder library is made in a folder that may be added after
# this file is read: its rule is decided once every folder is known.
function(_lorimel_install_late_libraries)
  if(TARGET OggVorbis)
    install(TARGETS OggVorbis LIBRARY DESTINATION lib/lorimel)
  else()
    message(STATUS "No OggVorbis target: libOggVorbis.so is not installed")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _lorimel_install_late_libraries)

# The package's documentation, as Debian expects it (compressed when the
# package is made, see package-prebuild.cmake).
configure_file("${PROJECT_SOURCE_DIR}/data/debian/changelog.in"
               "${PROJECT_BINARY_DIR}/debian/changelog" @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lorimel)
set(CPACK_PACKAGE_VENDOR "Lorimel developers")
set(CPACK_PACKAGE_CONTACT "Lorimel developers <dev@lorimel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast player for audio, video and playlists")
set(CPACK_PACKAGE_DESCRIPTION
    "Lorimel plays MP3, MP2, Ogg Vorbis, WMA, WAV, FLAC, Opus and M4A/AAC audio
and AVI, MPEG, VOB, MOV and WMV video, keeps a playlist with repeat and
shuffle, shows and edits the ID3v1 tag of the track that plays, records from
the sound card's inputs, rips audio CDs to MP3, Ogg Vorbis or WAV and
recolours every window with named colour schemes.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The machine's own architecture, as the package manager names it.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE lorimel_deb_arch
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE lorimel_deb_arch_result)
if(NOT lorimel_deb_arch_result EQUAL 0 OR lorimel_deb_arch STREQUAL "")
  set(lorimel_deb_arch "${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${lorimel_deb_arch}")
set(CPACK_PACKAGE_FILE_NAME "lorimel_${PROJECT_VERSION}_${lorimel_deb_arch}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program and its libraries link (dpkg-shlibdeps), and the
# ones they load at run time: the MP3 encoder (also linked by the ripper),
# the playback library and Qt's X11 platform plug-in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmp3lame0, libmpv2 | libmpv1, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package-prebuild.cmake")
set(LORIMEL_PACKAGE_DOCS "${PROJECT_SOURCE_DIR}/data/debian/copyright"
    "${PROJECT_BINARY_DIR}/debian/changelog")
set(CPACK_INSTALL_SCRIPTS "")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/LorimelCPackOptions.cmake")
file(WRITE "${PROJECT_BINARY_DIR}/LorimelCPackOptions.cmake"
     "set(LORIMEL_PACKAGE_DOCS \"${LORIMEL_PACKAGE_DOCS}\")\n")
include(CPack)
