# The application icon for the icon theme: the scalable original, PNG renderings of it for the
# fixed sizes desktops and software centres ask for, and a symbolic variant. The PNGs are
# rendered from the SVG at build time, so the SVG stays the only picture to edit.
set(HUB_ICON_SVG "${CMAKE_SOURCE_DIR}/resources/icons/${HUB_APP_ID}.svg")
set(HUB_ICON_SYMBOLIC_SVG "${CMAKE_SOURCE_DIR}/resources/icons/${HUB_APP_ID}-symbolic.svg")
set(HUB_ICON_SIZES 16 24 32 48 64 128 256 512)
set(HUB_ICON_PNG_DIR "${CMAKE_BINARY_DIR}/icons")

find_program(RSVG_CONVERT rsvg-convert)
set(HUB_ICON_PNGS)
if(RSVG_CONVERT)
  foreach(size IN LISTS HUB_ICON_SIZES)
    set(png "${HUB_ICON_PNG_DIR}/${size}x${size}/${HUB_APP_ID}.png")
    add_custom_command(
      OUTPUT "${png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${HUB_ICON_PNG_DIR}/${size}x${size}"
      COMMAND "${RSVG_CONVERT}" --width=${size} --height=${size} --output "${png}" "${HUB_ICON_SVG}"
      DEPENDS "${HUB_ICON_SVG}"
      COMMENT "Rendering the ${size}×${size} application icon")
    list(APPEND HUB_ICON_PNGS "${png}")
  endforeach()
else()
  message(WARNING "rsvg-convert was not found (Debian package librsvg2-bin): only the scalable "
                  "application icon is installed")
endif()
# Part of the default build, so that a plain "cmake --install" finds the renderings.
add_custom_target(hub_icons ALL DEPENDS ${HUB_ICON_PNGS})
