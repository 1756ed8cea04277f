#include "screen_world.h"

#include "settle.h"

#include <algorithm>

namespace mivor::test {

app::FromWorker ScreenWorld::respond(const app::ToWorker& request) {
    if (fail) {
        if (std::optional<std::string> text = fail(request)) {
            return ScriptedBackendClient::failureFor(request, *text);
        }
    }
    app::FromWorker response = ScriptedBackendClient::successFor(request);
    if (auto* all = response.getIf<app::DeckGetAllResponse>()) {
        all->decks = decks;
    } else if (auto* last = response.getIf<app::SettingsGetLastUsedDeckUuidResponse>()) {
        last->deckUuid = lastUsedDeck;
    } else if (const auto* save = request.getIf<app::SettingsSaveLastUsedDeckUuidRequest>()) {
        lastUsedDeck = save->deckUuid;
    } else if (const auto* review = request.getIf<app::DeckGetPhrasesForReviewRequest>()) {
        const auto& list = due[review->deckUuid];
        auto& phrasesOut = response.get<app::DeckGetPhrasesForReviewResponse>().phrases;
        for (std::size_t i = 0; i < list.size() && i < 2; ++i) {
            phrasesOut.push_back(phrases.at(list[i]));
        }
    } else if (const auto* latest = request.getIf<app::DeckGetLatestAnswersRequest>()) {
        auto& out = response.get<app::DeckGetLatestAnswersResponse>();
        out.answers = answers[latest->deckUuid];
        for (const auto& answer : out.answers) {
            out.phrasesByUuid[*answer.phraseUuid] = phrases.at(*answer.phraseUuid);
        }
    } else if (const auto* quick = request.getIf<app::DeckGetQuickStatsRequest>()) {
        auto& out = response.get<app::DeckGetQuickStatsResponse>();
        out.dueCount = stats[quick->deckUuid].dueCount;
        out.answeredToday = stats[quick->deckUuid].answeredToday;
    } else if (const auto* record = request.getIf<app::PhraseRecordAnswerRequest>()) {
        const std::string& deck = phrases.at(record->phraseUuid).deckUuid;
        auto& list = answers[deck];
        list.insert(list.begin(),
                    core::Answer(record->answeredAt, record->correct, record->phraseUuid));
        if (record->correct) {
            std::erase(due[deck], record->phraseUuid);
        }
    } else if (const auto* cancel = request.getIf<app::PhraseCancelAnswerRequest>()) {
        if (!removeAnswer(cancel->answer)) {
            return ScriptedBackendClient::failureFor(request, kNoMatchingAnswer);
        }
    } else if (const auto* both = request.getIf<app::PhraseCancelAndPostponeRequest>()) {
        if (!removeAnswer(both->answer)) {
            return ScriptedBackendClient::failureFor(request, kNoMatchingAnswer);
        }
        std::erase(due[phrases.at(both->phraseUuid).deckUuid], both->phraseUuid);
    } else if (const auto* postpone = request.getIf<app::PhrasePostponeRequest>()) {
        std::erase(due[phrases.at(postpone->phraseUuid).deckUuid], postpone->phraseUuid);
    } else if (const auto* mark = request.getIf<app::PhraseSetAnswerCorrectnessRequest>()) {
        for (auto& [deck, list] : answers) {
            for (auto& answer : list) {
                if (answer == mark->answer) {
                    answer.correct = mark->correct;
                }
            }
        }
    } else if (auto* loaded = response.getIf<app::RepeatOptionsLoadResponse>()) {
        loaded->options = repeatOptions;
    } else if (const auto* saved = request.getIf<app::RepeatOptionsSaveRequest>()) {
        repeatOptions = saved->options;
    } else if (const auto* byUuid = request.getIf<app::PhraseGetByUuidRequest>()) {
        const auto found = phrases.find(byUuid->phraseUuid);
        if (found != phrases.end()) {
            response.get<app::PhraseGetByUuidResponse>().phrase = found->second;
        }
    } else if (const auto* item = request.getIf<app::RecordHistoryItemRequest>()) {
        historyItems.push_back(*item);
    } else if (const auto* search = request.getIf<app::SearchPhrasesRequest>()) {
        auto& out = response.get<app::SearchPhrasesResponse>();
        out.queryTag = search->queryTag;
        std::vector<db::Phrase> found;
        for (const auto& [uuid, phrase] : phrases) {
            if (phrase.deckUuid == search->deckUuid && (phrase.content.find(search->query) != std::string::npos ||
                                                        phrase.cue.find(search->query) != std::string::npos)) {
                found.push_back(phrase);
            }
        }
        out.phrases.emplace();
        for (std::size_t i = static_cast<std::size_t>(search->page) * 50; i < found.size() && out.phrases->size() < 50;
             ++i) {
            out.phrases->push_back(found[i]);
        }
        if (search->includeTotalCount) {
            out.totalCount = static_cast<std::int64_t>(found.size());
        }
    } else if (auto* options = response.getIf<app::SearchOptionsLoadResponse>()) {
        options->options = searchOptions;
    } else if (const auto* savedOptions = request.getIf<app::SearchOptionsSaveRequest>()) {
        searchOptions = savedOptions->options;
    } else if (auto* cached = response.getIf<app::GetCachedDictionariesResponse>()) {
        cached->dictionaries = dictionaries;
    } else if (auto* refreshed = response.getIf<app::RefreshAndGetDictionariesResponse>()) {
        refreshed->dictionaries = dictionaries;
    } else if (const auto* order = request.getIf<app::GetDictionaryOrderRequest>()) {
        const auto found = dictionaryOrders.find(order->deckUuid);
        if (found != dictionaryOrders.end()) {
            response.get<app::GetDictionaryOrderResponse>().order = found->second;
        }
    } else if (const auto* saveOrder = request.getIf<app::SaveDictionaryOrderRequest>()) {
        if (saveOrder->order.empty()) {
            dictionaryOrders.erase(saveOrder->deckUuid);
        } else {
            dictionaryOrders[saveOrder->deckUuid] = saveOrder->order;
        }
    } else if (const auto* latestQuery = request.getIf<app::GetLatestSearchQueryRequest>()) {
        const auto found = latestSearchQuery.find(latestQuery->deckUuid);
        if (found != latestSearchQuery.end()) {
            auto& out = response.get<app::GetLatestSearchQueryResponse>();
            out.content = found->second.first;
            out.cue = found->second.second;
        }
    } else if (const auto* move = request.getIf<app::PhraseBulkMoveRequest>()) {
        for (const auto& uuid : move->phraseUuids) {
            phrases.at(uuid).deckUuid = move->targetDeckUuid;
        }
        response.get<app::PhraseBulkMoveResponse>().movedCount = static_cast<std::int64_t>(move->phraseUuids.size());
    } else if (const auto* speech = request.getIf<app::TtsPlayRequest>()) {
        // The cache's file for the text; its bytes do not matter to a fake player.
        response.get<app::TtsPlayResponse>().filePath = "/tts_cache/" + speech->languageCode + "-" + speech->text + ".mp3";
    }
    return response;
}

void ScreenWorld::serve(ScriptedBackendClient& client) {
    client.answerWith(
        [this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
            if (hold && hold(request)) {
                return std::nullopt;
            }
            return ScriptedBackendClient::Outcome(respond(request));
        });
}

void ScreenWorld::release(ScriptedBackendClient& client, const Pick& which) {
    const auto held = client.sent;
    for (const auto& item : held) {
        if (which(item.message)) {
            client.release(item.requestId, ScriptedBackendClient::Outcome(respond(item.message)));
        }
    }
    settle();
}

db::Deck ScreenWorld::makeDeck(const std::string& uuid, const std::string& name) {
    db::Deck deck;
    deck.deckUuid = uuid;
    deck.name = name;
    deck.sourceLanguage = "deu";
    deck.targetLanguages = R"(["eng"])";
    return deck;
}

dict::v1::Dictionary ScreenWorld::makeDictionary(const std::string& uuid, const std::string& name) {
    dict::v1::Dictionary dictionary;
    dictionary.set_dictionary_uuid(uuid);
    dictionary.set_name(name);
    dictionary.set_source_language("deu");
    dictionary.set_target_language("eng");
    return dictionary;
}

db::Phrase ScreenWorld::makePhrase(const std::string& uuid, const std::string& deck,
                                   const std::string& content, const std::string& cue) {
    db::Phrase phrase;
    phrase.phraseUuid = uuid;
    phrase.deckUuid = deck;
    phrase.content = content;
    phrase.cue = cue;
    return phrase;
}

bool ScreenWorld::removeAnswer(const core::Answer& answer) {
    for (auto& [deck, list] : answers) {
        const auto found = std::find(list.begin(), list.end(), answer);
        if (found != list.end()) {
            list.erase(found);
            return true;
        }
    }
    return false;
}

}  // namespace mivor::test
