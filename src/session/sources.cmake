list(APPEND HUB_CORE_SOURCES
  src/session/BackendError.cpp
  src/session/BackendClock.cpp
  src/session/CodeVerifier.cpp
  src/session/InternetDate.cpp
  src/session/JsonFields.cpp
  src/session/KeyringWriter.cpp
  src/session/Profile.cpp
  src/session/RefreshAhead.cpp
  src/session/SectionAccess.cpp
  src/session/SessionDocument.cpp
  src/session/SessionRenewal.cpp
  src/session/SessionSignIn.cpp
  src/session/SessionSignOut.cpp
  src/session/SessionStore.cpp
  src/session/SettingRow.cpp
  src/session/SupabaseWire.cpp
  src/session/Uuid.cpp
)
list(APPEND HUB_GTK_SOURCES
  src/session/HttpSession.cpp
  src/session/KeychainStorage.cpp
  src/session/KeyringRetry.cpp
  src/session/OperationDeadline.cpp
  src/session/SessionUpkeep.cpp
  src/session/SettingsRemovalMark.cpp
  src/session/SupabaseClient.cpp
)
