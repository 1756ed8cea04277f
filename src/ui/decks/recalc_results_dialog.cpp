#include "ui/decks/recalc_results_dialog.h"

#include "ui/common/palette_follower.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivor::ui {
namespace {

QColor successColour() {
    return appThemeMode().value() == ThemeMode::dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
}

QColor errorColour() {
    return colorSchemeFromSeed(QColor::fromRgba(kThemeSeedColor), appThemeMode().value()).error;
}

QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void colour(QLabel* label, const QColor& colour) {
    if (label == nullptr) {
        return;
    }
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}

// The label, a 6 px gap and the outcome; under it the error text, if any.
void addResultRow(QVBoxLayout* column, const QString& label, const RecalculationResult& result, const QString& key,
                  QLabel*& outcome, QLabel*& error) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* caption = new QLabel(label);
    caption->setTextFormat(Qt::PlainText);
    row->addWidget(caption);
    outcome = plainLabel(result.success ? QStringLiteral("success") : QStringLiteral("failure"));
    outcome->setObjectName(key + QStringLiteral("_outcome"));
    QFont bold = outcome->font();
    bold.setWeight(QFont::DemiBold);
    outcome->setFont(bold);
    row->addWidget(outcome);
    row->addStretch(1);
    column->addLayout(row);
    if (result.error) {
        error = plainLabel(QString::fromStdString(*result.error));
        error->setObjectName(key + QStringLiteral("_error"));
        error->setWordWrap(true);
        QFont small = error->font();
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
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);
    column->addWidget(heading);

    addResultRow(column, QStringLiteral("Rescheduling phrase reviews:"), schedule, QStringLiteral("schedule"),
                 m_scheduleOutcome, m_scheduleError);
    column->addSpacing(12);
    addResultRow(column, QStringLiteral("Updating stats:"), stats, QStringLiteral("stats"), m_statsOutcome,
                 m_statsError);
    // Green and red are the theme's: given again at every change of theme,
    // which reaches the dialog as a change of its palette (the labels' own
    // palettes are set here, so the dialog is the one followed).
    followPalette(
        *this, [this, scheduleDone = schedule.success, statsDone = stats.success](const QPalette&) {
            colour(m_scheduleOutcome, scheduleDone ? successColour() : errorColour());
            colour(m_scheduleError, errorColour());
            colour(m_statsOutcome, statsDone ? successColour() : errorColour());
            colour(m_statsError, errorColour());
        });

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("okButton"));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(buttons);
    setMinimumWidth(300);
}

}  // namespace mivor::ui
