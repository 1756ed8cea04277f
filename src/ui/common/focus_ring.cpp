#include "ui/common/focus_ring.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QWidget>

namespace mivor::ui {
namespace {

constexpr qreal kRingWidth = 2.0;
constexpr qreal kRingRadius = 3.0;

// A child of the ringed widget, as large as it and raised over the rest:
// children such as a scroll area's viewport would cover a ring the widget
// painted itself.
class FocusRing final : public QWidget {
public:
    explicit FocusRing(QWidget& owner) : QWidget(&owner), m_owner(owner) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        owner.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_owner) {
            return false;
        }
        switch (event->type()) {
            case QEvent::FocusIn:
                if (byKeyboard(static_cast<const QFocusEvent&>(*event))) {
                    setGeometry(m_owner.rect());
                    show();
                    raise();
                }
                break;
            case QEvent::FocusOut:
                hide();
                break;
            case QEvent::Resize:
                setGeometry(m_owner.rect());
                break;
            case QEvent::ChildAdded:
                if (isVisible()) {
                    raise();
                }
                break;
            default:
                break;
        }
        return false;
    }

    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), kRingWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = kRingWidth / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRingRadius, kRingRadius);
    }

private:
    bool byKeyboard(const QFocusEvent& event) const {
        const Qt::FocusReason reason = event.reason();
        return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
               reason == Qt::ShortcutFocusReason || m_owner.window()->testAttribute(Qt::WA_KeyboardFocusChange);
    }

    QWidget& m_owner;
};

}  // namespace

void showFocusRing(QWidget& widget) {
    new FocusRing(widget);
}

}  // namespace mivor::ui
