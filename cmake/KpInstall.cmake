# Install rules and the Debian package of the whole suite. Under a prefix: the programs in bin/,
# the suite's shared libraries in lib/kp9/ (private to the suite: no versioned names, no headers),
# language files and help pages in share/kp9/, and the freedesktop pieces (desktop entries, icons
# in the hicolor theme, the ".kpf" MIME type) in share/applications, share/icons, share/mime.
# The programs find libraries and data relative to their own folder, so an installed tree can move.
include(GNUInstallDirs)

set(KP_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/kp9)
set(KP_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kp9)
foreach(dir CMAKE_INSTALL_BINDIR KP_INSTALL_LIBDIR KP_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix (the programs find their files from bin/)")
  endif()
endforeach()

# The one rule both programs use for their data (kp::sys::ProgramDataFolder): this folder, seen
# from the programs' folder, when it exists; else the programs' folder (the build tree).
file(RELATIVE_PATH _kp_data_from_bin /${CMAKE_INSTALL_BINDIR} /${KP_INSTALL_DATADIR})
target_compile_definitions(kp_system PRIVATE KP_DATA_FROM_BIN="${_kp_data_from_bin}")

file(RELATIVE_PATH _kp_lib_from_bin /${CMAKE_INSTALL_BINDIR} /${KP_INSTALL_LIBDIR})
set_target_properties(Kp9 PellixCapture PROPERTIES INSTALL_RPATH "$ORIGIN/${_kp_lib_from_bin}")
set_target_properties(Korvane_Uninstall PROPERTIES INSTALL_RPATH "")
# libpellcam.so finds libkorcamapi.so beside itself.
set_target_properties(pellcam korcamapi tesselib PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS Kp9 PellixCapture Korvane_Uninstall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS pellcam korcamapi tesselib LIBRARY DESTINATION ${KP_INSTALL_LIBDIR})

set(_kp_res ${CMAKE_SOURCE_DIR}/resources)
foreach(folder Language Guide)
  if(EXISTS ${_kp_res}/analysis/${folder})
    install(DIRECTORY ${_kp_res}/analysis/${folder} DESTINATION ${KP_INSTALL_DATADIR})
  endif()
endforeach()

install(FILES ${_kp_res}/desktop/kp9.desktop ${_kp_res}/desktop/pellixcapture.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Drawn as SVG; the PNG sizes were rendered from it with rsvg-convert.
install(DIRECTORY ${_kp_res}/desktop/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${_kp_res}/desktop/kp9-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME kp9.xml)

# The package. dpkg's triggers of desktop-file-utils, shared-mime-info and the icon theme refresh
# their caches when it is installed or removed, so it needs no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kp9)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "imaging suite for optical microscopy")
set(CPACK_PACKAGE_DESCRIPTION
    "The analysis application Kp9 (live picture, capture, processing, composition, measurement,\n"
    "annotation, image database), the capture console PellixCapture, the camera library\n"
    "libpellcam.so with the simulated camera library libkorcamapi.so, the stitching library\n"
    "libtesselib.so and the uninstall helper Korvane_Uninstall.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kp9 developers <kp9@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are in the package: dpkg-shlibdeps looks them up there, not in other packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# Loaded by Qt at run time rather than linked: the database's SQLite driver.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
# Mail reports hand over to the desktop's mail client through xdg-email.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)

# Installs into a temporary prefix, moves it, and starts the installed programs from there.
if(KP_BUILD_TESTS)
  add_test(NAME install_tree
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install/test_install.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(install_tree PROPERTIES TIMEOUT 600)
endif()
