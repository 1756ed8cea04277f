#include "ui/common/held_key_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace mivor::ui {
namespace {

bool isKeyEvent(const QEvent& event) {
    return event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease;
}

// Whether `object` is `descendant` or one of its parents.
bool isSelfOrAncestor(const QObject* object, const QObject* descendant) {
    for (const QObject* at = descendant; at != nullptr; at = at->parent()) {
        if (at == object) {
            return true;
        }
    }
    return false;
}

// Whether `object` is a window of the program that takes the keyboard: a
// tool tip that shows meanwhile takes none.
bool isWindow(const QObject& object) {
    if (object.isWindowType()) {
        return static_cast<const QWindow&>(object).type() != Qt::ToolTip;
    }
    if (!object.isWidgetType()) {
        return false;
    }
    const auto& widget = static_cast<const QWidget&>(object);
    return widget.isWindow() && widget.windowType() != Qt::ToolTip;
}

}  // namespace

HeldKeyWatch::HeldKeyWatch(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("heldKeyWatch"));
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](const QWindow* window) {
        if (window == nullptr) {
            m_repeats.keyboardLeft();
        }
    });
}

HeldKeyWatch& HeldKeyWatch::instance() {
    static QPointer<HeldKeyWatch> watch;
    if (watch == nullptr) {
        Q_ASSERT(qGuiApp != nullptr);
        watch = new HeldKeyWatch(qGuiApp);
        qGuiApp->installEventFilter(watch);
    }
    return *watch;
}

HeldKeyRepeats::Window HeldKeyWatch::windowOf(const QObject& receiver) {
    // A widget's window as the window system knows it, the one its key
    // events come through; a window never shown has only its widget.
    const QObject* window = &receiver;
    if (receiver.isWidgetType()) {
        const QWidget* top = static_cast<const QWidget&>(receiver).window();
        window = top->windowHandle() != nullptr ? static_cast<const QObject*>(top->windowHandle()) : top;
    }
    return reinterpret_cast<HeldKeyRepeats::Window>(window);
}

const QEvent*& HeldKeyWatch::madeUpEvent() {
    static const QEvent* madeUp = nullptr;
    return madeUp;
}

bool HeldKeyWatch::isRepeat(const QEvent& event, const QObject& receiver) {
    if (!isKeyEvent(event) || &event == madeUpEvent()) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(event);
    for (const Judged& judged : m_judged) {
        if (judged.event == &event && judged.type == event.type() && judged.key == key.key() &&
            judged.timestamp == key.timestamp() && judged.marked == key.isAutoRepeat() &&
            judged.receiver != nullptr &&
            (!judged.receiver->isWidgetType() ||
             isSelfOrAncestor(&receiver, judged.receiver.data()))) {
            return judged.repeat;
        }
    }
    Judged& judged = m_judged.at(m_next);
    m_next = (m_next + 1) % kRemembered;
    judged =
        Judged{&event,
               event.type(),
               key.key(),
               key.timestamp(),
               key.isAutoRepeat(),
               &receiver,
               m_repeats.isRepeat(event.type(), key.key(), key.isAutoRepeat(), key.timestamp(),
                                  windowOf(receiver))};
    return judged.repeat;
}

bool HeldKeyWatch::isActingRepeat(const QEvent& event, const QObject& receiver, bool toField) {
    if (!isRepeat(event, receiver)) {
        return false;
    }
    const int key = static_cast<const QKeyEvent&>(event).key();
    return toField ? isSubmitKey(key) : isButtonPressKey(key);
}

bool HeldKeyWatch::eventFilter(QObject* watched, QEvent* event) {
    // Also a key event for a window whose widgets are blocked by a modal
    // dialog: a release there still lets its key go.
    if (isKeyEvent(*event)) {
        isRepeat(*event, *watched);
    } else if ((event->type() == QEvent::Hide || event->type() == QEvent::Show) && isWindow(*watched)) {
        if (event->type() == QEvent::Hide) {
            m_repeats.windowHidden(windowOf(*watched));
        } else {
            m_repeats.windowShown();
        }
    }
    return false;
}

}  // namespace mivor::ui
