#include "application/usecases/input_history_use_cases.h"

#include "database/database_connection.h"
#include "database/result_row.h"
#include "database/sql_value.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace mivor::app {
namespace {

struct Pair {
    std::string content;
    std::string cue;
    core::UtcMicros time = 0;
};

// The pairs keyed by (content, cue) in the order of their first occurrence,
// each with the largest time; a later equal pair wins only with a strictly
// larger time.
class PairGroups {
public:
    void add(Pair pair) {
        auto key = std::make_pair(pair.content, pair.cue);
        const auto found = m_index.find(key);
        if (found == m_index.end()) {
            m_index.emplace(std::move(key), m_pairs.size());
            m_pairs.push_back(std::move(pair));
        } else if (pair.time > m_pairs[found->second].time) {
            m_pairs[found->second].time = pair.time;
        }
    }

    std::vector<Pair> take() { return std::move(m_pairs); }

private:
    std::map<std::pair<std::string, std::string>, std::size_t> m_index;
    std::vector<Pair> m_pairs;
};

// The other half of the deck's most recently updated live phrase whose
// `knownColumn` equals `known` and whose `wantedColumn` is not empty. Both
// column names are constants of this file.
std::optional<std::string> completingHalf(db::DatabaseConnection& connection,
                                          const db::SqlValue& deck, std::string_view knownColumn,
                                          std::string_view wantedColumn, const std::string& known) {
    const std::string sql = "SELECT " + std::string(wantedColumn) +
                            " AS half FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND " +
                            std::string(knownColumn) + " = ? AND " + std::string(wantedColumn) +
                            " != '' ORDER BY updated_at DESC NULLS LAST LIMIT 1";
    try {
        const std::optional<db::ResultRow> row = connection.selectFirst(sql, {deck, known});
        if (row) {
            return row->text("half");
        }
    } catch (const std::exception&) {
        // A failed lookup shows the entry as it was typed.
    }
    return std::nullopt;
}

}  // namespace

std::vector<protocol::DisplayHistoryItem> getDisplayHistoryItems(
    db::MivorDatabase& database, const std::string& deckUuid,
    protocol::UserTextHistorySync& history) {
    const std::vector<db::TextHistoryItem> entries = history.getItemsForDeck(deckUuid);
    const db::SqlValue deck = db::SqlValue::uuid(deckUuid);

    PairGroups typed;
    for (const db::TextHistoryItem& entry : entries) {
        typed.add(Pair{entry.content, entry.cue, entry.updatedAt});
    }

    PairGroups completed;
    for (Pair pair : typed.take()) {
        if (pair.content.empty() && !pair.cue.empty()) {
            if (auto content =
                    completingHalf(database.connection(), deck, "cue", "content", pair.cue)) {
                pair.content = std::move(*content);
            }
        } else if (pair.cue.empty() && !pair.content.empty()) {
            if (auto cue =
                    completingHalf(database.connection(), deck, "content", "cue", pair.content)) {
                pair.cue = std::move(*cue);
            }
        }
        completed.add(std::move(pair));
    }

    std::vector<protocol::DisplayHistoryItem> items;
    for (Pair& pair : completed.take()) {
        items.push_back(protocol::DisplayHistoryItem{deckUuid, std::move(pair.content),
                                                     std::move(pair.cue), pair.time});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const protocol::DisplayHistoryItem& a,
                        const protocol::DisplayHistoryItem& b) { return a.time > b.time; });
    return items;
}

}  // namespace mivor::app
