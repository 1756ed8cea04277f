// The copy entries of a phrase: the stored text, untrimmed, then a notice.

#include "ui/foundation/phrase_copy_actions.h"

#include "core/app_logger.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/snack_bar_host.h"

#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace mivor::ui {
namespace {

// One copy entry: the test-name suffix, the function under test, the text the clipboard should
// then hold, and the notice the snack bar should show.
struct CopyRow {
    const char* name;
    std::function<void(const db::Phrase&)> copy;
    QString copied;
    QString notice;

    // Lets gtest print a row by its name rather than as raw bytes.
    friend void PrintTo(const CopyRow& row, std::ostream* os) { *os << row.name; }
};

class PhraseCopyActionsTest : public testing::TestWithParam<CopyRow> {
protected:
    PhraseCopyActionsTest() {
        core::AppLogger::instance("main");
        m_window.resize(500, 400);
        m_window.show();
        m_key->attach(m_host);
        // Only InfoNotifier is installed, because a successful copy is reported as an info notice.
        InfoNotifier::install(m_key);
    }

    // Uninstalls the key, since the static notifier would otherwise keep a key whose host dies
    // with this fixture.
    ~PhraseCopyActionsTest() override { InfoNotifier::install(nullptr); }

    test::ManualUiTimers m_timers;
    QWidget m_window;
    SnackBarHost* m_host = new SnackBarHost(&m_window, &m_timers);
    std::shared_ptr<SnackBarHostKey> m_key = std::make_shared<SnackBarHostKey>();
};

TEST_P(PhraseCopyActionsTest, CopiesTheStoredTextThenSaysSo) {
    db::Phrase phrase;
    phrase.phraseUuid = "p1";
    // The leading space, the double space and the trailing newline all appear in the expected
    // clipboard text, so any trimming would fail the test.
    phrase.content = " Guten  Morgen\n";
    phrase.cue = "Good morning ";
    GetParam().copy(phrase);
    // Lets the clipboard and the snack bar process pending events before they are read.
    test::settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), GetParam().copied);
    EXPECT_EQ(m_host->currentText(), GetParam().notice);
}

// The name lambda gives each case the row's name, here Content and Cue.
INSTANTIATE_TEST_SUITE_P(
    Entries, PhraseCopyActionsTest,
    testing::Values(CopyRow{"Content", copyPhraseContent, QStringLiteral(" Guten  Morgen\n"),
                            QStringLiteral("Content copied.")},
                    CopyRow{"Cue", copyPhraseCue, QStringLiteral("Good morning "), QStringLiteral("Cue copied.")}),
    [](const testing::TestParamInfo<CopyRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
