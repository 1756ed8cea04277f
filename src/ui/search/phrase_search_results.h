#pragma once

// The deck-mode view of the search screen: "Found N phrase(s)", then one
// phrase card per row (added date, quick view of the metrics, a selection
// box while selecting, the quick-view button and the options menu), and a
// progress row while a further page loads. The rows are data in a
// VirtualRowList: only the rows in sight have card widgets, each row's
// height is measured from its texts. New values change only the rows they
// touch: a row whose phrase, quick view, selection and mode stay keeps its
// height and its card, and appended pages add rows. Interface thread only.

#include "database/rows/phrase.h"
#include "ui/common/virtual_row_list.h"
#include "ui/search/search_results.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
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

class PhraseSearchResults : public SearchResults, private VirtualRowList::Delegate {
    Q_OBJECT

public:
    explicit PhraseSearchResults(PhraseSearchResultsActions actions, QWidget* parent = nullptr);

    // Shows new values, keeping the rows that did not change.
    void setValues(PhraseSearchResultsValues values);
    // Shows a further page after the loaded rows (the rest of the values as
    // they are): costs what the page's rows cost, however many are loaded.
    void appendPage(const std::vector<db::Phrase>& page, bool isLoadingMore);
    // Shows or hides the progress row of a further page.
    void setLoadingMore(bool isLoadingMore);
    const PhraseSearchResultsValues& values() const { return m_values; }

    // The count line; null before a total is known or while loading.
    QLabel* countLabel() const { return m_count; }
    // The card showing the phrase's row now (objectName
    // "result_item_<uuid>"); null when the phrase is not listed or its row
    // is out of sight.
    QWidget* row(const std::string& phraseUuid) const;
    // The box of the phrase's row in `ancestor`'s coordinates, whether or
    // not it has a card; absent when the phrase is not listed or `ancestor`
    // does not hold the list.
    std::optional<QRect> rowBox(const std::string& phraseUuid, const QWidget* ancestor) const;
    // The rows; null while loading.
    VirtualRowList* rowList() const { return content() != nullptr ? m_list : nullptr; }
    // The progress row shown while a page loads, or null.
    QWidget* loadingMoreRow() const { return m_loadingMore; }
    int rowCount() const { return static_cast<int>(m_order.size()); }

    // The entries of a row's options menu, in order: (label, value).
    static std::vector<std::pair<QString, QString>> menuEntries(const db::Phrase& phrase);
    // Runs a menu entry's action for the phrase.
    void runMenuAction(const db::Phrase& phrase, const QString& value);

protected:
    void buildContent(QWidget* host) override;

private:
    struct Row {
        db::Phrase phrase;
        bool quickView = false;
        bool selected = false;
        bool selectionMode = false;
        std::uint64_t revision = 0;
    };

    // VirtualRowList::Delegate
    int measureRow(std::size_t index, int width) override;
    QWidget* makeRowWidget() override;
    void bindRowWidget(QWidget& widget, std::size_t index) override;

    const Row& rowAt(std::size_t index) const;
    void syncRows();
    // The row of `phrase` with the selection and quick view of the values.
    Row rowFor(const db::Phrase& phrase) const;
    void updateLoadingMore();
    void updateCount();
    void measureBoxes();

    PhraseSearchResultsActions m_actions;
    PhraseSearchResultsValues m_values;
    QVBoxLayout* m_column = nullptr;
    VirtualRowList* m_list = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_loadingMore = nullptr;
    std::unordered_map<std::string, Row> m_rows;
    std::vector<std::string> m_order;
    std::uint64_t m_nextRevision = 0;
    // The sizes of a card's controls, measured once from made ones.
    std::optional<QSize> m_trailingSize;
    std::optional<QSize> m_leadingSize;
};

}  // namespace mivor::ui
