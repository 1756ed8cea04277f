#pragma once

// The rules of the deck dialog and its language pickers, apart from any
// widget: which custom codes are valid, how the target list opens, changes
// and is labelled, and which languages a filter text keeps. Texts are
// compared in UTF-16 code units, as the dialog sorts them. Any thread.

#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::ui {

// The source picker's value when the custom code is chosen.
inline constexpr const char* kCustomLanguageChoice = "__CUSTOM__";

// One chosen target language; `isCustom` when it came through "Custom..."
// or, at opening, is not a standard code.
struct TargetLanguageEntry {
    std::string code;
    bool isCustom = false;

    friend bool operator==(const TargetLanguageEntry&, const TargetLanguageEntry&) = default;
};

// a < b in UTF-16 code units (not UTF-8 bytes: they order U+E000..U+FFFF
// after the supplementary planes, code units before).
bool utf16Less(const QString& a, const QString& b);

// The codes sorted in UTF-16 code-unit order (a copy).
std::vector<std::string> sortedByCodeUnits(std::vector<std::string> codes);

// True when the UTF-8 encoding of `code` is 3 to 64 bytes long.
bool isValidCustomLanguage(std::string_view code);

// The entries of the codes a dialog opens with: non-standard codes are
// custom; sorted by the lower-cased English name (the lower-cased code when
// the table names none), stably.
std::vector<TargetLanguageEntry> initialTargetEntries(const std::vector<std::string>& codes);

// False for a standard entry; for a custom one, true when its trimmed code is
// not a valid custom code or an earlier entry has the same trimmed code.
// `index` must be within `entries`.
bool customTargetIsInvalid(const std::vector<TargetLanguageEntry>& entries, std::size_t index);

// No entry is invalid.
bool allTargetsValid(const std::vector<TargetLanguageEntry>& entries);

// A tap on a standard language of the target picker: removes the first entry
// with that code (custom or not), or appends it as a standard entry.
std::vector<TargetLanguageEntry> toggledTargets(std::vector<TargetLanguageEntry> entries, const std::string& code);

// True for an empty filter, else when the lower-cased filter (not trimmed)
// is inside the lower-cased code or name.
bool matchesLanguageFilter(std::string_view code, std::string_view name, const QString& filter);

// "code - English name", or the code alone when the table names none.
QString languageLabel(const std::string& code);

// A chip's text: the code alone for a custom entry, else languageLabel.
QString targetChipLabel(const TargetLanguageEntry& entry);

// The deck dialog's frame: at most this wide, and this far from the
// window's sides and from its top and bottom; never shorter than the least
// height, however short the window.
inline constexpr int kDeckDialogMaxWidth = 528;
inline constexpr int kDeckDialogSideMargin = 24;
inline constexpr int kDeckDialogTopMargin = 16;
inline constexpr int kDeckDialogLeastHeight = 200;

// The deck dialog's size in a window whose inside measures `window`: as
// wide as the frame allows (never narrower than `narrowest`), and as tall as
// `heightForWidth` says its contents need at that width, up to the room the
// window leaves it.
QSize deckDialogSize(QSize window, int narrowest, const std::function<int(int)>& heightForWidth);

// The daily figure of a prediction: count / (hours / 24), rounded half away
// from zero.
std::int64_t predictionPerDay(std::int64_t count, double hours);

}  // namespace mivor::ui
