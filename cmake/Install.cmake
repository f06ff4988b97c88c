# Install layout: bin/veltan-hub beside share/cz.veltan.Hub/ (Info.plist, schema), plus the
# desktop file, the icon and the schema in the places desktops look for them.
include(GNUInstallDirs)
install(TARGETS veltan-hub RUNTIME DESTINATION bin)
install(FILES "${HUB_INFO_PLIST}" DESTINATION "${HUB_DATA_SUBDIR}")
install(FILES "${HUB_SCHEMA_XML}" "${HUB_SCHEMA_DIR}/gschemas.compiled" DESTINATION "${HUB_DATA_SUBDIR}/schemas")
install(FILES resources/${HUB_APP_ID}.desktop DESTINATION share/applications)
install(FILES resources/icons/${HUB_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES "${HUB_SCHEMA_XML}" DESTINATION share/glib-2.0/schemas)
