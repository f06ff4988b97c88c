list(APPEND HUB_CORE_SOURCES
  src/sections/AppSection.cpp
)
