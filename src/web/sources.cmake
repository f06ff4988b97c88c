list(APPEND HUB_CORE_SOURCES
  src/web/BridgeMessage.cpp
  src/web/CommandMap.cpp
  src/web/AddressRoute.cpp
  src/web/DownloadList.cpp
  src/web/DownloadName.cpp
  src/web/HubAddress.cpp
  src/web/NavigationPolicy.cpp
  src/web/PageProblem.cpp
  src/web/PageReports.cpp
  src/web/PageScripts.cpp
  src/web/PermissionRule.cpp
)
list(APPEND HUB_GTK_SOURCES
  src/web/Downloads.cpp
  src/web/GtkSystemOpener.cpp
  src/web/HubWebView.cpp
  src/web/MessageProxy.cpp
  src/web/PageDialogs.cpp
  src/web/PageSessionStorage.cpp
  src/web/WebViewStore.cpp
  src/web/WindowViews.cpp
)
