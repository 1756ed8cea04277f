/*
 * Builds the "Done" dialog from two recalculation results. A title is followed by one row per job,
 * a 12 px gap between them, and an "Ok" button that accepts the dialog. addResultRow creates each
 * row's labels and hands them back through reference parameters into the members that the header's
 * getters return. Every text label is plain text, so a job's error message is never read as
 * markup.
 */
#include "ui/decks/recalc_results_dialog.h"

#include "ui/common/palette_follower.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/return_key.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace mivor::ui {
namespace {

// A function rather than a colour, so each label reads the scheme's error colour again whenever
// its colour is reapplied.
QColor errorColour() {
    return appColorScheme().error;
}

// A plain-text label in a colour of the theme, kept at each change of theme.
QLabel* colouredLabel(const QString& text, std::function<QColor()> colour) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    followTextColour(*label, std::move(colour));
    return label;
}

// The label, a 6 px gap and the outcome; under it the error text, if any.
void addResultRow(QVBoxLayout* column, const QString& label, const RecalculationResult& result, const QString& key,
                  QLabel*& outcome, QLabel*& error) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* caption = new QLabel(label);
    caption->setTextFormat(Qt::PlainText);
    row->addWidget(caption);
    // The outcome word and its colour depend only on `result.success`; appGreen and errorColour
    // are passed as callables, not as fixed colours.
    outcome = result.success ? colouredLabel(QStringLiteral("success"), appGreen)
                             : colouredLabel(QStringLiteral("failure"), errorColour);
    // Names such as "schedule_outcome" or "stats_error" are built from `key`, so each row's labels
    // can be found by name.
    outcome->setObjectName(key + QStringLiteral("_outcome"));
    QFont bold = outcome->font();
    bold.setWeight(QFont::DemiBold);
    outcome->setFont(bold);
    row->addWidget(outcome);
    row->addStretch(1);
    column->addLayout(row);
    // Without error text, `error` is not assigned, so the member it refers to keeps its null
    // initial value.
    if (result.error) {
        error = colouredLabel(QString::fromStdString(*result.error), errorColour);
        error->setObjectName(key + QStringLiteral("_error"));
        error->setWordWrap(true);
        QFont small = error->font();
        // Error text is 85% of the label's point size: 10 pt becomes 8.5 pt.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        error->setFont(small);
        column->addWidget(error);
    }
}

}  // namespace

RecalcResultsDialog::RecalcResultsDialog(const RecalculationResult& schedule, const RecalculationResult& stats,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("recalcResultsDialog"));
    const QString title = QStringLiteral("Done");
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    QFont headingFont = heading->font();
    // The heading is 1.3 times the default size: 10 pt becomes 13 pt.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);
    column->addWidget(heading);

    // The member pointers are passed by reference so that addResultRow stores the new labels in
    // them directly.
    addResultRow(column, QStringLiteral("Rescheduling phrase reviews:"), schedule, QStringLiteral("schedule"),
                 m_scheduleOutcome, m_scheduleError);
    column->addSpacing(12);
    addResultRow(column, QStringLiteral("Updating stats:"), stats, QStringLiteral("stats"),
                 m_statsOutcome, m_statsError);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("okButton"));
    closesDialogAtReturn(*m_ok);
    // Accepting is the dialog's only outcome; no other button is added.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(buttons);
    setMinimumWidth(300);
}

}  // namespace mivor::ui
