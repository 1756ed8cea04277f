// The two notifiers and the snack-bar host they show on.

#include "ui/foundation/notifiers.h"

#include "ui/app/shell_fakes.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/snack_bar_host.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <memory>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// Each test gets a shown 500x400 window holding a SnackBarHost that runs on manual timers, and a
// key bound to that host; the tests choose whether to install the key into the notifiers.
class NotifiersTest : public testing::Test {
protected:
    NotifiersTest() {
        // The notifiers log on "main"; in tests it keeps no file.
        core::AppLogger::instance("main");
        m_window.resize(500, 400);
        m_window.show();
        // The notifiers reach the host only through this key, and only once it is installed.
        m_key->attach(m_host);
    }

    // Installation is static state shared by every test, so both notifiers are emptied here;
    // otherwise the next test would start with a key whose host was already deleted.
    ~NotifiersTest() override {
        ErrorNotifier::install(nullptr);
        InfoNotifier::install(nullptr);
    }

    QLabel* text() const { return m_host->findChild<QLabel*>(QStringLiteral("snackBarText")); }

    // Declared before m_window and m_host because the host is built with both and keeps the
    // timers. Members are destroyed in reverse order, so the timers outlive the host that m_window
    // deletes.
    test::ManualUiTimers m_timers;
    QWidget m_window;
    SnackBarHost* m_host = new SnackBarHost(&m_window, &m_timers);
    std::shared_ptr<SnackBarHostKey> m_key = std::make_shared<SnackBarHostKey>();
};

// The log is checked after both calls have thrown, so each notifier writes its message to "main"
// (severe for errors, info for info) before it refuses to show it.
TEST_F(NotifiersTest, RefuseToShowBeforeTheKeyIsInstalledButStillLog) {
    test::LogSink log;
    ErrorNotifier::install(nullptr);
    InfoNotifier::install(nullptr);

    try {
        ErrorNotifier::showError("early");
        FAIL() << "no error";
    } catch (const core::StateError& error) {
        EXPECT_STREQ(error.what(), "Bad state: ErrorNotifier must be initialized before calling showError");
    }
    try {
        InfoNotifier::showInfo("early");
        FAIL() << "no error";
    } catch (const core::StateError& error) {
        EXPECT_STREQ(error.what(), "Bad state: InfoNotifier must be initialized before calling showInfo");
    }
    EXPECT_TRUE(log.contains("main", core::LogLevel::severe, "early"));
    EXPECT_TRUE(log.contains("main", core::LogLevel::info, "early"));
}

// Errors and infos share one queue: the first shows at once and the second waits, so queuedCount
// is 1.
TEST_F(NotifiersTest, ShowMessagesOneAfterAnotherInTheirColours) {
    ErrorNotifier::install(m_key);
    InfoNotifier::install(m_key);

    ErrorNotifier::showError("<i>first</i>");
    InfoNotifier::showInfo("second");
    ASSERT_NE(text(), nullptr);
    EXPECT_EQ(m_host->currentText(), QStringLiteral("<i>first</i>"));
    // Markup is not rendered; the text appears exactly as given.
    EXPECT_EQ(text()->textFormat(), Qt::PlainText);
    EXPECT_EQ(m_host->currentKind(), SnackBarKind::error);
    EXPECT_EQ(m_host->palette().color(QPalette::Window), QColor::fromRgba(kSnackBarErrorColor));
    // The bar spans the whole window width and sits on its bottom edge.
    EXPECT_EQ(m_host->geometry().bottom(), m_window.rect().bottom());
    EXPECT_EQ(m_host->width(), m_window.width());
    EXPECT_EQ(m_host->queuedCount(), 1U);

    // At one millisecond short of the display time the first message is still up. The last
    // millisecond brings up the second, and one more full display time leaves the bar empty and
    // hidden.
    m_timers.advance(kSnackBarDisplayTime - 1ms);
    EXPECT_EQ(m_host->currentText(), QStringLiteral("<i>first</i>"));
    m_timers.advance(1ms);
    EXPECT_EQ(m_host->currentText(), QStringLiteral("second"));
    EXPECT_EQ(m_host->currentKind(), SnackBarKind::info);
    m_timers.advance(kSnackBarDisplayTime);
    EXPECT_TRUE(m_host->currentText().isEmpty());
    EXPECT_FALSE(m_host->isVisible());
}

// A message shown while the theme changes takes the new theme's colours;
// an error keeps its red.
TEST_F(NotifiersTest, AShownMessageFollowsAChangeOfTheme) {
    ErrorNotifier::install(m_key);
    InfoNotifier::install(m_key);
    m_window.setPalette(appPalette(ThemeMode::light));
    InfoNotifier::showInfo("info");

    // Setting the parent window's palette recolours the bar already on screen, using the dark
    // palette's tooltip colours.
    m_window.setPalette(appPalette(ThemeMode::dark));
    ASSERT_EQ(m_host->currentKind(), SnackBarKind::info);
    EXPECT_EQ(m_host->palette().color(QPalette::Window),
              appPalette(ThemeMode::dark).color(QPalette::ToolTipBase));
    EXPECT_EQ(text()->palette().color(QPalette::WindowText),
              appPalette(ThemeMode::dark).color(QPalette::ToolTipText));

    ErrorNotifier::showError("error");
    ASSERT_EQ(m_host->currentKind(), SnackBarKind::error);
    // After the switch back to light, the error bar still has kSnackBarErrorColor.
    m_window.setPalette(appPalette(ThemeMode::light));
    EXPECT_EQ(m_host->palette().color(QPalette::Window), QColor::fromRgba(kSnackBarErrorColor));
}

TEST_F(NotifiersTest, OnlyLogWhenTheHostIsGone) {
    test::LogSink log;
    ErrorNotifier::install(m_key);
    // Qt takes a deleted child out of its parent, so m_window will not delete the host a second
    // time. The installed key is now left with no host.
    delete m_host;
    EXPECT_NO_THROW(ErrorNotifier::showError("late"));
    EXPECT_TRUE(log.contains("main", core::LogLevel::severe, "late"));
    // The window that held the bar still changes theme; nothing reaches the bar.
    m_window.setPalette(appPalette(ThemeMode::dark));
}

}  // namespace
}  // namespace mivor::ui
