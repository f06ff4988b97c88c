# Fills the Info.plist property list from an xcconfig file of "KEY = value" lines.
# Invoked as: cmake -DXCCONFIG=in -DVERSION=x.y.z -DOUTPUT=out -P GenerateInfoPlist.cmake
#
# The version is the project version from CMakeLists.txt, the one place it is kept (the package
# and the AppStream release take it from there too), so an xcconfig must not set it.
#
# Lines starting with "//" are comments. As in Xcode, "$()" expands to nothing, which lets a
# URL be written as https:/$()/host; a plain "https://host" is accepted as well.
file(READ "${XCCONFIG}" content)
string(REPLACE ";" "<semicolon>" content "${content}")
string(REPLACE "\r" "" content "${content}")
string(REPLACE "\n" ";" lines "${content}")

set(entries "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" stripped)
  if(stripped STREQUAL "" OR stripped MATCHES "^//")
    continue()
  endif()
  if(NOT stripped MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]*=(.*)$")
    message(FATAL_ERROR "${XCCONFIG}: not a KEY = value line: ${stripped}")
  endif()
  set(key "${CMAKE_MATCH_1}")
  if(key STREQUAL "CFBundleShortVersionString")
    message(FATAL_ERROR "${XCCONFIG}: CFBundleShortVersionString comes from the project version "
                        "in CMakeLists.txt; remove it from the xcconfig")
  endif()
  string(STRIP "${CMAKE_MATCH_2}" value)
  string(REPLACE "$()" "" value "${value}")
  string(REPLACE "<semicolon>" ";" value "${value}")
  string(REPLACE "&" "&amp;" value "${value}")
  string(REPLACE "<" "&lt;" value "${value}")
  string(REPLACE ">" "&gt;" value "${value}")
  string(APPEND entries "\t<key>${key}</key>\n\t<string>${value}</string>\n")
endforeach()
string(APPEND entries "\t<key>CFBundleShortVersionString</key>\n\t<string>${VERSION}</string>\n")

set(plist "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
${entries}</dict>
</plist>
")
# Write only on change so dependants are not rebuilt needlessly.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL plist)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${plist}")
