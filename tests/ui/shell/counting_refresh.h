#pragma once

// A screen's refresh for tests: counts its runs, can hold each run until the
// test releases it, and can fail.

#include "core/errors.h"
#include "ui/common/one_shot.h"
#include "ui/navigation/refresh_button.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace mivor::test {

class CountingRefresh {
public:
    // The refresh function; the object must outlive every run.
    ui::RefreshFunction function() {
        return [this] { return run(); };
    }

    // Ends every held run.
    void release() {
        auto gates = std::move(m_gates);
        m_gates.clear();
        for (auto& gate : gates) {
            gate.complete(true);
        }
    }

    int calls = 0;
    int finished = 0;
    // While set, each run waits for release().
    bool hold = false;
    // When set, each run fails with PlainException of this text.
    std::optional<std::string> failWith;

private:
    QCoro::Task<void> run() {
        ++calls;
        if (hold) {
            ui::OneShot<bool> gate;
            m_gates.push_back(gate);
            co_await gate;
        }
        ++finished;
        if (failWith) {
            throw core::PlainException(*failWith);
        }
    }

    std::vector<ui::OneShot<bool>> m_gates;
};

}  // namespace mivor::test
