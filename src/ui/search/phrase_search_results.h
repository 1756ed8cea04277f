#pragma once

// The deck-mode view of the search screen: "Found N phrase(s)", then one
// phrase card per row (added date, quick view of the metrics, a selection
// box while selecting, the quick-view button and the options menu), and a
// progress row while a further page loads. New values change only the rows
// they touch: a row whose phrase, quick view, selection and mode stay keeps
// its widget, and appended pages add rows. Interface thread only.

#include "database/rows/phrase.h"
#include "ui/search/search_results.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace mivor::ui {

struct PhraseSearchResultsActions {
    std::function<void(const db::Phrase&)> onItemTap;
    std::function<void(const db::Phrase&)> onUnpostpone;
    std::function<void(const db::Phrase&)> onQuickViewToggle;
    std::function<void(const db::Phrase&)> onSelectPhrase;
    // Empty outside selection mode.
    std::function<void(const db::Phrase&)> onTogglePhraseSelection;
    std::function<void(const db::Phrase&)> onIForgot;
    // Searches the text (a row's content or cue).
    std::function<void(const std::string&)> onSearch;
};

struct PhraseSearchResultsValues {
    std::vector<db::Phrase> phrases;
    std::optional<std::int64_t> totalCount;
    bool isLoadingMore = false;
    std::set<std::string> quickViewUuids;
    std::set<std::string> selectedUuids;
    bool selectionMode = false;
};

class PhraseSearchResults : public SearchResults {
    Q_OBJECT

public:
    explicit PhraseSearchResults(PhraseSearchResultsActions actions, QWidget* parent = nullptr);

    // Shows new values, keeping the rows that did not change.
    void setValues(PhraseSearchResultsValues values);
    const PhraseSearchResultsValues& values() const { return m_values; }

    // The count line; null before a total is known or while loading.
    QLabel* countLabel() const { return m_count; }
    // The row of the phrase (objectName "result_item_<uuid>"), or null.
    QWidget* row(const std::string& phraseUuid) const;
    // The progress row shown while a page loads, or null.
    QWidget* loadingMoreRow() const { return m_loadingMore; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }

    // The entries of a row's options menu, in order: (label, value).
    static std::vector<std::pair<QString, QString>> menuEntries(const db::Phrase& phrase);
    // Runs a menu entry's action for the phrase.
    void runMenuAction(const db::Phrase& phrase, const QString& value);

protected:
    void buildContent(QWidget* host) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        db::Phrase phrase;
        bool quickView = false;
        bool selected = false;
        bool selectionMode = false;
    };

    QWidget* makeRow(const db::Phrase& phrase, bool quickView, bool selected);
    void syncRows();
    void updateCount();

    PhraseSearchResultsActions m_actions;
    PhraseSearchResultsValues m_values;
    QVBoxLayout* m_list = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_loadingMore = nullptr;
    std::map<std::string, Row> m_rows;
};

}  // namespace mivor::ui
