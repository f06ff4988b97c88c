# Fails when a source file breaks the folder order or a core file reaches GLib or GTK.
#
#   cmake -DSOURCE_DIR=<repo>/src -DCORE_SOURCES="a.cpp;b.cpp" -P CheckLayering.cmake
#
# Folders depend one way, each only on those before it in LAYERS; a file may include its own
# folder and any folder below. Core sources (and every project header they reach) must not
# include a GLib, GTK or WebKit header: the core builds and is tested without them.
#
# A project header is found as the compiler finds it, whatever the include's form: a quoted name
# beside the including file first ("Helper.hpp", "../web/X.hpp"), then below SOURCE_DIR
# ("session/X.hpp"); an angled name below SOURCE_DIR when it starts with a folder there
# (<session/X.hpp>). tests/guard/CheckGuard.cmake holds the guard to that.

cmake_minimum_required(VERSION 3.25)

set(LAYERS base sections session web ui desktop app)
set(FORBIDDEN_IN_CORE "^(glib|gio|gobject|gmodule|gtk|gdk|gsk|adwaita|webkit|jsc|libsoup|libsecret|epoxy|pango|cairo)[-/.0-9]")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

function(layer_of path out)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
  string(REGEX MATCH "^[^/]+" folder "${relative}")
  list(FIND LAYERS "${folder}" index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# The quoted and angled includes of a file.
function(includes_of path quoted_out angled_out)
  file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(quoted)
  set(angled)
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      list(APPEND quoted "${CMAKE_MATCH_1}")
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      list(APPEND angled "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${quoted_out} "${quoted}" PARENT_SCOPE)
  set(${angled_out} "${angled}" PARENT_SCOPE)
endfunction()

# The project file an include names, or "" when it names none (a system or library header).
function(project_file_of path include angled out)
  get_filename_component(folder "${path}" DIRECTORY)
  set(found "")
  if(NOT angled AND EXISTS "${folder}/${include}" AND NOT IS_DIRECTORY "${folder}/${include}")
    set(found "${folder}/${include}")
  elseif(EXISTS "${SOURCE_DIR}/${include}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${include}")
    string(REGEX MATCH "^[^/]+" first "${include}")
    if(NOT angled OR IS_DIRECTORY "${SOURCE_DIR}/${first}")
      set(found "${SOURCE_DIR}/${include}")
    endif()
  endif()
  if(found)
    get_filename_component(found "${found}" ABSOLUTE)
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The project files a file includes, in every form.
function(project_includes_of path out)
  includes_of("${path}" quoted angled)
  set(files)
  foreach(include IN LISTS quoted)
    project_file_of("${path}" "${include}" FALSE file)
    if(file)
      list(APPEND files "${file}")
    endif()
  endforeach()
  foreach(include IN LISTS angled)
    project_file_of("${path}" "${include}" TRUE file)
    if(file)
      list(APPEND files "${file}")
    endif()
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(failures)

# The folder order, for every file below src/ (main.cpp at the top may use anything).
file(GLOB_RECURSE all_files "${SOURCE_DIR}/*/*.hpp" "${SOURCE_DIR}/*/*.cpp")
foreach(path IN LISTS all_files)
  layer_of("${path}" own)
  if(own EQUAL -1)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
    list(APPEND failures "${relative}: its folder is not in the layer order (${LAYERS})")
    continue()
  endif()
  project_includes_of("${path}" included)
  foreach(file IN LISTS included)
    layer_of("${file}" theirs)
    if(theirs GREATER own)
      file(RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
      file(RELATIVE_PATH theirs_relative "${SOURCE_DIR}" "${file}")
      list(APPEND failures "${relative}: includes ${theirs_relative} from a folder above its own")
    endif()
  endforeach()
endforeach()

# The core: every project file a core source reaches, and none of them may include GLib/GTK.
set(pending)
foreach(source IN LISTS CORE_SOURCES)
  if(IS_ABSOLUTE "${source}")
    list(APPEND pending "${source}")
  else()
    list(APPEND pending "${SOURCE_DIR}/../${source}")
  endif()
endforeach()
set(seen)
set(reached_from_core)
while(pending)
  list(POP_FRONT pending path)
  get_filename_component(path "${path}" ABSOLUTE)
  if(path IN_LIST seen)
    continue()
  endif()
  list(APPEND seen "${path}")
  if(NOT EXISTS "${path}")
    list(APPEND failures "${path}: listed as a core source but missing")
    continue()
  endif()
  includes_of("${path}" quoted angled)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
  foreach(include IN LISTS angled)
    if(include MATCHES "${FORBIDDEN_IN_CORE}")
      list(APPEND failures "${relative}: a core file includes <${include}>")
    endif()
  endforeach()
  project_includes_of("${path}" included)
  list(APPEND pending ${included})
endwhile()

list(LENGTH seen core_files)
if(core_files EQUAL 0)
  list(APPEND failures "no core sources were given")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
list(LENGTH all_files checked)
message(STATUS "Layering holds: ${checked} files in order, ${core_files} core files free of GLib and GTK")
