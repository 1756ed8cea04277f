// Runs the shell's tests inside a QApplication, on the offscreen platform
// unless the environment names another (test discovery runs this binary at
// build time, where no display may exist).

#include "ui/support/turns_end_with_their_test.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char* argv[]) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new mivor::test::TurnsEndWithTheirTest);
    return RUN_ALL_TESTS();
}
