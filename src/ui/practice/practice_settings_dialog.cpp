/*
 * Builds the practice options dialog: a language list and two phrase-count lists in titled panes
 * inside a scroll area, above a Close button. The language entries come from buildLanguageOptions
 * over the deck. fillNumbers refills the minimum and maximum lists together after each pick, so
 * the minimum list offers only numbers up to the chosen maximum and the maximum list only numbers
 * from the chosen minimum. Each pick first updates the dialog's selected value and then reports it
 * to the host callback through callGuarded. showPracticeSettingsDialog opens the dialog as a
 * navigator route and schedules its deletion if it still exists when the route completes.
 */
#include "ui/practice/practice_settings_dialog.h"

#include "core/languages.h"
#include "ui/common/deck_languages.h"
#include "ui/common/guarded_start.h"
#include "ui/common/scroll_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/dialog_route.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/return_key.h"
#include "ui/shell/keyboard_dismiss_pop_scope.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kPracticeSettingsDialogLogger = "main";
constexpr std::int64_t kLowest = 1;
constexpr std::int64_t kHighest = 3;

// The label uses the code's known name when languageNames has it, and otherwise the code itself as
// the name; both cases go through formatLanguageOption.
QString languageOptionLabel(const std::string& code) {
    const auto& names = core::languageNames();
    const auto found = names.find(code);
    return QString::fromStdString(
        core::formatLanguageOption(code, found != names.end() ? found->second : std::string_view(code)));
}

// A titled pane: rounded, filled with the highest surface colour, bordered.
QWidget* pane(const QString& title, const std::vector<QWidget*>& controls, const QString& name) {
    // The object name keeps the style sheet to this one frame: QLabel derives from QFrame, so a
    // bare QFrame selector would also border and fill the heading and the captions.
    auto* box = new QFrame;
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { border-radius: 12px; border: 1px solid palette(mid);"
                                      " background: palette(alternate-base); }")
                           .arg(name));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    auto* heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Medium);
    heading->setFont(font);
    column->addWidget(heading);
    for (QWidget* control : controls) {
        // Left alignment keeps each control at its natural width instead of stretching it across
        // the pane.
        column->addWidget(control, 0, Qt::AlignLeft);
    }
    return box;
}

// Stacks a plain-text caption over the combo box with no outer margins, and sets the passed box's
// own font to 13 px.
QWidget* labelled(const QString& label, QComboBox* box) {
    auto* control = new QWidget;
    auto* column = new QVBoxLayout(control);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    column->addWidget(text);
    QFont font = box->font();
    font.setPixelSize(13);
    box->setFont(font);
    column->addWidget(box);
    return control;
}

// The numbers 1..3 that pass `keep`; all of them when none does (a stored
// value outside 1..3, which the dialog itself never produces).
std::vector<std::int64_t> numbers(const std::function<bool(std::int64_t)>& keep) {
    std::vector<std::int64_t> kept;
    // For minOptions with a selected maximum of 2, this loop keeps 1 and 2, so the minimum list
    // offers "1" and "2".
    for (std::int64_t n = kLowest; n <= kHighest; ++n) {
        if (keep(n)) {
            kept.push_back(n);
        }
    }
    if (kept.empty()) {
        for (std::int64_t n = kLowest; n <= kHighest; ++n) {
            kept.push_back(n);
        }
    }
    return kept;
}

void fillNumberBox(QComboBox* box, const std::vector<std::int64_t>& offered, std::int64_t selected) {
    // While blocked, clearing and refilling emit no index or text change signals, so listeners
    // never see the list empty for a moment.
    const QSignalBlocker blocker(box);
    box->clear();
    for (const std::int64_t n : offered) {
        box->addItem(QString::number(n), QVariant::fromValue<qlonglong>(n));
    }
    const auto found = std::find(offered.begin(), offered.end(), selected);
    // A selection that is not offered shows the first entry, while the dialog's stored value stays
    // as it was. For example, a stored minimum of 5 with 1..3 offered shows "1" but keeps 5.
    box->setCurrentIndex(found != offered.end() ? static_cast<int>(found - offered.begin()) : 0);
}

}  // namespace

std::vector<std::string> buildLanguageOptions(const db::Deck& deck) {
    std::vector<std::string> options{"eng"};
    const std::string& source = deck.sourceLanguage;
    // Only standard codes are offered. "eng" is always first and is never repeated.
    if (core::isStandardLanguage(source) && source != "eng") {
        options.push_back(source);
    }
    std::vector<std::string> targets;
    // Each target is checked against "eng", the source and the targets already kept. For example,
    // source "deu" with targets "fra", "eng", "deu", "fra" and "spa", all standard, gives eng,
    // deu, fra, spa.
    for (const std::string& code : targetLanguagesOr(deck, {})) {
        if (code != "eng" && code != source && core::isStandardLanguage(code) &&
            std::find(targets.begin(), targets.end(), code) == targets.end()) {
            targets.push_back(code);
        }
    }
    std::sort(targets.begin(), targets.end());
    options.insert(options.end(), targets.begin(), targets.end());
    return options;
}

PracticeSettingsDialog::PracticeSettingsDialog(PracticeSettingsDialogFields fields, QWidget* parent)
    : QDialog(parent),
      m_fields(std::move(fields)),
      m_languageOptions(buildLanguageOptions(m_fields.deck)),
      m_selectedMin(m_fields.min),
      m_selectedMax(m_fields.max) {
    setObjectName(QStringLiteral("practiceSettingsDialog"));
    setWindowTitle(tr("Practice options"));
    setModal(true);
    // A stored language that is not among the options falls back to "eng", which is always
    // offered, so the index search below always finds an entry. The host is not told of this
    // fallback until the user picks a language.
    const bool offered = std::find(m_languageOptions.begin(), m_languageOptions.end(), m_fields.taskLanguage) !=
                         m_languageOptions.end();
    m_selectedLanguage = offered ? m_fields.taskLanguage : "eng";

    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("practiceTaskLanguage"));
    for (const std::string& code : m_languageOptions) {
        m_language->addItem(languageOptionLabel(code), QString::fromStdString(code));
    }
    m_language->setCurrentIndex(static_cast<int>(
        std::find(m_languageOptions.begin(), m_languageOptions.end(), m_selectedLanguage) - m_languageOptions.begin()));
    // The items were added in the order of m_languageOptions, so an activated index maps directly
    // to its code.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_selectedLanguage = m_languageOptions.at(static_cast<std::size_t>(index));
        const std::string code = m_selectedLanguage;
        callGuarded([this, code] { m_fields.onTaskLanguageChanged(code); }, kPracticeSettingsDialogLogger,
                    "Changing the task language failed");
    });

    m_min = new QComboBox;
    m_min->setObjectName(QStringLiteral("practiceMinPhrases"));
    m_max = new QComboBox;
    m_max->setObjectName(QStringLiteral("practiceMaxPhrases"));
    fillNumbers();
    // The order matters: store the pick, rebuild both lists so the other list's bounds follow it,
    // then report both values. For example, with the maximum at 3, picking a minimum of 2 narrows
    // the maximum list to 2 and 3, and the callback gets (2, 3).
    connect(m_min, &QComboBox::activated, this, [this](int index) {
        m_selectedMin = m_min->itemData(index).toLongLong();
        fillNumbers();
        callGuarded([this] { m_fields.onPhraseRangeChanged(m_selectedMin, m_selectedMax); },
                    kPracticeSettingsDialogLogger, "Changing the phrase range failed");
    });
    // This mirrors the minimum handler. For example, picking a maximum of 1 narrows the minimum
    // list to 1 alone.
    connect(m_max, &QComboBox::activated, this, [this](int index) {
        m_selectedMax = m_max->itemData(index).toLongLong();
        fillNumbers();
        callGuarded([this] { m_fields.onPhraseRangeChanged(m_selectedMin, m_selectedMax); },
                    kPracticeSettingsDialogLogger, "Changing the phrase range failed");
    });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(pane(tr("Task generation"), {labelled(tr("Task language"), m_language)},
                           QStringLiteral("practiceTaskGenerationPane")));
    column->addWidget(pane(tr("Phrases per task"),
                           {labelled(tr("Minimum phrases per task"), m_min),
                            labelled(tr("Maximum phrases per task"), m_max)},
                           QStringLiteral("practicePhrasesPane")));
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    // With a resizable widget and no horizontal bar, the panes take the width of the view and
    // never scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Its lists are the stops of the keyboard; the view, which would show
    // nothing with the focus, is none (the page keys reach it through the
    // keyboard scrolling from any control).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    auto* scrollController = new ScrollController(this);
    scrollController->attach(scroll);
    auto* keys = new NavigateOnKeys(scrollController, scroll, nullptr, QStringLiteral("PracticeSettingsDialog"));
    // The scroll area reaches the dialog only through keys and scope; scope is the widget added to
    // the layout at stretch 1.
    auto* scope = new KeyboardDismissPopScope(keys, false);

    auto* buttons = new QDialogButtonBox;
    QPushButton* close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("practiceSettingsClose"));
    closesDialogAtReturn(*close);
    // Close has the reject role, so clicking it rejects the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* title = new QLabel(tr("Practice options"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addWidget(scope, 1);
    layout->addWidget(buttons);
    resize(420, 460);
}

// The minimum list is bounded above by the selected maximum, and the maximum list below by the
// selected minimum.
std::vector<std::int64_t> PracticeSettingsDialog::minOptions() const {
    return numbers([this](std::int64_t n) { return n <= m_selectedMax; });
}

std::vector<std::int64_t> PracticeSettingsDialog::maxOptions() const {
    return numbers([this](std::int64_t n) { return n >= m_selectedMin; });
}

// Both lists are rebuilt from the current selections, and each keeps its own selection as the
// current entry when that entry is offered.
void PracticeSettingsDialog::fillNumbers() {
    fillNumberBox(m_min, minOptions(), m_selectedMin);
    fillNumberBox(m_max, maxOptions(), m_selectedMax);
}

QCoro::Task<void> showPracticeSettingsDialog(QWidget* context, PracticeSettingsDialogFields fields) {
    QPointer<AppNavigator> navigator = AppNavigator::of(context);
    if (!navigator) {
        co_return;
    }
    // The QPointer turns null if the dialog is destroyed while the route is awaited, for example
    // together with its parent navigator.
    QPointer<PracticeSettingsDialog> dialog = new PracticeSettingsDialog(std::move(fields), navigator.data());
    co_await showDialogRoute(navigator, dialog.data(), OutsideClick::closes);
    if (dialog) {
        // deleteLater defers destruction to the event loop, so a dialog still inside its own event
        // handling when the route completes is not destroyed under it.
        dialog->deleteLater();
    }
}

}  // namespace mivor::ui
