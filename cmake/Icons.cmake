# The pictures, rendered from their SVG originals at build time, so that the SVGs stay the only
# pictures to edit:
# - for the icon theme the desktop reads: the application icon at the fixed sizes desktops and
#   software centres ask for, beside the scalable original and its symbolic variant;
# - for the resource bundle the window draws from: every icon and picture of our own as PNG. The
#   window then never renders an SVG, and the SVG renderer (librsvg, ~6 MiB of the UI process) is
#   never loaded; the theme's own icons come as PNG too (Adwaita ships them rendered).
set(HUB_ICON_SVG "${CMAKE_SOURCE_DIR}/resources/icons/${HUB_APP_ID}.svg")
set(HUB_ICON_SYMBOLIC_SVG "${CMAKE_SOURCE_DIR}/resources/icons/${HUB_APP_ID}-symbolic.svg")
set(HUB_ICON_SIZES 16 24 32 48 64 128 256 512)
set(HUB_ICON_PNG_DIR "${CMAKE_BINARY_DIR}/icons")
set(HUB_RESOURCE_ICON_DIR "${CMAKE_BINARY_DIR}/generated/resource-icons")

find_program(RSVG_CONVERT rsvg-convert)
find_program(GTK4_ENCODE_SYMBOLIC_SVG gtk4-encode-symbolic-svg)
if(NOT RSVG_CONVERT OR NOT GTK4_ENCODE_SYMBOLIC_SVG)
  message(FATAL_ERROR "Rendering the icons needs rsvg-convert and gtk4-encode-symbolic-svg "
                      "(Debian packages librsvg2-bin and libgtk-4-bin; scripts/install-deps.sh installs them)")
endif()

# hub_render_png(<svg> <png> <size> <what>): one square rendering.
function(hub_render_png svg png size what)
  get_filename_component(dir "${png}" DIRECTORY)
  add_custom_command(
    OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND "${RSVG_CONVERT}" --width=${size} --height=${size} --output "${png}" "${svg}"
    DEPENDS "${svg}"
    COMMENT "Rendering ${what} at ${size}×${size}")
endfunction()

# hub_theme_folder(<size> <scale> <folder-var> <pixels-var>): the theme's folder for an icon of
# <size> at <scale> ("32x32", or "32x32@2" at twice the density) and its width in pixels.
function(hub_theme_folder size scale folder_var pixels_var)
  set(folder "${size}x${size}")
  if(scale EQUAL 2)
    string(APPEND folder "@2")
  endif()
  math(EXPR pixels "${size} * ${scale}")
  set(${folder_var} "${folder}" PARENT_SCOPE)
  set(${pixels_var} "${pixels}" PARENT_SCOPE)
endfunction()

set(HUB_ICON_PNGS)
foreach(size IN LISTS HUB_ICON_SIZES)
  set(png "${HUB_ICON_PNG_DIR}/${size}x${size}/${HUB_APP_ID}.png")
  hub_render_png("${HUB_ICON_SVG}" "${png}" ${size} "the application icon")
  list(APPEND HUB_ICON_PNGS "${png}")
endforeach()
# Part of the default build, so that a plain "cmake --install" finds the renderings.
add_custom_target(hub_icons ALL DEPENDS ${HUB_ICON_PNGS})

# The resource bundle's icons, laid out as the hicolor theme's folders (a size and, for screens
# at twice the density, its "@2" twin) under the bundle's icon path. HUB_RESOURCE_ICONS lists
# them relative to HUB_RESOURCE_ICON_DIR, as the bundle's description names them.
set(HUB_RESOURCE_ICONS)
set(HUB_RESOURCE_ICON_FILES)

# The symbolic icons of our own, at the sizes the sidebar, header bar and menus draw them.
# GTK recolours an encoded ".symbolic.png" with the theme's colours, as it would the SVG.
file(GLOB HUB_SYMBOLIC_SVGS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/icons/scalable/actions/*-symbolic.svg")
foreach(svg IN LISTS HUB_SYMBOLIC_SVGS)
  get_filename_component(name "${svg}" NAME_WE)
  foreach(size 16 24 32 48)
    foreach(scale 1 2)
      hub_theme_folder(${size} ${scale} folder pixels)
      set(relative "icons/${folder}/actions/${name}.symbolic.png")
      set(png "${HUB_RESOURCE_ICON_DIR}/${relative}")
      get_filename_component(dir "${png}" DIRECTORY)
      add_custom_command(
        OUTPUT "${png}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
        COMMAND "${GTK4_ENCODE_SYMBOLIC_SVG}" -o "${dir}" "${svg}" ${pixels}x${pixels}
        DEPENDS "${svg}"
        COMMENT "Encoding ${name} at ${pixels}×${pixels}")
      list(APPEND HUB_RESOURCE_ICONS "${relative}")
      list(APPEND HUB_RESOURCE_ICON_FILES "${png}")
    endforeach()
  endforeach()
endforeach()

# The application icon as the window uses it, under a name of the bundle's own, so that an
# installed scalable copy under the application's id is never the one drawn: the X11 window icon
# (16, 32, 48), the loading screen (72) and the about window (128).
set(HUB_WINDOW_ICON_NAME "veltan-hub-window-icon")
foreach(entry 16:1 32:1 48:1 72:1 72:2 128:1 128:2)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 size)
  list(GET parts 1 scale)
  hub_theme_folder(${size} ${scale} folder pixels)
  set(relative "icons/${folder}/apps/${HUB_WINDOW_ICON_NAME}.png")
  hub_render_png("${HUB_ICON_SVG}" "${HUB_RESOURCE_ICON_DIR}/${relative}" ${pixels} "the window's icon")
  list(APPEND HUB_RESOURCE_ICONS "${relative}")
  list(APPEND HUB_RESOURCE_ICON_FILES "${HUB_RESOURCE_ICON_DIR}/${relative}")
endforeach()

# The sign-in screen's logo, drawn at 84 pixels: rendered for screens at twice the density and
# scaled down on the others.
set(relative "icons/logo.png")
hub_render_png("${CMAKE_SOURCE_DIR}/resources/icons/logo.svg" "${HUB_RESOURCE_ICON_DIR}/${relative}" 168 "the logo")
list(APPEND HUB_RESOURCE_ICONS "${relative}")
list(APPEND HUB_RESOURCE_ICON_FILES "${HUB_RESOURCE_ICON_DIR}/${relative}")
