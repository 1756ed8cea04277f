#pragma once

// The added-phrases list of the add-phrase screen: a spinner while a full
// load runs (or the screen still waits for its deck), "No phrases yet — add
// your first one!" when a loaded deck is empty, a failure's text in its
// place when the rows could not be loaded, else the
// header "<total> phrase(s)", one card per loaded phrase and, while a next
// page loads, a spinner row. The list mirrors the screen's state: the
// screen says what changed (rows reset, appended, replaced or removed;
// details, selection) and only the rows concerned change. The rows are data
// in a VirtualRowList: cards exist only for the rows in sight, so a new
// page measures its own rows and makes no card out of sight.
//
// A card (AddPhraseItem) shows the content over the cue, "Added: <time>",
// the details toggle (an eye) and the "Options" menu, filled each time it
// opens. Details are decoded only while open; an unreadable answer history
// shows a grey line in their place and the card stays usable. In selection
// mode each card has a check box and its menu is disabled. Interface thread
// only.

#include "core/clock.h"
#include "database/rows/phrase.h"
#include "ui/common/virtual_row_list.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace mivor::ui {

class BusyIndicator;
class PhraseCard;

// What the cards call; the screen holds the logic. All may be empty.
struct AddPhraseListActions {
    // A tap on the card (outside its buttons).
    std::function<void(const db::Phrase&)> onTap;
    // Runs after the user confirmed the deletion.
    std::function<void(const db::Phrase&)> onDelete;
    std::function<void(const db::Phrase&, double hours)> onSkip;
    std::function<void(const db::Phrase&)> onUnskip;
    std::function<void(const db::Phrase&)> onQuickViewToggle;
    std::function<void(const db::Phrase&)> onSelect;
    std::function<void(const db::Phrase&)> onIForgot;
    // Opens the phrase search from `context` with the text as stored.
    std::function<void(QWidget* context, const QString& query)> onSearch;
    // Decides "Skip for..." against "Unskip" and the metrics' distances.
    const core::Clock* clock = &core::systemClock();
};

// The skip choices: "1 hour", "1 day" and "1 week" in hours.
inline constexpr double kSkipHours[] = {1.0, 24.0, 168.0};

class AddPhraseItem : public QWidget {
    Q_OBJECT

public:
    AddPhraseItem(db::Phrase phrase, std::shared_ptr<const AddPhraseListActions> actions, bool detailsOpen,
                  bool selectionMode, bool selected, QWidget* parent = nullptr);

    const db::Phrase& phrase() const { return m_phrase; }
    // Shows another row (a list reusing the card as it scrolls).
    void showRow(db::Phrase phrase, bool detailsOpen, bool selectionMode, bool selected);
    void setPhrase(db::Phrase phrase);
    bool detailsOpen() const { return m_detailsOpen; }
    void setDetailsOpen(bool open);
    void setSelection(bool selectionMode, bool selected);

    PhraseCard* card() const { return m_card; }
    QToolButton* detailsButton() const { return m_details; }
    QToolButton* optionsButton() const { return m_options; }
    QCheckBox* checkBox() const { return m_check; }
    // The "Options" menu, made at its first use; its entries (objectName =
    // key: "select", "delete", "unskip" or "skip", "i_forgot",
    // "copy_content", "copy_cue", "search_content", "search_cue") are made
    // each time the button opens it.
    QMenu* menu();
    // Fills the menu as opening it does.
    void fillMenu();
    // Runs the entry as choosing it does; nothing for a key not shown.
    void runMenuEntry(const QString& key);
    // Whether the phrase is skipped now (its postpone time is in the
    // future).
    bool isSkipped() const;

private:
    void rebuildCard();
    QWidget* buildDetails();
    QCoro::Task<void> openMenu();
    QCoro::Task<void> confirmAndDelete();
    QCoro::Task<void> chooseSkip();

    db::Phrase m_phrase;
    std::shared_ptr<const AddPhraseListActions> m_actions;
    bool m_detailsOpen;
    bool m_selectionMode;
    bool m_selected;

    QVBoxLayout* m_layout;
    PhraseCard* m_card = nullptr;
    QWidget* m_leading = nullptr;
    QCheckBox* m_check = nullptr;
    QToolButton* m_details = nullptr;
    QToolButton* m_options = nullptr;
    QMenu* m_menu = nullptr;
};

class AddPhraseList : public QWidget, private VirtualRowList::Delegate {
    Q_OBJECT

public:
    explicit AddPhraseList(std::shared_ptr<const AddPhraseListActions> actions, QWidget* parent = nullptr);

    void setLoading(bool loading);
    void setLoadingMore(bool loadingMore);
    // Why the list has no rows to show: the text shown instead of the
    // empty text, which would claim a deck it could not read is empty; an
    // empty text shows nothing there (the screen says why elsewhere).
    // Absent: the list shows its rows or its empty text.
    void setLoadFailure(std::optional<QString> failure);
    void setTotal(std::optional<std::int64_t> total);

    // Replaces every card.
    void resetRows(const std::vector<db::Phrase>& phrases, const std::set<std::string>& quickView,
                   bool selectionMode, const std::set<std::string>& selected);
    // Adds cards at the end; the loaded ones stay as they are.
    void appendRows(const std::vector<db::Phrase>& phrases, const std::set<std::string>& quickView,
                    bool selectionMode, const std::set<std::string>& selected);
    void replaceRow(int index, const db::Phrase& phrase);
    void removeRow(int index);
    // Opens or closes the details of the cards whose state differs.
    void setQuickView(const std::set<std::string>& quickView);
    void setSelection(bool selectionMode, const std::set<std::string>& selected);

    int rowCount() const { return static_cast<int>(m_data.size()); }
    // The card showing the row now; null when the row is out of sight.
    AddPhraseItem* item(int index) const;
    // One entry per row in row order: its card, null while out of sight.
    std::vector<QPointer<QWidget>> cardWidgets() const;
    // The row whose box holds the global y, from the rows' measured boxes;
    // -1 between and beyond the rows.
    int rowIndexAtGlobalY(double y) const;
    // The row's box in `ancestor`'s coordinates; absent for no such row or
    // when `ancestor` does not hold the list.
    std::optional<QRect> rowBox(int index, const QWidget* ancestor) const;
    VirtualRowList* rows() const { return m_rows; }

    BusyIndicator* spinner() const { return m_spinner; }
    BusyIndicator* moreSpinner() const { return m_moreSpinner; }
    QLabel* emptyLabel() const { return m_empty; }
    QLabel* failureLabel() const { return m_failure; }
    QLabel* headerLabel() const { return m_header; }

private:
    struct Row {
        db::Phrase phrase;
        bool detailsOpen = false;
        bool selected = false;
        // The row's key in the row list: rows are told apart by place, not
        // by phrase, as the screen's indices are.
        std::uint64_t serial = 0;
        std::uint64_t revision = 0;
    };

    // VirtualRowList::Delegate
    int measureRow(std::size_t index, int width) override;
    QWidget* makeRowWidget() override;
    void bindRowWidget(QWidget& widget, std::size_t index) override;

    void updateState();
    void syncRows();
    void touch(Row& row) { row.revision = ++m_nextRevision; }

    std::shared_ptr<const AddPhraseListActions> m_actions;
    bool m_loading = false;
    bool m_loadingMore = false;
    std::optional<QString> m_loadFailure;
    std::optional<std::int64_t> m_total;
    bool m_selectionMode = false;
    std::vector<Row> m_data;
    std::uint64_t m_nextSerial = 0;
    std::uint64_t m_nextRevision = 0;

    BusyIndicator* m_spinner;
    QLabel* m_empty;
    QLabel* m_failure;
    QLabel* m_header;
    VirtualRowList* m_rows;
    BusyIndicator* m_moreSpinner;
    // A card made once, hidden, whose controls give every row's boxes.
    AddPhraseItem* m_measuringItem = nullptr;
};

}  // namespace mivor::ui
