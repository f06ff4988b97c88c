list(APPEND HUB_CORE_SOURCES
  src/ui/AppSection.cpp
  src/ui/SymbolIcons.cpp
)
list(APPEND HUB_GTK_SOURCES
)
