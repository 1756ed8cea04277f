/*
 * Keeps one snack-bar host key per notifier kind in function-local statics, set by install and
 * read at each call. Errors and infos both go through show, which logs first, then throws
 * StateError when no key is installed, and shows the message only while the key still yields a
 * host. showErrorOn skips the key and writes straight to a host it is given.
 */
#include "ui/foundation/notifiers.h"

#include "core/app_logger.h"
#include "core/errors.h"
#include "ui/foundation/snack_bar_host.h"

#include <utility>

namespace mivor::ui {
namespace {

// Function-local static, so the key exists on first use with no ordering issue among static
// initializers; install with null empties it again.
std::shared_ptr<SnackBarHostKey>& errorKey() {
    static std::shared_ptr<SnackBarHostKey> key;
    return key;
}

std::shared_ptr<SnackBarHostKey>& infoKey() {
    static std::shared_ptr<SnackBarHostKey> key;
    return key;
}

void log(const std::string& message, SnackBarKind kind) {
    // Error messages log at severe, every other kind at info, both under the "main" logger name.
    core::AppLogger::logNamed("main", kind == SnackBarKind::error ? core::LogLevel::severe : core::LogLevel::info,
                              message);
}

void show(const std::shared_ptr<SnackBarHostKey>& key, const std::string& message, SnackBarKind kind,
          const char* notInstalled) {
    // Logging comes before the key check, so a message sent before install is still recorded even
    // though the call then throws.
    log(message, kind);
    if (!key) {
        throw core::StateError(notInstalled);
    }
    // A key may outlive its host; when host() gives null the message is only logged and the call
    // returns normally.
    if (SnackBarHost* host = key->host()) {
        host->showMessage(message, kind);
    }
}

}  // namespace

void ErrorNotifier::install(std::shared_ptr<SnackBarHostKey> key) {
    errorKey() = std::move(key);
}

bool ErrorNotifier::isInstalled() {
    return errorKey() != nullptr;
}

void ErrorNotifier::showError(const std::string& message) {
    show(errorKey(), message, SnackBarKind::error, "ErrorNotifier must be initialized before calling showError");
}

void ErrorNotifier::showErrorOn(SnackBarHost& host, const std::string& message) {
    log(message, SnackBarKind::error);
    host.showMessage(message, SnackBarKind::error);
}

void InfoNotifier::install(std::shared_ptr<SnackBarHostKey> key) {
    infoKey() = std::move(key);
}

bool InfoNotifier::isInstalled() {
    return infoKey() != nullptr;
}

void InfoNotifier::showInfo(const std::string& message) {
    show(infoKey(), message, SnackBarKind::info, "InfoNotifier must be initialized before calling showInfo");
}

}  // namespace mivor::ui
