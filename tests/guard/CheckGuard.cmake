# Holds the layering guard to its word: it must pass a tree in order written with every include
# form it reads, and reject each known-bad tree under cases/ with the reason that tree is bad.
#
#   cmake -DGUARD=<repo>/tests/guard/CheckLayering.cmake -DCASES=<repo>/tests/guard/cases -P CheckGuard.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT GUARD OR NOT CASES)
  message(FATAL_ERROR "GUARD and CASES must be set")
endif()

set(failures)

# Runs the guard over cases/<name>/src with `core` as its core sources (relative to that src)
# and checks the outcome: `expected` is "holds", or a regular expression its refusal must match.
function(expect name core expected)
  set(source_dir "${CASES}/${name}/src")
  set(core_sources)
  foreach(file IN LISTS core)
    list(APPEND core_sources "${source_dir}/${file}")
  endforeach()
  list(JOIN core_sources ";" core_list)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${source_dir}" "-DCORE_SOURCES=${core_list}" -P "${GUARD}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "holds")
    if(NOT result EQUAL 0)
      list(APPEND failures "${name}: the guard refused a tree in order:\n${output}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${name}: the guard passed a tree it must refuse")
  elseif(NOT output MATCHES "${expected}")
    list(APPEND failures "${name}: the guard refused it, but not for \"${expected}\":\n${output}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect(holds "base/Text.cpp;session/Store.cpp" holds)
expect(upward-quoted "base/Text.hpp" "base/Text.hpp: includes web/Pool.hpp from a folder above its own")
expect(upward-angled "session/Store.hpp" "session/Store.hpp: includes web/Pool.hpp from a folder above its own")
expect(upward-relative "session/Store.cpp" "session/Store.cpp: includes web/Pool.hpp from a folder above its own")
expect(core-bare "base/Core.cpp" "base/Helper.hpp: a core file includes <glib.h>")
expect(core-angled "session/Core.cpp" "base/Widgets.hpp: a core file includes <gtk/gtk.h>")
expect(unknown-folder "base/Text.hpp" "extra/Thing.hpp: its folder is not in the layer order")

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The layering guard does not keep its word:\n  ${text}")
endif()
message(STATUS "The layering guard passes the tree in order and refuses every bad one")
