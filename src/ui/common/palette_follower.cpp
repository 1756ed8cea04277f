// The follower is a child of the widget it watches, so it goes with it.

#include "ui/common/palette_follower.h"

#include "ui/common/guarded_start.h"

#include <QAbstractButton>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <utility>

namespace mivor::ui {
namespace {

class PaletteFollower final : public QObject {
public:
    PaletteFollower(QWidget& widget, std::function<void(const QPalette&)> apply)
        : QObject(&widget), m_widget(widget), m_apply(std::move(apply)) {
        widget.installEventFilter(this);
        applyNow();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_widget && event->type() == QEvent::PaletteChange && !m_applying) {
            applyNow();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void applyNow() {
        // A palette that `m_apply` sets reaches this filter again before it
        // returns; that change is its own, not one to follow.
        m_applying = true;
        callGuarded([this] { m_apply(m_widget.palette()); }, "main",
                    "Following the palette failed");
        m_applying = false;
    }

    QWidget& m_widget;
    std::function<void(const QPalette&)> m_apply;
    bool m_applying = false;
};

}  // namespace

void followPalette(QWidget& widget, std::function<void(const QPalette&)> apply) {
    new PaletteFollower(widget, std::move(apply));
}

void followPaletteIcon(QAbstractButton& button, QPalette::ColorRole role,
                       std::function<QIcon(const QColor&)> paint) {
    followPalette(button, [&button, role, paint = std::move(paint)](const QPalette& colours) {
        // The active group's colour, whatever the button's state: the
        // palette's current group is the disabled one while the button is,
        // and the icon fades its disabled look itself.
        button.setIcon(paint(colours.color(QPalette::Active, role)));
    });
}

void followTextColour(QWidget& widget, std::function<QColor()> colour) {
    followPalette(widget, [&widget, colour = std::move(colour)](const QPalette&) {
        // Only the text colour is the widget's own; every other role stays
        // inherited, so it follows the theme by itself.
        QPalette own;
        own.setColor(QPalette::WindowText, colour());
        widget.setPalette(own);
    });
}

}  // namespace mivor::ui
