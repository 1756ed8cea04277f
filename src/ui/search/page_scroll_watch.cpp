/*
 * Watches the page's scroll bar to tell when a scroll ended and whether the user made it. watch()
 * connects the bar's press, release and value signals. onValueChanged() drops clamps and the go-up
 * animation, then restarts a quiet timer, and endScroll() tells the host. The host then calls
 * acceptScrollEnd(), which consumes the jump and going-up flags. jump() moves the page through the
 * controller and marks its end as not the user's. The static helpers bisect cards or rows laid out
 * top to bottom to find the first one visible at an offset.
 */
#include "ui/search/page_scroll_watch.h"

#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/ui_timer.h"
#include "ui/foundation/screen_action.h"

#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

namespace mivor::ui {
namespace {

// A wheel or key scroll has no release: it ends after this much quiet.
constexpr std::chrono::milliseconds kScrollQuietInterval{150};

}  // namespace

PageScrollWatch::PageScrollWatch(InfiniteScrollController& scroll, UiTimerFactory& timers, QObject& context,
                                 std::function<void()> onScrollEnd)
    : m_scroll(scroll), m_context(&context), m_onScrollEnd(std::move(onScrollEnd)), m_quietTimer(timers.createTimer()) {}

PageScrollWatch::~PageScrollWatch() {
    // The quiet timer is stopped first so a pending end cannot fire while the watch is torn down.
    m_quietTimer->stop();
}

void PageScrollWatch::watch() {
    QScrollBar* bar = m_scroll.scrollBar();
    if (m_watching || bar == nullptr || m_context == nullptr) {
        return;
    }
    m_watching = true;
    // Seeded from the bar so the first value change compares against the real offset, which the
    // clamp test below needs.
    m_lastOffset = bar->value();
    // Pressing the bar is the user's own move, so it ends going up even before the value changes.
    QObject::connect(bar, &QScrollBar::sliderPressed, m_context, [this] { m_isGoingUp = false; });
    QObject::connect(bar, &QScrollBar::sliderReleased, m_context, [this] {
        // A release ends the scroll at once; stopping the timer keeps a pending quiet end from
        // reporting the same scroll twice.
        m_quietTimer->stop();
        endScroll();
    });
    QObject::connect(bar, &QScrollBar::valueChanged, m_context, [this] { onValueChanged(); });
}

void PageScrollWatch::onValueChanged() {
    QScrollBar* bar = m_scroll.scrollBar();
    if (bar == nullptr || bar->value() == m_lastOffset) {
        return;
    }
    // A page that shrank under the offset pulls it up to the new end (a
    // recovery empties the results area): nothing the user did.
    const bool clamped = m_lastOffset > bar->maximum() && bar->value() == bar->maximum();
    // The offset is recorded even for a clamp. For example, a last offset of 900 and a page that
    // shrank to a maximum of 600 with the value now 600 is a clamp.
    m_lastOffset = bar->value();
    if (clamped) {
        return;
    }
    // The go-up animation moves the page too; only what follows it is the
    // user's own scroll, however short (the controller's going-up state
    // lasts until the page is 100 px down again).
    if (m_scroll.isAnimatingUp()) {
        return;
    }
    // After a jump() the value change it causes must not clear going up; only a change with no
    // jump pending counts as the user's.
    if (!m_ignoreNextScrollEnd) {
        m_isGoingUp = false;
    }
    // While the bar is held, its release ends the scroll, so no quiet timer is started.
    if (bar->isSliderDown()) {
        return;
    }
    // Each change restarts the timer, so the end comes 150 ms after the last change; the lifetime
    // check drops the call once the context is gone.
    m_quietTimer->start(kScrollQuietInterval, [context = ScreenLifetime(m_context.data()), this] {
        if (context.alive()) {
            endScroll();
        }
    });
}

void PageScrollWatch::endScroll() {
    if (m_onScrollEnd) {
        m_onScrollEnd();
    }
}

bool PageScrollWatch::acceptScrollEnd() {
    // The end caused by a jump is consumed here once and never reported as the user's.
    if (m_ignoreNextScrollEnd) {
        m_ignoreNextScrollEnd = false;
        return false;
    }
    if (m_isGoingUp) {
        return false;
    }
    // Only a scroll end the user made forgets a pending skipped flush.
    m_skipNextFlush = false;
    return true;
}

bool PageScrollWatch::jump(int offset) {
    QScrollBar* bar = m_scroll.scrollBar();
    if (bar == nullptr) {
        return false;
    }
    // For example, an offset of -50 on a bar ranging 0..800 becomes 0; if the bar already stands
    // at 0, nothing moves and no end is expected.
    const int target = std::clamp(offset, bar->minimum(), bar->maximum());
    if (target == bar->value()) {
        return false;
    }
    // An unchanged value ends no scroll, so the flag is set only now.
    m_ignoreNextScrollEnd = true;
    m_scroll.jumpToEdge(target);
    return true;
}

std::pair<std::size_t, double> PageScrollWatch::findFirstVisibleCard(const std::vector<QWidget*>& cards,
                                                                     QWidget* page, int offset) {
    return findFirstVisibleRow(
        cards.size(),
        [&](std::size_t i) -> std::optional<std::pair<int, int>> {
            QWidget* card = cards[i];
            // A card not under `page` has no box, so the bisection passes over it.
            if (card == nullptr || page == nullptr || card->height() <= 0 || !page->isAncestorOf(card)) {
                return std::nullopt;
            }
            return std::make_pair(card->mapTo(page, QPoint(0, 0)).y(), card->height());
        },
        offset);
}

std::pair<std::size_t, double> PageScrollWatch::findFirstVisibleRow(std::size_t count, const RowBox& box, int offset) {
    const auto measure = [&](std::size_t i) -> std::optional<std::pair<int, int>> {
        auto found = box(i);
        // A zero or negative height counts as no box, so the fraction below never divides by zero.
        if (found && found->second <= 0) {
            return std::nullopt;
        }
        return found;
    };
    if (count == 0) {
        return {0, 0.0};
    }
    // These are signed 64-bit so that `high = mid - 1` can reach -1 without wrapping.
    std::int64_t low = 0;
    std::int64_t high = static_cast<std::int64_t>(count) - 1;
    std::size_t answer = 0;
    // Finds the lowest row whose bottom lies below the offset. For example, with rows at (0,100),
    // (100,100) and (200,100) and an offset of 150: mid 1 has bottom 200 > 150, so answer is 1 and
    // high is 0. Then mid 0 has bottom 100, not above 150, so low is 1. The result is (1, 0.5).
    while (low <= high) {
        const std::int64_t mid = (low + high) / 2;
        const auto found = measure(static_cast<std::size_t>(mid));
        if (!found) {
            low = mid + 1;
        } else if (offset < found->first + found->second) {
            answer = static_cast<std::size_t>(mid);
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    const auto found = measure(answer);
    if (!found) {
        // With no box for the chosen row, the fraction is 0.
        return {answer, 0.0};
    }
    return {answer, std::clamp(static_cast<double>(offset - found->first) / found->second, 0.0, 1.0)};
}

}  // namespace mivor::ui
