// The logger's files on a POSIX desktop: one append-mode descriptor per local
// day, one write(2) per line and no user-space buffer, so a line is in the
// file as soon as the call returns (a forked child that leaves with _exit
// loses nothing) and lines of concurrent writers never interleave. No fsync:
// logging does not wait for the disk.
//
// The clean-up deletes the logger's own files dated more than seven days
// before the given day. Names are matched by hand, exactly
// "<prefix>-<name>-YYYY-MM-DD.log"; a name whose date cannot exist is left
// alone. Its failures are swallowed and never logged, so a broken directory
// cannot feed errors back into the logger.

#include "core/app_logger.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace mivor::core {

namespace {

constexpr std::int64_t kKeepDays = 7;
constexpr std::string_view kLogExtension = ".log";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitsValue(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

int daysInMonth(std::int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The local midnight of the date in "<head>YYYY-MM-DD.log", or nothing when
// the name has another shape or names a date that cannot exist.
std::optional<UtcMicros> logFileMidnight(std::string_view fileName, std::string_view head) {
    constexpr std::size_t kDateLength = 10;
    if (fileName.size() != head.size() + kDateLength + kLogExtension.size() ||
        !fileName.starts_with(head) || !fileName.ends_with(kLogExtension)) {
        return std::nullopt;
    }
    const std::string_view date = fileName.substr(head.size(), kDateLength);
    for (std::size_t i = 0; i < date.size(); ++i) {
        const bool separator = i == 4 || i == 7;
        if (separator ? date[i] != '-' : !isDigit(date[i])) {
            return std::nullopt;
        }
    }
    const int year = digitsValue(date.substr(0, 4));
    const int month = digitsValue(date.substr(5, 2));
    const int day = digitsValue(date.substr(8, 2));
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    CivilDateTime civil;
    civil.year = year;
    civil.month = month;
    civil.day = day;
    return fromLocalCivil(civil);
}

}  // namespace

void AppLogger::writeToFile(std::string_view isolate, LogLevel level, std::string_view message, UtcMicros time) {
    if (!m_lastCleanup || time - *m_lastCleanup > kMicrosPerDay) {
        performCleanup(time);
        m_lastCleanup = time;
    }

    const CivilDateTime civil = localCivil(time);
    const Date date{civil.year, civil.month, civil.day};
    if (m_fileDate != date) {
        switchToDate(date);
    }
    if (m_fd < 0) {
        return;
    }

    nlohmann::ordered_json object;
    object["timestamp"] = formatCivil(civil, 'T');
    object["level"] = std::string(logLevelName(level));
    object["isolate"] = std::string(isolate);
    object["message"] = std::string(message);
    // Bytes that are not UTF-8 (SQLite's messages can quote raw bytes of a
    // damaged file) become U+FFFD: the record is kept and the line stays
    // valid JSON. Dropping it would lose the one line that explains a fault.
    std::string line = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    // A failed or short write loses (part of) this line only.
    const ssize_t written = ::write(m_fd, line.data(), line.size());
    static_cast<void>(written);
}

// The directory is looked at only here, so records of a date whose directory
// was missing at the change are lost until the next date change.
void AppLogger::switchToDate(const Date& date) {
    closeFile();
    m_fileDate = date;
    std::error_code error;
    if (!std::filesystem::is_directory(*m_documentsPath, error)) {
        return;
    }
    const std::string fileName = fmt::format("{}-{}-{:04}-{:02}-{:02}{}", m_appPrefix, m_name,
                                             date.year, date.month, date.day, kLogExtension);
    const std::string path = (*m_documentsPath / fileName).string();
    // Fails on a directory of that name (EISDIR) even for root: records are lost.
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

void AppLogger::performCleanup(UtcMicros time) noexcept {
    try {
        if (!m_documentsPath) {
            return;
        }
        std::error_code error;
        if (!std::filesystem::is_directory(*m_documentsPath, error)) {
            return;
        }
        const UtcMicros cutoff = localMidnight(time) - kKeepDays * kMicrosPerDay;
        const std::string head = m_appPrefix + "-" + m_name + "-";

        // Collect first: removing entries while reading the directory leaves
        // it unspecified which of the rest are seen.
        std::vector<std::filesystem::path> expired;
        for (std::filesystem::directory_iterator it(*m_documentsPath, error), end;
             !error && it != end; it.increment(error)) {
            std::error_code entryError;
            if (!it->is_regular_file(entryError)) {
                continue;
            }
            const std::optional<UtcMicros> midnight =
                logFileMidnight(it->path().filename().native(), head);
            if (midnight && *midnight < cutoff) {
                expired.push_back(it->path());
            }
        }
        for (const std::filesystem::path& path : expired) {
            std::error_code removeError;
            std::filesystem::remove(path, removeError);
        }
    } catch (...) {
        // Swallowed on purpose, see the top of this file.
    }
}

void AppLogger::closeFile() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace mivor::core
