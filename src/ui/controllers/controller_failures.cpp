/*
 * Turns a response's success flag and optional error text into a WorkerFailure, with or without
 * the method's name in front.
 */
#include "ui/controllers/controller_failures.h"

namespace mivor::ui {

// The text goes into both PlainException arguments as given.
WorkerFailure::WorkerFailure(std::string text) : core::PlainException(text, text) {}

void requireSuccess(bool success, const std::optional<std::string>& error) {
    if (!success) {
        throw WorkerFailure(error.value_or(""));
    }
}

void requireSuccess(bool success, const std::optional<std::string>& error, std::string_view method) {
    if (!success) {
        // An absent error still throws, with nothing after the prefix, e.g. "saveOptions failed:
        // ".
        throw WorkerFailure(std::string(method) + " failed: " + error.value_or(""));
    }
}

}  // namespace mivor::ui
