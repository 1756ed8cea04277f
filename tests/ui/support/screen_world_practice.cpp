// The practice screen's requests in the screen-test model of the worker.

#include "screen_world.h"

#include <algorithm>

namespace mivor::test {
namespace {

// A phrase can be practised only in its own deck, and only when both its content and its cue are
// non-empty.
bool qualifies(const db::Phrase& phrase, const std::string& deckUuid) {
    return phrase.deckUuid == deckUuid && !phrase.content.empty() && !phrase.cue.empty();
}

}  // namespace

// Candidates are the deck pool's entries, in pool order, that still exist in phrases and qualify.
// Exclusions are honoured only while at least `min` remain; otherwise every candidate is offered
// again. At most `max` are then taken from the front. Example: 5 candidates, 3 excluded, min 3:
// only 2 are left, which is fewer than 3, so all 5 are offered, and max 4 draws the first 4. The
// operator[] lookup adds an empty pool for an unknown deck.
std::vector<db::Phrase> ScreenWorld::practiceDraw(const std::string& deckUuid,
                                                  const std::vector<std::string>& excluded, std::int64_t min,
                                                  std::int64_t max) {
    std::vector<std::string> all;
    for (const std::string& uuid : practicePool[deckUuid]) {
        const auto found = phrases.find(uuid);
        if (found != phrases.end() && qualifies(found->second, deckUuid)) {
            all.push_back(uuid);
        }
    }
    std::vector<std::string> left;
    for (const std::string& uuid : all) {
        if (std::find(excluded.begin(), excluded.end(), uuid) == excluded.end()) {
            left.push_back(uuid);
        }
    }
    const std::vector<std::string>& from = static_cast<std::int64_t>(left.size()) < min ? all : left;
    std::vector<db::Phrase> drawn;
    for (const std::string& uuid : from) {
        // A `max` of zero or less draws nothing.
        if (static_cast<std::int64_t>(drawn.size()) >= max) {
            break;
        }
        drawn.push_back(phrases.at(uuid));
    }
    return drawn;
}

bool ScreenWorld::respondPractice(const app::ToWorker& request, app::FromWorker& response) {
    if (const auto* draw = request.getIf<app::PracticeDrawMultiNextRequest>()) {
        response.get<app::PracticeSelectPhrasesResponse>().phrases =
            practiceDraw(draw->deckUuid, draw->excludedPhraseUuids, draw->minPhraseCount, draw->maxPhraseCount);
    } else if (const auto* resolve = request.getIf<app::PracticeResolveOnEntryRequest>()) {
        // The saved phrases are all or nothing: one that is missing or fails to qualify for the
        // deck discards the lot. An empty result, including an empty saved list, falls back to a
        // fresh draw with no exclusions.
        std::vector<db::Phrase> saved;
        for (const std::string& uuid : resolve->savedPhraseUuids) {
            const auto found = phrases.find(uuid);
            if (found == phrases.end() || !qualifies(found->second, resolve->deckUuid)) {
                saved.clear();
                break;
            }
            saved.push_back(found->second);
        }
        response.get<app::PracticeSelectPhrasesResponse>().phrases =
            !saved.empty() ? saved
                           : practiceDraw(resolve->deckUuid, {}, resolve->minPhraseCount, resolve->maxPhraseCount);
    } else if (const auto* fetch = request.getIf<app::PracticeFetchByUuidsRequest>()) {
        // The same all-or-nothing rule, but with no fallback: any bad uuid gives an empty list.
        std::vector<db::Phrase> found;
        for (const std::string& uuid : fetch->phraseUuids) {
            const auto phrase = phrases.find(uuid);
            if (phrase == phrases.end() || !qualifies(phrase->second, fetch->deckUuid)) {
                found.clear();
                break;
            }
            found.push_back(phrase->second);
        }
        response.get<app::PracticeSelectPhrasesResponse>().phrases = found;
    } else if (request.getIf<app::PracticeGenerateTaskRequest>() != nullptr ||
               request.getIf<app::PracticeGenerateMultiTaskRequest>() != nullptr) {
        // Both kinds of task request share the one generatedTask, so an empty one makes both fail
        // with the same message.
        if (!generatedTask) {
            response = ScriptedBackendClient::failureFor(request, "Exception: generation failed");
        } else {
            response.get<app::PracticeGenerateTaskResponse>().task = generatedTask;
        }
    } else if (request.getIf<app::PracticeEvaluateAnswerRequest>() != nullptr) {
        auto& out = response.get<app::PracticeEvaluateAnswerResponse>();
        out.score = evaluation.score;
        out.analysis = evaluation.analysis;
    } else if (request.getIf<app::PracticeCheckDeviceOnlineRequest>() != nullptr) {
        response.get<app::PracticeCheckDeviceOnlineResponse>().online = online;
    } else if (request.getIf<app::InfoGetRequest>() != nullptr) {
        response.get<app::InfoGetResponse>().permissions = permissions;
    } else if (request.getIf<app::PracticeOptionsLoadRequest>() != nullptr) {
        response.get<app::PracticeOptionsLoadResponse>().options = practiceOptions;
    } else if (const auto* save = request.getIf<app::PracticeOptionsSaveRequest>()) {
        practiceOptions = save->options;
    } else if (const auto* range = request.getIf<app::SettingsGetPracticePhraseRangeRequest>()) {
        auto& out = response.get<app::SettingsGetPracticePhraseRangeResponse>();
        // For a deck with no saved range, the response keeps its own default min and max.
        if (const auto found = phraseRanges.find(range->deckUuid); found != phraseRanges.end()) {
            out.min = found->second.first;
            out.max = found->second.second;
        }
    } else if (const auto* saveRange = request.getIf<app::SettingsSavePracticePhraseRangeRequest>()) {
        phraseRanges[saveRange->deckUuid] = {saveRange->min, saveRange->max};
    } else if (const auto* language = request.getIf<app::SettingsGetPracticeTaskLanguageRequest>()) {
        const auto found = taskLanguages.find(language->deckUuid);
        // A deck with no saved language gets "eng".
        response.get<app::SettingsGetPracticeTaskLanguageResponse>().language =
            found != taskLanguages.end() ? found->second : "eng";
    } else if (const auto* saveLanguage = request.getIf<app::SettingsSavePracticeTaskLanguageRequest>()) {
        // An absent language erases the deck's entry, so the next get returns the fallback again.
        if (saveLanguage->language) {
            taskLanguages[saveLanguage->deckUuid] = *saveLanguage->language;
        } else {
            taskLanguages.erase(saveLanguage->deckUuid);
        }
    } else {
        // No practice request matched; the caller must answer it.
        return false;
    }
    return true;
}

}  // namespace mivor::test
