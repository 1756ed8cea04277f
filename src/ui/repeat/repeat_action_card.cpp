/*
 * Reads the phrase from any card alternative, and turns a card into the label lines of its plaque.
 */
#include "ui/repeat/repeat_action_card.h"

#include "core/format_duration.h"

namespace mivor::ui {
namespace {

constexpr const char* kSkipped = "SKIPPED";
constexpr const char* kUndone = "UNDONE";

}  // namespace

const db::Phrase& actionCardPhrase(const RepeatActionCard& card) {
    return std::visit([](const auto& held) -> const db::Phrase& { return held.phrase; }, card);
}

std::vector<std::string> actionCardPlaqueLines(const RepeatActionCard& card) {
    if (const auto* skipped = std::get_if<SkippedCard>(&card)) {
        // A skip of 24 hours gives "SKIPPED" followed by formatDuration(24).
        return {kSkipped, core::formatDuration(skipped->hours)};
    }
    if (const auto* both = std::get_if<UndoneAndSkippedCard>(&card)) {
        return {kUndone, kSkipped, core::formatDuration(both->hours)};
    }
    // Only UndoneCard reaches this line.
    return {kUndone};
}

}  // namespace mivor::ui
