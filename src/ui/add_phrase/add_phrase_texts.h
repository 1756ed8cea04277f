/*
 * Holds the add-phrase screen's user-facing strings as UTF-8 literals, grouped by where they
 * appear: the title and help, the deck choice and filter, the form, the list, the selection panel,
 * failures, whole messages and the bulk-add dialog. Each stays a plain `const char*` until text()
 * turns it into a QString. Failure texts end in ": " so the failure's own text can follow
 * directly. Whole messages are complete sentences that get nothing appended.
 */
#pragma once

// The add-phrase screen's own texts: labels, tooltips, and the messages of
// its bars and dialogs. Failures are shown as the prefix followed by the
// failure's text.

#include <QString>

namespace mivor::ui::add_phrase_texts {

// One of these texts as a widget takes it.
inline QString text(const char* utf8) {
    // Decoding as UTF-8 matters because some literals hold characters outside ASCII (the em
    // dashes); another decoding would garble them.
    return QString::fromUtf8(utf8);
}

inline constexpr const char* kTitle = "Add";
// The "\n\n" pairs split the help into three paragraphs.
inline constexpr const char* kHelpText =
    "The Add Phrase screen is where you build your vocabulary deck. Enter a target-language phrase and a cue "
    "(a translation, a hint, or a native-language phrase) to help you recall it during review sessions.\n\n"
    "Below the form you can browse all phrases in the selected deck. Tap any phrase to edit it. Use the "
    "\"unanswered / all\" toggle to show only phrases that have not yet been reviewed.\n\n"
    "Use the \"Add many...\" button to add/paste multiple phrases in one go.";

// Deck choice and filter.
inline constexpr const char* kChooseDeck = "Please choose a deck";
inline constexpr const char* kUnanswered = "unanswered";
inline constexpr const char* kAll = "all";
// One line per filter choice, split by "\n", each starting with the same word as the button labels
// kUnanswered and kAll.
inline constexpr const char* kFilterTooltip =
    "unanswered — show only phrases not yet reviewed\nall — show every phrase in the deck";

// Form.
inline constexpr const char* kFormTitle = "New phrase:";
inline constexpr const char* kContentHint = "Phrase in the target language";
inline constexpr const char* kCueHint = "Translation/cue";
inline constexpr const char* kContentOptions = "Phrase options";
inline constexpr const char* kCueOptions = "Cue options";
inline constexpr const char* kHistory = "History";
inline constexpr const char* kClear = "Clear";
inline constexpr const char* kAddMany = "Add many...";
inline constexpr const char* kAddManyTooltip = "Add multiple phrases to the selected deck";
inline constexpr const char* kAdd = "Add";
inline constexpr const char* kAddTooltip = "Add a single phrase to the selected deck";
// Names both fields joined by "and/or", since either one alone is enough for an add.
inline constexpr const char* kFieldsEmpty = "Enter a phrase in the target language and/or its translation";
inline constexpr const char* kCopyContent = "Copy content";
inline constexpr const char* kCopyCue = "Copy cue";
inline constexpr const char* kDecapitalise = "Decapitalise";
inline constexpr const char* kSwap = "Swap";
// Under the buttons while an add waits for the deck list.
inline constexpr const char* kWaitingForDecks = "Waiting for the decks to load; the phrase will be added then.";
// Under the buttons while an add waits for the worker's answer.
inline constexpr const char* kAddingPhrase = "Adding phrase...";

// List.
inline constexpr const char* kEmptyList = "No phrases yet — add your first one!";
// Starts with a space, so it reads as its own word after whatever it is placed behind.
inline constexpr const char* kTotalSuffix = " phrase(s)";
// Ends with a colon and a space, so whatever follows is set apart from the label.
inline constexpr const char* kAddedPrefix = "Added: ";
inline constexpr const char* kShowDetails = "Show phrase details";
inline constexpr const char* kHideDetails = "Hide phrase details";
inline constexpr const char* kOptions = "Options";
// The label itself names the shortcut, so the menu shows it without a separate accelerator.
inline constexpr const char* kSelect = "Select (Ctrl+Click)";
inline constexpr const char* kDelete = "Delete";
inline constexpr const char* kUnskip = "Unskip";
inline constexpr const char* kSkipFor = "Skip for...";
inline constexpr const char* kIForgot = "I forgot";
// Starts with a space so it joins, as one sentence, the text placed before it.
inline constexpr const char* kDeleteMessageSuffix = " will be permanently deleted.";

// Selection panel.
inline constexpr const char* kBulkCopy = "Copy phrases";
inline constexpr const char* kBulkMove = "Move phrases to another deck";
inline constexpr const char* kBulkDelete = "Delete phrases";

// Failures (followed by the failure's text).
inline constexpr const char* kLoadPhrasesFailed = "Error loading phrases: ";
// Like every failure prefix here, it ends in ": " so the failure's text reads as the rest of the
// sentence.
inline constexpr const char* kLoadMoreFailed = "Failed to load more phrases: ";
inline constexpr const char* kSaveFilterFailed = "Failed to save filter: ";
inline constexpr const char* kAddFailed = "Error adding phrase: ";
inline constexpr const char* kRefreshPhraseFailed = "Failed to refresh phrase: ";
inline constexpr const char* kRecordAnswerFailed = "Error recording answer: ";
inline constexpr const char* kSkipFailed = "Failed to skip phrase: ";
inline constexpr const char* kUnskipFailed = "Failed to unskip phrase: ";
inline constexpr const char* kDeleteFailed = "Error deleting phrase: ";

// Whole messages.
inline constexpr const char* kBulkDeleteFailed = "Failed to delete phrases. Please try again.";
inline constexpr const char* kBulkMoveFailed = "Failed to move phrases. Please try again.";
inline constexpr const char* kSelectDeckFirst = "Please select a deck first.";
// Shown instead of running an action that needs the deck list while that list is still loading.
inline constexpr const char* kDecksStillLoading = "The decks are still loading. Please try again in a moment.";
// Ends in ": " so the text that follows reads as the rest of the line.
inline constexpr const char* kWrongAnswerPrefix = "Submitted a wrong answer: ";

// Bulk add.
inline constexpr const char* kBulkTitle = "Add multiple phrases";
inline constexpr const char* kBulkInstruction =
    "Enter phrases separated by blank lines. Each phrase can optionally include a cue on the second line.";
// Shows the format the bulk parser accepts: two blocks split by a blank line, each holding a
// phrase and then its cue.
inline constexpr const char* kBulkHint = "phrase\ntranslation\n\nphrase2\ntranslation2";
inline constexpr const char* kPasteTooltip = "Paste from clipboard";
inline constexpr const char* kCopyTooltip = "Copy to clipboard";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kReplaceTitle = "Replace text?";
// Asked only when the text area already holds text, before a paste would overwrite it.
inline constexpr const char* kReplaceMessage = "The text area is not empty. Replace its contents with the clipboard?";
inline constexpr const char* kReplace = "Replace";
inline constexpr const char* kOverlongTitle = "Too many lines";
// The "more than 2 lines" limit matches the bulk parser, which sets aside any block of three or
// more non-blank lines.
inline constexpr const char* kOverlongMessage =
    "The following groups contain more than 2 lines and cannot be parsed. Each phrase must be at most 2 lines. "
    "Please fix the input and try again.";
inline constexpr const char* kClose = "Close";
// Asked before sending again what a timed-out attempt may already have
// stored.
inline constexpr const char* kRetryTitle = "Add these phrases again?";
// Warns that sending again may store phrases twice, since a timed-out attempt may already have
// written them.
inline constexpr const char* kRetryMessage =
    "The last attempt timed out, so these phrases may already be in the deck.";
inline constexpr const char* kRetry = "Add again";

}  // namespace mivor::ui::add_phrase_texts
