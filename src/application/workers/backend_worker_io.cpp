/*
 * Runs the worker thread's start sequence and turns failures that reach the fatal hook into a log
 * record and, unless they are ignorable, an error notification. runBackend stores the
 * pending-response map and then the token bridge built over it in the shared objects record. It
 * does this before building the worker that refers to both. It then starts the worker's processes,
 * subscribes it and announces readiness. reportFatalIsolateError classifies the failure with
 * isIgnorableFatalFailure, takes its text from fatalFailureText, logs it on the backend logger and
 * sends it only when it is not ignorable.
 */
#include "application/workers/backend_worker_io.h"

#include "application/usecases/file_io.h"
#include "core/app_logger.h"
#include "core/squeeze_bridge_plugin.h"

#include <asio/this_coro.hpp>

#include <filesystem>
#include <optional>
#include <utility>
#include <variant>

namespace mivor::app {

namespace {

// The start sequence and the fatal handler both pass this name, with the same documents directory
// and prefix, to AppLogger::instance.
constexpr const char* kLoggerName = "backend";

// The worker's logger, made with the start-up record's directory and prefix;
// a record without a documents directory gives a logger that keeps nothing.
core::AppLogger& backendLogger(const BackendWorkerInit& init) {
    std::optional<std::filesystem::path> documents;
    // An empty documents path becomes an empty optional rather than a path to the current
    // directory.
    if (!init.documentsPath.empty()) {
        documents = std::filesystem::path(init.documentsPath);
    }
    return core::AppLogger::instance(kLoggerName, documents, init.appPrefix);
}

}  // namespace

asio::awaitable<void> runBackend(BackendWorkerInit init, SendToMain send, BackendWorkerTuning tuning,
                                 std::shared_ptr<BackendWorkerObjects> objects,
                                 std::function<void(BackendWorker&)> subscribe) {
    core::SqueezeBridgePlugin::registerWith();

    core::AppLogger& logger = backendLogger(init);
    logger.info("Backend isolate started");

    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    const core::Clock& clock = tuning.clock != nullptr ? *tuning.clock : core::systemClock();
    objects->pendingResponses =
        std::make_unique<PendingResponseMap>(executor, tuning.bridgeTimeout);
    // Turns each alternative of a secure-storage request into a FromWorker message. It captures
    // its own copy of `send`.
    auto carry = [send](SecureStorageRequest request) {
        std::visit([&send](auto&& message) { send(FromWorker(std::move(message))); },
                   std::move(request));
    };
    objects->tokenBridge =
        std::make_unique<BridgeTokenStorage>(std::move(carry), *objects->pendingResponses, clock);

    BackendWorkerSetup setup{
        .appPrefix = init.appPrefix,
        .databasePath = init.databasePath,
        .documentsPath = init.documentsPath,
        .downloadsPath = init.downloadsPath,
        .applicationSupportPath = init.applicationSupportPath,
        .logger = logger,
        .pendingResponses = *objects->pendingResponses,
        .sendToMain = send,
        .tokenStorage = *objects->tokenBridge,
        .executor = executor,
        .tuning = std::move(tuning),
    };
    // objects->worker is assigned only once build completes; if build throws, it stays null and
    // nothing is sent.
    objects->worker = co_await BackendWorker::build(std::move(setup));

    objects->worker->listen();
    subscribe(*objects->worker);
    send(BackendReadyNotification{});
}

bool isIgnorableFatalFailure(const std::exception_ptr& failure) noexcept {
    try {
        // Rethrown only to test its type. A FileSystemException with an empty path counts as
        // ignorable, and every other failure does not. The catch-all keeps the function within
        // noexcept.
        std::rethrow_exception(failure);
    } catch (const FileSystemException& fileSystem) {
        return fileSystem.path().empty();
    } catch (...) {
        return false;
    }
}

std::string fatalFailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

void reportFatalIsolateError(const BackendWorkerInit& init, const SendToMain& send,
                             const std::exception_ptr& failure,
                             std::string_view stackTrace) noexcept {
    // A null failure is neither logged nor sent.
    if (!failure) {
        return;
    }
    const bool ignorable = isIgnorableFatalFailure(failure);
    std::string text;
    // Building the text can throw, for example when allocation fails. In that case the handler
    // leaves without logging or sending anything.
    try {
        text = fatalFailureText(failure);
    } catch (...) {
        return;
    }
    try {
        core::AppLogger& logger = backendLogger(init);
        if (ignorable) {
            logger.warning("Ignored stdout/stderr write failure: " + text);
        } else {
            logger.severe("Backend isolate uncaught error: " + text + "\n" + std::string(stackTrace));
        }
    } catch (...) {
        // The logger could not be had; the notification below still goes.
    }
    // An ignorable failure ends after its warning and is never sent to the interface.
    if (ignorable) {
        return;
    }
    try {
        send(BackendErrorNotification{.message = std::move(text)});
    } catch (...) {
        // Nobody is left to tell.
    }
}

}  // namespace mivor::app
