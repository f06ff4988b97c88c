#include "desktop/SpellChecking.hpp"

#include "desktop/DesktopFiles.hpp"

#include <string>

namespace desktop {

void enableSpellChecking(WebKitWebContext* context)
{
    std::vector<std::string> names;
    for (const char* const* name = g_get_language_names(); *name; ++name)
        names.emplace_back(*name);
    const auto languages = spellLanguages(names);
    std::vector<const char*> list;
    for (const auto& language : languages)
        list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, list.data());
}

SpellCheckingOnFirstEdit::SpellCheckingOnFirstEdit(WebKitWebContext* context)
    : m_context(context)
{
}

void SpellCheckingOnFirstEdit::watch(WebKitWebView* view)
{
    if (m_enabled)
        return;
    // Views closed meanwhile leave connections that have let go of them.
    std::erase_if(m_editors, [](const base::SignalConnection& editor) { return !editor.connected(); });
    WebKitEditorState* state = webkit_web_view_get_editor_state(view);
    m_editors.push_back(base::connectSignal<>(state, "changed", [this, state] { onEditorChanged(state); }));
}

void SpellCheckingOnFirstEdit::onEditorChanged(WebKitEditorState* state)
{
    // Pasting is offered exactly where the caret stands in editable text.
    if (m_enabled || !webkit_editor_state_is_paste_available(state))
        return;
    m_enabled = true;
    enableSpellChecking(m_context);
    // GLib keeps a handler alive until its emission returns, so this one may go too.
    m_editors.clear();
}

} // namespace desktop
