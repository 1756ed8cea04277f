// What Qt reports lands in the "main" log file as a JSON line.

#include "ui/foundation/qt_message_log.h"

#include "core/app_logger.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QObject>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace mivor::ui {
namespace {

std::vector<nlohmann::json> logLines(const std::filesystem::path& folder) {
    std::vector<nlohmann::json> lines;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".log") {
            continue;
        }
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
    }
    return lines;
}

bool hasLine(const std::vector<nlohmann::json>& lines, const std::string& level,
             const std::string& part) {
    for (const auto& line : lines) {
        if (line.at("level") == level &&
            line.at("message").get<std::string>().find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(QtMessageLogTest, QtsOwnWarningsAndCriticalMessagesReachTheLogFile) {
    test::TempDir dir;
    // Loggers belong to their thread: on a thread of its own the test makes
    // the "main" logger with a folder, as the program does at start.
    std::thread thread([&dir] {
        core::AppLogger& logger = core::AppLogger::instance("main", dir.path().string(), "mivor");
        installQtMessageLog(logger);
        QObject sender;
        QObject receiver;
        // Qt itself warns: there is no such signal.
        QObject::connect(&sender, SIGNAL(noSuchSignal()), &receiver, SLOT(deleteLater()));
        qCritical("a critical message");
        qDebug("a debug message");
        uninstallQtMessageLog();
        qWarning("after the log was taken away");
    });
    thread.join();

    const auto lines = logLines(dir.path());
    EXPECT_TRUE(hasLine(lines, "WARNING", "Qt: QObject::connect: No such signal QObject::noSuchSignal()"));
    EXPECT_TRUE(hasLine(lines, "SEVERE", "Qt: a critical message"));
    EXPECT_FALSE(hasLine(lines, "FINE", "a debug message"));
    EXPECT_FALSE(hasLine(lines, "WARNING", "after the log was taken away"));
    for (const auto& line : lines) {
        EXPECT_EQ(line.size(), 4U);
        EXPECT_EQ(line.at("isolate"), "main");
    }
}

}  // namespace
}  // namespace mivor::ui
