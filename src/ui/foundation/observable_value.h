#pragma once

// A value that tells its listeners when it changes. Interface thread only.

#include "ui/common/guarded_start.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace mivor::ui {

template <typename T>
class ObservableValue {
public:
    using Listener = std::function<void(const T&)>;

    explicit ObservableValue(T initial) : m_value(std::move(initial)) {}

    ObservableValue(const ObservableValue&) = delete;
    ObservableValue& operator=(const ObservableValue&) = delete;

    const T& value() const noexcept { return m_value; }

    // Stores `value`; when it differs from the stored one, every listener
    // registered at that moment is called with it, in registration order. A
    // listener's exception is logged on "main" and goes no further.
    void set(T value) {
        if (value == m_value) {
            return;
        }
        m_value = std::move(value);
        std::vector<std::pair<int, Listener>> listeners(m_listeners.begin(), m_listeners.end());
        const T snapshot = m_value;
        for (const auto& [id, listener] : listeners) {
            if (m_listeners.count(id) == 0) {
                continue;  // removed by an earlier listener
            }
            callGuarded([&] { listener(snapshot); }, "main", "Listener failed");
        }
    }

    // Returns an id for removeListener.
    int addListener(Listener listener) {
        const int id = m_nextId++;
        m_listeners.emplace(id, std::move(listener));
        return id;
    }

    // An unknown id does nothing.
    void removeListener(int id) { m_listeners.erase(id); }

    std::size_t listenerCount() const noexcept { return m_listeners.size(); }

private:
    T m_value;
    std::map<int, Listener> m_listeners;
    int m_nextId = 1;
};

}  // namespace mivor::ui
