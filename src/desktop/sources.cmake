list(APPEND HUB_CORE_SOURCES
  src/desktop/DesktopFiles.cpp
  src/desktop/HeapQuietSteps.cpp
  src/desktop/NotificationRules.cpp
  src/desktop/RenderingMemo.cpp
  src/desktop/SoftwareRenderer.cpp
)
list(APPEND HUB_GTK_SOURCES
  src/desktop/AppearanceBinding.cpp
  src/desktop/DesktopServices.cpp
  src/desktop/Autostart.cpp
  src/desktop/DesktopNotifications.cpp
  src/desktop/HeapUpkeep.cpp
  src/desktop/LauncherEntry.cpp
  src/desktop/RenderingChoice.cpp
  src/desktop/SpellChecking.cpp
  src/desktop/WindowState.cpp
  src/desktop/ZoomMemory.cpp
)
