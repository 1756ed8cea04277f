#pragma once

// Export of the application's log files as one ZIP archive into the
// downloads directory. The files are those the loggers write directly into
// the documents directory, "<prefix>-<logger>-<YYYY-MM-DD>.log" for a logger
// name of ASCII letters and digits; the archive is
// "<prefix>-logs-<YYYY-MM-DD>-<user>.zip" (local date) with every file under
// the folder of the same name without ".zip".

#include "core/clock.h"
#include "core/token_storage.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::app {

struct ExportLogsResult {
    // Where the archive was written.
    std::string savedPath;
    // Always false on this platform: the archive is saved, not shared.
    bool useShareSheet = false;
    // Always absent on this platform.
    std::optional<std::string> archiveName;
    std::optional<std::vector<std::uint8_t>> zipBytes;
};

// Loop thread only. The token storage and clock must outlive it.
class LogsUseCases {
public:
    // The user part of the archive name when no trustworthy one is found.
    static constexpr std::string_view kAnonymous = "anonymous";
    // Longest "sub" used in a file name, in bytes.
    static constexpr std::size_t kMaxUserBytes = 64;

    // `documentsDirectory` and `appPrefix` as the loggers were given them;
    // `downloadsDirectory` absent: $HOME/Downloads. `localClock` gives the
    // instant whose local date names the archive.
    LogsUseCases(std::filesystem::path documentsDirectory, std::string appPrefix,
                 core::TokenStorage& tokenStorage,
                 std::optional<std::filesystem::path> downloadsDirectory,
                 const core::Clock& localClock);

    // Collects the log files (none when the documents directory is missing),
    // reads them now, and writes the archive to the downloads directory,
    // replacing a file of that name. Throws FileSystemException when a file
    // cannot be listed or read or the archive cannot be written (a missing
    // downloads directory among them; then no file is made), and StateError
    // "Failed to encode ZIP archive".
    asio::awaitable<ExportLogsResult> exportLogs();

    // The "sub" of the stored access token, read without checking its
    // signature. "anonymous" when there is no token, it is not three
    // "."-separated parts, its middle part is not base64url of a UTF-8 JSON
    // object with a non-empty text "sub", or that text could not serve as
    // part of one file name: it holds "/" or "\", NUL or another control
    // character, or is longer than kMaxUserBytes. Never throws (a token
    // storage failure gives "anonymous" too).
    asio::awaitable<std::string> extractUserUuid();

    // The downloads directory given, else $HOME (empty when unset) +
    // "/Downloads".
    std::string resolveDownloadsDirectory() const;

    // Whether `fileName` is a log file name of `appPrefix`: the prefix, "-",
    // one or more ASCII letters or digits, "-", a date as four, two and two
    // ASCII digits joined by "-", and ".log", with nothing before or after.
    static bool isLogFileName(std::string_view fileName, std::string_view appPrefix);

    // The user part of the archive name from an access token (see
    // extractUserUuid).
    static std::string userOfToken(const std::optional<std::string>& accessToken);

private:
    std::vector<std::filesystem::path> collectLogFiles() const;

    std::filesystem::path m_documentsDirectory;
    std::string m_appPrefix;
    core::TokenStorage& m_tokens;
    std::optional<std::filesystem::path> m_downloadsDirectory;
    const core::Clock& m_localClock;
};

}  // namespace mivor::app
