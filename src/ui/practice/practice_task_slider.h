#pragma once

// The task slider: an 80-px pager with one plaque per page (a fixed prompt,
// or the generated task loading, ready or failed with "Regenerate"), its
// scroll bar always shown (also under a lone plaque), paged by Shift with a
// mouse wheel. Interface thread only.

#include "ui/controllers/practice_session.h"

#include <QWidget>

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

private:
    QWidget* buildPage(const TaskPlaque& plaque);

    UiTimerFactory* m_timers;
    PracticePager* m_pager = nullptr;
    std::vector<TaskPlaque> m_plaques;
    bool m_built = false;
    std::function<void()> m_onRegenerate;
};

}  // namespace mivor::ui
