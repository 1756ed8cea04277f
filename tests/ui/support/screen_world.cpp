/*
 * Implements the fake worker's answers. respond() first lets `fail` turn a request into a failure,
 * then builds the default success reply and hands editor and practice requests to their own
 * handlers. Any other request is filled in or applied against the public model fields in one long
 * type switch. outcomeFor() puts `ownOutcome` ahead of respond(). serve() installs this on a
 * ScriptedBackendClient and leaves held or busy requests silent; release() later answers those
 * still waiting from the model as it stands then.
 */
#include "screen_world.h"

#include "settle.h"

#include "core/word_tokenizer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

namespace mivor::test {

app::FromWorker ScreenWorld::respond(const app::ToWorker& request) {
    if (fail) {
        if (std::optional<std::string> text = fail(request)) {
            // A failed request changes nothing in the model, because it returns before any branch
            // below applies it.
            return ScriptedBackendClient::failureFor(request, *text);
        }
    }
    // Branches below call get<...>() on this reply and rely on it already holding the response
    // type that matches the request.
    app::FromWorker response = ScriptedBackendClient::successFor(request);
    // Editor requests are tried before practice ones, and either handler answers its request
    // wholly, so no branch below sees it.
    if (respondEditor(request, response) || respondPractice(request, response)) {
        return response;
    }
    // Some branches match on the reply type and others on the request type. Only the first match
    // applies, and a request that no branch names keeps the plain success reply.
    if (auto* all = response.getIf<app::DeckGetAllResponse>()) {
        all->decks = decks;
    } else if (auto* configLoaded = response.getIf<app::SettingsLoadConfigResponse>()) {
        configLoaded->config = config;
    } else if (request.holds<app::AuthSubmitMagicCodeRequest>() && !magicCodeVerdicts.empty()) {
        const std::string verdict = magicCodeVerdicts.front();
        magicCodeVerdicts.pop_front();
        if (verdict == "invalid") {
            response = ScriptedBackendClient::failureFor(request, "Invalid magic code");
            // The failure reply keeps the submit response, marked as an invalid code, so the
            // screen can tell a refused code from any other failure.
            response.get<app::AuthSubmitMagicCodeResponse>().invalidCode = true;
        } else if (verdict != "ok") {
            response = ScriptedBackendClient::failureFor(request, verdict);
        }
    } else if (auto* last = response.getIf<app::SettingsGetLastUsedDeckUuidResponse>()) {
        last->deckUuid = lastUsedDeck;
    } else if (const auto* save = request.getIf<app::SettingsSaveLastUsedDeckUuidRequest>()) {
        lastUsedDeck = save->deckUuid;
    } else if (const auto* review = request.getIf<app::DeckGetPhrasesForReviewRequest>()) {
        // operator[] creates an empty list for an unknown deck, so such a request gets no phrases
        // instead of failing.
        const auto& list = due[review->deckUuid];
        auto& phrasesOut = response.get<app::DeckGetPhrasesForReviewResponse>().phrases;
        // Only the first two due phrases are returned, in list order. Every due uuid must be
        // present in `phrases`, or at() throws.
        for (std::size_t i = 0; i < list.size() && i < 2; ++i) {
            phrasesOut.push_back(phrases.at(list[i]));
        }
    } else if (const auto* latest = request.getIf<app::DeckGetLatestAnswersRequest>()) {
        auto& out = response.get<app::DeckGetLatestAnswersResponse>();
        out.answers = answers[latest->deckUuid];
        // An answer may outlive its phrase, or carry no phrase at all.
        for (const auto& answer : out.answers) {
            if (answer.phraseUuid && phrases.count(*answer.phraseUuid) != 0) {
                out.phrasesByUuid[*answer.phraseUuid] = phrases.at(*answer.phraseUuid);
            }
        }
    } else if (const auto* quick = request.getIf<app::DeckGetQuickStatsRequest>()) {
        auto& out = response.get<app::DeckGetQuickStatsResponse>();
        out.dueCount = stats[quick->deckUuid].dueCount;
        out.answeredToday = stats[quick->deckUuid].answeredToday;
    } else if (const auto* record = request.getIf<app::PhraseRecordAnswerRequest>()) {
        // The answered phrase must exist, because its deck is read through at(). The answer is
        // inserted at the front, which keeps the list newest first.
        const std::string& deck = phrases.at(record->phraseUuid).deckUuid;
        auto& list = answers[deck];
        list.insert(list.begin(),
                    core::Answer(record->answeredAt, record->correct, record->phraseUuid));
        if (record->correct) {
            std::erase(due[deck], record->phraseUuid);
        }
    } else if (const auto* cancel = request.getIf<app::PhraseCancelAnswerRequest>()) {
        // Every deck's answers are searched for an equal one. When none matches, the worker's own
        // error text is returned and nothing else changes.
        if (!removeAnswer(cancel->answer)) {
            return ScriptedBackendClient::failureFor(request, kNoMatchingAnswer);
        }
    } else if (const auto* both = request.getIf<app::PhraseCancelAndPostponeRequest>()) {
        if (!removeAnswer(both->answer)) {
            return ScriptedBackendClient::failureFor(request, kNoMatchingAnswer);
        }
        // The postponement happens only after a successful undo, so a missing answer leaves the
        // due list untouched.
        std::erase(due[phrases.at(both->phraseUuid).deckUuid], both->phraseUuid);
    } else if (const auto* postpone = request.getIf<app::PhrasePostponeRequest>()) {
        std::erase(due[phrases.at(postpone->phraseUuid).deckUuid], postpone->phraseUuid);
    } else if (const auto* mark = request.getIf<app::PhraseSetAnswerCorrectnessRequest>()) {
        // Unlike removeAnswer, this updates every equal answer in every deck, not just the first
        // one found.
        for (auto& [deck, list] : answers) {
            for (auto& answer : list) {
                if (answer == mark->answer) {
                    answer.correct = mark->correct;
                }
            }
        }
    } else if (const auto* unpostpone = request.getIf<app::PhraseUnpostponeRequest>()) {
        const auto found = phrases.find(unpostpone->phraseUuid);
        if (found != phrases.end()) {
            // The postpone date is cleared and the phrase goes back at the end of its due list
            // only when it is absent, so repeated unpostpones never duplicate it. An unknown uuid
            // changes nothing.
            found->second.postponeRepeatTill = 0;
            auto& list = due[found->second.deckUuid];
            if (std::find(list.begin(), list.end(), unpostpone->phraseUuid) == list.end()) {
                list.push_back(unpostpone->phraseUuid);
            }
        }
    } else if (const auto* bulk = request.getIf<app::PhraseBulkCancelAnswersRequest>()) {
        for (const auto& item : bulk->items) {
            // Items with no matching answer are skipped instead of failing the whole bulk request.
            removeAnswer(item.answer);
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
        // `phrases` is keyed by uuid, so matches come in uuid order. The test is a plain
        // case-sensitive substring match on either content or cue.
        for (const auto& [uuid, phrase] : phrases) {
            if (phrase.deckUuid == search->deckUuid && (phrase.content.find(search->query) != std::string::npos ||
                                                        phrase.cue.find(search->query) != std::string::npos)) {
                found.push_back(phrase);
            }
        }
        // Emplacing first makes the page present even when empty. Page 1 starts at match 50, and a
        // page past the end gives an empty list.
        out.phrases.emplace();
        for (std::size_t i = static_cast<std::size_t>(search->page) * 50; i < found.size() && out.phrases->size() < 50;
             ++i) {
            out.phrases->push_back(found[i]);
        }
        // The total counts every match, not just the matches on this page.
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
        response.get<app::GetDictionaryOrderResponse>().order =
            found == dictionaryOrders.end() ? std::vector<std::string>{} : found->second;
    } else if (const auto* saveOrder = request.getIf<app::SaveDictionaryOrderRequest>()) {
        // Saving an empty order erases the deck's entry, so a later read returns the same empty
        // order as for a deck that never saved one.
        if (saveOrder->order.empty()) {
            dictionaryOrders.erase(saveOrder->deckUuid);
        } else {
            dictionaryOrders[saveOrder->deckUuid] = saveOrder->order;
        }
    } else if (const auto* latestQuery = request.getIf<app::GetLatestSearchQueryRequest>()) {
        const auto found = latestSearchQuery.find(latestQuery->deckUuid);
        // With no stored query, the reply keeps its default content and cue.
        if (found != latestSearchQuery.end()) {
            auto& out = response.get<app::GetLatestSearchQueryResponse>();
            out.content = found->second.first;
            out.cue = found->second.second;
        }
    } else if (const auto* lookup = request.getIf<app::DictLookupRequest>()) {
        // The article list is made present even when no key matches, and `articles[...]` adds an
        // empty map for an unknown dictionary.
        auto& out = response.get<app::DictLookupResponse>().articles.emplace();
        const auto& held = articles[lookup->dictionaryUuid];
        std::vector<std::string> keys;
        // A word lookup splits the content on whitespace and passes each word through
        // normalizeWordLookupKey; a phrase lookup uses the content unchanged. "Bis später" thus
        // gives one key per word, and each key is answered only if the dictionary holds it.
        if (lookup->splitIntoWords) {
            std::istringstream words(lookup->content);
            for (std::string word; words >> word;) {
                keys.push_back(core::normalizeWordLookupKey(word));
            }
        } else {
            keys.push_back(lookup->content);
        }
        for (const std::string& key : keys) {
            const auto found = held.find(key);
            if (found != held.end()) {
                out.emplace_back(key, found->second);
            }
        }
    } else if (const auto* check = request.getIf<app::DictPhraseCheckCacheRequest>()) {
        auto& out = response.get<app::DictPhraseCheckCacheResponse>().articles.emplace();
        const auto& held = articles[check->dictionaryUuid];
        const auto found = held.find(check->content);
        // An article is reported only when it is both held and listed as locally cached for that
        // dictionary.
        if (found != held.end() && locallyCachedPhrases.count({check->dictionaryUuid, check->content}) != 0) {
            out.emplace_back(check->content, found->second);
        }
    } else if (const auto* statsRequest = request.getIf<app::StatsGetAllRequest>()) {
        auto& out = response.get<app::StatsGetAllResponse>().sections.emplace();
        for (const auto& section : statsSections[statsRequest->deckUuid]) {
            // An absent bound leaves that side open, and both bounds are inclusive.
            if ((!statsRequest->fromMonth || section.month >= *statsRequest->fromMonth) &&
                (!statsRequest->toMonth || section.month <= *statsRequest->toMonth)) {
                out.push_back(section);
            }
        }
    } else if (const auto* list = request.getIf<app::PhraseListByDeckRequest>()) {
        // Newest first, 50 a page, as the worker pages a deck.
        std::vector<db::Phrase> rows;
        for (const auto& [uuid, phrase] : phrases) {
            // With unansweredOnly, phrases that have a lastAnsweredAt are dropped.
            if (phrase.deckUuid == list->deckUuid && !(list->unansweredOnly && phrase.lastAnsweredAt)) {
                rows.push_back(phrase);
            }
        }
        std::sort(rows.begin(), rows.end(), [](const db::Phrase& a, const db::Phrase& b) {
            // A newer createdAt comes first. Equal times fall back to a descending uuid, so the
            // order is the same on every call.
            return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.phraseUuid > b.phraseUuid;
        });
        auto& out = response.get<app::PhraseListByDeckResponse>();
        // Clamping both ends makes a page past the end empty rather than out of range: with 120
        // rows, page 2 gives rows 100..120 and page 3 gives 120..120.
        const std::size_t from = std::min(rows.size(), static_cast<std::size_t>(list->page) * 50);
        const std::size_t to = std::min(rows.size(), from + 50);
        out.phrases = std::vector<db::Phrase>(rows.begin() + static_cast<std::ptrdiff_t>(from),
                                              rows.begin() + static_cast<std::ptrdiff_t>(to));
        if (list->includeTotalCount) {
            out.totalCount = static_cast<std::int64_t>(rows.size());
        }
    } else if (auto* addedLoaded = response.getIf<app::AddedPhrasesOptionsLoadResponse>()) {
        addedLoaded->options = addedPhrasesOptions;
    } else if (const auto* addedSaved = request.getIf<app::AddedPhrasesOptionsSaveRequest>()) {
        addedPhrasesOptions = addedSaved->options;
    } else if (const auto* create = request.getIf<app::PhraseCreateRequest>()) {
        // The uuid is "created-" followed by the number of phrases held before, e.g. "created-3"
        // with three phrases. createdAt is one past the newest, so the phrase lists first in the
        // deck.
        db::Phrase phrase = makePhrase("created-" + std::to_string(phrases.size()), create->deckUuid,
                                       create->content, create->cue);
        phrase.createdAt = newestCreatedAt() + 1;
        phrases[phrase.phraseUuid] = phrase;
        response.get<app::PhraseCreateResponse>().phrase = phrase;
    } else if (const auto* bulkCreate = request.getIf<app::PhraseBulkCreateRequest>()) {
        // The first phrase of the input is the newest.
        const core::UtcMicros first = newestCreatedAt() + static_cast<core::UtcMicros>(bulkCreate->phrases.size());
        // Times count down from `first`: three phrases with the newest at 100 get 103, 102 and
        // 101, so input order matches the newest-first listing. Each uuid uses the growing phrase
        // count.
        for (std::size_t i = 0; i < bulkCreate->phrases.size(); ++i) {
            db::Phrase phrase = makePhrase("bulk-" + std::to_string(phrases.size()), bulkCreate->deckUuid,
                                           bulkCreate->phrases[i].content, bulkCreate->phrases[i].cue);
            phrase.createdAt = first - static_cast<core::UtcMicros>(i);
            phrases[phrase.phraseUuid] = phrase;
        }
    } else if (const auto* removed = request.getIf<app::PhraseDeleteRequest>()) {
        phrases.erase(removed->phraseUuid);
    } else if (const auto* removedMany = request.getIf<app::PhraseBulkDeleteRequest>()) {
        for (const auto& uuid : removedMany->phraseUuids) {
            phrases.erase(uuid);
        }
    } else if (const auto* move = request.getIf<app::PhraseBulkMoveRequest>()) {
        std::int64_t moved = 0;
        for (const auto& uuid : move->phraseUuids) {
            if (const auto found = phrases.find(uuid); found != phrases.end()) {
                found->second.deckUuid = move->targetDeckUuid;
                ++moved;
            }
        }
        // A test can force the reported count through bulkMoveCount. Otherwise it is the number of
        // uuids found, with unknown ones skipped.
        response.get<app::PhraseBulkMoveResponse>().movedCount = bulkMoveCount.value_or(moved);
    } else if (const auto* speech = request.getIf<app::TtsPlayRequest>()) {
        // The cache's file for the text; its bytes do not matter to a fake player.
        response.get<app::TtsPlayResponse>().filePath = "/tts_cache/" + speech->languageCode + "-" + speech->text + ".mp3";
    } else if (auto* counts = response.getIf<app::DeckGetPhraseCountsResponse>()) {
        // This branch matched on the reply type, so the request is read as the counts request.
        // Only decks with a stored count appear.
        for (const auto& uuid : request.get<app::DeckGetPhraseCountsRequest>().deckUuids) {
            if (const auto found = phraseCounts.find(uuid); found != phraseCounts.end()) {
                counts->counts[uuid] = found->second;
            }
        }
    } else if (auto* learned = response.getIf<app::DeckGetLearnedPhraseQuantitiesResponse>()) {
        for (const auto& uuid : request.get<app::DeckGetLearnedPhraseQuantitiesRequest>().deckUuids) {
            if (const auto found = learnedQuantities.find(uuid); found != learnedQuantities.end()) {
                learned->quantities[uuid] = found->second;
            }
        }
    } else if (const auto* predict = request.getIf<app::DeckPredictMinRepsRequest>()) {
        const auto found = minReps.find(predict->horizonHours);
        // The horizon is looked up by exact double key, so only the same hours value matches; any
        // other gives 0.
        response.get<app::DeckPredictMinRepsResponse>().minReps = found != minReps.end() ? found->second : 0;
    } else if (const auto* deckCreate = request.getIf<app::DeckCreateRequest>()) {
        // The counter is incremented first, so the first created deck is "created-1". Target
        // languages are stored as JSON array text, as makeDeck does.
        db::Deck deck = makeDeck("created-" + std::to_string(++createdDecks), deckCreate->name);
        deck.sourceLanguage = deckCreate->sourceLanguage;
        deck.targetLanguages = nlohmann::json(deckCreate->targetLanguages).dump();
        decks.push_back(deck);
        response.get<app::DeckCreateResponse>().deck = deck;
    } else if (const auto* update = request.getIf<app::DeckUpdateRequest>()) {
        // Every deck with that uuid is updated; an unknown uuid changes nothing.
        for (auto& deck : decks) {
            if (deck.deckUuid == update->deckUuid) {
                deck.name = update->name;
                deck.sourceLanguage = update->sourceLanguage;
                deck.targetLanguages = nlohmann::json(update->targetLanguages).dump();
            }
        }
    } else if (const auto* remove = request.getIf<app::DeckDeleteRequest>()) {
        // Every deck with that uuid is removed, but its phrases, due lists and answers stay in the
        // model.
        std::erase_if(decks, [&remove](const db::Deck& deck) { return deck.deckUuid == remove->deckUuid; });
    }
    return response;
}

ScriptedBackendClient::Outcome ScreenWorld::outcomeFor(const app::ToWorker& request) {
    if (ownOutcome) {
        // A test's own outcome skips respond() entirely, so the model is not changed for such a
        // request.
        if (std::optional<ScriptedBackendClient::Outcome> own = ownOutcome(request)) {
            return *own;
        }
    }
    return ScriptedBackendClient::Outcome(respond(request));
}

void ScreenWorld::serve(ScriptedBackendClient& client) {
    client.answerWith(
        [this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
            // Returning nullopt leaves the request unanswered in the client, and release() answers
            // it later.
            if ((hold && hold(request)) || (busy && busy(request))) {
                return std::nullopt;
            }
            return outcomeFor(request);
        });
    // Only busy requests are reported as waiting their turn; held ones are not, and that is what
    // separates the two kinds.
    client.waitsItsTurn = [this](const app::ToWorker& request) { return busy && busy(request); };
}

void ScreenWorld::release(ScriptedBackendClient& client, const Pick& which) {
    // A copy is iterated, so requests sent during the releases are not visited in this pass.
    const auto held = client.sent;
    for (const auto& item : held) {
        // A request answered before is not answered (nor applied to the
        // model) again.
        if (which(item.message) && client.waiting(item.requestId)) {
            // The answer is computed now, so it reflects every change to the model made since the
            // request was held.
            client.release(item.requestId, outcomeFor(item.message));
        }
    }
    settle();
}

db::Deck ScreenWorld::makeDeck(const std::string& uuid, const std::string& name) {
    db::Deck deck;
    deck.deckUuid = uuid;
    deck.name = name;
    // The defaults are a German source and an English target, with target languages stored as JSON
    // array text.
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

core::UtcMicros ScreenWorld::newestCreatedAt() const {
    // Starting at 0 means the first phrase created in an empty model gets createdAt 1, and
    // negative times never count as the newest.
    core::UtcMicros newest = 0;
    for (const auto& [uuid, phrase] : phrases) {
        newest = std::max(newest, phrase.createdAt);
    }
    return newest;
}

bool ScreenWorld::removeAnswer(const core::Answer& answer) {
    // Only the first equal answer is removed, searching decks in key order; equal answers
    // elsewhere remain.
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
