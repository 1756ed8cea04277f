#pragma once

// The review screen's fixed texts and the few texts it composes: its title,
// help, header, the information and failure messages and the label by which
// a message names a phrase.

#include "database/rows/phrase.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mivor::ui::repeat_texts {

inline constexpr const char* kTitle = "Repeat";

inline constexpr const char* kHelpText =
    "The Repeat screen helps you memorise phrases using spaced repetition. The goal is to bring the number of "
    "reviews due down to zero. You are shown a cue and asked to recall the target phrase from memory.\n\n"
    "Tap the green button if you recalled the phrase correctly, or the red button if you didn't. The algorithm "
    "uses your answers to schedule each phrase at the optimal review time.\n\n"
    "Use the thumbs up / thumbs down buttons to correct the result of your most recent answer. Use the Skip "
    "buttons to postpone the current phrase for a specified interval.";

inline constexpr const char* kHeaderTooltip = "Repetitions done today / Number of phrases due for review";
inline constexpr const char* kInputToggleTooltip = "Toggle typing input";

// Red bars; each is followed by the failure's text.
inline constexpr const char* kRecordFailed = "Failed to record answer: ";
inline constexpr const char* kLoadDeckDataFailed = "Failed to load deck data: ";
inline constexpr const char* kLoadAnswersFailed = "Failed to load answers: ";
inline constexpr const char* kUpdateAnswerFailed = "Failed to update answer: ";
inline constexpr const char* kUndoFailed = "Failed to undo answer: ";
inline constexpr const char* kUndoAndSkipFailed = "Failed to undo and skip: ";
inline constexpr const char* kPostponeFailed = "Failed to postpone: ";
inline constexpr const char* kSaveOptionsFailed = "Failed to save repeat options: ";
inline constexpr const char* kLoadPhraseFailed = "Failed to load phrase: ";
inline constexpr const char* kUnpostponeFailed = "Failed to unpostpone: ";
inline constexpr const char* kIForgotFailed = "Error recording answer: ";
// The read of a phrase whose wrong answer was recorded and said.
inline constexpr const char* kRefreshRowPhraseFailed = "Failed to refresh phrase: ";
inline constexpr const char* kBulkUndoFailed = "Failed to undo answers: ";
// Red, alone: details asked for an answer whose phrase is not listed.
inline constexpr const char* kPhraseNotFoundShort = "Phrase not found.";

// Information.
inline constexpr const char* kNoPhraseForAnswer = "No phrase associated with this answer.";
// Followed by the phrase's content (or uuid when not listed).
inline constexpr const char* kIForgotDone = "Submitted a wrong answer: ";

// The dialog of a row whose phrase no longer exists.
inline constexpr const char* kPhraseNotFoundTitle = "Phrase not found";
inline constexpr const char* kBack = "Back";

// The bulk-actions panel's buttons.
inline constexpr const char* kCopyPhrasesTooltip = "Copy phrases";
inline constexpr const char* kUndoAnswersTooltip = "Undo answers";

// Warnings in the log; each is followed by the failure's text.
inline constexpr const char* kLoadOptionsFailed = "Failed to load repeat options: ";
inline constexpr const char* kCheckDueFailed = "Failed to check for phrases to review: ";
inline constexpr const char* kRefreshPhraseFailed = "Failed to refresh current phrase: ";
// Warnings of the dictionary context; each is followed by ": " and the
// failure's text.
inline constexpr const char* kLoadCachedDictionariesFailed = "Failed to load cached dictionaries";
inline constexpr const char* kLoadDictionaryOrderFailed = "Failed to load dictionary order";
inline constexpr const char* kDictRefreshRaised = "Dict cache refresh failed during screen refresh";
// Followed by the response's error text.
inline constexpr const char* kDictRefreshUnsuccessful = "Dict cache refresh returned success=false: ";

// "<answeredToday> / <dueCount>", or "-- / --" without a deck or while
// either number is missing.
std::string headerText(bool deckSelected, std::optional<std::int64_t> answeredToday,
                       std::optional<std::int64_t> dueCount);

// How messages name a phrase: its content, else its cue, else its uuid (the
// first that is not empty).
std::string phraseLabel(const db::Phrase& phrase);

// "Undone: <label>".
std::string undoneMessage(const db::Phrase& phrase);
// "Undone and skipped for <duration>: <label>".
std::string undoneAndSkippedMessage(double hours, const db::Phrase& phrase);
// "Skipped for <duration>: <label>".
std::string skippedMessage(double hours, const db::Phrase& phrase);
// "Phrase not found: <uuid>".
std::string phraseNotFoundMessage(const std::string& phraseUuid);
// "<n> answers undone." (the same wording for every n).
std::string answersUndoneMessage(std::size_t count);
// "<n> phrases copied.".
std::string phrasesCopiedMessage(int count);

}  // namespace mivor::ui::repeat_texts
