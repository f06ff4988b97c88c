# Generated data: Info.plist, the compiled GSettings schema and the GResource bundle.
include(cmake/Icons.cmake)
set(HUB_XCCONFIG "${CMAKE_SOURCE_DIR}/Config/App.xcconfig" CACHE FILEPATH "xcconfig that fills Info.plist")

set(HUB_INFO_PLIST "${HUB_BUILD_DATA_DIR}/Info.plist")
add_custom_command(
  OUTPUT "${HUB_INFO_PLIST}"
  COMMAND ${CMAKE_COMMAND} -DXCCONFIG=${HUB_XCCONFIG} -DVERSION=${PROJECT_VERSION} -DOUTPUT=${HUB_INFO_PLIST}
          -P ${CMAKE_SOURCE_DIR}/cmake/GenerateInfoPlist.cmake
  DEPENDS "${HUB_XCCONFIG}" ${CMAKE_SOURCE_DIR}/cmake/GenerateInfoPlist.cmake ${CMAKE_SOURCE_DIR}/CMakeLists.txt
  COMMENT "Filling Info.plist from ${HUB_XCCONFIG}")

set(HUB_SCHEMA_XML "${CMAKE_SOURCE_DIR}/resources/${HUB_APP_ID}.gschema.xml")
set(HUB_SCHEMA_DIR "${HUB_BUILD_DATA_DIR}/schemas")
add_custom_command(
  OUTPUT "${HUB_SCHEMA_DIR}/gschemas.compiled"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${HUB_SCHEMA_DIR}"
  COMMAND ${CMAKE_COMMAND} -E copy "${HUB_SCHEMA_XML}" "${HUB_SCHEMA_DIR}/"
  COMMAND glib-compile-schemas --strict "${HUB_SCHEMA_DIR}"
  DEPENDS "${HUB_SCHEMA_XML}"
  COMMENT "Compiling the GSettings schema")

# The bundle is described by resources/hub.gresource.xml plus the icons rendered at build time
# (cmake/Icons.cmake), which are added to a copy of the description in the build tree.
set(HUB_GRESOURCE_SOURCE_XML "${CMAKE_SOURCE_DIR}/resources/hub.gresource.xml")
set(HUB_GRESOURCE_XML "${CMAKE_BINARY_DIR}/generated/hub.gresource.xml")
set(HUB_GRESOURCE_C "${CMAKE_BINARY_DIR}/generated/hub-resources.c")
set(HUB_GRESOURCE_ICON_ENTRIES "")
foreach(relative IN LISTS HUB_RESOURCE_ICONS)
  string(APPEND HUB_GRESOURCE_ICON_ENTRIES "    <file>${relative}</file>\n")
endforeach()
file(READ "${HUB_GRESOURCE_SOURCE_XML}" HUB_GRESOURCE_XML_TEXT)
string(REPLACE "  </gresource>" "${HUB_GRESOURCE_ICON_ENTRIES}  </gresource>" HUB_GRESOURCE_XML_TEXT
               "${HUB_GRESOURCE_XML_TEXT}")
file(CONFIGURE OUTPUT "${HUB_GRESOURCE_XML}" CONTENT "${HUB_GRESOURCE_XML_TEXT}")
execute_process(
  COMMAND glib-compile-resources --generate-dependencies --sourcedir=${CMAKE_SOURCE_DIR}/resources
          ${HUB_GRESOURCE_SOURCE_XML}
  OUTPUT_VARIABLE HUB_GRESOURCE_DEPS_RAW OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\n" ";" HUB_GRESOURCE_DEPS "${HUB_GRESOURCE_DEPS_RAW}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HUB_GRESOURCE_SOURCE_XML})
add_custom_command(
  OUTPUT "${HUB_GRESOURCE_C}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND glib-compile-resources --generate-source --manual-register --c-name hub_resources
          --sourcedir=${CMAKE_SOURCE_DIR}/resources --sourcedir=${HUB_RESOURCE_ICON_DIR}
          --target=${HUB_GRESOURCE_C} ${HUB_GRESOURCE_XML}
  DEPENDS ${HUB_GRESOURCE_XML} ${HUB_GRESOURCE_DEPS} ${HUB_RESOURCE_ICON_FILES}
  COMMENT "Bundling resources")
set_source_files_properties("${HUB_GRESOURCE_C}" PROPERTIES GENERATED TRUE COMPILE_OPTIONS "-Wno-overlength-strings")

add_custom_target(hub_data ALL DEPENDS "${HUB_INFO_PLIST}" "${HUB_SCHEMA_DIR}/gschemas.compiled")
