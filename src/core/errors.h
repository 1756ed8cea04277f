#pragma once

// The one exception family of the backend. Every failure carries its text form
// (what callers and the interface show, e.g. "Bad state: m") and, apart from
// it, the bare message (which the request runner needs for "timeout: " + m).

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace mivor::core {

// Base of every failure the system raises. what() is the full text form.
class Error : public std::runtime_error {
public:
    Error(std::string text, std::string message);

    // The message without the kind's prefix.
    const std::string& message() const noexcept { return m_message; }

private:
    std::string m_message;
};

// A plain failure: "Exception: m".
class PlainException : public Error {
public:
    explicit PlainException(std::string message);

protected:
    // For a plain failure that relays a text already in its final form, kind
    // included, which "Exception: " would repeat.
    PlainException(std::string text, std::string message);
};

// A failure of state: "Bad state: m".
class StateError : public Error {
public:
    explicit StateError(std::string message);
};

// An invalid argument: "Invalid argument(s): m", or
// "Invalid argument(s) (name): m" when it names the argument.
class ArgumentError : public Error {
public:
    explicit ArgumentError(std::string message, std::optional<std::string> name = std::nullopt);

    const std::optional<std::string>& name() const noexcept { return m_name; }

private:
    std::optional<std::string> m_name;
};

// Malformed input: "FormatException: m".
class FormatException : public Error {
public:
    explicit FormatException(std::string message);
};

// A time limit ran out: "TimeoutException after H:MM:SS.ffffff: m".
class TimeoutException : public Error {
public:
    TimeoutException(std::int64_t durationMicros, std::string message);

    std::int64_t durationMicros() const noexcept { return m_durationMicros; }

private:
    std::int64_t m_durationMicros;
};

// A duration as hours (unpadded), two-digit minutes and seconds and six digits
// of microseconds: 30 s gives "0:00:30.000000". Negative durations get "-".
std::string formatClockDuration(std::int64_t micros);

// The text of a caught failure as users see it (its what(), kind prefix
// included), or `unknown` for something that is not a std::exception.
std::string failureText(const std::exception_ptr& failure, const std::string& unknown = "Unknown error");

}  // namespace mivor::core
