// What the session layer has to tell the user; the screens word it.
#pragma once

namespace session {

enum class Notice {
    // A session is kept, but the hub could not be reached to read the profile.
    connection,
    // The account has no active profile in the hub.
    inactiveAccount,
    // The backend refused to renew the session for good.
    sessionEnded,
    // A session is held that the secret storage could not take: the next launch will not
    // find it.
    unsavedSignIn,
};

} // namespace session
