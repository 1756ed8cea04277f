#pragma once

// One way to write a screen action: start it guarded, await each controller
// call through attempt() (its value or its failure's text, never an
// exception), hold the busy flag in a BusyScope, and after every wait ask a
// StillOn whether the screen still exists and still shows what the action
// started on (the deck, say), and a Newest ticket whether a later run of the
// same action has made this one's answer stale. Controllers keep raising
// their failures; only screens use these. Interface thread only.

#include "core/errors.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace mivor::ui {

// A controller call's outcome: its value, or the text of its failure.
template <typename T>
class Result {
public:
    static Result success(T value) { return Result(std::move(value), {}); }
    static Result failure(std::string text) { return Result(std::nullopt, std::move(text)); }

    bool ok() const noexcept { return m_value.has_value(); }
    explicit operator bool() const noexcept { return ok(); }
    // The value; only when ok().
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    // The failure's text; empty when ok().
    const std::string& error() const noexcept { return m_error; }

private:
    Result(std::optional<T> value, std::string error)
        : m_value(std::move(value)), m_error(std::move(error)) {}

    std::optional<T> m_value;
    std::string m_error;
};

template <>
class Result<void> {
public:
    static Result success() { return Result(true, {}); }
    static Result failure(std::string text) { return Result(false, std::move(text)); }

    bool ok() const noexcept { return m_ok; }
    explicit operator bool() const noexcept { return ok(); }
    const std::string& error() const noexcept { return m_error; }

private:
    Result(bool ok, std::string error) : m_ok(ok), m_error(std::move(error)) {}

    bool m_ok;
    std::string m_error;
};

// Awaits `task` and yields its value, or the text of what it threw
// (core::failureText). Never throws.
template <typename T>
QCoro::Task<Result<T>> attempt(QCoro::Task<T> task) {
    std::string failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            co_return Result<void>::success();
        } else {
            T value = co_await task;
            co_return Result<T>::success(std::move(value));
        }
    } catch (...) {
        failure = core::failureText(std::current_exception());
    }
    co_return Result<T>::failure(std::move(failure));
}

// Whether the owner of an action (a screen, or anything that outlives its
// actions only sometimes) still exists.
class ScreenLifetime {
public:
    // Alive while `screen` is.
    explicit ScreenLifetime(const QObject* screen);
    // Alive while `alive` says so; a callable that throws counts as gone.
    explicit ScreenLifetime(std::function<bool()> alive);

    bool alive() const noexcept;

private:
    QPointer<const QObject> m_screen;
    std::function<bool()> m_alive;
};

// Taken when an action starts: the screen's lifetime and the key it showed
// then (for example the selected deck), read again through `currentKey`
// only while the screen exists.
template <typename Key>
class StillOn {
public:
    StillOn(ScreenLifetime lifetime, std::function<Key()> currentKey)
        : m_lifetime(std::move(lifetime)),
          m_currentKey(std::move(currentKey)),
          m_key(m_currentKey()) {}

    bool alive() const noexcept { return m_lifetime.alive(); }
    // True while the screen exists and still shows the key of the start.
    bool operator()() const { return alive() && m_currentKey() == m_key; }
    const Key& key() const noexcept { return m_key; }

private:
    ScreenLifetime m_lifetime;
    std::function<Key()> m_currentKey;
    Key m_key;
};

// Tells the newest run of an action from older ones whose answers went
// stale (loads that may overtake one another): a run takes a ticket before
// its wait and asks it afterwards. A member of the screen; its tickets are
// values that may outlive it.
class Newest {
public:
    class Ticket {
    public:
        // True while no later ticket was taken, nothing voided this one and
        // its Newest still exists (so its screen does too).
        bool operator()() const noexcept;

    private:
        friend class Newest;
        Ticket(std::weak_ptr<const std::uint64_t> runs, std::uint64_t number);

        std::weak_ptr<const std::uint64_t> m_runs;
        std::uint64_t m_number;
    };

    Newest();
    Newest(const Newest&) = delete;
    Newest& operator=(const Newest&) = delete;

    // Starts a run: its ticket is current, every one taken before is not.
    Ticket take();
    // The newest run's ticket, without starting a run: for a step that goes
    // on only while nothing newer has started.
    Ticket watch() const;
    // Makes every ticket taken so far stale without starting a run (what
    // the older runs would show is out of date).
    void voidAll() noexcept;

private:
    std::shared_ptr<std::uint64_t> m_runs;
};

// Sets a busy flag for the length of a scope and clears it on every way out
// while its owner still exists (the flag belongs to the owner). `changed`,
// when set, runs after the flag is set and after it is cleared (the owner
// redraws); what it throws at the end is logged on "main", never passed on.
class BusyScope {
public:
    BusyScope(ScreenLifetime lifetime, bool& flag, std::function<void()> changed = {});
    ~BusyScope();

    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ScreenLifetime m_lifetime;
    bool* m_flag;
    std::function<void()> m_changed;
};

// Starts a screen action nobody awaits: what escapes it is logged on "main"
// as "<what>: <failure>" and goes no further. Never throws.
void startScreenAction(QCoro::Task<void> action, std::string what);

// The notifiers refuse to show before the application installed them; a
// screen used outside the application (a test, a dialog alone) then only
// logs. Never throw.
void showActionError(const std::string& message) noexcept;
void showActionInfo(const std::string& message) noexcept;

}  // namespace mivor::ui
