// The removal mark as the preferences' boolean key "pending-session-removal".
#pragma once

#include "base/GRef.hpp"
#include "session/RemovalMark.hpp"

#include <gio/gio.h>

namespace session {

class SettingsRemovalMark final : public RemovalMark {
public:
    static constexpr const char* kKey = "pending-session-removal";

    explicit SettingsRemovalMark(GSettings* settings);

    bool isSet() const override;
    void set(bool pending) override;

private:
    base::GRef<GSettings> m_settings;
};

} // namespace session
