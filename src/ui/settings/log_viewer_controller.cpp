/*
 * Matches each regular file's name in the listing against the prefix pattern and sorts the
 * resulting log file entries. A chosen entry is read through the same LogFiles, and the export
 * request is forwarded to the backend client. Each coroutine copies the shared LogFiles pointer
 * locally, so the object stays alive across its wait.
 */
#include "ui/settings/log_viewer_controller.h"

#include "ui/common/backend_client_base.h"
#include "ui/settings/log_files_io.h"

#include <algorithm>
#include <utility>

namespace mivor::ui {
namespace {

// [0-9], not \d: QRegularExpression matches Unicode digits with \d.
constexpr const char* kNameTail = "-([a-zA-Z0-9]+)-([0-9]{4})-([0-9]{2})-([0-9]{2})\\.log";

// Ranks a logger name for sorting: "main" is 0, "backend" 1 and any other 2. Other names therefore
// come after both and are then ordered among themselves by name.
int isolateRank(const std::string& name) {
    if (name == "main") {
        return 0;
    }
    if (name == "backend") {
        return 1;
    }
    return 2;
}

// Midnight UTC of a date whose month and day may lie outside their ranges;
// they carry over into the next month or year.
core::UtcMicros midnightUtc(std::int64_t year, int month, int day) {
    // Counting months from year zero lets an out-of-range month carry over: 2024 with month 13
    // gives index 24300, so year 2025, month 1. The negative branch rounds down, not toward zero,
    // so year 0 with month 0 gives year -1, month 12.
    const std::int64_t monthIndex = year * 12 + (month - 1);
    const std::int64_t normalYear = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    const int normalMonth = static_cast<int>(monthIndex - normalYear * 12) + 1;
    // A day past the month's end carries over the same way: January 32 lands on 1 February.
    const std::int64_t days = core::daysFromCivil(normalYear, normalMonth, 1) + (day - 1);
    return days * core::kMicrosPerDay;
}

}  // namespace

QRegularExpression logFileNamePattern(const std::string& appPrefix) {
    const QString pattern =
        QRegularExpression::escape(QString::fromStdString(appPrefix)) + QString::fromLatin1(kNameTail);
    // anchoredPattern ends at the very end: "$" would also match before a
    // final line break.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

std::optional<LogFileEntry> parseLogFileName(const QRegularExpression& pattern, const std::string& fileName,
                                             std::string filePath) {
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(fileName));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    LogFileEntry entry;
    entry.isolateName = match.captured(1).toStdString();
    // Groups 2 to 4 are the year, month and day; month 00 or 13 and day 00 or 99 still match and
    // carry over. With prefix "app", "app-main-2024-03-02.log" gives logger "main" and midnight of
    // 2 March 2024.
    entry.date = midnightUtc(match.captured(2).toLongLong(), match.captured(3).toInt(), match.captured(4).toInt());
    entry.filePath = std::move(filePath);
    return entry;
}

void sortLogFiles(std::vector<LogFileEntry>& entries) {
    // Stable, so entries equal in date and name keep the order the folder listed them in.
    std::stable_sort(entries.begin(), entries.end(), [](const LogFileEntry& a, const LogFileEntry& b) {
        if (a.date != b.date) {
            return a.date > b.date;
        }
        const int rankA = isolateRank(a.isolateName);
        const int rankB = isolateRank(b.isolateName);
        if (rankA != rankB) {
            return rankA < rankB;
        }
        return a.isolateName < b.isolateName;
    });
}

LogViewerController::LogViewerController(std::string logsDir, std::string appPrefix, BackendClientBase& client,
                                         std::shared_ptr<LogFiles> files)
    : m_logsDir(std::move(logsDir)),
      m_appPrefix(std::move(appPrefix)),
      m_client(&client),
      m_files(files ? std::move(files) : std::make_shared<DiskLogFiles>()) {}

QCoro::Task<std::vector<LogFileEntry>> LogViewerController::listLogFiles() {
    // Held for the wait: the controller may be asked again meanwhile.
    const std::shared_ptr<LogFiles> files = m_files;
    const QRegularExpression pattern = logFileNamePattern(m_appPrefix);
    const std::vector<LogDirectoryEntry> listed = co_await files->list(m_logsDir);
    std::vector<LogFileEntry> entries;
    for (const LogDirectoryEntry& item : listed) {
        // Folders and other entries that are not regular files are dropped before their names are
        // matched.
        if (!item.isFile) {
            continue;
        }
        if (std::optional<LogFileEntry> entry = parseLogFileName(pattern, item.fileName, item.path)) {
            entries.push_back(std::move(*entry));
        }
    }
    sortLogFiles(entries);
    co_return entries;
}

QCoro::Task<QString> LogViewerController::readLogFile(LogFileEntry entry) {
    const std::shared_ptr<LogFiles> files = m_files;
    QString text = co_await files->readText(entry.filePath);
    co_return text;
}

QCoro::Task<app::LogsExportResponse> LogViewerController::exportLogs() {
    app::LogsExportRequest request;
    app::LogsExportResponse response = co_await m_client->send(std::move(request), kLogsExportLimit);
    co_return response;
}

}  // namespace mivor::ui
