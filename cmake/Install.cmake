# Install layout: bin/veltan-hub beside share/cz.veltan.Hub/ (Info.plist, schema), plus what
# desktops and software centres look for in the shared places: the desktop file, the icons,
# the AppStream metainfo and the schema for the system-wide GSettings database.
include(GNUInstallDirs)

set(HUB_HOMEPAGE_URL "https://www.veltan.cz/hub/" CACHE STRING "home page named in the AppStream metainfo")
set(HUB_SCREENSHOT_BASE_URL "https://www.veltan.cz/hub/screenshots/"
    CACHE STRING "address under which the pictures of docs/screenshots are published")
set(HUB_METAINFO "${CMAKE_BINARY_DIR}/${HUB_APP_ID}.metainfo.xml")
configure_file(resources/${HUB_APP_ID}.metainfo.xml.in "${HUB_METAINFO}" @ONLY)

install(TARGETS veltan-hub RUNTIME DESTINATION bin)
install(FILES "${HUB_INFO_PLIST}" DESTINATION "${HUB_DATA_SUBDIR}")
install(FILES "${HUB_SCHEMA_XML}" "${HUB_SCHEMA_DIR}/gschemas.compiled" DESTINATION "${HUB_DATA_SUBDIR}/schemas")
install(FILES resources/${HUB_APP_ID}.desktop DESTINATION share/applications)
install(FILES "${HUB_METAINFO}" DESTINATION share/metainfo)
install(FILES "${HUB_ICON_SVG}" DESTINATION share/icons/hicolor/scalable/apps)
install(FILES "${HUB_ICON_SYMBOLIC_SVG}" DESTINATION share/icons/hicolor/symbolic/apps)
foreach(png IN LISTS HUB_ICON_PNGS)
  get_filename_component(size_dir "${png}" DIRECTORY)
  get_filename_component(size "${size_dir}" NAME)
  install(FILES "${png}" DESTINATION share/icons/hicolor/${size}/apps)
endforeach()
# The session bus starts the client when the desktop activates it (the desktop file is
# D-Bus activatable: a click on a notification of a client that is not running). The bus
# needs the executable's absolute path, which is known only when installing: a package's
# prefix is not the build's.
install(CODE "
  set(HUB_BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
  configure_file(\"${CMAKE_SOURCE_DIR}/resources/${HUB_APP_ID}.service.in\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/dbus-1/services/${HUB_APP_ID}.service\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/dbus-1/services/${HUB_APP_ID}.service\")
")
# Debian's GLib compiles this folder on its own (a dpkg trigger); the client itself reads the
# compiled copy in its data folder.
install(FILES "${HUB_SCHEMA_XML}" DESTINATION share/glib-2.0/schemas)

include(cmake/Package.cmake)
