#pragma once

// The lower half of the review screen: the card of the user's last action
// and one card per answer of the deck's latest answers, newest first. The
// list keeps no state of its own: the screen hands it all fields on every
// change, and the list updates its rows in place (a grade shifts every row
// by one; rebuilding up to 100 cards each time would be wasteful), leaving
// alone the rows whose answer, phrase and marks are the same as before (a
// return to the screen, new statistics). Only open rows decode their
// phrase's answer history. It copies to the clipboards itself and hands
// every other action to the screen.
// A list that needs many new rows at once (the screen entered again, a
// deck chosen) builds the first screenful in the call and the rest a slice
// per turn of the event loop, so the window paints between slices; each
// slice costs one layout of the list, shows the fields current when it
// runs, and keeps the Tab order of the rows before it.
// Each change is laid out before the call (or the slice's turn) ends, from
// the rows up to the page of the enclosing scroll area: left to Qt, the
// levels above would follow a turn each, and the paints between them would
// show the rows squeezed into the list's old height. So every row painted
// stands at its full height with its text whole, and the rows still to
// come are not drawn until they are.
// Interface thread.

#include "core/answer_history.h"
#include "core/clock.h"
#include "database/rows/phrase.h"
#include "ui/repeat/repeat_action_card.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace mivor::ui {

class HistoryCardTrailing;
class PhraseCard;

// Orders answers by all three fields, so sets of answers compare them by
// full value, as answers are matched.
struct AnswerOrder {
    bool operator()(const core::Answer& left, const core::Answer& right) const {
        return std::tie(left.timestamp, left.correct, left.phraseUuid) <
               std::tie(right.timestamp, right.correct, right.phraseUuid);
    }
};

using AnswerSet = std::set<core::Answer, AnswerOrder>;

// Everything the list shows and calls. An empty std::function is an absent
// callback.
struct RepeatHistoryListFields {
    // Newest first, at most 100.
    std::vector<core::Answer> answers;
    // The phrases of the answers; an answer whose phrase is missing is still
    // listed.
    std::map<std::string, db::Phrase> phrasesByUuid;
    std::optional<RepeatActionCard> actionCard;
    std::function<void(const core::Answer&)> onRowTap;
    std::function<void(const core::Answer&)> onCancelAnswer;
    std::function<void(const core::Answer&)> onUnpostpone;
    std::function<void(const core::Answer&)> onToggleCorrectness;
    std::function<void(const db::Phrase&)> onUnpostponePhrase;
    std::function<void(const db::Phrase&)> onActionCardTap;
    AnswerSet expandedAnswers;
    std::function<void(const core::Answer&)> onToggleQuickView;
    std::function<void(const core::Answer&)> onSelectAnswer;
    bool actionCardExpanded = false;
    // The action card's details button exists only with it.
    std::function<void()> onToggleActionCardQuickView;
    AnswerSet selectedAnswers;
    // Given exactly while answers are selected: its presence is selection
    // mode (checkboxes, a tap toggles the row, row menus disabled).
    std::function<void(const core::Answer&)> onToggleAnswerSelection;
    // The objectName of each row by index; rows beyond get
    // "history_card_<index>".
    std::vector<QString> rowKeys;
    std::function<void(const core::Answer&)> onIForgot;
    std::function<void(const db::Phrase&)> onActionCardIForgot;
    // Opens the phrase search from `context` with a query.
    std::function<void(QWidget* context, const QString& initialQuery)> onOpenSearch;
};

class RepeatHistoryList : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kHeading = "Last repeated phrases:";
    // New rows built within setFields (more than a window shows), then in
    // each later turn.
    static constexpr int kRowsAtOnce = 12;
    static constexpr int kRowsPerTurn = 24;

    // `clock` gives the rows' relative days and the details' distances to
    // now; must outlive the list.
    explicit RepeatHistoryList(const core::Clock& clock = core::systemClock(),
                               QWidget* parent = nullptr);
    ~RepeatHistoryList() override;

    // Shows new fields, reusing the rows it has.
    void setFields(RepeatHistoryListFields fields);
    const RepeatHistoryListFields& fields() const { return m_fields; }

    // The row cards built so far, in answer order (for the drag selection
    // and tests).
    std::vector<QPointer<QWidget>> rowWidgets() const;
    // The rows built so far; the rest of the answers follow in later turns.
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // Whether every answer has its row.
    bool allRowsBuilt() const { return m_rows.size() >= m_fields.answers.size(); }
    PhraseCard* rowCard(int index) const;
    HistoryCardTrailing* rowTrailing(int index) const;
    // The action card; null while there is none.
    QWidget* actionCardWidget() const;
    // The action card's "Options" menu with the entries of its card, or
    // null without a card. Each action's objectName is its key.
    QMenu* actionCardMenu();
    // Runs the action card's entry with that key; an entry not offered does
    // nothing.
    void selectActionCardKey(const QString& key);

private:
    // Everything a row's look and callbacks are made from.
    struct RowShown {
        core::Answer answer;
        std::optional<db::Phrase> phrase;
        bool open = false;
        bool selected = false;
        bool selectionMode = false;
        QString key;
        // Local midnight of the day the subtitle's relative day is read on.
        core::UtcMicros today = 0;

        friend bool operator==(const RowShown&, const RowShown&) = default;
    };
    struct Row {
        PhraseCard* card = nullptr;
        HistoryCardTrailing* trailing = nullptr;
        // The phrase whose details the row shows, while open.
        std::optional<db::Phrase> detailsOf;
        // The selection checkbox, while in selection mode.
        QPointer<QCheckBox> checkbox;
        // What the row shows; absent before its first update. A row asked to
        // show the same again is left alone (its texts, its menu's entries).
        std::optional<RowShown> shown;
    };
    class ActionCardView;

    void updateRow(Row& row, int index, core::UtcMicros today);
    // Builds up to `most` of the missing rows and leaves the rest to a
    // later turn. The caller lays the list out after.
    void buildRows(std::size_t most, core::UtcMicros today);
    Row makeRow();
    // Puts the controls of the rows from `first` on in the Tab order right
    // after the row above them, when something came between.
    void keepTabOrder(std::size_t first);
    void copyContent(const db::Phrase& phrase);
    void copyCue(const db::Phrase& phrase);
    // Opens a menu as a route of the window's navigator when there is one.
    void showMenu(QMenu* menu, QPoint globalPosition);
    // The details under a card: the metrics, or the line that says the
    // history could not be read.
    QWidget* detailsOf(const db::Phrase& phrase) const;

    const core::Clock& m_clock;
    RepeatHistoryListFields m_fields;
    QVBoxLayout* m_column;
    QLabel* m_heading;
    ActionCardView* m_actionCard = nullptr;
    std::vector<Row> m_rows;
    // Builds the next slice of rows when a turn of the event loop comes.
    QTimer m_moreRows;
};

}  // namespace mivor::ui
