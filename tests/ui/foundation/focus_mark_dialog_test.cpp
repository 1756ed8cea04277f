// The keyboard's focus mark read from the pixels, at every Tab stop of the
// confirmations and the dialogs where it was faint or missing, in both
// themes: it shows at each stop the keyboard moved to, it stands at least
// 3:1 from every colour it touches (the control's fill and what lies
// around it, relative luminance as the accessibility guidelines compute
// it), and on a push button it lies inside the edge, where the style's
// outline of the button Return presses is not. The mark is told from the
// rest by drawing the stop a second time as it looks once the mouse was
// used last (the window's keyboard flag off), which hides the mark alone.

#include "ui/add_phrase/add_phrase_bulk_dialog.h"
#include "ui/decks/deck_dialog.h"
#include "ui/dictionary/external_sources.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/question_dialog.h"

#include "../common/scoped_app_style.h"
#include "../common/task_probe.h"
#include "../support/label_contrast.h"
#include "../support/screenshots.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace focus_mark_dialog {
namespace {

// What the focus mark of one stop reads at.
struct MarkReading {
    // Pixels that change when the mark is hidden.
    int pixels = 0;
    QColor mark;
    // The touched colour that stands nearest to the mark, and how near.
    QColor nearest;
    double ratio = 21;
    // The least distance of the mark's pixels from the widget's edge.
    int inset = 0;
};

QImage picture(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

MarkReading readMark(QWidget& focused) {
    QWidget* window = focused.window();
    const QImage shown = picture(focused);
    const bool keyboard = window->testAttribute(Qt::WA_KeyboardFocusChange);
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage hidden = picture(focused);
    window->setAttribute(Qt::WA_KeyboardFocusChange, keyboard);

    MarkReading reading;
    QHash<QRgb, int> markColours;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != hidden.pixel(x, y)) {
                ++reading.pixels;
                ++markColours[shown.pixel(x, y)];
            }
        }
    }
    if (reading.pixels == 0) {
        return reading;
    }
    QRgb mark = 0;
    int most = 0;
    for (auto it = markColours.cbegin(); it != markColours.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            mark = it.key();
        }
    }
    reading.mark = QColor::fromRgb(mark);
    // The colours right next to the mark's whole pixels, outside the mark
    // (its own edge pixels are blends of it and are left out).
    QHash<QRgb, int> touched;
    int touches = 0;
    reading.inset = std::max(shown.width(), shown.height());
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != mark || shown.pixel(x, y) == hidden.pixel(x, y)) {
                continue;
            }
            reading.inset = std::min({reading.inset, x, y, shown.width() - 1 - x, shown.height() - 1 - y});
            for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const QPoint next = QPoint(x, y) + step;
                if (shown.rect().contains(next) && shown.pixel(next) == hidden.pixel(next)) {
                    ++touched[shown.pixel(next)];
                    ++touches;
                }
            }
        }
    }
    for (auto it = touched.cbegin(); it != touched.cend(); ++it) {
        if (it.value() * 20 < touches) {
            continue;  // A stray blend at a corner.
        }
        const double ratio = test::contrastRatio(reading.mark, QColor::fromRgb(it.key()));
        if (ratio < reading.ratio) {
            reading.ratio = ratio;
            reading.nearest = QColor::fromRgb(it.key());
        }
    }
    return reading;
}

QString stopName(const QWidget* widget) {
    if (widget == nullptr) {
        return QStringLiteral("<nothing>");
    }
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button != nullptr && !button->text().isEmpty()) {
        return name + QStringLiteral(" \"") + button->text() + QStringLiteral("\"");
    }
    return name;
}

enum class MarkedDialog { confirmation, deck, bulk, externalSources };

struct MarkRow {
    const char* name;
    MarkedDialog dialog;
    ThemeMode mode;

    friend void PrintTo(const MarkRow& row, std::ostream* out) { *out << row.name; }
};

QCoro::Task<void> runDeckDialog(QWidget* context) {
    DeckDialogOptions options;
    options.title = QStringLiteral("New deck");
    options.confirmLabel = QStringLiteral("Create");
    co_await showDeckDialog(context, std::move(options));
}

class FocusMarkDialogTest : public testing::TestWithParam<MarkRow> {
protected:
    FocusMarkDialogTest() {
        appThemeMode().set(GetParam().mode);
        m_host.resize(900, 900);
        m_host.show();
        m_host.activateWindow();
        EXPECT_TRUE(test::waitUntilActive(m_host));
        // The dialog is opened from the keyboard, as a keyboard user does.
        QTest::keyClick(&m_host, Qt::Key_Shift);
    }

    ~FocusMarkDialogTest() override {
        for (int round = 0; round < 3; ++round) {
            for (QDialog* dialog : m_host.findChildren<QDialog*>()) {
                if (dialog->isVisible()) {
                    dialog->reject();
                }
            }
            test::settle();
        }
        m_owned.reset();
        appThemeMode().set(ThemeMode::light);
        m_applier.reset();
    }

    QDialog* open() {
        switch (GetParam().dialog) {
            case MarkedDialog::confirmation: {
                Question question{
                    .name = QStringLiteral("markQuestion"),
                    .title = QStringLiteral("Delete deck?"),
                    .message = QStringLiteral("Its phrases go with it."),
                    .answers = {QuestionAnswer{QStringLiteral("Cancel"), QStringLiteral("cancel")},
                                QuestionAnswer{.label = QStringLiteral("Delete"),
                                               .key = QStringLiteral("delete"),
                                               .emphasised = true}},
                    .safeAnswer = 0};
                m_question = std::make_unique<test::TaskProbe<std::optional<std::size_t>>>(
                    askQuestion(&m_host, std::move(question)));
                test::settle();
                return m_host.findChild<QDialog*>(QStringLiteral("markQuestion"));
            }
            case MarkedDialog::deck:
                m_deck = std::make_unique<test::TaskProbe<void>>(runDeckDialog(&m_host));
                test::settle();
                return m_host.findChild<DeckDialog*>();
            case MarkedDialog::bulk: {
                auto dialog = std::make_unique<AddPhraseBulkDialog>(
                    [](std::vector<app::BulkPhrase>) -> QCoro::Task<void> { co_return; }, [] {}, &m_host);
                dialog->show();
                dialog->activateWindow();
                m_owned = std::move(dialog);
                return m_owned.get();
            }
            case MarkedDialog::externalSources: {
                auto dialog = std::make_unique<ExternalSourcesDialog>(
                    QStringLiteral("Hund"), "deu", std::vector<std::string>{"eng"},
                    [](const QUrl&) { return true; }, &m_host);
                dialog->show();
                dialog->activateWindow();
                m_owned = std::move(dialog);
                return m_owned.get();
            }
        }
        return nullptr;
    }

    test::ScopedAppStyle m_style;
    // As the application applies the theme, without its fade.
    std::unique_ptr<ThemeApplier> m_applier = std::make_unique<ThemeApplier>(nullptr);
    QWidget m_host;
    std::unique_ptr<test::TaskProbe<std::optional<std::size_t>>> m_question;
    std::unique_ptr<test::TaskProbe<void>> m_deck;
    std::unique_ptr<QDialog> m_owned;
};

TEST_P(FocusMarkDialogTest, EveryStopShowsAMarkThatStandsOutAndIsNotTheDefaultOutline) {
    QDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(test::waitUntilActive(*dialog));
    test::settle();

    std::vector<std::string> faults;
    std::vector<QWidget*> visited;
    for (int tabs = 0; tabs < 40; ++tabs) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "after " << tabs << " Tabs";
        if (std::find(visited.begin(), visited.end(), focused) != visited.end()) {
            break;  // Round once.
        }
        visited.push_back(focused);
        if ((focused->focusPolicy() & Qt::TabFocus) == 0) {
            // The dialog's own holder of the keys at opening, no stop.
            QTest::keyClick(focused, Qt::Key_Tab);
            test::settle();
            continue;
        }
        const MarkReading mark = readMark(*focused);
        std::ostringstream at;
        at << "after " << tabs << " Tabs, " << stopName(focused).toStdString() << ": ";
        if (mark.pixels == 0) {
            faults.push_back(at.str() + "no focus mark");
        } else {
            if (mark.ratio < 3.0) {
                std::ostringstream fault;
                fault << at.str() << "mark " << mark.mark.name().toStdString() << " at " << mark.ratio
                      << ":1 on " << mark.nearest.name().toStdString();
                faults.push_back(fault.str());
            }
            if (qobject_cast<QPushButton*>(focused) != nullptr && mark.inset < 2) {
                faults.push_back(at.str() + "mark on the edge, where the default button's outline is");
            }
        }
        if (const std::optional<QString> folder = test::screenshotFolder(); folder && tabs < 3) {
            picture(*dialog).save(QStringLiteral("%1/focus_mark_%2_%3tabs.png")
                                      .arg(*folder, QString::fromUtf8(GetParam().name))
                                      .arg(tabs));
        }
        QTest::keyClick(focused, Qt::Key_Tab);
        test::settle();
    }
    EXPECT_GE(visited.size(), 2U);
    std::string all;
    for (const std::string& fault : faults) {
        all += fault + "\n";
    }
    EXPECT_TRUE(faults.empty()) << all;
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, FocusMarkDialogTest,
    testing::Values(MarkRow{"ConfirmationLight", MarkedDialog::confirmation, ThemeMode::light},
                    MarkRow{"ConfirmationDark", MarkedDialog::confirmation, ThemeMode::dark},
                    MarkRow{"DeckDialogLight", MarkedDialog::deck, ThemeMode::light},
                    MarkRow{"DeckDialogDark", MarkedDialog::deck, ThemeMode::dark},
                    MarkRow{"BulkDialogLight", MarkedDialog::bulk, ThemeMode::light},
                    MarkRow{"BulkDialogDark", MarkedDialog::bulk, ThemeMode::dark},
                    MarkRow{"ExternalSourcesLight", MarkedDialog::externalSources, ThemeMode::light},
                    MarkRow{"ExternalSourcesDark", MarkedDialog::externalSources, ThemeMode::dark}),
    [](const testing::TestParamInfo<MarkRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace focus_mark_dialog
}  // namespace mivor::ui
