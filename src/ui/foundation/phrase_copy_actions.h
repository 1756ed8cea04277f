#pragma once

// The copy entries of a phrase's menus: the text goes to the clipboard and
// the primary selection as stored (untrimmed), then a short notice confirms
// it. Interface thread.

#include "database/rows/phrase.h"

namespace mivor::ui {

// Copies the content, then shows "Content copied.".
void copyPhraseContent(const db::Phrase& phrase);
// Copies the cue, then shows "Cue copied.".
void copyPhraseCue(const db::Phrase& phrase);

}  // namespace mivor::ui
