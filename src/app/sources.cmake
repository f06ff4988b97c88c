list(APPEND HUB_CORE_SOURCES
  src/app/AppConfig.cpp
  src/app/DiagnosticReport.cpp
  src/app/SignInAdapter.cpp
  src/app/Appcast.cpp
  src/app/InstallPaths.cpp
  src/app/PropertyList.cpp
)
list(APPEND HUB_GTK_SOURCES
  src/app/AppStyles.cpp
  src/app/Application.cpp
  src/app/ApplicationActions.cpp
  src/app/Diagnostics.cpp
  src/app/HubServices.cpp
  src/app/Preferences.cpp
  src/app/PreferencesWindow.cpp
  src/app/PrimaryMenu.cpp
  src/app/RootView.cpp
  src/app/UpdateChecker.cpp
  src/app/WindowActions.cpp
)
