// A key held on a control whose press opens a window over it, a dialog or a
// list, is one press: the window takes the key's repeats as the window
// system sends them (marked, as a release and a press of one instant, or
// as presses alone) and none of them acts there, since the window that had
// the press is still shown. A fresh press once the key is let go acts in
// the opened window.

#include "ui/common/held_key_watch.h"

#include "../support/settle.h"
#include "../support/timed_input.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

enum class Opens { dialog, list };

// A control that opens something at a fresh press of Return, as a picker
// opens its list and a field may open a dialog.
class OpensAtReturn final : public QWidget {
public:
    explicit OpensAtReturn(std::function<void()> open, QWidget* parent) : QWidget(parent), m_open(std::move(open)) {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(120, 30);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return) {
            m_open();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_open;
};

struct HeldOpenRow {
    const char* name;
    Opens opens;
    test::Repeats repeats;
    friend void PrintTo(const HeldOpenRow& row, std::ostream* os) { *os << row.name; }
};

class HeldKeyOpensWindowTest : public testing::TestWithParam<HeldOpenRow> {
protected:
    HeldKeyOpensWindowTest() {
        HeldKeyWatch::instance();
        auto* layout = new QVBoxLayout(&m_window);
        m_opener = new OpensAtReturn([this] { open(); }, &m_window);
        layout->addWidget(m_opener);
        m_window.setGeometry(60, 60, 300, 200);
        m_window.show();
        m_window.activateWindow();
        EXPECT_TRUE(test::waitUntilActive(m_window));
        m_opener->setFocus(Qt::TabFocusReason);
        test::settle();
    }

    ~HeldKeyOpensWindowTest() override {
        if (m_menu != nullptr) {
            m_menu->close();
        }
        if (m_dialog != nullptr) {
            m_dialog->reject();
        }
        test::settle();
    }

    void open() {
        ++m_opened;
        if (GetParam().opens == Opens::dialog) {
            m_dialog = std::make_unique<QDialog>(&m_window);
            auto* layout = new QVBoxLayout(m_dialog.get());
            auto* field = new QLineEdit(m_dialog.get());
            auto* close = new QPushButton(QStringLiteral("Close"), m_dialog.get());
            close->setDefault(true);
            QObject::connect(close, &QAbstractButton::clicked, m_dialog.get(), [this] {
                ++m_acted;
                m_dialog->accept();
            });
            layout->addWidget(field);
            layout->addWidget(close);
            field->setFocus(Qt::OtherFocusReason);
            m_dialog->open();
            return;
        }
        m_menu = std::make_unique<QMenu>(&m_window);
        QAction* first = m_menu->addAction(QStringLiteral("Reisen"));
        m_menu->addAction(QStringLiteral("Küche"));
        QObject::connect(first, &QAction::triggered, m_menu.get(), [this] { ++m_acted; });
        m_menu->popup(m_opener->mapToGlobal(QPoint(0, m_opener->height())));
        m_menu->setActiveAction(first);
    }

    // Whether the opened window is up and takes the keys.
    bool openedTakesKeys() const {
        if (m_dialog != nullptr) {
            return m_dialog->isVisible() && m_dialog->isActiveWindow();
        }
        return m_menu != nullptr && m_menu->isVisible();
    }

    bool openedShown() const {
        return (m_dialog != nullptr && m_dialog->isVisible()) || (m_menu != nullptr && m_menu->isVisible());
    }

    test::ScopedHeldControlKeys m_heldKeys;
    QWidget m_window;
    OpensAtReturn* m_opener = nullptr;
    std::unique_ptr<QDialog> m_dialog;
    std::unique_ptr<QMenu> m_menu;
    int m_opened = 0;
    int m_acted = 0;
};

TEST_P(HeldKeyOpensWindowTest, TheHeldKeyIsOnePressAndTheNextActsThere) {
    const HeldOpenRow& row = GetParam();
    test::holdKeyAt(
        Qt::Key_Return, 10'000, 1'500ms,
        [this](ulong at) {
            if (at > 10'000) {
                // The window manager hands the keyboard over in its own
                // time; the repeats go where it has gone.
                EXPECT_TRUE(QTest::qWaitFor([this] { return openedTakesKeys(); }, test::kUiWaitMs));
            }
            test::settle();
        },
        row.repeats, 500ms, 33ms, test::Delivery::asWindowSystem);
    test::settle();
    EXPECT_EQ(m_opened, 1);
    EXPECT_EQ(m_acted, 0);
    EXPECT_TRUE(openedShown());

    test::deliverKeyAt(QEvent::KeyPress, Qt::Key_Return, 13'000);
    test::deliverKeyAt(QEvent::KeyRelease, Qt::Key_Return, 13'080);
    test::settle();
    EXPECT_EQ(m_opened, 1);
    EXPECT_EQ(m_acted, 1);
}

INSTANTIATE_TEST_SUITE_P(
    OpenedAndRepeats, HeldKeyOpensWindowTest,
    testing::Values(HeldOpenRow{"DialogMarked", Opens::dialog, test::Repeats::marked},
                    HeldOpenRow{"DialogUnmarkedAsOnX11", Opens::dialog, test::Repeats::unmarkedAsOnX11},
                    HeldOpenRow{"DialogPressesAlone", Opens::dialog, test::Repeats::pressesAlone},
                    HeldOpenRow{"ListMarked", Opens::list, test::Repeats::marked},
                    HeldOpenRow{"ListUnmarkedAsOnX11", Opens::list, test::Repeats::unmarkedAsOnX11},
                    HeldOpenRow{"ListPressesAlone", Opens::list, test::Repeats::pressesAlone}),
    [](const testing::TestParamInfo<HeldOpenRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
