#pragma once

// "Done": the outcome of the two recalculation jobs of the deck dialog, each
// as "success" (green) or "failure" (red) beside its label, a failure's
// error text under it in small red type, and "Ok". Interface thread only.

#include "ui/controllers/decks_controller.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace mivor::ui {

class RecalcResultsDialog : public QDialog {
    Q_OBJECT

public:
    RecalcResultsDialog(const RecalculationResult& schedule, const RecalculationResult& stats,
                        QWidget* parent = nullptr);

    // "success" or "failure".
    QLabel* scheduleOutcome() const { return m_scheduleOutcome; }
    QLabel* statsOutcome() const { return m_statsOutcome; }
    // Null when the job reported no error text.
    QLabel* scheduleError() const { return m_scheduleError; }
    QLabel* statsError() const { return m_statsError; }
    QPushButton* okButton() const { return m_ok; }

private:
    QLabel* m_scheduleOutcome = nullptr;
    QLabel* m_statsOutcome = nullptr;
    QLabel* m_scheduleError = nullptr;
    QLabel* m_statsError = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace mivor::ui
