// Spell checking in page text fields, in the user's languages and in Czech.
#pragma once

#include <webkit/webkit.h>

namespace app {

// Turns the engine's spell checking on for every view of `context`, with the languages of
// the user's locale and Czech; a language without an installed dictionary is skipped.
void enableSpellChecking(WebKitWebContext* context);

} // namespace app
