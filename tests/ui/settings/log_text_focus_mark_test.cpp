// The log viewer's text is a Tab stop; a read-only text shows no caret, so
// without a mark of its own it showed nothing when Tab reached it. It shows
// the focus mark once the keyboard moved the focus there, and not after a
// press of the mouse on it until the next key.

#include "ui/settings/settings_logs_section.h"

#include "../common/scoped_app_style.h"
#include "../support/picture_difference.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace mivor::ui {
namespace {

class LogTextFocusMarkTest : public testing::Test {
protected:
    LogTextFocusMarkTest() {
        auto* column = new QVBoxLayout(&m_window);
        m_section = new SettingsLogsSection(&m_window);
        column->addWidget(m_section);
        SettingsLogsSectionFields fields;
        fields.logText = QStringLiteral("12:00:01 main: started\n12:00:02 worker: ready\n");
        fields.onCopy = [] {};
        fields.onSave = [] {};
        m_section->setFields(fields);
        m_window.resize(600, 500);
        m_window.show();
        m_window.activateWindow();
        EXPECT_TRUE(test::waitUntilActive(m_window));
        test::settle();
    }

    QImage picture() const {
        return m_section->textView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The text as it looks without the focus.
    QImage unfocused() {
        QWidget* had = QApplication::focusWidget();
        m_section->textView()->clearFocus();
        test::settle();
        QImage image = picture();
        if (had != nullptr) {
            had->setFocus(Qt::OtherFocusReason);
            test::settle();
        }
        return image;
    }

    test::ScopedAppStyle m_style;
    QWidget m_window;
    SettingsLogsSection* m_section = nullptr;
};

TEST_F(LogTextFocusMarkTest, TheTextShowsTheFocusOnceTabReachedIt) {
    QPlainTextEdit* text = m_section->textView();
    for (int tabs = 0; tabs < 10 && QApplication::focusWidget() != text; ++tabs) {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &m_window;
        QTest::keyClick(target, Qt::Key_Tab);
        test::settle();
    }
    ASSERT_EQ(QApplication::focusWidget(), text);
    const QImage focused = picture();
    EXPECT_GT(test::differingPixels(focused, unfocused()), 0);
}

TEST_F(LogTextFocusMarkTest, AfterAClickTheFocusShowsFromTheNextKeyOn) {
    QPlainTextEdit* text = m_section->textView();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    test::settle();
    ASSERT_EQ(QApplication::focusWidget(), text);
    EXPECT_EQ(test::differingPixels(picture(), unfocused()), 0);
    QTest::keyClick(text, Qt::Key_Shift);
    test::settle();
    EXPECT_GT(test::differingPixels(picture(), unfocused()), 0);
}

}  // namespace
}  // namespace mivor::ui
