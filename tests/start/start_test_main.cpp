// Runs the tests of the program as its main starts it: inside a
// QApplication, on the offscreen platform unless the environment names
// another, with the interface thread's "main" logger made with a documents
// folder, so code that asks for that logger without its folder fails here as
// it does in the program.

#include "start/main_log.h"

#include "core/app_logger.h"
#include "support/temp_dir.h"
#include "ui/support/turns_end_with_their_test.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace mivor::test {
namespace {

std::optional<std::filesystem::path> g_mainLogFolder;

}  // namespace

const std::filesystem::path& mainLogFolder() {
    return g_mainLogFolder.value();
}

int mainLogWarnings(const std::string& prefix) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mainLogFolder())) {
        if (entry.path().filename().string().rfind("mivor-main-", 0) != 0) {
            continue;
        }
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            const nlohmann::json record = nlohmann::json::parse(line);
            if (record.at("level") == "WARNING" &&
                record.at("message").get<std::string>().rfind(prefix, 0) == 0) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace mivor::test

int main(int argc, char* argv[]) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication app(argc, argv);
    const mivor::test::TempDir documents;
    mivor::test::g_mainLogFolder = documents.path();
    mivor::core::AppLogger::instance("main", documents.path(), "mivor");
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new mivor::test::TurnsEndWithTheirTest);
    return RUN_ALL_TESTS();
}
