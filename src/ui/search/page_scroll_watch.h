#pragma once

// Tells the user's scrolls of the search screen's page from the screen's own
// moves of it, and says when one ended.
//
// Invariants:
// - A scroll ends at the bar's release, or 150 ms after its last change
//   while the bar is not held; the host hears of every end and asks
//   acceptScrollEnd() whether it was the user's.
// - Not the user's: the page shrinking under its offset (it ends nothing),
//   the go-up animation (it ends nothing), the one end after a jump() that
//   moved the page, and every end while going up.
// - Going up lasts from setGoingUp() until the user presses the bar or
//   scrolls the page himself.
// - The skipped flush (skipNextFlush) is forgotten at the user's next
//   scroll end.
// Interface thread only.

#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;
class QWidget;

namespace mivor::ui {

class InfiniteScrollController;
class UiTimer;
class UiTimerFactory;

class PageScrollWatch {
public:
    // `scroll` and `context` must outlive the watch; the connections live
    // with `context` and run only while it does. `onScrollEnd` is called at
    // every scroll end.
    PageScrollWatch(InfiniteScrollController& scroll, UiTimerFactory& timers, QObject& context,
                    std::function<void()> onScrollEnd);
    ~PageScrollWatch();

    PageScrollWatch(const PageScrollWatch&) = delete;
    PageScrollWatch& operator=(const PageScrollWatch&) = delete;

    // Starts watching the page's bar; nothing while there is none or once
    // watching.
    void watch();

    // Jumps the page (clamped to the bar); true when the offset changed, and
    // only then is the next scroll end not the user's.
    bool jump(int offset);
    // The next scroll end counts as the user's after all.
    void treatNextScrollEndAsUsers() { m_ignoreNextScrollEnd = false; }

    // Called by the host at a scroll end: true when it was the user's.
    bool acceptScrollEnd();

    void setGoingUp() { m_isGoingUp = true; }
    bool isGoingUp() const { return m_isGoingUp; }

    // The next flush of the position is skipped (the page went up: the top
    // is no position to keep).
    void skipNextFlush(bool skip) { m_skipNextFlush = skip; }
    // True once after skipNextFlush(true), until the user's next scroll end.
    bool takeSkippedFlush() { return std::exchange(m_skipNextFlush, false); }

    // The first card whose bottom lies below the page offset, bisecting
    // over cards laid out top to bottom: (index, fraction of it above).
    // Cards that are null, empty or not on `page` are passed over.
    static std::pair<std::size_t, double> findFirstVisibleCard(const std::vector<QWidget*>& cards, QWidget* page,
                                                               int offset);
    // The same over `count` rows whose boxes on the page (top, height) come
    // from `box`; a row without one is passed over.
    using RowBox = std::function<std::optional<std::pair<int, int>>(std::size_t)>;
    static std::pair<std::size_t, double> findFirstVisibleRow(std::size_t count, const RowBox& box, int offset);

private:
    void onValueChanged();
    void endScroll();

    InfiniteScrollController& m_scroll;
    QPointer<QObject> m_context;
    std::function<void()> m_onScrollEnd;
    std::unique_ptr<UiTimer> m_quietTimer;
    bool m_watching = false;
    int m_lastOffset = 0;
    bool m_ignoreNextScrollEnd = false;
    bool m_isGoingUp = false;
    bool m_skipNextFlush = false;
};

}  // namespace mivor::ui
