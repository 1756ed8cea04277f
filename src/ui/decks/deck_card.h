#pragma once

// One deck of the decks screen: its name with "Edit" and "Delete", its
// phrase count and learned quantity, and the table that predicts, cell by
// cell on request, the minimum number of reviews within a day, a week and a
// month. The card holds no state: the screen builds it anew from its fields
// at every change. Interface thread only.

#include "database/rows/deck.h"

#include <QFrame>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <variant>

class QLabel;
class QPushButton;

namespace mivor::ui {

class BusyIndicator;

// The states of one prediction cell: not asked yet, its request running,
// answered with the count, failed.
struct PredIdle {
    friend bool operator==(PredIdle, PredIdle) = default;
};
struct PredLoading {
    friend bool operator==(PredLoading, PredLoading) = default;
};
struct PredSuccess {
    std::int64_t count = 0;
    friend bool operator==(PredSuccess, PredSuccess) = default;
};
struct PredFailure {
    friend bool operator==(PredFailure, PredFailure) = default;
};
using PredCell = std::variant<PredIdle, PredLoading, PredSuccess, PredFailure>;

// A prediction period: its length in hours (which also names it in the
// screen's cells) and its heading.
struct PredictionPeriod {
    double hours;
    const char* label;
};

// Day, week, and the mean Gregorian month (30.436875 days).
inline constexpr std::array<PredictionPeriod, 3> kPredictionPeriods{
    {{24.0, "Day"}, {168.0, "Week"}, {730.485, "Month"}}};

struct DeckCardFields {
    db::Deck deck;
    std::int64_t phraseCount = 0;
    double learnedQuantity = 0;
    // By the period's hours; a missing period reads as loading.
    std::map<double, PredCell> predictions;
    // A save or delete of the deck waits for the worker: a small spinner
    // beside the name says so (the name shown is the stored one until then).
    bool saving = false;
    std::function<void()> onEdit;
    std::function<void()> onDelete;
    // An idle cell was tapped; the period's hours.
    std::function<void(double)> onEstimate;
};

class DeckCard : public QFrame {
    Q_OBJECT

public:
    // objectName "deck_card_<deck uuid>".
    explicit DeckCard(DeckCardFields fields, QWidget* parent = nullptr);

    const DeckCardFields& fields() const { return m_fields; }

    QLabel* nameLabel() const { return m_name; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* deleteButton() const { return m_delete; }
    // Shown only while `saving`.
    BusyIndicator* savingIndicator() const { return m_saving; }
    // Shows or hides the spinner in place, so a button that has the focus
    // keeps it.
    void setSaving(bool saving);
    // "<n> phrase(s)" and "<q> learnt".
    QLabel* countLabel() const { return m_count; }
    QLabel* learntLabel() const { return m_learnt; }
    // The value cell of a period (objectName "prediction_day", "_week",
    // "_month"), in the order of kPredictionPeriods.
    QWidget* valueCell(std::size_t period) const { return m_cells.at(period); }

    // "1 phrase", else "<n> phrases".
    static QString phraseCountText(std::int64_t count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildPredictionColumn();
    QWidget* buildValueCell(const PredictionPeriod& period);

    DeckCardFields m_fields;
    QLabel* m_name = nullptr;
    QWidget* m_savingBox = nullptr;
    BusyIndicator* m_saving = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_learnt = nullptr;
    std::array<QWidget*, kPredictionPeriods.size()> m_cells{};
};

}  // namespace mivor::ui
