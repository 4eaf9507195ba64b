# Installing busline as a system game (GNUInstallDirs) and packing it as a .deb with CPack.
#   cmake --install build/dev --prefix /tmp/p     the binary, data, desktop entry, icons,
#                                                 metainfo, man page, licence and credits
#   cd build/dev && cpack -G DEB                  busline_VERSION_ARCH.deb, installing into /usr
set(BL_APP_ID "net.busline.Busline" CACHE STRING "The reverse-domain id of the desktop entry and metainfo")

install(TARGETS busline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The data folder the program looks for beside itself (<bin>/../share/busline): every asset
# folder (levels, district maps, models, sounds, translations), not the scripts that made them.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/busline
  PATTERN "*.sh" EXCLUDE PATTERN "*.py" EXCLUDE PATTERN "*.blend*" EXCLUDE PATTERN "*.md" EXCLUDE)

set(bl_dist ${CMAKE_BINARY_DIR}/dist)
configure_file(${CMAKE_SOURCE_DIR}/dist/busline.desktop.in ${bl_dist}/${BL_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/busline.metainfo.xml.in ${bl_dist}/${BL_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/busline.6.in ${bl_dist}/busline.6 @ONLY)
install(FILES ${bl_dist}/${BL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${bl_dist}/${BL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${bl_dist}/busline.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CREDITS.md ${CMAKE_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The hicolor icons, drawn by the game's own icon code at every size a desktop asks for.
set(BL_ICON_SIZES 16 22 24 32 48 64 128 256 512)
if(TARGET bl_desktop)
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
  add_executable(busline_make_icons ${CMAKE_SOURCE_DIR}/tools/make_icons.cpp
    ${CMAKE_SOURCE_DIR}/desktop/app_icon.cpp)
  target_include_directories(busline_make_icons PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(busline_make_icons PRIVATE PkgConfig::STB)
  set(bl_icon_files "")
  foreach(size ${BL_ICON_SIZES})
    list(APPEND bl_icon_files ${bl_dist}/icons/${size}x${size}.png)
  endforeach()
  add_custom_command(OUTPUT ${bl_icon_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bl_dist}/icons
    COMMAND busline_make_icons ${bl_dist}/icons ${BL_ICON_SIZES}
    DEPENDS busline_make_icons
    COMMENT "Drawing the game's icons")
  add_custom_target(busline_icons ALL DEPENDS ${bl_icon_files})
  foreach(size ${BL_ICON_SIZES})
    install(FILES ${bl_dist}/icons/${size}x${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME ${BL_APP_ID}.png)
  endforeach()
endif()

# The .deb: installed into /usr, the program in /usr/bin, its libraries found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME busline)
set(CPACK_PACKAGE_VENDOR "The Busline developers")
set(CPACK_PACKAGE_CONTACT "The Busline developers <busline@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "city-bus driving game")
set(CPACK_PACKAGE_DESCRIPTION "A single-player 3D city-bus driving game with cargo-truck missions.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_GENERATOR DEB)
include(CPack)

if(GTest_FOUND AND TARGET busline_make_icons AND NOT BL_SANITIZE)
  add_test(NAME install COMMAND bash ${CMAKE_SOURCE_DIR}/tools/install_test.sh ${CMAKE_BINARY_DIR})
  # Packing strips and scans the program on every core: never beside a window test, whose
  # frame timings it would upset.
  set_tests_properties(install PROPERTIES LABELS install TIMEOUT 300 RESOURCE_LOCK xdisplay)
endif()
