// Runs the interface tests inside a QApplication. Test discovery starts this
// binary at build time, where no display may exist, so the offscreen platform
// is the default unless the environment names another (Xvfb runs do).

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char* argv[]) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
