list(APPEND HUB_CORE_SOURCES
  src/base/Base64Url.cpp
  src/base/DecisionLog.cpp
  src/base/PageText.cpp
  src/base/UnicodeText.cpp
  src/base/Url.cpp
  src/base/Xml.cpp
)
# GRef.hpp, GUnique.hpp, SignalConnection.hpp, GioAwait.hpp, GLibDecisionSink.hpp and SourceId.hpp are header-only and need GLib:
# only hub_gtk code may include them.
