// Spell checking in page text fields, in the user's languages and in Czech.
#pragma once

#include "base/SignalConnection.hpp"

#include <vector>
#include <webkit/webkit.h>

namespace desktop {

// Turns the engine's spell checking on for every view of `context`, with the languages of
// the user's locale and Czech; a language without an installed dictionary is skipped.
void enableSpellChecking(WebKitWebContext* context);

// Turns spell checking on the first time the user puts the caret into a text field of a
// watched view. The Czech dictionary takes ~20 MiB and ~0.2 s of the window's thread to
// load; most days are spent reading the hub, so neither is spent at start or before then.
class SpellCheckingOnFirstEdit {
public:
    explicit SpellCheckingOnFirstEdit(WebKitWebContext* context);
    SpellCheckingOnFirstEdit(const SpellCheckingOnFirstEdit&) = delete;
    SpellCheckingOnFirstEdit& operator=(const SpellCheckingOnFirstEdit&) = delete;

    void watch(WebKitWebView* view);
    bool enabled() const { return m_enabled; }

private:
    void onEditorChanged(WebKitEditorState* state);

    WebKitWebContext* m_context;
    bool m_enabled = false;
    std::vector<base::SignalConnection> m_editors;
};

} // namespace desktop
