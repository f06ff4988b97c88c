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
    // The secret storage is locked (or did not answer): a kept session may be in it, and the
    // store signs in with it by itself once it can be read.
    keyringLocked,
    // No secret storage runs on this desktop: nothing can be kept between launches.
    keyringMissing,
    // A session is kept, but the system's certificate store refused the hub's certificate:
    // only an administrator mends that, so the hub is tried again only when the user asks.
    certificateRefused,
    // A session is kept, but the proxy between the client and the hub wants credentials the
    // user did not give.
    proxyRefused,
};

} // namespace session
