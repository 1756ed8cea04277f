// The bulk phrase operations, the paged list of a deck and the added-phrases
// options of PhraseUseCases. Each bulk operation is one transaction; its
// hooks start after the commit, in item order, and the data-changed callback
// runs once after them.

#include "application/usecases/phrase_use_cases.h"

#include "core/errors.h"
#include "core/utf8_code_points.h"
#include "core/uuid.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace mivor::app {

namespace {

// Used to space bulk-created phrases one millisecond apart in microsecond time.
constexpr core::UtcMicros kMicrosPerMilli = 1000;

// The form in which the phrase storage keys its maps (lower case, hyphens),
// whatever form the caller used.
std::string mapKey(const std::string& phraseUuid) {
    // A round trip through parse and format turns any accepted spelling of a UUID into the single
    // form that the DAO maps use as keys.
    return core::formatUuid(core::parseUuid(phraseUuid));
}

}  // namespace

void PhraseUseCases::bulkCreate(const BulkCreatePhrasesInput& input) {
    // Every entry is checked before any is normalised, so one invalid entry throws before anything
    // is built or read.
    for (const BulkPhrase& phrase : input.phrases) {
        core::requireValidUtf8(phrase.content, "content");
        core::requireValidUtf8(phrase.cue, "cue");
    }
    std::vector<BulkPhrase> entries;
    for (const BulkPhrase& phrase : input.phrases) {
        BulkPhrase entry{db::DeckDao::normalizeText(phrase.content),
                         db::DeckDao::normalizeText(phrase.cue)};
        // Entries left empty after normalisation are dropped here and do not count toward the
        // limit.
        if (!entry.content.empty() || !entry.cue.empty()) {
            entries.push_back(std::move(entry));
        }
    }
    if (entries.empty()) {
        return;
    }
    // The limit applies after dropping empties. For example, 1,005 entries of which 10 are empty
    // leaves 995, which is accepted.
    if (entries.size() > kMaxBulkCreate) {
        throw core::ArgumentError("Cannot bulk create more than 1000 phrases at once");
    }
    std::vector<db::Phrase> rows = m_database.transaction([&] {
        const core::UtcMicros now = m_database.clock().now();
        std::vector<db::Phrase> created;
        created.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Newest first in input order: entry i is i milliseconds older.
            const core::UtcMicros at = now - static_cast<core::UtcMicros>(i) * kMicrosPerMilli;
            db::Phrase row;
            // The UUID is generated from the entry's own time, so ordering by UUID matches
            // ordering by createdAt.
            row.phraseUuid = core::uuidV7At(at);
            row.deckUuid = input.deckUuid;
            row.content = std::move(entries[i].content);
            row.cue = std::move(entries[i].cue);
            // A new phrase is due, and counts as postponed, from its own creation time.
            row.nextRepeatAt = at;
            row.postponeRepeatTill = at;
            row.createdAt = at;
            row.version = 1;
            created.push_back(std::move(row));
        }
        // All rows are inserted in one DAO call first, then one queued item is added per row with
        // base version 0. The queuedAt is the shared now, not each row's offset time.
        m_database.phraseDao().bulkCreatePhrases(created);
        for (const db::Phrase& row : created) {
            db::insertOrReplace(m_database, outboxItem(row, 0, now));
        }
        return created;
    });
    for (db::Phrase& row : rows) {
        m_statsWriter.onPhraseCreate(std::move(row));
    }
    dataChanged();
}

void PhraseUseCases::bulkDeletePhrases(const BulkDeletePhrasesInput& input) {
    if (input.phraseUuids.empty()) {
        return;
    }
    struct Deleted {
        db::Phrase before;
        std::vector<core::Answer> history;
    };
    std::vector<Deleted> deleted = m_database.transaction([&] {
        db::PhraseDao& phrases = m_database.phraseDao();
        // Both maps are keyed in the canonical form, which is why the loop looks them up through
        // mapKey.
        const std::map<std::string, db::Phrase> before =
            phrases.getPhrasesByUuids(input.phraseUuids);
        // The whole list is soft-deleted, including missing UUIDs, and the result is read back
        // with deleted rows included.
        phrases.bulkSoftDeletePhrases(input.phraseUuids);
        const std::map<std::string, db::Phrase> after =
            phrases.getPhrasesByUuidsIncludingDeleted(input.phraseUuids);
        const core::UtcMicros now = m_database.clock().now();
        std::vector<Deleted> result;
        std::set<std::string> seen;
        for (const std::string& phraseUuid : input.phraseUuids) {
            const std::string key = mapKey(phraseUuid);
            // A repeated UUID would take the phrase's statistics away twice.
            if (!seen.insert(key).second) {
                continue;
            }
            const auto found = before.find(key);
            const auto written = after.find(key);
            // A phrase missing from before, because it is absent or already deleted, is skipped
            // without a queued item or a hook.
            if (found == before.end() || written == after.end()) {
                continue;
            }
            // The hook gets the row and history as they were before the deletion.
            result.push_back(Deleted{found->second, decodeHistory(found->second)});
            db::insertOrReplace(m_database,
                                outboxItem(written->second, found->second.version, now));
        }
        return result;
    });
    for (Deleted& phrase : deleted) {
        m_statsWriter.onPhraseDelete(std::move(phrase.history), std::move(phrase.before));
    }
    dataChanged();
}

void PhraseUseCases::bulkCancelAnswers(const BulkCancelAnswersInput& input) {
    if (input.items.empty()) {
        return;
    }
    std::vector<std::string> phraseUuids;
    // Keeps the first appearance of each raw UUID string, in order, for the single batched read.
    for (const BulkCancelAnswerItem& item : input.items) {
        if (std::find(phraseUuids.begin(), phraseUuids.end(), item.phraseUuid) ==
            phraseUuids.end()) {
            phraseUuids.push_back(item.phraseUuid);
        }
    }
    struct Cancelled {
        core::Answer answer;
        std::string deckUuid;
        std::vector<core::Answer> historyAfter;
        std::vector<core::Answer> historyBefore;
    };
    std::vector<Cancelled> cancelled = m_database.transaction([&] {
        db::PhraseDao& phrases = m_database.phraseDao();
        const std::map<std::string, db::Phrase> read = phrases.getPhrasesByUuids(phraseUuids);
        const core::UtcMicros now = m_database.clock().now();
        // Several items of one phrase apply one after another to its working row.
        std::map<std::string, db::Phrase> working = read;
        std::vector<std::string> touched;
        std::vector<Cancelled> result;
        for (const BulkCancelAnswerItem& item : input.items) {
            const std::string key = mapKey(item.phraseUuid);
            const auto row = working.find(key);
            // A phrase absent from the read is logged and skipped; the remaining items still run.
            if (row == working.end()) {
                m_logger.warning("bulkCancelAnswers: phrase " + item.phraseUuid +
                                 " not found, skipping");
                continue;
            }
            // The history is decoded from the working row, so a second item for the same phrase
            // sees the first item's cancellation.
            std::vector<core::Answer> historyBefore = decodeHistory(row->second);
            Change change;
            // An answer that is not found makes cancelAnswer throw, which leaves the transaction
            // before any write.
            change.history = core::cancelAnswer(historyBefore, item.answer);
            change.postponeTill = now;
            // The working row is replaced, so later items of the same phrase build on this result.
            row->second = buildUpdatedPhrase(row->second, now, change);
            if (std::find(touched.begin(), touched.end(), key) == touched.end()) {
                touched.push_back(key);
            }
            result.push_back(Cancelled{item.answer, row->second.deckUuid, std::move(change.history),
                                       std::move(historyBefore)});
        }
        std::vector<db::Phrase> finalRows;
        // Phrases are queued in the order they were first touched, one item per phrase, whatever
        // the number of its items.
        for (const std::string& key : touched) {
            const db::Phrase& row = working.at(key);
            db::insertOrReplace(m_database, outboxItem(row, read.at(key).version, now));
            finalRows.push_back(row);
        }
        // All rows are written in one DAO call, after every queued item has been added.
        phrases.bulkUpdatePhrases(finalRows);
        return result;
    });
    for (Cancelled& item : cancelled) {
        m_statsWriter.onCancelAnswer(std::move(item.answer), std::move(item.deckUuid),
                                     std::move(item.historyAfter), std::move(item.historyBefore));
    }
    dataChanged();
}

BulkMovePhrasesDeckOutput PhraseUseCases::bulkMovePhrasesDeck(
    const BulkMovePhrasesDeckInput& input) {
    if (input.phraseUuids.empty()) {
        return BulkMovePhrasesDeckOutput{0};
    }
    struct Moved {
        std::vector<std::string> phraseUuids;
        // Distinct, in order of first appearance.
        std::vector<std::string> previousDecks;
    };
    const Moved moved = m_database.transaction([&] {
        db::PhraseDao& phrases = m_database.phraseDao();
        db::OutboxDao& outbox = m_database.outboxDao();
        const std::map<std::string, db::Phrase> found =
            phrases.getPhrasesByUuids(input.phraseUuids);
        const core::UtcMicros now = m_database.clock().now();
        Moved result;
        std::set<std::string> seen;
        for (const std::string& phraseUuid : input.phraseUuids) {
            const std::string key = mapKey(phraseUuid);
            const auto phrase = found.find(key);
            // The found check comes first, so a missing key is never added to seen; a repeated key
            // is skipped after its first move.
            if (phrase == found.end() || !seen.insert(key).second) {
                continue;
            }
            db::Phrase row = phrase->second;
            // A linear search keeps previous decks distinct, in the order they first appear, for
            // the log line.
            if (std::find(result.previousDecks.begin(), result.previousDecks.end(), row.deckUuid) ==
                result.previousDecks.end()) {
                result.previousDecks.push_back(row.deckUuid);
            }
            row.deckUuid = input.targetDeckUuid;
            // Only the deck and updatedAt change in the queued row. The version is left as it is,
            // so the base version is the row's current version.
            row.updatedAt = now;
            // Replaced outright, so the queued change takes the move's time.
            outbox.deleteByObjectUuid(row.phraseUuid);
            outbox.insert(outboxItem(row, row.version, now));
            result.phraseUuids.push_back(row.phraseUuid);
        }
        // One statement moves every collected phrase, using the UUIDs as stored rather than as the
        // caller spelled them.
        phrases.bulkMovePhrasesDeck(input.targetDeckUuid, result.phraseUuids, now);
        return result;
    });
    // The callback runs after the commit even when no phrase was moved.
    dataChanged();
    const auto count = static_cast<std::int64_t>(moved.phraseUuids.size());
    // The tripled braces print literal braces around the joined list, for example "{a, b}".
    m_logger.info(fmt::format("bulkMovePhrasesDeck: moved {} phrases from decks {{{}}} to {}",
                              count, fmt::join(moved.previousDecks, ", "), input.targetDeckUuid));
    // The count is of distinct live phrases actually moved, not of UUIDs given.
    return BulkMovePhrasesDeckOutput{count};
}

ListByDeckOutput PhraseUseCases::listByDeck(const ListByDeckInput& input) {
    // A plain read with no transaction, hook or callback.
    db::SearchResultPage page = m_database.phraseDao().getPhrasesByDeckPaged(
        input.deckUuid, input.unansweredOnly, input.page, input.includeTotalCount);
    return ListByDeckOutput{std::move(page.items), page.totalCount};
}

AddedPhrasesOptionsLoadOutput PhraseUseCases::loadOptions() {
    const std::optional<std::string> text =
        m_database.settingsDao().getSetting(db::SettingKey::addedPhrasesOptions);
    // An absent setting gives none. For stored text, fromJson alone decides whether the result is
    // usable.
    if (!text) {
        return AddedPhrasesOptionsLoadOutput{std::nullopt};
    }
    return AddedPhrasesOptionsLoadOutput{db::AddedPhrasesOptions::fromJson(*text)};
}

void PhraseUseCases::saveOptions(const AddedPhrasesOptionsSaveInput& input) {
    // The options are stored in one upsert, with no transaction, hook or data-changed callback.
    m_database.settingsDao().upsertSetting(db::SettingKey::addedPhrasesOptions,
                                           input.options.toJson());
}

}  // namespace mivor::app
