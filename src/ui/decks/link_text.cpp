#include "ui/decks/link_text.h"

#include "ui/common/focus_mark.h"
#include "ui/common/guarded_start.h"
#include "ui/common/held_control_keys.h"
#include "ui/common/tap_target.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace mivor::ui {
namespace {

constexpr int kFocusMarkRoom = 3;

}  // namespace

LinkText::LinkText(const QString& text, std::function<void()> onTap, QWidget* parent)
    : QLabel(text, parent), m_onTap(std::move(onTap)) {
    setTextFormat(Qt::PlainText);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setFocusPolicy(Qt::TabFocus);
    markTapTarget(*this);
    // Room for the focus mark around the text, kept at all times so that
    // the focus moves nothing and the mark crosses no underline.
    setContentsMargins(kFocusMarkRoom, kFocusMarkRoom, kFocusMarkRoom, kFocusMarkRoom);
    HeldControlKeys::actsAsButton(this);
    restyle();
    // The primary colour is the theme's: follow a change of it.
    m_themeListener = appThemeMode().addListener([this](ThemeMode) { restyle(); });
}

LinkText::~LinkText() {
    appThemeMode().removeListener(m_themeListener);
}

void LinkText::setActive(bool active) {
    if (m_active != active) {
        m_active = active;
        restyle();
    }
}

// key: keyPressEvent, below.
void LinkText::mouseReleaseEvent(QMouseEvent* event) {
    if (m_active && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        tap();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkText::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // One action per press: a held key does not repeat it.
        if (m_active && !event->isAutoRepeat()) {
            tap();
        }
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkText::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (showsFocusMark(*this)) {
        QPainter painter(this);
        const QColor window = palette().color(QPalette::Window);
        drawFocusMark(painter, QRectF(rect()), palette(), window, window);
    }
}

void LinkText::tap() {
    callGuarded(m_onTap, "LinkText", "Link action failed");
}

void LinkText::restyle() {
    setCursor(m_active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QPalette colours = palette();
    const QColor colour =
        m_active ? appColorScheme().primary
                 : QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    colours.setColor(QPalette::WindowText, colour);
    setPalette(colours);
}

}  // namespace mivor::ui
