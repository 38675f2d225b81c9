# Install rules and the Debian package of the whole suite. Under a prefix: the programs in bin/,
# the suite's shared libraries in lib/<multiarch>/kp9/ under every prefix, as Debian places them
# under /usr (lib/kp9/ where the compiler names no multiarch folder; private to the suite: no
# versioned names, no headers; the one layout also keeps CPack from adding ldconfig calls, which
# it does for libraries one folder below lib/), language files, help pages and the
# manual in share/kp9/, manual pages in share/man/man1, the copyright file and changelog in
# share/doc/kp9, and the freedesktop pieces (desktop entries, icons in the hicolor theme, the
# ".kpf" MIME type, AppStream metadata) in share/applications, share/icons, share/mime,
# share/metainfo. The programs find libraries and data relative to their own folder, so an
# installed tree can move.
include(GNUInstallDirs)

if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KP_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/kp9)
else()
  set(KP_INSTALL_LIBDIR lib/kp9)
endif()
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
# Every shared library names the C library it runs on, as Debian's checks want, even when
# --as-needed would drop it (libtesselib.so calls it only through the C++ library).
foreach(lib pellcam korcamapi tesselib)
  target_link_options(${lib} PRIVATE "LINKER:--push-state,--no-as-needed,-lc,--pop-state")
endforeach()

install(TARGETS Kp9 PellixCapture Korvane_Uninstall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS pellcam korcamapi tesselib LIBRARY DESTINATION ${KP_INSTALL_LIBDIR})

set(_kp_res ${CMAKE_SOURCE_DIR}/resources)
foreach(folder Language Guide)
  if(EXISTS ${_kp_res}/analysis/${folder})
    install(DIRECTORY ${_kp_res}/analysis/${folder} DESTINATION ${KP_INSTALL_DATADIR})
  endif()
endforeach()
# Where Help > Manual looks: the data folder's Documentation/<program>.pdf.
install(FILES ${CMAKE_BINARY_DIR}/bin/Documentation/Kp9.pdf DESTINATION ${KP_INSTALL_DATADIR}/Documentation)

# Manual pages made from each program's --help and --version at build time (the programs answer
# both without a display), compressed as Debian wants them: gzip -9, no name or time stamp.
find_program(KP_HELP2MAN help2man)
find_program(KP_GZIP gzip REQUIRED)
if(NOT KP_HELP2MAN)
  message(FATAL_ERROR "help2man is missing (the manual pages are made with it): run scripts/install-deps")
endif()
set(_kp_man_pages)
foreach(entry "Kp9|analysis application of the Kp9 imaging suite for optical microscopy"
              "PellixCapture|capture console of the Kp9 imaging suite"
              "Korvane_Uninstall|uninstall helper of the Kp9 imaging suite")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 prog)
  list(GET entry 1 what)
  set(page ${CMAKE_BINARY_DIR}/man/${prog}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${KP_HELP2MAN} --no-info --section=1 --name=${what} --output=${page} $<TARGET_FILE:${prog}>
    COMMAND ${KP_GZIP} -9nf ${page}
    DEPENDS ${prog}
    VERBATIM)
  list(APPEND _kp_man_pages ${page}.gz)
endforeach()
add_custom_target(kp_man_pages ALL DEPENDS ${_kp_man_pages})
install(FILES ${_kp_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file and the Debian changelog (a native package's: changelog.gz).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${CMAKE_COMMAND} -E copy ${_kp_res}/debian/changelog ${CMAKE_BINARY_DIR}/doc/changelog
  COMMAND ${KP_GZIP} -9nf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${_kp_res}/debian/changelog
  VERBATIM)
add_custom_target(kp_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${_kp_res}/debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kp9)

install(FILES ${_kp_res}/desktop/kp9.desktop ${_kp_res}/desktop/pellixcapture.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Drawn as SVG; the PNG sizes were rendered from it with rsvg-convert.
install(DIRECTORY ${_kp_res}/desktop/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${_kp_res}/desktop/kp9-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME kp9.xml)
install(FILES ${_kp_res}/desktop/org.example.kp9.Kp9.metainfo.xml ${_kp_res}/desktop/org.example.kp9.PellixCapture.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The same icons compiled into the programs: their windows' icon when the icon theme has none
# (kp::ui::ProgramIcon).
foreach(entry "Kp9|kp9" "PellixCapture|pellixcapture")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 prog)
  list(GET entry 1 icon)
  file(GLOB _kp_icon_pngs ${_kp_res}/desktop/icons/hicolor/*/apps/${icon}.png)
  qt_add_resources(${prog} ${icon}_icons PREFIX /bundled BASE ${_kp_res}/desktop/icons
                   FILES ${_kp_icon_pngs})
endforeach()

# The package. dpkg's triggers of desktop-file-utils, shared-mime-info and the icon theme refresh
# their caches when it is installed or removed, so it needs no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kp9)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "imaging suite for optical microscopy")
# Lines of at most 80 columns, as Debian's descriptions want them.
set(CPACK_PACKAGE_DESCRIPTION
    "The analysis application Kp9 (live picture, capture, processing, composition,\n"
    "measurement, annotation, image database), the capture console PellixCapture,\n"
    "the camera library libpellcam.so with the simulated camera library\n"
    "libkorcamapi.so, the stitching library libtesselib.so and the uninstall helper\n"
    "Korvane_Uninstall.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Whoever builds the package names themselves here (scripts/package passes it on); by default the
# project's own name at a reserved example address.
set(KP_PACKAGE_MAINTAINER "Kp9 developers <kp9@example.org>" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KP_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are in the package: dpkg-shlibdeps looks them up there, not in other packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# Loaded by Qt at run time rather than linked: the database's SQLite driver.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
# Mail reports hand over to the desktop's mail client through xdg-email.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)

# Installs into a temporary prefix, moves it, and starts the installed programs from there; in a
# tree without sanitizers (what the package is made from) it also makes the package and runs
# lintian on it.
if(KP_BUILD_TESTS)
  set(_kp_check_package "")
  if(NOT KP_SANITIZE)
    set(_kp_check_package package)
  endif()
  add_test(NAME install_tree
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install/test_install.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
                   ${_kp_check_package})
  set_tests_properties(install_tree PROPERTIES TIMEOUT 900)
endif()
