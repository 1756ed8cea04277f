#pragma once

// The horizontal pager under both practice sliders: one page per viewport,
// driven by a page controller the host owns, with an optional scroll bar at
// its bottom and paging by Shift with a mouse wheel.
//
// Paging steps accumulate: a step during an animation starts from the page
// being headed for (the pending page), not from the page under way. Handing
// the pager a different controller forgets the pending page and shows the
// controller's page. Qt's own scroll bars are not used (they would turn
// pages on every wheel turn); a wheel turn the pager does not take (no
// Shift, not a mouse) goes on to the enclosing scroll view. The keyboard's
// focus brings its page into view at once: Tab reaches the controls of
// every page, and one on a page out of view would show nothing. Interface
// thread only.

#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;
class QWheelEvent;

namespace mivor::ui {

class PracticePager;

// Which page a pager shows; the host keeps it across rebuilds and replaces
// it to start over (a new draw, the end of the quick view).
class PracticePageController {
public:
    explicit PracticePageController(int initialPage = 0) : m_initialPage(initialPage) {}

    int initialPage() const noexcept { return m_initialPage; }
    bool attached() const { return !m_pager.isNull(); }
    // The pager's position in pages; absent while not attached.
    std::optional<double> position() const;
    // Shows `page` at once, without animation; nothing while not attached.
    void jumpToPage(int page);

private:
    friend class PracticePager;
    int m_initialPage;
    QPointer<PracticePager> m_pager;
};

// A scroll bar that leaves wheel turns to its parents.
class PracticePagerScrollBar : public QScrollBar {
    Q_OBJECT

public:
    using QScrollBar::QScrollBar;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class PracticePager : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kStepDuration{250};
    static constexpr int kScrollBarHeight = 6;

    explicit PracticePager(QWidget* parent = nullptr);
    ~PracticePager() override;

    // Replaces the pages (the pager takes them); the position stays,
    // clamped to the new count.
    void setPages(std::vector<QWidget*> pages);
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // Watches what was added to one of the pages since setPages (the wheel
    // over it pages the pager as over the rest).
    void watchPage(QWidget* page) { watchWheel(page); }
    QWidget* pageAt(int index) const;

    // A different controller forgets the pending page and shows its page.
    void setController(std::shared_ptr<PracticePageController> controller);
    const std::shared_ptr<PracticePageController>& controller() const { return m_controller; }

    void setScrollBarShown(bool shown);
    bool scrollBarShown() const { return m_scrollBarShown; }
    PracticePagerScrollBar* scrollBar() const { return m_scrollBar; }

    // Called with the rounded page whenever the position moves to another
    // page.
    void setOnPageChanged(std::function<void(int)> onPageChanged) { m_onPageChanged = std::move(onPageChanged); }

    double position() const { return m_position; }
    int currentPage() const;
    const std::optional<int>& pendingPage() const { return m_pendingPage; }

    // One page on (step +1) or back (-1), animated; nothing without pages or
    // without a controller.
    void advancePage(int step);
    // Shows `page` at once, ending any animation.
    void jumpToPage(int page);
    // Ends a running animation at its target (tests).
    void finishAnimation();
    QVariantAnimation* animation() const { return m_animation; }

    // Whether this wheel event pages (Shift, a mouse, a vertical amount):
    // then it pages and is accepted; otherwise it is ignored. Public so that
    // a slider can route the wheel events of its pages' own scroll views.
    bool handleWheel(QWheelEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPosition(double position);
    void layoutPages();
    void syncScrollBar();
    void watchWheel(QWidget* widget);
    // Shows the page that holds `focused`, unless a press put the focus
    // there (the pointer only reaches what is in view).
    void followFocus(QWidget* focused);

    std::vector<QWidget*> m_pages;
    std::shared_ptr<PracticePageController> m_controller;
    QWidget* m_viewport = nullptr;
    PracticePagerScrollBar* m_scrollBar = nullptr;
    QVariantAnimation* m_animation = nullptr;
    std::function<void(int)> m_onPageChanged;
    double m_position = 0;
    int m_reportedPage = 0;
    std::optional<int> m_pendingPage;
    bool m_scrollBarShown = false;
    bool m_syncingScrollBar = false;
};

}  // namespace mivor::ui
