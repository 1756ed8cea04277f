/*
 * Builds the shared look of the practice task plaques. The three colour getters read the current
 * app colour scheme on every call, so a theme change shows at the next paint.
 * PracticeTaskPlaqueContainer lays its child out with a small margin and paints a translucent
 * rounded box over a faint shadow that sits in the bottom margin. buildPracticeAiContent pads a
 * child and keeps a sparkle label in the box's top-right corner through an event filter.
 * buildPracticeTaskText sets up wrapping, centred italic fitted text whose colour is taken again
 * at each palette change.
 */
#include "ui/practice/practice_plaques.h"

#include "ui/common/fitted_text.h"
#include "ui/common/palette_follower.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mivor::ui {
namespace {

constexpr int kPlaqueRadius = 12;
constexpr int kAiSidePadding = 24;
constexpr int kTextSidePadding = 16;

QColor translucent(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

}  // namespace

QColor practicePrimary() {
    return appColorScheme().primary;
}

QColor practicePrimaryContainer() {
    return appColorScheme().primaryContainer;
}

QColor practiceOnPrimaryContainer() {
    return appColorScheme().onPrimaryContainer;
}

PracticeTaskPlaqueContainer::PracticeTaskPlaqueContainer(QWidget* child, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("practiceTaskPlaque"));
    auto* layout = new QVBoxLayout(this);
    // Room for the shadow under the box.
    layout->setContentsMargins(1, 1, 1, 4);
    layout->addWidget(child);
}

void PracticeTaskPlaqueContainer::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = practicePrimary();
    // The half-pixel inset puts the 1-px pen on pixel centres. Taking 3.5 px off the bottom leaves
    // the 4-px bottom margin free for the shadow.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -3.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(translucent(primary, 0.07));
    // The shadow is the box moved 2 px down and grown 1 px left, right and bottom, with a radius
    // one larger so its curve follows the box. It is drawn first, so the box covers all of it but
    // the lower edge.
    painter.drawRoundedRect(box.translated(0, 2).adjusted(-1, 0, 1, 1), kPlaqueRadius + 1, kPlaqueRadius + 1);
    painter.setBrush(translucent(practicePrimaryContainer(), 0.45));
    painter.setPen(QPen(translucent(primary, 0.18), 1));
    painter.drawRoundedRect(box, kPlaqueRadius, kPlaqueRadius);
}

QWidget* buildPracticeAiContent(QWidget* child) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("practiceAiContent"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(kAiSidePadding, 0, kAiSidePadding, 0);
    layout->addWidget(child);
    auto* mark = new QLabel(QStringLiteral("\u2728"), box);
    mark->setObjectName(QStringLiteral("practiceAiMark"));
    mark->setTextFormat(Qt::PlainText);
    QFont font = mark->font();
    font.setPixelSize(14);
    mark->setFont(font);
    mark->adjustSize();
    // Pinned to the top right corner whatever the box's size.
    class Corner : public QObject {
    public:
        // The filter is parented to the box, so it is deleted with the box.
        Corner(QWidget* host, QLabel* label) : QObject(host), m_label(label) { host->installEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize) {
                auto* host = static_cast<QWidget*>(watched);
                // For example, a box 300 px wide and a mark 20 px wide give x = 300 - 12 - 20 =
                // 268 and y = 6. Raising the mark keeps it drawn above the laid-out child.
                m_label->move(host->width() - 12 - m_label->width(), 6);
                m_label->raise();
            }
            // Returning false lets the resize reach the box as usual.
            return false;
        }

    private:
        QLabel* m_label;
    };
    new Corner(box, mark);
    return box;
}

FittedText* buildPracticeTaskText(const QString& text, UiTimerFactory* timers) {
    // Starts at 15 px and can shrink down to the minimum of 6 px set below. A null parent leaves
    // the placement to the caller.
    auto* fitted = new FittedText(text, 15, nullptr, timers);
    fitted->setObjectName(QStringLiteral("practiceTaskText"));
    fitted->setMinFontSize(6);
    fitted->setSingleLine(false);
    fitted->setAlignment(Qt::AlignCenter);
    fitted->setInsets(QMargins(kTextSidePadding, 0, kTextSidePadding, 0));
    // The colour is the scheme's, not the palette's: taken again at every
    // change of theme, which reaches the text as a change of its palette.
    followPalette(*fitted, [fitted](const QPalette&) {
        fitted->setTextColour(practiceOnPrimaryContainer());
    });
    QFont font = fitted->font();
    font.setItalic(true);
    font.setWeight(QFont::Normal);
    fitted->setFont(font);
    fitted->setFontWeight(QFont::Normal);
    return fitted;
}

}  // namespace mivor::ui
