// Which screen a window shows in each session phase.
#pragma once

namespace ui {

enum class RootScreen { loading, signIn, main };

// Loading while the stored session is being restored, the sign-in screen while signed out,
// the main layout while signed in. Written against the phase enumeration's case names, so it
// serves the session store's `Phase` without this file depending on the store.
template <typename Phase> constexpr RootScreen screenForPhase(Phase phase)
{
    switch (phase) {
    case Phase::loading:
        return RootScreen::loading;
    case Phase::signedOut:
        return RootScreen::signIn;
    case Phase::signedIn:
        return RootScreen::main;
    }
    return RootScreen::loading;
}

} // namespace ui
