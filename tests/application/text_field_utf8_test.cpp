// Every text field a user types into a phrase, a deck or an input-history
// item, given bytes that are not UTF-8: refused with the field's name before
// anything is written (no row, no queued change, not even the device UUID
// the history would make), while valid text beyond the basic plane and with
// combining marks is stored byte for byte.

#include "application/usecases/deck_use_cases.h"
#include "core/errors.h"
#include "database/settings_dao.h"
#include "phrase_stats_fixture.h"
#include "protocol/api_client.h"
#include "protocol/input_history/user_text_history_sync.h"
#include "protocol/scripted_http_client.h"
#include "protocol/service_test_support.h"
#include "support/fixed_randomness.h"
#include "support/in_memory_token_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace mivor::test {
namespace {

enum class Entry { PhraseCreate, PhraseUpdate, PhraseBulkCreate, DeckCreate, DeckUpdate, History };

struct TextField {
    const char* name;
    Entry entry;
    // As the refusal names it.
    const char* field;
    // Where an accepted text is stored.
    const char* table;
};

void PrintTo(const TextField& row, std::ostream* out) {
    *out << row.name;
}

struct BadText {
    const char* name;
    const char* bytes;
};

void PrintTo(const BadText& row, std::ostream* out) {
    *out << row.name;
}

// A clef (U+1D11E, four bytes), then "e" with a combining acute accent.
constexpr const char* kAstralAndCombining = "\xF0\x9D\x84\x9E Noe\xCC\x81l";

const std::vector<std::string> kWrittenTables = {"decks",
                                                 "phrases",
                                                 "outboxes",
                                                 "settings",
                                                 "text_history_items",
                                                 "ephemeral_daily_stats",
                                                 "ephemeral_monthly_stats",
                                                 "persisted_monthly_stats"};

class TextFieldFixture : public PhraseStatsTest {
protected:
    TextFieldFixture() : m_existing(createPhrase(kDeckA, "Haus")) {}

    // Submits the entry with `text` in `field` and valid texts elsewhere.
    void submit(const TextField& row, const std::string& text) {
        std::map<std::string, std::string> texts = {{"content", "Haus"},
                                                    {"cue", "house"},
                                                    {"name", "Deutsch"},
                                                    {"sourceLanguage", "eng"},
                                                    {"targetLanguages", "deu"}};
        texts[row.field] = text;
        switch (row.entry) {
            case Entry::PhraseCreate:
                useCases().create({kDeckA, texts["content"], texts["cue"]});
                break;
            case Entry::PhraseUpdate:
                useCases().update({m_existing.phraseUuid, kDeckA, texts["content"], texts["cue"]});
                break;
            case Entry::PhraseBulkCreate:
                // The bad entry second: the valid one before it is not written either.
                useCases().bulkCreate(
                    {kDeckA, {{"eins", "one"}, {texts["content"], texts["cue"]}}});
                break;
            case Entry::DeckCreate:
                m_decks.create(
                    {texts["name"], texts["sourceLanguage"], {"fra", texts["targetLanguages"]}});
                break;
            case Entry::DeckUpdate:
                m_decks.update({kDeckA,
                                texts["name"],
                                texts["sourceLanguage"],
                                {"fra", texts["targetLanguages"]}});
                break;
            case Entry::History:
                m_history.recordItem(texts["content"], texts["cue"], kDeckA,
                                     input_history::v1::HISTORY_TYPE_SEARCH_QUERY, now());
                break;
        }
        drain();
    }

private:
    db::Phrase m_existing;
    app::DeckUseCases m_decks{database(), {}, {}, database().settingsDao()};
    MapSettings m_settings;
    InMemoryTokenStorage m_tokens;
    FixedRandomness m_randomness{0.5};
    // The history is only recorded here, never exchanged.
    ScriptedHttpClient m_http{loop().scheduler().clock()};
    protocol::ApiClient m_api{m_tokens, m_http, m_settings, loop().scheduler().clock(),
                              m_randomness};
    protocol::UserTextHistorySync m_history{m_api, database(),
                                            core::AppLogger::instance("backend")};
};

// --- Refused ----------------------------------------------------------------------

class RefusedTextTest : public TextFieldFixture,
                        public testing::WithParamInterface<std::tuple<TextField, BadText>> {};

TEST_P(RefusedTextTest, NamesTheFieldAndWritesNothing) {
    const auto& [row, bad] = GetParam();
    const std::vector<std::string> before = snapshot(kWrittenTables);

    try {
        submit(row, std::string("Haus ") + bad.bytes);
        ADD_FAILURE() << "accepted";
    } catch (const core::FormatException& failure) {
        EXPECT_EQ(failure.what(),
                  std::string("FormatException: ") + row.field + " is not valid UTF-8");
    }

    EXPECT_EQ(snapshot(kWrittenTables), before);
    EXPECT_EQ(callbacks(), 1u);  // the fixture's own phrase only
}

const TextField kFields[] = {
    {"PhraseCreateContent", Entry::PhraseCreate, "content", "phrases"},
    {"PhraseCreateCue", Entry::PhraseCreate, "cue", "phrases"},
    {"PhraseUpdateContent", Entry::PhraseUpdate, "content", "phrases"},
    {"PhraseUpdateCue", Entry::PhraseUpdate, "cue", "phrases"},
    {"BulkCreateContent", Entry::PhraseBulkCreate, "content", "phrases"},
    {"BulkCreateCue", Entry::PhraseBulkCreate, "cue", "phrases"},
    {"DeckCreateName", Entry::DeckCreate, "name", "decks"},
    {"DeckCreateSourceLanguage", Entry::DeckCreate, "sourceLanguage", "decks"},
    {"DeckCreateTargetLanguages", Entry::DeckCreate, "targetLanguages", "decks"},
    {"DeckUpdateName", Entry::DeckUpdate, "name", "decks"},
    {"DeckUpdateSourceLanguage", Entry::DeckUpdate, "sourceLanguage", "decks"},
    {"DeckUpdateTargetLanguages", Entry::DeckUpdate, "targetLanguages", "decks"},
    {"HistoryContent", Entry::History, "content", "text_history_items"},
    {"HistoryCue", Entry::History, "cue", "text_history_items"},
};

const BadText kBadTexts[] = {
    // Bytes that start no sequence at all.
    {"InvalidSequence", "bad\xFF\xFE"},
    // U+D800 encoded as if it were a character.
    {"EncodedSurrogate", "x\xED\xA0\x80y"},
    // "/" in two bytes instead of one.
    {"Overlong",
     "a\xC0\xAF"
     "b"},
};

INSTANTIATE_TEST_SUITE_P(Table, RefusedTextTest,
                         testing::Combine(testing::ValuesIn(kFields), testing::ValuesIn(kBadTexts)),
                         [](const testing::TestParamInfo<std::tuple<TextField, BadText>>& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    std::get<1>(row.param).name;
                         });

// --- Accepted -----------------------------------------------------------------------

class AcceptedTextTest : public TextFieldFixture, public testing::WithParamInterface<TextField> {};

TEST_P(AcceptedTextTest, KeepsAstralAndCombiningTextByteForByte) {
    submit(GetParam(), kAstralAndCombining);

    const std::vector<std::string> rows = snapshot({GetParam().table});
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& line) {
        return line.find(kAstralAndCombining) != std::string::npos;
    })) << testing::PrintToString(rows);
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptedTextTest, testing::ValuesIn(kFields),
                         [](const testing::TestParamInfo<TextField>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace mivor::test
