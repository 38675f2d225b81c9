# Install rules of the whole suite. Under a prefix: the programs in bin/, the suite's shared
# libraries in lib/kp9/ (private to the suite: no versioned names, no headers), language files
# and help pages in share/kp9/.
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
