#include "ui/controllers/controller_failures.h"

namespace mivor::ui {

void requireSuccess(bool success, const std::optional<std::string>& error) {
    if (!success) {
        throw core::PlainException(error.value_or(""));
    }
}

void requireSuccess(bool success, const std::optional<std::string>& error, std::string_view method) {
    if (!success) {
        throw core::PlainException(std::string(method) + " failed: " + error.value_or(""));
    }
}

}  // namespace mivor::ui
