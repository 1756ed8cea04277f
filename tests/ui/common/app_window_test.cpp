#include "ui/common/app_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace mivor::ui {
namespace {

TEST(AppWindowTest, ShowsTheStartupLabelUntilTheWorkerIsReady) {
    AppWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto* label = window.findChild<QLabel*>(QStringLiteral("startupLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label->text().isEmpty());
}

}  // namespace
}  // namespace mivor::ui
