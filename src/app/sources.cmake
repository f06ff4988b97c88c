list(APPEND HUB_CORE_SOURCES
  src/app/AppConfig.cpp
  src/app/DesktopFiles.cpp
  src/app/SignInAdapter.cpp
  src/app/Appcast.cpp
  src/app/InstallPaths.cpp
  src/app/PropertyList.cpp
  src/app/RenderingMemo.cpp
  src/app/SoftwareRenderer.cpp
)
list(APPEND HUB_GTK_SOURCES
  src/app/Application.cpp
  src/app/HubServices.cpp
  src/app/AppearanceBinding.cpp
  src/app/Autostart.cpp
  src/app/DesktopNotifications.cpp
  src/app/DesktopServices.cpp
  src/app/LauncherEntry.cpp
  src/app/Preferences.cpp
  src/app/PrimaryMenu.cpp
  src/app/RenderingChoice.cpp
  src/app/RootView.cpp
  src/app/SpellChecking.cpp
  src/app/UpdateChecker.cpp
  src/app/WindowActions.cpp
  src/app/ZoomMemory.cpp
  src/app/WindowState.cpp
)
