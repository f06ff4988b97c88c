/*
 * Gathers the locale's language names from GLib, lets spellLanguages turn them into a dictionary
 * list, and turns the engine's spell checking on with that list.
 */
#include "app/SpellChecking.hpp"

#include "app/DesktopFiles.hpp"

#include <string>
#include <vector>

namespace app {

void enableSpellChecking(WebKitWebContext* context)
{
    std::vector<std::string> names;
    for (const char* const* name = g_get_language_names(); *name; ++name)
        names.emplace_back(*name);
    const auto languages = spellLanguages(names);
    std::vector<const char*> list;
    for (const auto& language : languages)
        list.push_back(language.c_str());
    // The engine reads the list up to this null; the pointers borrow from `languages`, which lives
    // until the calls below return.
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, list.data());
}

} // namespace app
