/*
 * Packs the log files found in the documents directory into one ZIP archive in the downloads
 * directory. exportLogs lists the directory through collectLogFiles, which keeps regular files
 * whose names pass isLogFileName. It then awaits the access token for the user part, formats the
 * local date, and reads each file into an entry under one folder. Finally it writes the encoded
 * archive. userOfToken and isSafeNamePart make sure the token's "sub" cannot add a path separator
 * or control character to the file and folder names.
 */
#include "application/usecases/logs_use_cases.h"

#include "application/usecases/file_io.h"
#include "application/usecases/zip_encoder.h"
#include "core/crypto.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

namespace mivor::app {
namespace {

namespace fs = std::filesystem;

// Plain ASCII ranges, so the result does not depend on the locale as std::isdigit and std::isalnum
// can.
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiAlnum(char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "dddd-dd-dd".
bool isDate(std::string_view text) {
    // Only the shape is checked: "9999-99-99" passes, because month and day values are not
    // validated.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != 4 && i != 7 && !isAsciiDigit(text[i])) {
            return false;
        }
    }
    return true;
}

// Whether the text can be one part of a file name here and in the archive
// tools that unpack it: no path separator of any system, no control
// character (C0, DEL, C1), not too long.
bool isSafeNamePart(std::string_view text) {
    // The limit counts bytes, not characters, so a 64-byte limit allows fewer multi-byte
    // characters.
    if (text.empty() || text.size() > LogsUseCases::kMaxUserBytes) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Checking single bytes works for UTF-8 because every byte of a multi-byte sequence is at
        // least 0x80 and never equals an ASCII separator or control byte.
        if (byte == '/' || byte == '\\' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
        // U+0080..U+009F are encoded as C2 80..C2 9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

LogsUseCases::LogsUseCases(fs::path documentsDirectory, std::string appPrefix,
                           core::TokenStorage& tokenStorage,
                           std::optional<fs::path> downloadsDirectory,
                           const core::Clock& localClock)
    : m_documentsDirectory(std::move(documentsDirectory)),
      m_appPrefix(std::move(appPrefix)),
      m_tokens(tokenStorage),
      m_downloadsDirectory(std::move(downloadsDirectory)),
      m_localClock(localClock) {}

asio::awaitable<ExportLogsResult> LogsUseCases::exportLogs() {
    const std::vector<fs::path> files = collectLogFiles();
    // The token is awaited after the directory is listed, so files that appear during the wait are
    // not included.
    const std::string user = co_await extractUserUuid();
    const core::CivilDateTime today = core::localCivil(m_localClock.now());
    // Zero-padded fields: year 7, month 3, day 9 give "0007-03-09".
    const std::string date = fmt::format("{:04}-{:02}-{:02}", today.year, today.month, today.day);
    // With prefix "app" and no token this yields "app-logs-<date>-anonymous". The user part has
    // passed isSafeNamePart, so it cannot add a directory level.
    const std::string folder = m_appPrefix + "-logs-" + date + "-" + user;

    std::vector<ZipEntry> entries;
    entries.reserve(files.size());
    for (const fs::path& file : files) {
        // Only the bare file name goes under the folder, joined with "/" as ZIP entry names use.
        // Each file is read fully into memory first.
        entries.push_back(ZipEntry{folder + "/" + file.filename().string(), readFileBytes(file)});
    }
    const std::string archive = encodeZip(entries);

    ExportLogsResult result;
    // Joined as text with "/" rather than as a path.
    result.savedPath = resolveDownloadsDirectory() + "/" + folder + ".zip";
    writeFileBytes(result.savedPath, archive);
    co_return result;
}

asio::awaitable<std::string> LogsUseCases::extractUserUuid() {
    std::optional<std::string> accessToken;
    try {
        accessToken = co_await m_tokens.readAccessToken();
    } catch (const std::exception&) {
        co_return std::string(kAnonymous);
    }
    co_return userOfToken(accessToken);
}

std::string LogsUseCases::resolveDownloadsDirectory() const {
    if (m_downloadsDirectory) {
        return m_downloadsDirectory->string();
    }
    const char* home = std::getenv("HOME");
    // With HOME unset this is the bare "/Downloads".
    return std::string(home == nullptr ? "" : home) + "/Downloads";
}

bool LogsUseCases::isLogFileName(std::string_view fileName, std::string_view appPrefix) {
    // The logger name holds no "-", so the date and ".log" are the fixed-size
    // tail and the logger name is everything between the prefix and them.
    constexpr std::string_view kSuffix = ".log";
    // The tail is "-", a 10-character date and ".log": 1 + 10 + 4 = 15 bytes.
    constexpr std::size_t kTail = 1 + 10 + kSuffix.size();
    if (!fileName.starts_with(appPrefix)) {
        return false;
    }
    std::string_view rest = fileName.substr(appPrefix.size());
    if (!rest.starts_with('-') || !rest.ends_with(kSuffix)) {
        return false;
    }
    rest.remove_prefix(1);
    // At least one logger-name byte must precede the tail. For prefix "app" and
    // "app-main-1234-56-78.log", `rest` is "main-1234-56-78.log" (19 bytes) and the logger name is
    // "main".
    if (rest.size() < kTail + 1) {
        return false;
    }
    const std::string_view loggerName = rest.substr(0, rest.size() - kTail);
    const std::string_view tail = rest.substr(rest.size() - kTail);
    if (tail[0] != '-' || !isDate(tail.substr(1, 10))) {
        return false;
    }
    // The logger name may not contain "-", so a name with an extra dash-separated part is
    // rejected.
    for (const char c : loggerName) {
        if (!isAsciiAlnum(c)) {
            return false;
        }
    }
    return true;
}

std::string LogsUseCases::userOfToken(const std::optional<std::string>& accessToken) {
    const std::string anonymous(kAnonymous);
    if (!accessToken) {
        return anonymous;
    }
    const std::string& token = *accessToken;
    const std::size_t first = token.find('.');
    if (first == std::string::npos) {
        return anonymous;
    }
    const std::size_t second = token.find('.', first + 1);
    // Exactly two dots are required, so the token has three parts; a fourth part gives
    // "anonymous".
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) {
        return anonymous;
    }
    std::string payload = token.substr(first + 1, second - first - 1);
    // Restores the padding that base64url drops: a 22-character payload gets "==", a 24-character
    // one gets none.
    payload.append((4 - payload.size() % 4) % 4, '=');
    try {
        const std::vector<std::uint8_t> decoded = core::base64UrlDecode(payload);
        // Strings must be UTF-8: the parser refuses ill-formed sequences.
        const nlohmann::json claims = nlohmann::json::parse(decoded.begin(), decoded.end());
        // Valid JSON that is not an object, such as an array or a number, yields no user.
        if (!claims.is_object()) {
            return anonymous;
        }
        const auto sub = claims.find("sub");
        if (sub == claims.end() || !sub->is_string()) {
            return anonymous;
        }
        const std::string& user = sub->get_ref<const std::string&>();
        return isSafeNamePart(user) ? user : anonymous;
    } catch (const std::exception&) {
        return anonymous;
    }
}

std::vector<fs::path> LogsUseCases::collectLogFiles() const {
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code overloads report failures without throwing, so each failure is turned into a
    // FileSystemException with its own message.
    const bool exists = fs::exists(m_documentsDirectory, error);
    if (error) {
        throw FileSystemException("Cannot check directory", m_documentsDirectory, error);
    }
    if (!exists) {
        return files;
    }
    fs::directory_iterator entry(m_documentsDirectory, error);
    if (error) {
        throw FileSystemException("Directory listing failed", m_documentsDirectory, error);
    }
    // A failed step ends the iteration with `error` set.
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as not a regular file and is skipped without
        // raising an error.
        if (!entry->is_regular_file(typeError)) {
            continue;
        }
        if (isLogFileName(entry->path().filename().string(), m_appPrefix)) {
            files.push_back(entry->path());
        }
    }
    // A failed step throws and discards the files already collected.
    if (error) {
        throw FileSystemException("Directory listing failed", m_documentsDirectory, error);
    }
    return files;
}

}  // namespace mivor::app
