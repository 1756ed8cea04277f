/*
 * Draws the busy state of the push button: a child spinner placed at spinnerRect and a label
 * painted by hand into labelRect beside it. setBusy switches the spinner, places it again and asks
 * both the layout and the painter to run again. resizeEvent places it again after every resize.
 * Both size hints grow by the spinner's room only while busy, so the spinner and the text fit side
 * by side. While idle, painting is the plain button's own.
 */
#include "ui/decks/busy_push_button.h"

#include "ui/common/busy_indicator.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace mivor::ui {
namespace {

constexpr int kSpinnerSide = 16;
constexpr int kSpinnerGap = 6;
// The width added while busy: 16 for the spinner plus 6 for the gap, 22 px.
constexpr int kSpinnerRoom = kSpinnerSide + kSpinnerGap;

}  // namespace

BusyPushButton::BusyPushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_spinner(new BusyIndicator(this)) {
    m_spinner->setObjectName(QStringLiteral("busySpinner"));
    m_spinner->setStrokeWidth(2);
    m_spinner->setFixedSize(kSpinnerSide, kSpinnerSide);
    // Presses go to the button under it.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
}

void BusyPushButton::setBusy(bool busy) {
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    m_spinner->setVisible(busy);
    // Placed at each switch too, with the current text, not only on resize.
    m_spinner->setGeometry(spinnerRect());
    // Both size hints depend on m_busy, so the layout must ask them again.
    updateGeometry();
    update();
}

QSize BusyPushButton::sizeHint() const {
    QSize size = QPushButton::sizeHint();
    if (m_busy) {
        size.rwidth() += kSpinnerRoom;
    }
    return size;
}

QSize BusyPushButton::minimumSizeHint() const {
    QSize size = QPushButton::minimumSizeHint();
    if (m_busy) {
        size.rwidth() += kSpinnerRoom;
    }
    return size;
}

QRect BusyPushButton::spinnerRect() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // The spinner, the gap and the text make one block centred in the button: for a width of 120
    // and text 60 wide, left = (120 - 22 - 60) / 2 = 19.
    const int left = (width() - kSpinnerRoom - textWidth) / 2;
    return {left, (height() - kSpinnerSide) / 2, kSpinnerSide, kSpinnerSide};
}

QRect BusyPushButton::labelRect() const {
    const QRect spinner = spinnerRect();
    const int left = spinner.right() + 1 + kSpinnerGap;
    // The width leaves a right margin equal to the spinner's left one: with the numbers above,
    // spinner.right() is 34, left is 41 and the width is 120 - 41 - 19 = 60, the text's own width.
    return {left, 0, width() - left - spinner.left(), height()};
}

void BusyPushButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    m_spinner->setGeometry(spinnerRect());
}

void BusyPushButton::paintEvent(QPaintEvent* event) {
    if (!m_busy) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The face, the default outline and the focus mark as the button has
    // them; the label beside the spinner, greyed.
    QStyleOptionButton face(option);
    // The face is drawn with no text; the label is drawn next, on its own, in labelRect.
    face.text.clear();
    painter.drawControl(QStyle::CE_PushButton, face);
    QStyleOptionButton label(option);
    label.rect = labelRect();
    label.palette.setColor(QPalette::ButtonText, option.palette.color(QPalette::Disabled, QPalette::ButtonText));
    painter.drawControl(QStyle::CE_PushButtonLabel, label);
}

}  // namespace mivor::ui
