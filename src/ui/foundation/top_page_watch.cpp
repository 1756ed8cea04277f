#include "ui/foundation/top_page_watch.h"

#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kCoversScreen = "mivorCoversScreen";

// The screen's route is the top one; a screen without a route is on top
// only when it never had one.
bool onTop(const QWidget* screen, bool placed) {
    const Route* route = Route::of(screen);
    return route != nullptr ? route->isCurrent() : !placed;
}

bool pressesKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Sees, on the application, what tells that the user moved on: a press on
// a widget other than the control, or a covering panel shown in the
// screen's window.
class PressWatch : public QObject {
public:
    PressWatch(QPointer<const QWidget> screen, TopPageWatch::Control control, std::shared_ptr<bool> covered)
        : m_screen(std::move(screen)), m_control(std::move(control)), m_covered(std::move(covered)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    ~PressWatch() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeEventFilter(this);
        }
    }

    PressWatch(const PressWatch&) = delete;
    PressWatch& operator=(const PressWatch&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (*m_covered || !watched->isWidgetType()) {
            return false;
        }
        const auto* widget = static_cast<const QWidget*>(watched);
        if (m_screen == nullptr) {
            *m_covered = true;
            return false;
        }
        // key: the KeyPress case beside it: Space, Return and keypad Enter
        // on another control end the watch as a click there does.
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
                if ((event->type() != QEvent::KeyPress || pressesKey(event)) && !onControl(widget)) {
                    *m_covered = true;
                }
                break;
            case QEvent::Show:
                if (widget->property(kCoversScreen).toBool() && widget->window() == m_screen->window()) {
                    *m_covered = true;
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    // The control itself, a part of it, or what holds it (a press on the
    // screen's bare background, or one passed on to the control's parents).
    bool onControl(const QWidget* widget) const {
        const QWidget* control = m_control ? m_control() : nullptr;
        return control != nullptr &&
               (widget == control || control->isAncestorOf(widget) || widget->isAncestorOf(control));
    }

    QPointer<const QWidget> m_screen;
    TopPageWatch::Control m_control;
    std::shared_ptr<bool> m_covered;
};

}  // namespace

void markCoversScreen(QWidget& widget) {
    widget.setProperty(kCoversScreen, true);
}

TopPageWatch::TopPageWatch(const QWidget* screen, Control control)
    : m_screen(screen), m_placed(Route::of(screen) != nullptr), m_covered(std::make_shared<bool>(false)) {
    if (!onTop(screen, m_placed)) {
        *m_covered = true;
        return;
    }
    m_presses = std::make_unique<PressWatch>(m_screen, std::move(control), m_covered);
    AppNavigator* navigator = AppNavigator::of(screen);
    if (navigator == nullptr) {
        return;
    }
    // The stack changes at once (a slide is only what the user sees), so
    // every page, dialog or menu over the screen is seen here.
    m_connection = QObject::connect(navigator, &AppNavigator::routesChanged, navigator,
                                    [screen = m_screen, placed = m_placed, covered = m_covered] {
                                        if (screen == nullptr || !onTop(screen, placed)) {
                                            *covered = true;
                                        }
                                    });
}

TopPageWatch::~TopPageWatch() {
    QObject::disconnect(m_connection);
}

bool TopPageWatch::held() const {
    return m_screen != nullptr && !*m_covered && onTop(m_screen, m_placed);
}

}  // namespace mivor::ui
