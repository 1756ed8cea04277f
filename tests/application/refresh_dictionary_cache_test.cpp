// The refresh of the stored dictionary list against the local fake service:
// which pairs are asked for, when nothing is asked, and that the stored list
// changes only on success while every problem ends as a log line.

#include "application/usecases/refresh_dictionary_cache.h"

#include "database/deck_dao.h"
#include "database/settings_dao.h"
#include "dict_service_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

// Tests refreshDictionaryCache and dict().refreshAndGetCached against the fake service, running
// each step on the fixture's loop through onLoop or run. The fixture seeds a stored list holding
// one dictionary, "earlier", so every test can tell whether a refresh replaced it. Decks supply
// the language pairs, and the fake supplies the dictionaries, the health state and any injected
// faults. Each case then checks the requests sent to the supported-dictionaries endpoint, the
// stored list and the "dict" log lines. The tables cover skips before any request, failures that
// end as one severe line, the entry-count bound, and byte and text-length bounds on the reply
// body.
constexpr const char* kDeck1 = "01890a5d-ac96-774b-bcce-b302099a8001";
// A second deck, so that pairs from two decks can be merged.
constexpr const char* kDeck2 = "01890a5d-ac96-774b-bcce-b302099a8002";

// Builds one dictionary entry as the fake serves it. The name is the UUID plus " dictionary",
// which the three-dictionary test reads back.
FakeJson dictionaryJson(const std::string& uuid, const std::string& source,
                        const std::string& target) {
    return FakeJson{{"dictionaryUuid", uuid},
                    {"name", uuid + " dictionary"},
                    {"sourceLanguage", source},
                    {"targetLanguage", target}};
}

class RefreshDictionaryCacheTest : public DictServiceFixture {
protected:
    RefreshDictionaryCacheTest() {
        // A list stored earlier, which every failure must leave alone.
        onLoop([this] {
            // Only the UUID is set, because every check compares UUIDs alone.
            dict::v1::Dictionary earlier;
            earlier.set_dictionary_uuid("earlier");
            database().settingsDao().saveDictionaries({earlier});
        });
    }

    void createDeck(const std::string& uuid, const std::string& source,
                    const std::string& targets) {
        // Runs on the loop, where the database is used. Targets are stored as given, so failure
        // rows can store text that is not a JSON array.
        onLoop([this, uuid, source, targets] {
            db::Deck deck;
            deck.deckUuid = uuid;
            deck.name = "deck " + uuid;
            deck.sourceLanguage = source;
            deck.targetLanguages = targets;
            // The creation time comes from the fixture's clock.
            deck.createdAt = clock().now();
            database().deckDao().createDeck(deck);
        });
    }

    // Waits for the refresh to finish; the failure table expects this call never to throw.
    void refresh() {
        run([this] { return app::refreshDictionaryCache(api(), database()); });
    }

    // The stored list as dictionary UUIDs; none when nothing is stored.
    std::optional<std::vector<std::string>> storedUuids() {
        return onLoop([this]() -> std::optional<std::vector<std::string>> {
            const auto stored = database().settingsDao().getDictionaries();
            // An empty vector means an empty list was stored, which EmptyReplyStoresAnEmptyList
            // tells apart from nothing stored.
            if (!stored) {
                return std::nullopt;
            }
            std::vector<std::string> uuids;
            for (const auto& dictionary : *stored) {
                uuids.push_back(dictionary.dictionary_uuid());
            }
            return uuids;
        });
    }

    // Lines from the "dict" logger at exactly the given level.
    std::vector<std::string> dictLog(core::LogLevel level) { return logged("dict", level); }
};

TEST_F(RefreshDictionaryCacheTest, AsksForEachPairOnceInTheOrderFirstMet) {
    // Deck 1 asks for fra→eng and fra→deu, and deck 2 asks for fra→deu again. The request must
    // carry two pairs, eng first, with the duplicate dropped.
    createDeck(kDeck1, "fra", R"(["eng","deu"])");
    createDeck(kDeck2, "fra", R"(["deu"])");
    // d-other is for ita and matches no pair, so it never reaches the stored list.
    service().dictionary().setDictionaries({dictionaryJson("d-deu", "fra", "deu"),
                                            dictionaryJson("d-eng", "fra", "eng"),
                                            dictionaryJson("d-other", "ita", "deu")});

    refresh();

    // Exactly one request, because all pairs go in a single call.
    const auto sent = service().requestsTo(Endpoint::DictSupported);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(parseJsonObject(sent[0].body),
              FakeJson::parse(R"({"pairs":[{"sourceLanguage":"fra","targetLanguage":"eng"},)"
                              R"({"sourceLanguage":"fra","targetLanguage":"deu"}]})"));
    // The list is stored in the fake's order, not in the order of the pairs.
    EXPECT_EQ(storedUuids(), (std::vector<std::string>{"d-deu", "d-eng"}));
    EXPECT_THAT(dictLog(core::LogLevel::info),
                ElementsAre("Dictionary cache refreshed: 2 dictionaries"));
}

TEST_F(RefreshDictionaryCacheTest, ReplyWithThreeDictionariesIsWhatGetDictionariesGives) {
    createDeck(kDeck1, "eng", R"(["deu","fra","ita"])");
    service().dictionary().setDictionaries({dictionaryJson("d-1", "eng", "deu"),
                                            dictionaryJson("d-2", "eng", "fra"),
                                            dictionaryJson("d-3", "eng", "ita")});

    const std::vector<dict::v1::Dictionary> listed =
        run([this] { return dict().refreshAndGetCached(); });

    // Every field of each entry reaches the caller, in the fake's order.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].name(), "d-2 dictionary");
    EXPECT_EQ(listed[1].target_language(), "fra");
    EXPECT_EQ(storedUuids(), (std::vector<std::string>{"d-1", "d-2", "d-3"}));
}

TEST_F(RefreshDictionaryCacheTest, EmptyReplyStoresAnEmptyList) {
    // The fake holds no dictionary for eng→kor, so the reply is an empty list, which is still
    // stored.
    createDeck(kDeck1, "eng", R"(["kor"])");

    refresh();

    EXPECT_EQ(storedUuids(), std::vector<std::string>{});
    EXPECT_THAT(dictLog(core::LogLevel::info),
                ElementsAre("Dictionary cache refreshed: 0 dictionaries"));
}

// --- Nothing asked --------------------------------------------------------------

struct SkipCase {
    const char* name;
    // Whether a deck exists; without one there are no pairs to ask for.
    bool withDeck;
    // Puts the fake into the state that should stop the refresh before any request.
    std::function<void(FakeService&)> breakService;
    // The warning; none for a silent stop.
    std::optional<std::string> warning;
    friend void PrintTo(const SkipCase& row, std::ostream* os) { *os << row.name; }
};

class RefreshSkipTest : public RefreshDictionaryCacheTest,
                        public testing::WithParamInterface<SkipCase> {};

TEST_P(RefreshSkipTest, SendsNoRequestAndKeepsTheStoredList) {
    if (GetParam().withDeck) {
        createDeck(kDeck1, "eng", R"(["deu"])");
    }
    GetParam().breakService(service());

    refresh();

    // No supported-dictionaries request at all, whatever stopped the refresh.
    EXPECT_EQ(service().requestCount(Endpoint::DictSupported), 0);
    // The seeded list survives every skip.
    EXPECT_EQ(storedUuids(), std::vector<std::string>{"earlier"});
    if (GetParam().warning) {
        EXPECT_THAT(dictLog(core::LogLevel::warning), ElementsAre(*GetParam().warning));
    } else {
        EXPECT_THAT(dictLog(core::LogLevel::warning), IsEmpty());
    }
    EXPECT_THAT(dictLog(core::LogLevel::severe), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefreshSkipTest,
    testing::Values(SkipCase{"NoDecks", false, [](FakeService&) {}, std::nullopt},
                    SkipCase{"Offline", true, [](FakeService& fake) { fake.setListening(false); },
                             "Dict cache refresh skipped: "
                             "HealthStatusResponse(healthStatus: HealthStatusType.deviceOffline)"},
                    SkipCase{"Unhealthy", true,
                             [](FakeService& fake) {
                                 fake.addFault(
                                     Endpoint::Health,
                                     EndpointFault{.response = FakeResponse::json(
                                                       503, FakeJson{{"error", "maintenance"}})});
                             },
                             "Dict cache refresh skipped: HealthStatusResponse(healthStatus: "
                             "HealthStatusType.error, statusCode: 503, message: maintenance)"},
                    SkipCase{"LoggedOut", true, [](FakeService& fake) { fake.auth().revokeAll(); },
                             "Dict cache refresh skipped: "
                             "HealthStatusResponse(healthStatus: HealthStatusType.unauthorized)"}),
    [](const testing::TestParamInfo<SkipCase>& row) { return std::string(row.param.name); });

// --- Failures -------------------------------------------------------------------

struct RefreshFailureCase {
    const char* name;
    // The deck's stored target languages.
    const char* targets;
    // Reply injected for the supported-dictionaries endpoint; none when the request should never
    // be sent.
    std::optional<FakeResponse> answer;
    // Whether that request is expected at all.
    bool asked;
    // The start of the one severe line; its tail depends on the parser's message, so only the
    // prefix is compared.
    const char* severe;
    friend void PrintTo(const RefreshFailureCase& row, std::ostream* os) { *os << row.name; }
};

class RefreshFailureTest : public RefreshDictionaryCacheTest,
                           public testing::WithParamInterface<RefreshFailureCase> {};

TEST_P(RefreshFailureTest, LogsSevereAndKeepsTheStoredList) {
    // The targets are stored as given, so malformed ones reach the refresh.
    createDeck(kDeck1, "eng", GetParam().targets);
    if (GetParam().answer) {
        service().addFault(Endpoint::DictSupported, EndpointFault{.response = GetParam().answer});
    }

    // Every failure must end in the log, not as an exception.
    EXPECT_NO_THROW(refresh());

    EXPECT_EQ(service().requestCount(Endpoint::DictSupported), GetParam().asked ? 1 : 0);
    EXPECT_EQ(storedUuids(), std::vector<std::string>{"earlier"});
    const auto severe = dictLog(core::LogLevel::severe);
    ASSERT_EQ(severe.size(), 1u);
    EXPECT_THAT(severe[0], StartsWith(GetParam().severe));
    EXPECT_THAT(dictLog(core::LogLevel::info), IsEmpty());
}

// The last two rows fail while reading the deck's targets, before any request is sent: "deu" is
// not a JSON array, and 7 is not a text.
INSTANTIATE_TEST_SUITE_P(
    Table, RefreshFailureTest,
    testing::Values(
        RefreshFailureCase{"Status500", R"(["deu"])", FakeResponse::text(500, "oops"), true,
                    "Failed to refresh dictionary cache: Exception: POST /v1/dict/supported "
                    "failed with status 500"},
        RefreshFailureCase{"NotADictionaryList", R"(["deu"])",
                    FakeResponse::json(200, FakeJson{{"dictionaries", 5}}), true,
                    "Failed to refresh dictionary cache: Exception: Failed to parse supported "
                    "dictionaries response: FormatException: "},
        RefreshFailureCase{"NotJson", R"(["deu"])", FakeResponse::text(200, "<html>"), true,
                    "Failed to refresh dictionary cache: Exception: Failed to parse supported "
                    "dictionaries response: FormatException: "},
        RefreshFailureCase{"TargetsNotAJsonArray", "deu", std::nullopt, false,
                    "Failed to refresh dictionary cache: FormatException: "},
        RefreshFailureCase{"TargetNotAText", R"(["deu",7])", std::nullopt, false,
                    "Failed to refresh dictionary cache: FormatException: "}),
    [](const testing::TestParamInfo<RefreshFailureCase>& row) { return std::string(row.param.name); });

// --- List size -----------------------------------------------------------------

struct ListSizeCase {
    const char* name;
    // Number of dictionaries the fake serves.
    std::size_t entries;
    // Whether the list should replace the stored one.
    bool stored;
};

// A free PrintTo in the same namespace, found by argument-dependent lookup, so failures print the
// row name.
void PrintTo(const ListSizeCase& row, std::ostream* out) {
    *out << row.name;
}

class RefreshListSizeTest : public RefreshDictionaryCacheTest,
                            public testing::WithParamInterface<ListSizeCase> {};

TEST_P(RefreshListSizeTest, StoresUpToTenThousandDictionariesAndRefusesMore) {
    createDeck(kDeck1, "eng", R"(["deu"])");
    std::vector<FakeJson> offered;
    // Entries run from d-0 to d-(entries-1), all eng to deu, so every one matches the deck's
    // single pair.
    for (std::size_t i = 0; i < GetParam().entries; ++i) {
        offered.push_back(dictionaryJson("d-" + std::to_string(i), "eng", "deu"));
    }
    service().dictionary().setDictionaries(std::move(offered));

    refresh();

    const auto stored = storedUuids();
    // Something must be stored either way, since the seeded list exists.
    ASSERT_TRUE(stored.has_value());
    if (GetParam().stored) {
        ASSERT_EQ(stored->size(), GetParam().entries);
        // The last entry's UUID shows that the list was stored whole and in order.
        EXPECT_EQ(stored->back(), "d-" + std::to_string(GetParam().entries - 1));
        EXPECT_THAT(dictLog(core::LogLevel::severe), IsEmpty());
        return;
    }
    // A refused list leaves the seeded one in place.
    EXPECT_EQ(*stored, std::vector<std::string>{"earlier"});
    EXPECT_THAT(dictLog(core::LogLevel::severe),
                ElementsAre("Failed to refresh dictionary cache: Exception: Dictionary list "
                            "refused: " +
                            std::to_string(GetParam().entries) + " entries exceeds 10000"));
    EXPECT_THAT(dictLog(core::LogLevel::info), IsEmpty());
}

// The two rows sit at kMaxDictionaryListEntries and one above it.
INSTANTIATE_TEST_SUITE_P(
    Table, RefreshListSizeTest,
    testing::Values(ListSizeCase{"TenThousandStored", app::kMaxDictionaryListEntries, true},
                    ListSizeCase{"OneMoreRefused", app::kMaxDictionaryListEntries + 1, false}),
    [](const testing::TestParamInfo<ListSizeCase>& row) { return std::string(row.param.name); });

// --- Oversized answers ------------------------------------------------------------

// A list answer written by hand, as fast as a test needs for tens of
// megabytes: `entries` dictionaries "d-<i>" named by `name`, then blanks up
// to `padTo` bytes (JSON allows them after the value).
std::string listBody(std::size_t entries, const std::string& name, std::size_t padTo = 0,
                     const std::string& uuidPrefix = "d-") {
    // For example, listBody(1, "Oxford") gives
    // {"dictionaries":[{"dictionaryUuid":"d-0","name":"Oxford","sourceLanguage":"eng","targetLanguage":"deu"}]}.
    std::string body = R"({"dictionaries":[)";
    for (std::size_t i = 0; i < entries; ++i) {
        // A comma goes before every entry except the first.
        body += (i == 0 ? "" : ",");
        body += R"({"dictionaryUuid":")" + uuidPrefix + std::to_string(i) + R"(","name":")" +
                name + R"(","sourceLanguage":"eng","targetLanguage":"deu"})";
    }
    body += "]}";
    // Pads only a shorter body; a body already past padTo is left as built.
    if (body.size() < padTo) {
        body.append(padTo - body.size(), ' ');
    }
    return body;
}

// Concatenates unit the given number of times. It is used for multi-byte characters, which
// std::string's count constructor cannot repeat because it takes a single char.
std::string repeated(const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

struct OversizedCase {
    const char* name;
    // Built only when the test calls it, so each large body exists just while its own row runs.
    std::function<std::string()> body;
    // The reason after "Dictionary list refused: "; none when the list is stored.
    std::optional<std::string> refusal;
    friend void PrintTo(const OversizedCase& row, std::ostream* os) { *os << row.name; }
};

class RefreshOversizedTest : public RefreshDictionaryCacheTest,
                             public testing::WithParamInterface<OversizedCase> {};

// A refused answer leaves the stored list and the loop as they were: the
// next refresh, answered sanely, goes through.
TEST_P(RefreshOversizedTest, RefusesBeyondTheBoundsAndTheNextRefreshGoesThrough) {
    const OversizedCase& row = GetParam();
    // Tens of megabytes through the sanitizers can outlast the 10 s a user's
    // request gets; the limit is not what this test measures.
    useLimits(protocol::ApiTimeLimits{.standard = std::chrono::seconds(120)});
    createDeck(kDeck1, "eng", R"(["deu"])");
    // times = 1 gives only the first request the crafted body, so the second refresh reaches the
    // fake's normal list.
    service().addFault(Endpoint::DictSupported,
                       EndpointFault{.response = FakeResponse::text(200, row.body(),
                                                                    "application/json"),
                                     .times = 1});

    refresh();

    const auto stored = storedUuids();
    ASSERT_TRUE(stored.has_value());
    // Refused: the seeded list stays, and exactly one severe line names the reason.
    if (row.refusal) {
        EXPECT_EQ(*stored, std::vector<std::string>{"earlier"});
        EXPECT_THAT(dictLog(core::LogLevel::severe),
                    ElementsAre("Failed to refresh dictionary cache: Exception: Dictionary list "
                                "refused: " +
                                *row.refusal));
        EXPECT_THAT(dictLog(core::LogLevel::info), IsEmpty());
    } else {
        // Stored: whatever the crafted body listed has replaced the seeded list.
        EXPECT_THAT(*stored, testing::Not(IsEmpty()));
        EXPECT_NE(*stored, std::vector<std::string>{"earlier"});
        EXPECT_THAT(dictLog(core::LogLevel::severe), IsEmpty());
    }

    // A normal reply stored next shows that the refusal left nothing behind.
    service().dictionary().setDictionaries({dictionaryJson("d-next", "eng", "deu")});
    refresh();
    EXPECT_EQ(storedUuids(), std::vector<std::string>{"d-next"});
}

// BodyAtTheBound is padded to exactly the byte bound and is stored. SixThousandCharacterNames
// expects the body refusal rather than a name refusal, so body size is checked before entry text
// lengths.
INSTANTIATE_TEST_SUITE_P(
    Table, RefreshOversizedTest,
    testing::Values(
        OversizedCase{"BodyAtTheBound",
                      [] { return listBody(1, "Oxford", app::kMaxDictionaryListBodyBytes); },
                      std::nullopt},
        OversizedCase{"BodyOneByteBeyond",
                      [] { return listBody(1, "Oxford", app::kMaxDictionaryListBodyBytes + 1); },
                      "body exceeds 4194304 bytes"},
        // 500 000 short entries: 40 MB, which the worker once decoded whole.
        OversizedCase{"FortyMegabytesOfEntries", [] { return listBody(500'000, "Oxford"); },
                      "body exceeds 4194304 bytes"},
        // Within the entry count, 60 MB by its names alone.
        OversizedCase{"SixThousandCharacterNames",
                      [] { return listBody(10'000, std::string(6'000, 'n')); },
                      "body exceeds 4194304 bytes"},
        OversizedCase{"NameAtTheLimit",
                      [] { return listBody(3, std::string(app::kMaxDictionaryTextLength, 'n')); },
                      std::nullopt},
        // Characters, not bytes: 256 two-byte letters are within the limit.
        OversizedCase{"NonAsciiNameAtTheLimit",
                      [] { return listBody(3, repeated("\u0436", app::kMaxDictionaryTextLength)); },
                      std::nullopt},
        OversizedCase{"NameOneBeyond",
                      [] {
                          // One character over the text limit, giving the 257 in the expected
                          // message.
                          return listBody(3, std::string(app::kMaxDictionaryTextLength + 1, 'n'));
                      },
                      "a name of 257 characters exceeds 256"},
        OversizedCase{"UuidOneBeyond",
                      [] {
                          // A prefix of kMaxDictionaryTextLength letters plus the index 0 gives a
                          // UUID one character over the limit.
                          return listBody(1, "Oxford", 0,
                                          std::string(app::kMaxDictionaryTextLength, 'u'));
                      },
                      "a dictionaryUuid of 257 characters exceeds 256"},
        OversizedCase{"OneEntryBeyondTheCount",
                      [] { return listBody(app::kMaxDictionaryListEntries + 1, "Oxford"); },
                      "10001 entries exceeds 10000"}),
    [](const testing::TestParamInfo<OversizedCase>& row) { return std::string(row.param.name); });

TEST_F(RefreshDictionaryCacheTest, RefreshAndGetCachedGivesAnEmptyListWhenNothingIsStored) {
    // Clears the seeded list and takes the fake offline, so the refresh is skipped and nothing is
    // stored; the result is then an empty list rather than an error.
    onLoop([this] { database().settingsDao().clearDictionaries(); });
    service().setListening(false);

    EXPECT_THAT(run([this] { return dict().refreshAndGetCached(); }), IsEmpty());
}

}  // namespace
}  // namespace mivor::test
