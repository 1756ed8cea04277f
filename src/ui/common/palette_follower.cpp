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
        if (watched == &m_widget && event->type() == QEvent::PaletteChange) {
            applyNow();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void applyNow() {
        callGuarded([this] { m_apply(m_widget.palette()); }, "main",
                    "Following the palette failed");
    }

    QWidget& m_widget;
    std::function<void(const QPalette&)> m_apply;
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

}  // namespace mivor::ui
