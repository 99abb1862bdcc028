# What `cmake --install` puts in place, and the Debian package CPack makes of it.

# Debian keeps manual pages and changelogs compressed, without a time stamp in the gzip header,
# so that the same sources give the same package.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(mirto_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()
mirto_gzip(${PROJECT_SOURCE_DIR}/doc/mirto.1 ${PROJECT_BINARY_DIR}/mirto.1.gz)
mirto_gzip(${PROJECT_SOURCE_DIR}/doc/changelog ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
add_custom_target(mirto_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/mirto.1.gz
                                         ${PROJECT_BINARY_DIR}/changelog.Debian.gz)

include(GNUInstallDirs)
install(TARGETS mirto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/mirto.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES doc/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirto)
# Files only the Debian package carries (make install leaves this component out).
install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirto COMPONENT debian)
# The package is not uploaded to Debian, so its first changelog entry closes no bug report.
install(FILES doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME mirto COMPONENT debian)

set(CPACK_PACKAGE_NAME mirto)
set(CPACK_PACKAGE_VENDOR "The MIRTO developers")
set(CPACK_PACKAGE_CONTACT "The MIRTO developers <mirto@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record, keep and plot the frequency response of audio equipment")
# Lines of the description stay within 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "MIRTO is a full-screen terminal program for the frequency response of a
piece of audio equipment: its response in dB at 13 bands from 31.5 Hz to
20 kHz, a description and 15 lines of text. It keeps measurements in data
files of its own, writes a tabular report, draws the response chart as a
sixel image or in characters, and prints through CUPS.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the libraries the binary is linked against, as dpkg-shlibdeps
# finds them, zlib, which `mirto chart` opens to write a PNG, and FFTW, which measuring opens
# for its transforms. libcups is opened only at the first printout, cairo at the first PDF
# page, libsndfile at the first audio file and PortAudio at the first live measurement:
# recommended, not needed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zlib1g, libfftw3-double3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2, libcairo2, libsndfile1, libportaudio2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client, xterm")
include(CPack)
