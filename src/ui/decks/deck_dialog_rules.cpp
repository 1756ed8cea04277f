/*
 * Implements the deck dialog's widget-free rules: ordering texts by UTF-16 code units, checking
 * and toggling target entries, filtering and labelling languages, sizing the frame and a per-day
 * figure. Target entries are sorted once by initialTargetEntries; toggledTargets then appends new
 * ones at the end, unsorted. Names come from core::languageNames, falling back to the code itself.
 */
#include "ui/decks/deck_dialog_rules.h"

#include "core/languages.h"
#include "core/numeric.h"
#include "core/white_space.h"

#include <algorithm>

namespace mivor::ui {
namespace {

// The explicit length means the view needs no terminating null.
QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The key the target list opens sorted by.
QString targetSortKey(const std::string& code) {
    const auto& names = core::languageNames();
    const auto found = names.find(code);
    return (found != names.end() ? qText(found->second) : qText(code)).toLower();
}

}  // namespace

bool utf16Less(const QString& a, const QString& b) {
    // Plain 16-bit unit comparison, no locale collation; a prefix sorts before any longer text
    // that starts with it.
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
}

std::vector<std::string> sortedByCodeUnits(std::vector<std::string> codes) {
    // Stable, so equal codes keep their input order.
    std::stable_sort(codes.begin(), codes.end(), [](const std::string& a, const std::string& b) {
        return utf16Less(qText(a), qText(b));
    });
    return codes;
}

bool isValidCustomLanguage(std::string_view code) {
    // Counts bytes, not characters: "ab" (2 bytes) fails, while a single 3-byte character passes.
    return code.size() >= 3 && code.size() <= 64;
}

std::vector<TargetLanguageEntry> initialTargetEntries(const std::vector<std::string>& codes) {
    std::vector<TargetLanguageEntry> entries;
    entries.reserve(codes.size());
    for (const std::string& code : codes) {
        entries.push_back(TargetLanguageEntry{code, !core::isStandardLanguage(code)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const TargetLanguageEntry& a, const TargetLanguageEntry& b) {
        return utf16Less(targetSortKey(a.code), targetSortKey(b.code));
    });
    return entries;
}

bool customTargetIsInvalid(const std::vector<TargetLanguageEntry>& entries, std::size_t index) {
    const TargetLanguageEntry& entry = entries.at(index);
    if (!entry.isCustom) {
        return false;
    }
    // Trimming makes " abc" and "abc" duplicates; only earlier entries are compared, so in ["abc",
    // "abc "] index 0 stays valid and index 1 is invalid.
    const std::string code = core::trimWhiteSpace(entry.code);
    if (!isValidCustomLanguage(code)) {
        return true;
    }
    return std::any_of(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(index),
                       [&code](const TargetLanguageEntry& earlier) { return core::trimWhiteSpace(earlier.code) == code; });
}

bool allTargetsValid(const std::vector<TargetLanguageEntry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (customTargetIsInvalid(entries, i)) {
            return false;
        }
    }
    return true;
}

std::vector<TargetLanguageEntry> toggledTargets(std::vector<TargetLanguageEntry> entries, const std::string& code) {
    // Matches the untrimmed code exactly.
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&code](const TargetLanguageEntry& entry) { return entry.code == code; });
    if (found != entries.end()) {
        entries.erase(found);
    } else {
        entries.push_back(TargetLanguageEntry{code, false});
    }
    return entries;
}

bool matchesLanguageFilter(std::string_view code, std::string_view name, const QString& filter) {
    if (filter.isEmpty()) {
        return true;
    }
    const QString needle = filter.toLower();
    return qText(code).toLower().contains(needle) || qText(name).toLower().contains(needle);
}

QString languageLabel(const std::string& code) {
    const auto& names = core::languageNames();
    const auto found = names.find(code);
    if (found == names.end()) {
        return QString::fromStdString(code);
    }
    return QString::fromStdString(core::formatLanguageOption(code, found->second));
}

QString targetChipLabel(const TargetLanguageEntry& entry) {
    return entry.isCustom ? QString::fromStdString(entry.code) : languageLabel(entry.code);
}

QSize deckDialogSize(QSize window, int narrowest, const std::function<int(int)>& heightForWidth) {
    // A window 800 wide gives min(528, max(narrowest, 752)) = 528; with narrowest 320 and a window
    // 300 wide, max(320, 252) = 320, wider than the window.
    const int width = std::min(kDeckDialogMaxWidth, std::max(narrowest, window.width() - 2 * kDeckDialogSideMargin));
    // A window 600 tall leaves max(200, 568) = 568.
    const int room = std::max(kDeckDialogLeastHeight, window.height() - 2 * kDeckDialogTopMargin);
    return {width, std::min(heightForWidth(width), room)};
}

std::int64_t predictionPerDay(std::int64_t count, double hours) {
    // 3 over 48 hours is 3 / 2 = 1.5, which rounds to 2.
    return core::roundHalfAwayFromZero(static_cast<double>(count) / (hours / 24.0));
}

}  // namespace mivor::ui
