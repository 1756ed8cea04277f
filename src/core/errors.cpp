/*
 * Builds each failure's text form from a kind prefix and the bare message, handing the text to
 * std::runtime_error as what() while Error keeps the bare message apart. ArgumentError puts the
 * argument's name into its prefix, and TimeoutException writes its duration with
 * formatClockDuration. failureText rethrows a stored failure to read that text back.
 */
#include "core/errors.h"

#include <fmt/format.h>

#include <utility>

namespace mivor::core {

Error::Error(std::string text, std::string message)
    : std::runtime_error(std::move(text)), m_message(std::move(message)) {}

PlainException::PlainException(std::string message)
    : Error("Exception: " + message, message) {}

PlainException::PlainException(std::string text, std::string message)
    : Error(std::move(text), std::move(message)) {}

StateError::StateError(std::string message) : Error("Bad state: " + message, message) {}

namespace {
// A name goes in parentheses before the colon: message "m" with name "x" gives "Invalid
// argument(s) (x): m".
std::string argumentText(const std::string& message, const std::optional<std::string>& name) {
    if (name) {
        return "Invalid argument(s) (" + *name + "): " + message;
    }
    return "Invalid argument(s): " + message;
}
}  // namespace

// The base is built first, so argumentText still sees the name before m_name takes it by move.
ArgumentError::ArgumentError(std::string message, std::optional<std::string> name)
    : Error(argumentText(message, name), message), m_name(std::move(name)) {}

FormatException::FormatException(std::string message)
    : Error("FormatException: " + message, message) {}

TimeoutException::TimeoutException(std::int64_t durationMicros, std::string message)
    : Error("TimeoutException after " + formatClockDuration(durationMicros) + ": " + message,
            message),
      m_durationMicros(durationMicros) {}

std::string formatClockDuration(std::int64_t micros) {
    // Work on the magnitude as unsigned so INT64_MIN does not overflow.
    const bool negative = micros < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(micros) : static_cast<std::uint64_t>(micros);
    // For 90,061,000,001 micros: 90061 seconds give 25 hours, minute 1, second 1 and 1
    // microsecond, so "25:01:01.000001".
    const std::uint64_t totalSeconds = magnitude / 1'000'000;
    return fmt::format("{}{}:{:02}:{:02}.{:06}", negative ? "-" : "", totalSeconds / 3600,
                       (totalSeconds / 60) % 60, totalSeconds % 60, magnitude % 1'000'000);
}

std::string failureText(const std::exception_ptr& failure, const std::string& unknown) {
    try {
        // Rethrowing is the way to reach the stored object; every Error derives from
        // std::exception, so each of this family takes the first handler.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return unknown;
    }
}

}  // namespace mivor::core
