#pragma once

// The text a bulk copy of phrases puts on the clipboard. Pure functions.

#include "database/rows/phrase.h"

#include <string>
#include <vector>

namespace mivor::ui {

// Each phrase as its content, a line feed and its cue; only the non-empty
// one when the other is empty; left out when both are empty. The parts are
// joined with a blank line ("\n\n"), in list order.
std::string formatPhrasesForClipboard(const std::vector<db::Phrase>& phrases);

// How many phrases formatPhrasesForClipboard does not leave out.
int countFormattedPhrases(const std::vector<db::Phrase>& phrases);

}  // namespace mivor::ui
