list(APPEND HUB_CORE_SOURCES
  src/ui/Avatar.cpp
  src/ui/FindStatus.cpp
  src/ui/HexColor.cpp
  src/ui/NewAction.cpp
  src/ui/NotificationsLook.cpp
  src/ui/PageSelection.cpp
  src/ui/ProfileMenu.cpp
  src/ui/SidebarModel.cpp
  src/ui/SignInModel.cpp
  src/ui/SymbolIcons.cpp
  src/ui/ToolbarCommand.cpp
  src/ui/ZoomSteps.cpp
)
list(APPEND HUB_GTK_SOURCES
  src/ui/AccessibleNames.cpp
  src/ui/AvatarView.cpp
  src/ui/ContrastStyles.cpp
  src/ui/DownloadsButton.cpp
  src/ui/FindBar.cpp
  src/ui/HeaderBarItems.cpp
  src/ui/KeyboardRegions.cpp
  src/ui/LoginView.cpp
  src/ui/MainView.cpp
  src/ui/MenuRows.cpp
  src/ui/ProfileButton.cpp
  src/ui/SidebarLayout.cpp
)
