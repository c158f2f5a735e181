# Installing and packaging: the program, its launcher entry and its icon in the hicolor theme
# (`cmake --install`, the Makefile's `install`), and a Debian package of the same files (`cpack`,
# the Makefile's `package`). Included by the root CMakeLists.txt after the program's target.
include(GNUInstallDirs)
install(TARGETS velmo-desktop RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# Debug information: installed by `cmake --install`, left out of the package.
install(FILES "$<TARGET_FILE:velmo-desktop>.debug" DESTINATION "${CMAKE_INSTALL_LIBDIR}/debug/${CMAKE_INSTALL_BINDIR}"
        COMPONENT debug)

# The icon: scalable, and rendered at the usual sizes when the program is built.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(VELMO_ICON_SOURCE "${CMAKE_SOURCE_DIR}/packaging/icon.svg")
set(VELMO_ICON_PNGS)
foreach(size 16 24 32 48 64 128 256 512)
  set(png "${CMAKE_BINARY_DIR}/icons/${size}x${size}/${VELMO_IDENTIFIER}.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}x${size}"
    COMMAND "${RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${VELMO_ICON_SOURCE}"
    DEPENDS "${VELMO_ICON_SOURCE}" VERBATIM)
  list(APPEND VELMO_ICON_PNGS "${png}")
  install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_target(velmo_icons ALL DEPENDS ${VELMO_ICON_PNGS})
install(FILES "${VELMO_ICON_SOURCE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${VELMO_IDENTIFIER}.svg")

# The launcher entry, written at install time: it names the program by its installed path.
install(CODE "
  set(VELMO_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velmo-desktop\")
  set(VELMO_PRODUCT_NAME \"${VELMO_PRODUCT_NAME}\")
  set(VELMO_DESCRIPTION \"${VELMO_DESCRIPTION}\")
  set(VELMO_IDENTIFIER \"${VELMO_IDENTIFIER}\")
  # Staged in a folder per destination: installs into other prefixes may run at the same time.
  string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(staged \"${CMAKE_BINARY_DIR}/launcher/\${destination}/${VELMO_IDENTIFIER}.desktop\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/launcher.desktop.in\" \"\${staged}\" @ONLY)
  file(INSTALL \"\${staged}\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
")

# The Debian package: the files above but the debug information, installed under /usr. Its
# dependencies are those of the libraries the program links (dpkg-shlibdeps), the CJK font the
# interface is drawn in and the open command; pkexec installs updates of a system-wide install.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${VELMO_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${VELMO_VERSION}")
set(CPACK_PACKAGE_VENDOR "${VELMO_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${VELMO_AUTHORS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VELMO_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
include(CPack)
