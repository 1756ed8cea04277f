// The thread's logger registry, the record hook and the handling of a record
// up to the point where it is written (see app_logger_io.cpp for the files).
//
// Invariant: a name is created once per thread with one parameter set and is
// never removed, so a reference returned by instance() stays valid until the
// thread ends.

#include "core/app_logger.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace mivor::core {

namespace {

struct LoggerParams {
    std::optional<std::filesystem::path> documentsPath;
    std::string appPrefix;

    // Paths compare by their text, so "a/b" and "a//b" count as different
    // parameters, as a caller would read them.
    bool operator==(const LoggerParams& other) const {
        const auto pathText = [](const std::optional<std::filesystem::path>& path) {
            return path ? std::optional<std::string>(path->native()) : std::nullopt;
        };
        return pathText(documentsPath) == pathText(other.documentsPath) &&
               appPrefix == other.appPrefix;
    }

    std::string describe() const {
        return "{documentsPath: " + (documentsPath ? documentsPath->string() : std::string("null")) +
               ", isProduction: true, onLog: null, appPrefix: " + appPrefix + "}";
    }
};

// Set when the thread's registry has been destroyed at thread exit, so a late
// logNamed from another thread_local's destructor touches nothing.
thread_local bool t_registryGone = false;

struct Registry {
    std::map<std::string, std::unique_ptr<AppLogger>, std::less<>> instances;
    std::map<std::string, LoggerParams, std::less<>> instanceParams;

    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry() { t_registryGone = true; }
};

Registry& registry() {
    thread_local Registry instance;
    return instance;
}

thread_local const Clock* t_clock = nullptr;
// The logger whose file takes the records of the thread's loggers without a
// documents directory, or null. Loggers live until the thread ends, so the
// pointer stays valid while the registry does.
thread_local AppLogger* t_fileHost = nullptr;

UtcMicros currentTime() { return t_clock != nullptr ? t_clock->now() : systemClock().now(); }

// The process-wide hook. The flag keeps the common case (no hook) free of the
// lock.
struct HookSlot {
    std::mutex mutex;
    std::shared_ptr<const LogRecordHook> hook;
    std::atomic<bool> set{false};
};

HookSlot& hookSlot() {
    static HookSlot slot;
    return slot;
}

void callHook(const std::string& loggerName, LogLevel level, std::string_view message) noexcept {
    HookSlot& slot = hookSlot();
    if (!slot.set.load(std::memory_order_acquire)) {
        return;
    }
    try {
        std::shared_ptr<const LogRecordHook> hook;
        {
            const std::lock_guard lock(slot.mutex);
            hook = slot.hook;
        }
        if (hook) {
            (*hook)(LogRecord{loggerName, level, std::string(message)});
        }
    } catch (...) {
        // A failing observer must not fail the caller that logged.
    }
}

}  // namespace

std::string_view logLevelName(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::debug:
            return "FINE";
        case LogLevel::info:
            return "INFO";
        case LogLevel::warning:
            return "WARNING";
        case LogLevel::severe:
            return "SEVERE";
    }
    return "";
}

LoggerParametersException::LoggerParametersException(std::string text) : Error(text, text) {}

AppLogger& AppLogger::instance(const std::string& name,
                               std::optional<std::filesystem::path> documentsPath,
                               const std::string& appPrefix) {
    Registry& reg = registry();
    LoggerParams params{std::move(documentsPath), appPrefix};
    if (const auto found = reg.instanceParams.find(name); found != reg.instanceParams.end()) {
        if (!(found->second == params)) {
            throw LoggerParametersException(
                "AppLogger instance for isolate \"" + name +
                "\" already exists with different parameters. Existing: " +
                found->second.describe() + ", Requested: " + params.describe());
        }
        return *reg.instances.at(name);
    }
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<AppLogger> logger(new AppLogger(name, params.documentsPath, appPrefix));
    AppLogger& result = *logger;
    reg.instanceParams.emplace(name, std::move(params));
    reg.instances.emplace(name, std::move(logger));
    return result;
}

void AppLogger::logNamed(std::string_view name, LogLevel level, std::string_view message) noexcept {
    if (t_registryGone) {
        return;
    }
    Registry& reg = registry();
    const auto found = reg.instances.find(name);
    if (found != reg.instances.end()) {
        found->second->log(level, message);
    }
}

void AppLogger::setRecordHook(LogRecordHook hook) {
    HookSlot& slot = hookSlot();
    std::shared_ptr<const LogRecordHook> next;
    if (hook) {
        next = std::make_shared<const LogRecordHook>(std::move(hook));
    }
    const std::lock_guard lock(slot.mutex);
    slot.set.store(next != nullptr, std::memory_order_release);
    slot.hook = std::move(next);
}

void AppLogger::setThreadClock(const Clock* clock) noexcept { t_clock = clock; }

AppLogger* AppLogger::setThreadFileHost(AppLogger* host) noexcept {
    AppLogger* previous = t_fileHost;
    t_fileHost = host;
    return previous;
}

AppLogger::AppLogger(std::string name, std::optional<std::filesystem::path> documentsPath,
                     std::string appPrefix)
    : m_name(std::move(name)),
      m_documentsPath(std::move(documentsPath)),
      m_appPrefix(std::move(appPrefix)) {
    if (m_documentsPath) {
        const UtcMicros now = currentTime();
        performCleanup(now);
        m_lastCleanup = now;
    }
}

AppLogger::~AppLogger() { closeFile(); }

void AppLogger::debug(std::string_view message) noexcept { log(LogLevel::debug, message); }
void AppLogger::info(std::string_view message) noexcept { log(LogLevel::info, message); }
void AppLogger::warning(std::string_view message) noexcept { log(LogLevel::warning, message); }
void AppLogger::severe(std::string_view message) noexcept { log(LogLevel::severe, message); }

void AppLogger::log(LogLevel level, std::string_view message) noexcept {
    if (static_cast<int>(level) < static_cast<int>(LogLevel::info)) {
        return;
    }
    UtcMicros time = 0;
    try {
        time = currentTime();
    } catch (...) {
        return;  // an injected clock that fails loses the record, nothing more
    }
    handle(level, message, time);
}

void AppLogger::handle(LogLevel level, std::string_view message, UtcMicros time) noexcept {
    callHook(m_name, level, message);
    if (m_documentsPath) {
        write(m_name, level, message, time);
    } else if (t_fileHost != nullptr && t_fileHost != this && !t_registryGone) {
        // The host writes the line as it stands: no second pass through the
        // hook, which has seen the record under its own logger's name.
        t_fileHost->write(m_name, level, message, time);
    }
}

void AppLogger::write(std::string_view isolate, LogLevel level, std::string_view message, UtcMicros time) noexcept {
    if (!m_documentsPath) {
        return;
    }
    try {
        writeToFile(isolate, level, message, time);
    } catch (...) {
        // Logging never fails the caller; the record is lost.
    }
}

}  // namespace mivor::core
