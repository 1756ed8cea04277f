#pragma once

// Counts work under way on the interface thread, so that a later step can
// wait until none is left. A Hold counts from its making until it is
// released or destroyed; the count is shared, so a hold may outlive the
// WorkCount it came from (a coroutine of a screen already gone). Interface
// thread only.

#include "ui/common/one_shot.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace mivor::ui {

class WorkCount {
    struct State;

public:
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept = default;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }

        // Stops counting; later calls do nothing.
        void release();

    private:
        friend class WorkCount;
        explicit Hold(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    WorkCount();

    // Counts one piece of work until the hold goes.
    [[nodiscard]] Hold hold();
    bool idle() const;
    // Completes once nothing is held, in a later turn of the event loop
    // than the release that left nothing (the releasing step ends first);
    // at once when nothing is held now. Work held again meanwhile is waited
    // for too.
    QCoro::Task<void> untilIdle() const;

private:
    struct State {
        int count = 0;
        // Ends when the count next drops to zero; a new one starts when it
        // rises from zero.
        OneShot<bool> idle;
    };
    std::shared_ptr<State> m_state;
};

}  // namespace mivor::ui
