#pragma once

// How the request controllers turn a failed response into an exception: a
// plain failure carrying the worker's error text, either alone or after the
// method's name ("<method> failed: <error>"). The worker client's own
// failures (refusals, time-outs) are never converted: they reach callers
// unchanged.
//
// The worker's error text is already a failure's full text, kind included
// ("Exception: m", "Bad state: m", "timeout: m"), so the plain failure adds no
// "Exception: " of its own: a refused file reads "Exception: Database schema
// version 18 is newer than supported version 17", or "loadOptions failed: "
// before it, never with the kind twice.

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

// A failed response as a plain failure whose text is `text` as given.
class WorkerFailure : public core::PlainException {
public:
    explicit WorkerFailure(std::string text);
};

// Throws WorkerFailure with the error text alone when `success` is false.
void requireSuccess(bool success, const std::optional<std::string>& error);

// Throws WorkerFailure "<method> failed: <error>" when `success` is false.
void requireSuccess(bool success, const std::optional<std::string>& error, std::string_view method);

}  // namespace mivor::ui
