/*
 * Builds the fixed dialog contents that dialog tests share: a dictionary config with an empty
 * lookup state, practice evaluation fields whose evaluation never finishes, and practice settings
 * fields with no-op change callbacks. The practice contents use phrases and decks from
 * ScreenWorld's makers, over deck d1.
 */
#include "sample_dialogs.h"

#include "ui/common/one_shot.h"

#include "screen_world.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mivor::test {
namespace {

QCoro::Task<ui::EvaluateAnswerResult> neverAnswered() {
    // Nothing else holds this OneShot to fire it, so the task does not reach co_return; the
    // evaluation that never answers relies on this.
    co_await ui::OneShot<bool>();
    co_return ui::EvaluateAnswerResult{};
}

}  // namespace

ui::DictDialogConfig sampleDictConfig() {
    ui::DictDialogConfig config;
    config.phraseText = "Bis später";
    config.initialLookupKey = "später";
    config.lookupState = std::make_shared<ui::DictLookupStateValue>(ui::DictLookupState{});
    config.deckLanguage = "deu";
    config.targetLanguages = {"eng"};
    return config;
}

ui::PracticeEvaluationDialogFields sampleEvaluationFields() {
    ui::PracticeEvaluationDialogFields fields;
    fields.evaluate = [] { return neverAnswered(); };
    fields.phrases = {ScreenWorld::makePhrase("p1", "d1", "Guten Morgen", "Good morning")};
    fields.taskText = "Add a time reference.";
    fields.userAnswer = "Guten Morgen um acht";
    return fields;
}

ui::PracticeSettingsDialogFields samplePracticeSettingsFields() {
    ui::PracticeSettingsDialogFields fields;
    fields.deck = ScreenWorld::makeDeck("d1", "Deutsch");
    fields.taskLanguage = "eng";
    fields.onTaskLanguageChanged = [](const std::string&) {};
    fields.onPhraseRangeChanged = [](std::int64_t, std::int64_t) {};
    return fields;
}

}  // namespace mivor::test
