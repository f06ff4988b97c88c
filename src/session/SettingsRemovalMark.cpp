#include "session/SettingsRemovalMark.hpp"

namespace session {

SettingsRemovalMark::SettingsRemovalMark(GSettings* settings)
    : m_settings(base::GRef<GSettings>::retain(settings))
{
}

bool SettingsRemovalMark::isSet() const { return g_settings_get_boolean(m_settings.get(), kKey); }

void SettingsRemovalMark::set(bool pending)
{
    if (isSet() == pending)
        return;
    g_settings_set_boolean(m_settings.get(), kKey, pending);
    // Written through at once: the mark matters most when the process ends soon after.
    g_settings_sync();
}

} // namespace session
