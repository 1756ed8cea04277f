// The log viewer's controller over real files in a temporary folder: which
// names are listed and in what order, strict decoding, and the export's
// request.

#include "ui/settings/log_viewer_controller.h"

#include "support/failure_text.h"
#include "support/temp_dir.h"

#include "../common/run_task.h"
#include "../common/scripted_backend_client.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using test::ScriptedBackendClient;

constexpr core::UtcMicros kViewerMarch2 = 1709337600LL * core::kMicrosPerSecond;  // 2024-03-02 00:00 UTC
// Day stamps in microseconds, one kMicrosPerDay apart; each expected entry carries the day from
// its file name as its date.
constexpr core::UtcMicros kViewerMarch1 = kViewerMarch2 - core::kMicrosPerDay;

// Binary mode writes the bytes unchanged, which the invalid UTF-8 case needs; the stream flushes
// and closes when out leaves scope, before any controller reads the file.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class LogViewerControllerTest : public testing::Test {
protected:
    // A fresh controller per call over the temporary folder and the given prefix, with
    // listLogFiles run to completion by runTask so the result is the finished list.
    std::vector<LogFileEntry> list(const std::string& prefix = "mivor") {
        LogViewerController controller(m_dir.path().string(), prefix, m_client);
        return test::runTask(controller.listLogFiles());
    }

    // Built the same way the controller receives its folder, since entries compare filePath as a
    // plain string.
    std::string path(const std::string& name) const { return (m_dir.path() / name).string(); }

    test::TempDir m_dir;
    ScriptedBackendClient m_client;
};

TEST_F(LogViewerControllerTest, ListsOnlyWholeLogNamesNewestDayFirstThenMainBackendAndOthersByName) {
    // The first five names are well formed; each later one breaks the pattern once: an underscore,
    // two hyphenated parts, a one-digit month, a trailing newline, another extension, another
    // prefix, and escaped date characters.
    for (const char* name : {"mivor-alpha-2024-03-02.log", "mivor-main-2024-03-01.log", "mivor-zeta-2024-03-02.log",
                             "mivor-backend-2024-03-02.log", "mivor-main-2024-03-02.log",
                             // Not log files of this application:
                             "mivor-my_log-2024-03-02.log", "mivor-a-b-2024-03-02.log", "mivor-main-2024-3-02.log",
                             "mivor-main-2024-03-02.log\n", "mivor-main-2024-03-02.txt", "other-main-2024-03-02.log",
                             "mivor-main-\u0662\u0660\u0662\u0664-03-02.log"}) {
        writeFile(m_dir.path() / name, "x");
    }
    // A directory with a valid name for a later day would sort first; its absence from the
    // expected list shows that only regular files are listed.
    std::filesystem::create_directory(m_dir.path() / "mivor-main-2024-03-03.log");

    // Newest day first; within a day main, then backend, then the rest by name, so alpha precedes
    // zeta and the earlier day's single entry comes last.
    const std::vector<LogFileEntry> expected = {
        {kViewerMarch2, "main", path("mivor-main-2024-03-02.log")},
        {kViewerMarch2, "backend", path("mivor-backend-2024-03-02.log")},
        {kViewerMarch2, "alpha", path("mivor-alpha-2024-03-02.log")},
        {kViewerMarch2, "zeta", path("mivor-zeta-2024-03-02.log")},
        {kViewerMarch1, "main", path("mivor-main-2024-03-01.log")},
    };
    // The whole vector is compared, so both the count and the order must match.
    EXPECT_EQ(list(), expected);
}

TEST_F(LogViewerControllerTest, ThePrefixIsTakenLiterally) {
    // Read as a pattern, '.' would match the 'x' of this name and '+' would accept the doubled 'b'
    // below; only the exact prefix may be listed.
    writeFile(m_dir.path() / "a.b+-main-2024-03-02.log", "x");
    writeFile(m_dir.path() / "axb+-main-2024-03-02.log", "x");
    writeFile(m_dir.path() / "a.bb-main-2024-03-02.log", "x");

    const std::vector<LogFileEntry> expected = {{kViewerMarch2, "main", path("a.b+-main-2024-03-02.log")}};
    EXPECT_EQ(list("a.b+"), expected);
}

TEST_F(LogViewerControllerTest, AMissingOrUnnamedFolderListsNothing) {
    // A missing folder lists nothing rather than failing.
    LogViewerController missing((m_dir.path() / "absent").string(), "mivor", m_client);
    EXPECT_TRUE(test::runTask(missing.listLogFiles()).empty());

    // "" is not the working directory, even when that holds log files.
    writeFile(m_dir.path() / "mivor-main-2024-03-02.log", "x");
    // Switched so that an empty folder name resolving to the working directory would find a valid
    // log; restored before the check.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(m_dir.path().string())));
    LogViewerController unnamed("", "mivor", m_client);
    const auto listed = test::runTask(unnamed.listLogFiles());
    QDir::setCurrent(previous);
    EXPECT_TRUE(listed.empty());
}

TEST_F(LogViewerControllerTest, ReadsUtf8AndRefusesWhatIsNot) {
    // Split before 'e' because a \x escape would otherwise swallow that hex digit too.
    writeFile(m_dir.path() / "mivor-main-2024-03-02.log", "{\"message\":\"Gr\xC3\xBC\xC3\x9F" "e\"}\n");
    // Not valid UTF-8, so reading this file must fail.
    writeFile(m_dir.path() / "mivor-main-2024-03-01.log", "ok \xC3\x28 no");
    LogViewerController controller(m_dir.path().string(), "mivor", m_client);

    EXPECT_EQ(test::runTask(controller.readLogFile({kViewerMarch2, "main", path("mivor-main-2024-03-02.log")})),
              QStringLiteral("{\"message\":\"Grüße\"}\n"));
    EXPECT_EQ(test::failureText([&] {
                  test::runTask(controller.readLogFile({kViewerMarch1, "main", path("mivor-main-2024-03-01.log")}));
              }),
              "FormatException: Invalid UTF-8 in " + path("mivor-main-2024-03-01.log"));
    // The file was never written; the message names filePath, not the entry's date, as what was
    // opened.
    const std::string gone = test::failureText(
        [&] { test::runTask(controller.readLogFile({kViewerMarch1, "main", path("mivor-main-2024-02-28.log")})); });
    // rfind at position 0 checks only a prefix, since the system's reason after the last ': '
    // varies.
    EXPECT_EQ(gone.rfind("Exception: Cannot read " + path("mivor-main-2024-02-28.log") + ": ", 0), 0U) << gone;
}

TEST_F(LogViewerControllerTest, ExportWaitsTwoMinutesAndReturnsAFailedResponseAsItIs) {
    // Every request is answered with a failure carrying this error text.
    m_client.answerWith([](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
        return ScriptedBackendClient::failureFor(request, "Exception: disk full");
    });
    LogViewerController controller(m_dir.path().string(), "mivor", m_client);

    const app::LogsExportResponse response = test::runTask(controller.exportLogs());

    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.error, "Exception: disk full");
    ASSERT_EQ(m_client.sent.size(), 1U);
    EXPECT_TRUE(m_client.sent[0].message.holds<app::LogsExportRequest>());
    // 120000 ms: the export's limit is two minutes.
    EXPECT_EQ(m_client.sent[0].limit, std::chrono::milliseconds(120000));
}

TEST(LogFileEntryTest, EqualOnAllFieldsAndNamedByThem) {
    const LogFileEntry entry{kViewerMarch2, "main", "/logs/mivor-main-2024-03-02.log"};
    EXPECT_EQ(entry, (LogFileEntry{kViewerMarch2, "main", "/logs/mivor-main-2024-03-02.log"}));
    EXPECT_NE(entry, (LogFileEntry{kViewerMarch1, "main", "/logs/mivor-main-2024-03-02.log"}));
    EXPECT_NE(entry, (LogFileEntry{kViewerMarch2, "backend", "/logs/mivor-main-2024-03-02.log"}));
    EXPECT_NE(entry, (LogFileEntry{kViewerMarch2, "main", "/other/mivor-main-2024-03-02.log"}));
    // A copy hashes the same as its original.
    EXPECT_EQ(LogFileEntryHash{}(entry), LogFileEntryHash{}(LogFileEntry(entry)));
    EXPECT_EQ(toString(entry),
              "LogFileEntry(date: 2024-03-02 00:00:00.000Z, isolateName: main, filePath: "
              "/logs/mivor-main-2024-03-02.log)");
}

}  // namespace
}  // namespace mivor::ui
