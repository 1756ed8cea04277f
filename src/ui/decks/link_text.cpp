#include "ui/decks/link_text.h"

#include "ui/common/guarded_start.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"

#include <QApplication>
#include <QMouseEvent>

#include <utility>

namespace mivor::ui {

LinkText::LinkText(const QString& text, std::function<void()> onTap, QWidget* parent)
    : QLabel(text, parent), m_onTap(std::move(onTap)) {
    setTextFormat(Qt::PlainText);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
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

void LinkText::mouseReleaseEvent(QMouseEvent* event) {
    if (m_active && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        callGuarded(m_onTap, "LinkText", "Link action failed");
        return;
    }
    QLabel::mouseReleaseEvent(event);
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
