#include "ui/common/focus_ring.h"

#include "ui/common/focus_mark.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace mivor::ui {
namespace {

// A child of the ringed widget, as large as it and raised over the rest:
// children such as a scroll area's viewport would cover a ring the widget
// painted itself. It is shown while the widget has the focus and paints the
// ring while the rule says the focus shows, so a key pressed after a click
// brings it at the repaint the rule asks for.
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
                setGeometry(m_owner.rect());
                show();
                raise();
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
        if (!showsFocusMark(m_owner)) {
            return;
        }
        QPainter painter(this);
        const QPalette& colours = m_owner.palette();
        drawFocusMark(painter, QRectF(rect()), colours, innerFill(), colours.color(QPalette::Window));
    }

private:
    // What the ring lies on inside the edge: a scroll area's view, else the
    // widget's own background.
    QColor innerFill() const {
        const QWidget* inner = &m_owner;
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(&m_owner)) {
            inner = area->viewport();
        }
        return inner->palette().color(inner->backgroundRole());
    }

    QWidget& m_owner;
};

}  // namespace

void showFocusRing(QWidget& widget) {
    new FocusRing(widget);
}

}  // namespace mivor::ui
