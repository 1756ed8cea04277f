// The review screen's dictionary lookup of the last answer's words: the
// dictionary context of the selected deck (its languages, the cached
// dictionaries and its saved order), the lookup cache shared with the store,
// the in-flight and failed marks ("<dictionary>:word", "<dictionary>:phrase")
// and the state pushed to the dialog.
//
// Invariants:
// - A fetch's answer lands only while the last answer's text still equals
//   the text it was started for; otherwise it only clears its in-flight mark.
// - A phrase-cache check lands only while nothing else happened in the
//   dialog (its Newest ticket of `m_phraseLookups` is still current); a
//   context load only while no newer one started.
// - Lookup failures never reach a bar: the dialog shows them (retry), and
//   loading the context only warns, keeping the lists it had. A dictionary
//   list or order answered with success false counts as a failure, not as
//   "none".
// - Until a load of the dictionary list has answered for the deck shown, an
//   empty list means "not known yet": a lookup asked for meanwhile waits and
//   opens the dialog once (the latest word), while the screen still shows
//   that deck and answer and is the page on top. A route pushed over the
//   screen meanwhile (the editor, a dialog, a menu) drops it: the user has
//   moved on, and a dialog must not open over another page, nor later on
//   the return. Only a list that such a waiting lookup could not load is
//   said in a bar, as the user asked and no dialog opens.

#include "ui/repeat/repeat_screen.h"

#include "core/app_logger.h"
#include "core/white_space.h"
#include "core/word_tokenizer.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/dictionary_order.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/top_page_watch.h"
#include "ui/input_history/history_item_sender.h"
#include "ui/repeat/repeat_screen_texts.h"
#include "ui/repeat/review_panel.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>

namespace mivor::ui {
namespace {

void warnLookup(const std::string& message) {
    core::AppLogger::logNamed("main", core::LogLevel::warning, message);
}

std::string wordMark(const std::string& dictionaryUuid) {
    return dictionaryUuid + ":word";
}

std::string phraseMark(const std::string& dictionaryUuid) {
    return dictionaryUuid + ":phrase";
}

// Why a context list could not be had (a raised failure, or an answer
// with success false); none when it was answered.
template <typename Response>
std::optional<std::string> loadFailure(const Result<Response>& result) {
    if (!result) {
        return result.error();
    }
    if (!result.value().success) {
        return result.value().error.value_or(std::string());
    }
    return std::nullopt;
}

// A context list as loaded: the value, or absent when it could not be had.
template <typename Response, typename Value>
std::optional<Value> loadedList(const Result<Response>& result, std::optional<Value> Response::*field,
                                const char* warning) {
    if (const std::optional<std::string> failure = loadFailure(result)) {
        warnLookup(std::string(warning) + ": " + *failure);
        return std::nullopt;
    }
    return (result.value().*field).value_or(Value{});
}

}  // namespace

// --- Context ----------------------------------------------------------------------

std::vector<dict::v1::Dictionary> RepeatScreen::deckDictionaries() const {
    std::vector<dict::v1::Dictionary> serving;
    if (!m_deckLanguage || !m_deckTargetLanguages) {
        return serving;
    }
    for (const dict::v1::Dictionary& dictionary : m_cachedDictionaries) {
        const auto& targets = *m_deckTargetLanguages;
        if (dictionary.source_language() == *m_deckLanguage &&
            std::find(targets.begin(), targets.end(), dictionary.target_language()) != targets.end()) {
            serving.push_back(dictionary);
        }
    }
    return mergeDictionaryOrder(serving, m_dictionaryOrder);
}

bool RepeatScreen::lacksDictionariesForSelectedDeck() const {
    return deckDictionaries().empty();
}

QCoro::Task<void> RepeatScreen::refreshDictionaryContext(std::optional<std::string> deckUuid) {
    selectDeckLanguages();
    const Newest::Ticket newest = m_dictionaryContextLoads.take();
    if (!deckUuid || m_dictController == nullptr) {
        m_loadingDictionaryContext = false;
        m_cachedDictionaries.clear();
        m_dictionaryOrder.clear();
        m_dictionariesKnownFor = deckUuid;
        rebuild();
        openKeptLookup(std::nullopt);
        co_return;
    }
    m_loadingDictionaryContext = true;
    // Both loads run at once.
    auto dictionariesLoad = attempt(m_dictController->getCachedDictionaries());
    auto orderLoad = attempt(m_dictController->getDictionaryOrder(*deckUuid));
    const Result<app::GetCachedDictionariesResponse> dictionariesResult = co_await dictionariesLoad;
    const Result<app::GetDictionaryOrderResponse> orderResult = co_await orderLoad;
    const std::optional<std::vector<dict::v1::Dictionary>> dictionaries =
        loadedList(dictionariesResult, &app::GetCachedDictionariesResponse::dictionaries,
                   repeat_texts::kLoadCachedDictionariesFailed);
    const std::optional<std::vector<std::string>> order =
        loadedList(orderResult, &app::GetDictionaryOrderResponse::order, repeat_texts::kLoadDictionaryOrderFailed);
    if (!newest()) {
        co_return;
    }
    m_loadingDictionaryContext = false;

    RepeatScreenStore& store = RepeatScreenStore::instance();
    const bool orderChanged = order && *order != m_dictionaryOrder;
    if (orderChanged) {
        store.sharedLookupCache.reset();
        m_lookupCache.reset();
    }
    if (dictionaries) {
        m_cachedDictionaries = *dictionaries;
        m_dictionariesKnownFor = deckUuid;
    }
    if (order) {
        m_dictionaryOrder = *order;
        store.sharedDictionaryOrder = *order;
    }
    rebuild();
    if (orderChanged) {
        m_lookupsInFlight.clear();
        m_failedLookups.clear();
        const std::vector<dict::v1::Dictionary> serving = deckDictionaries();
        m_selectedDictionaryUuid =
            serving.empty() ? std::nullopt : std::optional<std::string>(serving.front().dictionary_uuid());
        refreshLookupState();
    }
    const std::optional<std::string> failure = loadFailure(dictionariesResult);
    openKeptLookup(failure ? std::optional<std::string>(std::string(repeat_texts::kLoadCachedDictionariesFailed) +
                                                        ": " + *failure)
                           : std::nullopt);
}

QCoro::Task<bool> RepeatScreen::refreshDictionaryList() {
    if (m_dictController == nullptr || !lacksDictionariesForSelectedDeck() || !m_deckTargetLanguages ||
        m_deckTargetLanguages->empty() || m_refreshingDictionaries) {
        co_return true;
    }
    const BusyScope refreshing(ScreenLifetime(this), m_refreshingDictionaries);
    const DeckWatch deck = watchDeck();
    auto fetching = attempt(m_dictController->refreshAndGetDictionaries());
    const Result<app::RefreshAndGetDictionariesResponse> refreshed = co_await fetching;
    if (!deck()) {
        co_return false;
    }
    if (!refreshed) {
        warnLookup(repeat_texts::kDictRefreshRaised + (": " + refreshed.error()));
    } else if (!refreshed.value().success) {
        warnLookup(repeat_texts::kDictRefreshUnsuccessful + refreshed.value().error.value_or(std::string()));
    } else {
        m_cachedDictionaries = refreshed.value().dictionaries.value_or(std::vector<dict::v1::Dictionary>{});
        rebuild();
    }
    co_return true;
}

// --- The lookup state ---------------------------------------------------------------

std::string RepeatScreen::lastAnswerText() const {
    if (!m_lastAnswer || !m_lastAnswer->phraseUuid) {
        return {};
    }
    const auto found = m_phrasesByUuid.find(*m_lastAnswer->phraseUuid);
    return found == m_phrasesByUuid.end() ? std::string() : found->second.content;
}

std::optional<app::ArticleMap> RepeatScreen::selectedEntry() const {
    if (!m_lookupCache || !m_selectedDictionaryUuid) {
        return std::nullopt;
    }
    const app::ArticleMap* entry = m_lookupCache->entry(*m_selectedDictionaryUuid);
    return entry == nullptr ? std::nullopt : std::optional<app::ArticleMap>(*entry);
}

void RepeatScreen::pushLookupState(DictLookupState state) {
    if (m_lookupState) {
        m_lookupState->set(std::move(state));
    }
}

void RepeatScreen::refreshLookupState() {
    const bool failed =
        m_selectedDictionaryUuid && m_failedLookups.count(wordMark(*m_selectedDictionaryUuid)) != 0;
    pushLookupState(DictLookupState{selectedEntry(), false, failed});
}

void RepeatScreen::recordSearchQuery(const std::string& content) {
    if (content.empty() || !m_selectedDeckUuid) {
        return;
    }
    sendHistoryItem(MivorAppScope::maybeOf(this), *m_clock, *m_selectedDeckUuid,
                    input_history::v1::HISTORY_TYPE_SEARCH_QUERY, content, std::string());
}

// --- Opening the dialog ------------------------------------------------------------------

bool RepeatScreen::dictionariesKnown() const {
    return !m_selectedDeckUuid || m_dictionariesKnownFor == m_selectedDeckUuid;
}

void RepeatScreen::keepLookup(const std::string& phraseText, const std::string& word) {
    // The look-up is asked by the pointer resting on the last answer's
    // text: a press there is not a press elsewhere.
    const QPointer<RepeatScreen> self(this);
    auto onTop = std::make_shared<const TopPageWatch>(this, [self]() -> const QWidget* {
        return self && self->m_panel != nullptr
                   ? self->m_panel->findChild<QWidget*>(QStringLiteral("lastAnswerText"))
                   : nullptr;
    });
    m_keptLookup.emplace(KeptLookup{watchShownDeck(), phraseText, word, std::move(onTop)});
    // The load that failed before (a busy worker's time-out) is tried again
    // for the user who asks.
    if (!m_loadingDictionaryContext) {
        start(refreshDictionaryContext(m_selectedDeckUuid), "Loading the dictionaries failed");
    }
}

void RepeatScreen::openKeptLookup(const std::optional<std::string>& failure) {
    if (!m_keptLookup) {
        return;
    }
    const KeptLookup kept = *std::exchange(m_keptLookup, std::nullopt);
    // Left, covered, another deck, or another answer graded since: the press
    // was for what is no longer shown.
    if (!kept.deck() || !kept.onTop->held() || lastAnswerText() != kept.phraseText) {
        return;
    }
    if (dictionariesKnown()) {
        lookupWord(kept.phraseText, kept.word);
    } else if (failure) {
        showActionError(*failure);
    }
}

void RepeatScreen::lookupWord(const std::string& phraseText, const std::string& word) {
    // Before the dictionary list has answered, the dialog would claim the
    // deck has none.
    if (!dictionariesKnown()) {
        keepLookup(phraseText, word);
        return;
    }
    const std::string key = core::normalizeWordLookupKey(word);
    const bool withDeck = m_selectedDeckUuid.has_value();
    recordSearchQuery(key);

    const std::vector<dict::v1::Dictionary> dictionaries = deckDictionaries();
    m_selectedDictionaryUuid =
        dictionaries.empty() ? std::nullopt : std::optional<std::string>(dictionaries.front().dictionary_uuid());
    const bool failed =
        m_selectedDictionaryUuid && m_failedLookups.count(wordMark(*m_selectedDictionaryUuid)) != 0;
    const std::optional<app::ArticleMap> entry = selectedEntry();
    m_lookupState = std::make_shared<DictLookupStateValue>(DictLookupState{entry, false, failed});
    if (m_selectedDictionaryUuid && !entry && !failed) {
        start(triggerWordLookup(*m_selectedDictionaryUuid, phraseText), "Looking a word up failed");
    }

    // The dialog may outlive the screen: its callbacks check first.
    const QPointer<RepeatScreen> self(this);
    DictDialogConfig config;
    config.phraseText = phraseText;
    config.initialLookupKey = key;
    config.lookupState = m_lookupState;
    config.onRetry = [self, phraseText](bool isPhraseMode) {
        if (self) {
            self->onLookupRetry(isPhraseMode, phraseText);
        }
    };
    config.deckLanguage = m_deckLanguage.value_or(std::string());
    config.targetLanguages = m_deckTargetLanguages.value_or(std::vector<std::string>{});
    config.dictionaries = dictionaries;
    config.ttsController = m_ttsController;
    config.onOpenInSearch = [self](AppNavigator* navigator, std::string query) {
        if (self && self->m_navigateToSearch) {
            self->start(self->m_navigateToSearch(navigator, std::move(query)), "Opening the search failed");
        }
    };
    config.onDictionarySelected = [self, phraseText](const dict::v1::Dictionary& dictionary,
                                                     const std::string& activeQuery) {
        if (self) {
            self->onDictionarySelected(dictionary, activeQuery, phraseText);
        }
    };
    config.onPhraseMode = [self, phraseText] {
        if (self) {
            self->onPhraseMode(phraseText);
        }
    };
    config.onWordMode = [self, phraseText] {
        if (self) {
            self->onWordMode(phraseText);
        }
    };
    if (withDeck) {
        config.onWordSelected = [self](const std::string& lookupKey) {
            if (self) {
                self->onWordSelected(lookupKey);
            }
        };
    }
    start(showDictDialog(this, std::move(config)), "Showing the dictionary failed");
}

void RepeatScreen::onLookupRetry(bool isPhraseMode, const std::string& phraseText) {
    if (isPhraseMode) {
        start(ensurePhraseLookup(m_selectedDictionaryUuid), "Looking the phrase up failed");
    } else if (m_selectedDictionaryUuid) {
        start(triggerWordLookup(*m_selectedDictionaryUuid, phraseText), "Looking a word up failed");
    }
}

void RepeatScreen::onDictionarySelected(const dict::v1::Dictionary& dictionary, const std::string& activeQuery,
                                        const std::string& phraseText) {
    m_phraseLookups.voidAll();
    const std::string uuid = dictionary.dictionary_uuid();
    m_selectedDictionaryUuid = uuid;
    if (m_lookupCache && m_lookupCache->holds(uuid, activeQuery)) {
        pushLookupState(DictLookupState{selectedEntry(), false, false});
        return;
    }
    pushLookupState(DictLookupState{std::nullopt, false, false});
    if (activeQuery == phraseText) {
        start(ensurePhraseLookup(uuid), "Looking the phrase up failed");
    } else {
        start(triggerWordLookup(uuid, phraseText), "Looking a word up failed");
    }
}

void RepeatScreen::onPhraseMode(const std::string& phraseText) {
    recordSearchQuery(core::normalizeSearchQuery(phraseText));
    start(checkPhraseCacheOnly(phraseText), "Checking the phrase cache failed");
}

void RepeatScreen::onWordMode(const std::string& phraseText) {
    m_phraseLookups.voidAll();
    refreshLookupState();
    if (!m_selectedDictionaryUuid) {
        return;
    }
    const std::string& uuid = *m_selectedDictionaryUuid;
    // A failed lookup is tried again only by Retry or choosing the
    // dictionary; words already looked up need no fetch.
    if (m_failedLookups.count(wordMark(uuid)) != 0 || (m_lookupCache && m_lookupCache->holdsOtherThan(uuid, phraseText))) {
        return;
    }
    start(triggerWordLookup(uuid, phraseText), "Looking a word up failed");
}

void RepeatScreen::onWordSelected(const std::string& key) {
    recordSearchQuery(key);
}

// --- Fetches ---------------------------------------------------------------------------

QCoro::Task<void> RepeatScreen::triggerWordLookup(std::string dictionaryUuid, std::string phraseText) {
    const std::string mark = wordMark(dictionaryUuid);
    if (!m_selectedDeckUuid || m_dictController == nullptr || m_lookupsInFlight.count(mark) != 0) {
        co_return;
    }
    const ScreenLifetime screen(this);
    m_lookupsInFlight.insert(mark);
    m_failedLookups.erase(mark);
    pushLookupState(DictLookupState{std::nullopt, false, false});

    auto fetching = attempt(m_dictController->dictLookup(dictionaryUuid, phraseText, true));
    Result<app::DictLookupResponse> fetched = co_await fetching;
    if (!screen.alive()) {
        co_return;
    }
    m_lookupsInFlight.erase(mark);
    if (lastAnswerText() != phraseText) {
        co_return;  // for an earlier answer: dropped
    }
    if (!fetched || !fetched.value().success) {
        m_failedLookups.insert(mark);
        pushLookupState(DictLookupState{std::nullopt, false, true});
        co_return;
    }
    if (!m_lookupCache) {
        m_lookupCache = std::make_shared<RepeatLookupCache>();
    }
    m_lookupCache->entryFor(dictionaryUuid);
    for (auto& [key, articles] : fetched.value().articles.value_or(app::ArticleMap{})) {
        m_lookupCache->put(dictionaryUuid, key, std::move(articles));
    }
    RepeatScreenStore::instance().sharedLookupCache = m_lookupCache;
    pushLookupState(DictLookupState{*m_lookupCache->entry(dictionaryUuid), false, false});
}

QCoro::Task<void> RepeatScreen::checkPhraseCacheOnly(std::string phraseText) {
    const Newest::Ticket newest = m_phraseLookups.take();
    if (!m_selectedDictionaryUuid || m_dictController == nullptr) {
        co_return;
    }
    const std::string dictionaryUuid = *m_selectedDictionaryUuid;
    if (m_lookupCache && m_lookupCache->holds(dictionaryUuid, phraseText)) {
        pushLookupState(DictLookupState{*m_lookupCache->entry(dictionaryUuid), false, false});
        co_return;
    }
    pushLookupState(DictLookupState{std::nullopt, false, false});
    auto checking = attempt(m_dictController->dictPhraseCheckCache(dictionaryUuid, phraseText));
    Result<app::DictPhraseCheckCacheResponse> checked = co_await checking;
    if (!newest()) {
        co_return;
    }
    if (checked && checked.value().success && checked.value().articles) {
        for (auto& [key, articles] : *checked.value().articles) {
            if (key != phraseText) {
                continue;
            }
            if (!m_lookupCache) {
                m_lookupCache = std::make_shared<RepeatLookupCache>();
            }
            m_lookupCache->put(dictionaryUuid, phraseText, std::move(articles));
            RepeatScreenStore::instance().sharedLookupCache = m_lookupCache;
            pushLookupState(DictLookupState{*m_lookupCache->entry(dictionaryUuid), false, false});
            co_return;
        }
    }
    setPhraseModeAwaiting(dictionaryUuid);
}

void RepeatScreen::setPhraseModeAwaiting(const std::string& dictionaryUuid) {
    if (m_lookupsInFlight.count(phraseMark(dictionaryUuid)) == 0) {
        pushLookupState(DictLookupState{std::nullopt, true, false});
    }
}

QCoro::Task<void> RepeatScreen::ensurePhraseLookup(std::optional<std::string> dictionaryUuid) {
    if (!dictionaryUuid || m_dictController == nullptr) {
        co_return;
    }
    const std::string text = lastAnswerText();
    if (m_lookupCache && m_lookupCache->holds(*dictionaryUuid, text)) {
        co_return;
    }
    const std::string mark = phraseMark(*dictionaryUuid);
    if (!m_selectedDeckUuid || m_lookupsInFlight.count(mark) != 0) {
        co_return;
    }
    const ScreenLifetime screen(this);
    m_lookupsInFlight.insert(mark);
    m_failedLookups.erase(mark);
    pushLookupState(DictLookupState{std::nullopt, false, false});

    auto fetching = attempt(m_dictController->dictLookup(*dictionaryUuid, text, false));
    Result<app::DictLookupResponse> fetched = co_await fetching;
    if (!screen.alive()) {
        co_return;
    }
    m_lookupsInFlight.erase(mark);
    if (lastAnswerText() != text) {
        co_return;
    }
    if (!fetched || !fetched.value().success) {
        m_failedLookups.insert(mark);
        pushLookupState(DictLookupState{std::nullopt, false, true});
        co_return;
    }
    if (!m_lookupCache) {
        m_lookupCache = std::make_shared<RepeatLookupCache>();
    }
    const auto& articles = fetched.value().articles;
    if (articles && !articles->empty()) {
        m_lookupCache->put(*dictionaryUuid, text, articles->front().second);
    }
    RepeatScreenStore::instance().sharedLookupCache = m_lookupCache;
    const app::ArticleMap* entry = m_lookupCache->entry(*dictionaryUuid);
    pushLookupState(
        DictLookupState{entry == nullptr ? std::nullopt : std::optional<app::ArticleMap>(*entry), false, false});
}

}  // namespace mivor::ui
