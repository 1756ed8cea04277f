#pragma once

// How the request controllers turn a failed response into an exception: a
// plain failure carrying the worker's error text, either alone or after the
// method's name ("<method> failed: <error>"). The worker client's own
// failures (refusals, time-outs) are never converted: they reach callers
// unchanged.

#include "core/errors.h"

#include <optional>
#include <string>
#include <string_view>

namespace mivor::ui {

// The service rejected a one-time login code; another one may be tried.
// Text: "InvalidMagicCodeException"; its message is empty.
class InvalidMagicCodeException : public core::Error {
public:
    InvalidMagicCodeException() : core::Error("InvalidMagicCodeException", "") {}
};

// Throws PlainException with the error text alone when `success` is false.
void requireSuccess(bool success, const std::optional<std::string>& error);

// Throws PlainException "<method> failed: <error>" when `success` is false.
void requireSuccess(bool success, const std::optional<std::string>& error, std::string_view method);

}  // namespace mivor::ui
