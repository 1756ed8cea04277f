#pragma once

// The task slider: an 80-px pager with one plaque per page (a fixed prompt,
// or the generated task loading, ready or failed with "Regenerate"), its
// scroll bar always shown (also under a lone plaque), paged by Shift with a
// mouse wheel.
//
// A plaque fits its text by trying font sizes, which costs a frame's time
// for a handful of them: new plaques build the page in sight and its two
// neighbours at once, before they show, and the rest one a turn of the
// event loop after, so a draw that arrives while the screen slides in, or
// after, never holds the window still. A page that comes in sight or next to
// it (a controller's page, a turn of the pager) is built at once.
// Interface thread only.

#include "ui/controllers/practice_session.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mivor::ui {

class PracticePageController;
class PracticePager;
class UiTimerFactory;

class PracticeTaskSlider : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 80;

    explicit PracticeTaskSlider(UiTimerFactory* timers = nullptr, QWidget* parent = nullptr);

    // Rebuilds the pages when the plaques changed; a different controller
    // forgets the pending page.
    void setPlaques(std::vector<TaskPlaque> plaques);
    void setController(std::shared_ptr<PracticePageController> controller);
    void setOnRegenerate(std::function<void()> onRegenerate) { m_onRegenerate = std::move(onRegenerate); }
    void setOnPageChanged(std::function<void(int)> onPageChanged);

    const std::vector<TaskPlaque>& plaques() const { return m_plaques; }
    PracticePager* pager() const { return m_pager; }
    // Whether the page's plaque has been built.
    bool pageBuilt(int index) const;

private:
    QWidget* buildPage(const TaskPlaque& plaque);
    // Builds the plaque of the page at `index` unless it is.
    void fillPage(int index);
    // The page at `page` and its neighbours.
    void fillAround(int page);
    // The next page still empty, a turn of the event loop from now.
    void fillNextLater();

    UiTimerFactory* m_timers;
    PracticePager* m_pager = nullptr;
    std::vector<TaskPlaque> m_plaques;
    // The pages of the plaques, and whether each holds its plaque yet.
    std::vector<QPointer<QWidget>> m_pages;
    std::vector<bool> m_filled;
    // Moved by every new set of plaques: a fill scheduled for the old pages
    // does nothing.
    std::uint64_t m_generation = 0;
    bool m_built = false;
    std::function<void(int)> m_onPageChanged;
    std::function<void()> m_onRegenerate;
};

}  // namespace mivor::ui
