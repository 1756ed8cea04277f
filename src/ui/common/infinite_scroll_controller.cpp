#include "ui/common/infinite_scroll_controller.h"

#include "ui/common/go_up_button.h"
#include "ui/common/guarded_start.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <qcoro/qcorosignal.h>

#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

constexpr double kNearBottomFraction = 0.75;
constexpr double kGoUpHiddenBelow = 100;

// Runs a host callback from the scroll bar's signal, which no exception may
// leave; a failing host is logged on "main" and the next scroll event asks
// again.
void runScrollCallback(const std::function<void()>& callback, const char* name) {
    callGuarded(callback, "main", std::string("InfiniteScrollController: ") + name + " failed");
}

// Sets a flag for the length of a scope, however the scope is left.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

}  // namespace

InfiniteScrollController::InfiniteScrollController(std::function<void()> onNearBottom,
                                                   std::function<void()> onScroll, QObject* parent)
    : QObject(parent), m_onNearBottom(std::move(onNearBottom)), m_onScroll(std::move(onScroll)) {}

InfiniteScrollController::~InfiniteScrollController() {
    dispose();
}

void InfiniteScrollController::attach(QAbstractScrollArea* area) {
    detach();
    m_area = area;
    if (area != nullptr) {
        m_valueConnection = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                    &InfiniteScrollController::onScrolled);
    }
}

void InfiniteScrollController::detach() {
    stopAnimation();
    disconnect(m_valueConnection);
    m_area = nullptr;
}

bool InfiniteScrollController::isAttached() const {
    return m_area != nullptr;
}

QAbstractScrollArea* InfiniteScrollController::scrollArea() const {
    return m_area.data();
}

QScrollBar* InfiniteScrollController::scrollBar() const {
    return m_area != nullptr ? m_area->verticalScrollBar() : nullptr;
}

void InfiniteScrollController::onScrolled(int value) {
    // A page that shrinks pulls the value down to its new maximum (a failed
    // page takes its loading row away): nothing the user did, so it asks for
    // no page; a failed page is asked again at the user's next scroll.
    const bool clamped =
        isAttached() && m_lastPixels > scrollBar()->maximum() && value == scrollBar()->maximum();
    if (isAttached()) {
        const double pixels = value;
        if (m_goingUp && pixels > m_lastPixels && pixels > kGoUpHiddenBelow) {
            m_goingUp = false;  // the user scrolls down again
        }
        m_lastPixels = pixels;
    }
    runScrollCallback(m_onScroll, "onScroll");
    if (!clamped) {
        maybeNotifyNearBottom();
    }
}

void InfiniteScrollController::maybeNotifyNearBottom() {
    if (m_jumping || !isAttached()) {
        return;
    }
    const QScrollBar* bar = scrollBar();
    const double maximum = bar->maximum();
    if (maximum != 0 && bar->value() / maximum >= kNearBottomFraction) {
        runScrollCallback(m_onNearBottom, "onNearBottom");
    }
}

double InfiniteScrollController::goUpOpacity() const {
    if (m_goingUp || !isAttached()) {
        return 0;
    }
    return GoUpButton::opacityForOffset(scrollBar()->value());
}

bool InfiniteScrollController::isAnimatingUp() const {
    return m_animation != nullptr && m_animation->state() == QAbstractAnimation::Running;
}

QCoro::Task<> InfiniteScrollController::goUp() {
    m_goingUp = true;
    if (m_onScroll) {
        m_onScroll();
    }
    if (!isAttached()) {
        co_return;
    }
    stopAnimation();
    auto* animation = new QPropertyAnimation(scrollBar(), "value", this);
    animation->setDuration(kGoUpDurationMs);
    animation->setEndValue(0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QAbstractAnimation::stateChanged, this,
            [this](QAbstractAnimation::State state) {
                if (state == QAbstractAnimation::Stopped) {
                    Q_EMIT goUpStopped();
                }
            });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    co_await qCoro(this, &InfiniteScrollController::goUpStopped);
}

void InfiniteScrollController::jumpToEdge(int offset) {
    if (!isAttached()) {
        return;
    }
    stopAnimation();
    // valueChanged runs synchronously, so the flag covers every scroll event
    // the jump causes; it is cleared however the jump ends.
    const FlagScope jumping(m_jumping);
    scrollBar()->setValue(offset);
}

void InfiniteScrollController::stopAnimation() {
    if (m_animation != nullptr) {
        m_animation->stop();
    }
}

void InfiniteScrollController::dispose() {
    detach();
}

}  // namespace mivor::ui
