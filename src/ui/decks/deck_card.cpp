/*
 * Builds a deck card once from its fields: a header row with the elided name, the saving spinner,
 * "Edit" and "Delete", then a row with the counts on the left and the prediction table on the
 * right. Each prediction cell is built from the state its period has in the fields. "Edit" and
 * "Delete" call their callbacks through callGuarded with the card's logger name. The estimate link
 * calls onEstimate directly, and only when it is set. The card and its table paint their own
 * rounded backgrounds from the app colour scheme at each paint.
 */
#include "ui/decks/deck_card.h"

#include "ui/common/busy_indicator.h"
#include "ui/common/elided_label.h"
#include "ui/common/guarded_start.h"
#include "ui/common/palette_follower.h"
#include "ui/common/phrase_metrics.h"
#include "ui/decks/deck_dialog_rules.h"
#include "ui/decks/link_text.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/opener_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kDeckCardLogger = "DeckCard";

// Plain text format, so the label never reads its text as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Scales the point size: a factor of 0.8 turns a 10 pt font into 8 pt.
void scaleFont(QLabel* label, double factor) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    label->setFont(font);
}

// The table's box: rounded, on the surface colour at half opacity.
class PredictionTableFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor surface = appColorScheme().surfaceContainerHigh;
        // Half transparent, so the card's own surface shows through the table's box.
        surface.setAlphaF(0.5F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(surface);
        // The table uses a radius of 8, smaller than the card's 12.
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

}  // namespace

DeckCard::DeckCard(DeckCardFields fields, QWidget* parent) : QFrame(parent), m_fields(std::move(fields)) {
    setObjectName(QStringLiteral("deck_card_") + QString::fromStdString(m_fields.deck.deckUuid));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(0);

    // 1. Name, "Edit", "Delete".
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    // One line, cut to the card's width: a name of one long word would
    // otherwise push "Edit" and "Delete" out of the window.
    m_name = new ElidedLabel(QString::fromStdString(m_fields.deck.name));
    m_name->setObjectName(QStringLiteral("deckName"));
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(20);
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    header->addWidget(m_name, 1);
    // The spinner and its gap to "Edit" come and go together, so the name
    // keeps its whole width while nothing waits.
    m_savingBox = new QWidget;
    auto* savingRow = new QHBoxLayout(m_savingBox);
    // The 8 px margins on either side are the gap that hides together with the spinner.
    savingRow->setContentsMargins(8, 0, 8, 0);
    m_saving = new BusyIndicator;
    m_saving->setObjectName(QStringLiteral("deckSaving"));
    m_saving->setStrokeWidth(2);
    m_saving->setFixedSize(16, 16);
    savingRow->addWidget(m_saving, 0, Qt::AlignVCenter);
    header->addWidget(m_savingBox);
    // Called only after m_savingBox exists, because setSaving shows or hides it.
    setSaving(m_fields.saving);
    m_edit = new QPushButton(QStringLiteral("Edit"));
    m_edit->setObjectName(QStringLiteral("editButton"));
    m_edit->setToolTip(QStringLiteral("Edit deck name and language"));
    markOpensOnly(*m_edit);
    connect(m_edit, &QPushButton::clicked, this,
            [this] { callGuarded(m_fields.onEdit, kDeckCardLogger, "Editing the deck failed"); });
    header->addWidget(m_edit);
    header->addSpacing(8);
    m_delete = new QPushButton(QStringLiteral("Delete"));
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_delete->setToolTip(QStringLiteral("Permanently delete this deck and all its phrases"));
    // It asks first: the question's Cancel is what Space and Enter press.
    markOpensOnly(*m_delete);
    connect(m_delete, &QPushButton::clicked, this,
            [this] { callGuarded(m_fields.onDelete, kDeckCardLogger, "Deleting the deck failed"); });
    header->addWidget(m_delete);
    column->addLayout(header);
    column->addSpacing(8);

    // 2. Counts on the left, the predictions on the right, one part to two.
    auto* columns = new QHBoxLayout;
    columns->setSpacing(8);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    m_count = plainLabel(phraseCountText(m_fields.phraseCount));
    m_count->setObjectName(QStringLiteral("phraseCount"));
    left->addWidget(m_count);
    m_learnt = plainLabel(formatTwoDecimals(m_fields.learnedQuantity) + QStringLiteral(" learnt"));
    m_learnt->setObjectName(QStringLiteral("learnedQuantity"));
    left->addWidget(m_learnt);
    left->addStretch(1);
    columns->addLayout(left, 1);
    columns->addWidget(buildPredictionColumn(), 2);
    column->addLayout(columns);
}

void DeckCard::setSaving(bool saving) {
    m_fields.saving = saving;
    m_savingBox->setVisible(saving);
}

QString DeckCard::phraseCountText(std::int64_t count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" phrase") : QStringLiteral(" phrases"));
}

QWidget* DeckCard::buildPredictionColumn() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto* caption = plainLabel(QStringLiteral("Minimum # of reviews within:"));
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption);
    column->addSpacing(6);

    auto* table = new PredictionTableFrame;
    table->setObjectName(QStringLiteral("predictionTable"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    // One grid column per period: the heading in row 0 and the value cell in row 1. Equal stretch
    // gives the three columns the same share of the width.
    for (std::size_t i = 0; i < kPredictionPeriods.size(); ++i) {
        const int at = static_cast<int>(i);
        auto* heading = plainLabel(QString::fromUtf8(kPredictionPeriods[i].label));
        heading->setAlignment(Qt::AlignHCenter);
        QFont bold = heading->font();
        bold.setWeight(QFont::DemiBold);
        heading->setFont(bold);
        grid->addWidget(heading, 0, at);
        // m_cells uses the same index as kPredictionPeriods, which valueCell relies on.
        m_cells[i] = buildValueCell(kPredictionPeriods[i]);
        grid->addWidget(m_cells[i], 1, at, Qt::AlignHCenter | Qt::AlignTop);
        grid->setColumnStretch(at, 1);
    }
    column->addWidget(table);
    return box;
}

QWidget* DeckCard::buildValueCell(const PredictionPeriod& period) {
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("prediction_") + QString::fromUtf8(period.label).toLower());
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The look-up uses the period's hours as an exact double key, so the map must use the very
    // values in kPredictionPeriods, for example 730.485 for the month.
    const auto found = m_fields.predictions.find(period.hours);
    const PredCell state = found != m_fields.predictions.end() ? found->second : PredCell(PredLoading{});
    if (std::holds_alternative<PredLoading>(state)) {
        auto* spinner = new BusyIndicator;
        spinner->setObjectName(QStringLiteral("predictionProgress"));
        spinner->setStrokeWidth(2);
        spinner->setFixedSize(16, 16);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (std::holds_alternative<PredIdle>(state)) {
        const double hours = period.hours;
        // Captures this and the hours by value. It reads onEstimate from m_fields at click time,
        // and when that callback is empty the link does nothing.
        auto* link = new LinkText(QStringLiteral("estimate"), [this, hours] {
            if (m_fields.onEstimate) {
                m_fields.onEstimate(hours);
            }
        });
        link->setObjectName(QStringLiteral("estimate"));
        column->addWidget(link, 0, Qt::AlignHCenter);
    } else if (const auto* success = std::get_if<PredSuccess>(&state)) {
        auto* count = plainLabel(QString::number(success->count));
        count->setObjectName(QStringLiteral("count"));
        column->addWidget(count, 0, Qt::AlignHCenter);
        auto* caption = plainLabel(QStringLiteral("per day:"));
        caption->setObjectName(QStringLiteral("perDayCaption"));
        auto* perDay = plainLabel(QString::number(predictionPerDay(success->count, period.hours)));
        perDay->setObjectName(QStringLiteral("perDay"));
        // Both small lines get 80% of the font size and follow appGreen as their text colour
        // through followTextColour.
        for (QLabel* small : {caption, perDay}) {
            scaleFont(small, 0.8);
            followTextColour(*small, appGreen);
            column->addWidget(small, 0, Qt::AlignHCenter);
        }
    } else {
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("predictionFailure"));
        // The current style's critical-message icon at 18 px.
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(18, 18));
        column->addWidget(icon, 0, Qt::AlignHCenter);
    }
    return cell;
}

void DeckCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(appColorScheme().surfaceContainerLow);
    // Inset by 4 px at the top and the bottom, which leaves a band above and below the rounded box
    // unpainted.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 4, 0, -4), 12, 12);
}

}  // namespace mivor::ui
