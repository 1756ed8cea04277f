/*
 * Builds the new-phrase form: a title, one row per field (options menu button, History button,
 * line edit with a trailing Clear action, error label under the edit), the "Add many..." and "Add"
 * buttons, and a waiting row that starts hidden. Buttons, Enter in the cue and the History buttons
 * hand their work to the host's actions through callGuarded, with a logger name and a failure
 * message. Both fields share one validation rule that flags both while both are blank after
 * trimming. The options menus are rebuilt each time they are about to show, and runMenuEntry acts
 * on the field's text as it is when the entry is chosen.
 */
#include "ui/add_phrase/add_phrase_form.h"

#include "core/white_space.h"
#include "ui/add_phrase/add_phrase_texts.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/field_pair_tabbing.h"
#include "ui/common/decapitalise_text.h"
#include "ui/common/guarded_start.h"
#include "ui/common/icon_button.h"
#include "ui/common/menu_labels.h"
#include "ui/common/painted_icons.h"
#include "ui/common/palette_follower.h"
#include "ui/common/primary_clipboard.h"
#include "ui/common/whole_text_field.h"
#include "ui/foundation/opener_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace mivor::ui {
namespace {

namespace texts = add_phrase_texts;

// Grey of the options icon and of the Clear icon inside the fields.
const QColor kAddFormGrey(0x75, 0x75, 0x75);
constexpr const char* kAddPhraseFormLogger = "main";

using texts::text;

// Blank means empty after core::trimWhiteSpace on the UTF-8 text: "  " is blank, " a " is not.
bool isBlankInput(const QString& value) {
    return core::trimWhiteSpace(value.toStdString()).empty();
}

}  // namespace

AddPhraseForm::AddPhraseForm(AddPhraseFormActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("addPhraseForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* title = new QLabel(text(texts::kFormTitle), this);
    title->setObjectName(QStringLiteral("addPhraseFormTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSize(28);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    // buildRow sets m_content, m_cue and their menus, buttons, clear actions and error labels, so
    // it must run before the validation and the signal hookups below, which read those members.
    column->addWidget(buildRow(Field::content));
    column->addWidget(buildRow(Field::cue));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_addMany = new QPushButton(text(texts::kAddMany), this);
    m_addMany->setObjectName(QStringLiteral("add_phrase_form_add_many_button"));
    m_addMany->setToolTip(text(texts::kAddManyTooltip));
    markOpensOnly(*m_addMany);
    connect(m_addMany, &QPushButton::clicked, this,
            [this] { callGuarded(m_actions.onAddMany, kAddPhraseFormLogger, "Add many failed"); });
    m_add = new QPushButton(text(texts::kAdd), this);
    m_add->setObjectName(QStringLiteral("add_phrase_form_add_button"));
    m_add->setToolTip(text(texts::kAddTooltip));
    connect(m_add, &QPushButton::clicked, this,
            [this] { callGuarded(m_actions.onAdd, kAddPhraseFormLogger, "Add failed"); });
    buttons->addWidget(m_addMany);
    buttons->addWidget(m_add);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The waiting row stays hidden until setWaiting is given decks or worker.
    m_waiting = new QWidget(this);
    m_waiting->setObjectName(QStringLiteral("add_phrase_form_waiting"));
    auto* waitingRow = new QHBoxLayout(m_waiting);
    waitingRow->setContentsMargins(0, 2, 0, 6);
    waitingRow->addStretch(1);
    auto* waitingSpinner = new BusyIndicator(m_waiting);
    waitingSpinner->setStrokeWidth(2);
    waitingSpinner->setFixedSize(16, 16);
    waitingRow->addWidget(waitingSpinner);
    m_waitingText = new QLabel(m_waiting);
    m_waitingText->setObjectName(QStringLiteral("add_phrase_form_waiting_text"));
    m_waitingText->setTextFormat(Qt::PlainText);
    waitingRow->addWidget(m_waitingText);
    waitingRow->addStretch(1);
    m_waiting->hide();
    column->addWidget(m_waiting);

    // Both fields run the same rule, so with content and cue both blank the message shows under
    // each, and text in either field clears both messages.
    m_validation.addField([this] { return fieldsMessage(m_content->text(), m_cue->text()); }, m_contentError);
    m_validation.addField([this] { return fieldsMessage(m_content->text(), m_cue->text()); }, m_cueError);

    // Enter in the content field moves on to the cue with TabFocusReason, as Tab would; Enter in
    // the cue runs the same add as the Add button.
    connect(m_content, &QLineEdit::returnPressed, this, [this] { m_cue->setFocus(Qt::TabFocusReason); });
    connect(m_cue, &QLineEdit::returnPressed, this,
            [this] { callGuarded(m_actions.onAdd, kAddPhraseFormLogger, "Add failed"); });
    // History stays disabled until the host calls setHistoryEnabled(true); the clear buttons start
    // hidden to match the empty fields.
    setHistoryEnabled(false);
    updateClearButtons();
}

// Lays one field out in a grid: options in column 0, History in column 1, the line edit in column
// 2 (the only column that stretches) and its error label under the edit in row 1.
QWidget* AddPhraseForm::buildRow(Field which) {
    const bool isContent = which == Field::content;
    auto* row = new QWidget(this);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(2);

    auto* options =
        makeIconButton(moreVertIcon(kAddFormGrey), text(isContent ? texts::kContentOptions : texts::kCueOptions),
                       isContent ? QStringLiteral("contentOptions") : QStringLiteral("cueOptions"), row);
    // The menu is a child of its options button; its entries come from fillMenu each time it is
    // about to show.
    auto* menu = new QMenu(options);
    applyMenuStyle(*menu);
    menu->setObjectName(isContent ? QStringLiteral("contentMenu") : QStringLiteral("cueMenu"));
    options->setMenu(menu);
    options->setPopupMode(QToolButton::InstantPopup);
    // Removes the arrow Qt draws on a button that has a menu.
    options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    connect(menu, &QMenu::aboutToShow, this, [this, which] { fillMenu(which); });

    auto* history = makeIconButton(
        QIcon(), text(texts::kHistory),
        isContent ? QStringLiteral("contentHistory") : QStringLiteral("cueHistory"), row);
    // The History icon is drawn by the lambda from the palette's ButtonText colour.
    followPaletteIcon(*history, QPalette::ButtonText,
                      [](const QColor& colour) { return historyIcon(colour); });
    markOpensOnly(*history);
    // The row decides once, from isContent, which of the two history actions its button runs.
    connect(history, &QToolButton::clicked, this, [this, isContent] {
        callGuarded(isContent ? m_actions.onContentHistory : m_actions.onCueHistory, kAddPhraseFormLogger,
                    "History failed");
    });

    auto* field = new QLineEdit(row);
    takeWholeText(*field);
    field->setObjectName(isContent ? QStringLiteral("add_phrase_form_phrase_field")
                                   : QStringLiteral("add_phrase_form_cue_field"));
    field->setPlaceholderText(text(isContent ? texts::kContentHint : texts::kCueHint));
    // The form filters each field's events, so eventFilter can move Tab and Backtab between the
    // two fields.
    field->installEventFilter(this);
    // The trailing action is the Clear button inside the field; updateClearButtons shows it only
    // while the field holds text.
    QAction* clear = field->addAction(closeIcon(kAddFormGrey, 18), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("clear"));
    clear->setToolTip(text(texts::kClear));
    clear->setText(text(texts::kClear));
    // Unlike the menu's Clear, this button puts the focus back in the field.
    connect(clear, &QAction::triggered, this, [field] {
        field->clear();
        field->setFocus(Qt::OtherFocusReason);
    });
    // Fires on every change, including setText from Swap and Decapitalise, so the clear buttons
    // always follow the text.
    connect(field, &QLineEdit::textChanged, this, [this] { updateClearButtons(); });

    auto* error = new FieldErrorLabel(row);
    grid->addWidget(options, 0, 0);
    grid->addWidget(history, 0, 1);
    grid->addWidget(field, 0, 2);
    grid->addWidget(error, 1, 2);
    grid->setColumnStretch(2, 1);

    (isContent ? m_content : m_cue) = field;
    (isContent ? m_contentMenu : m_cueMenu) = menu;
    (isContent ? m_contentHistory : m_cueHistory) = history;
    (isContent ? m_contentClear : m_cueClear) = clear;
    (isContent ? m_contentError : m_cueError) = error;
    // The ternaries above store each widget in the content or the cue member, as this row's field
    // decides.
    return row;
}

// Gives the message only when both texts are blank: content "  " with cue "" gives kFieldsEmpty,
// while content "a" with cue "" gives nullopt for both fields.
std::optional<QString> AddPhraseForm::fieldsMessage(const QString& content, const QString& cue) {
    if (isBlankInput(content) && isBlankInput(cue)) {
        return text(texts::kFieldsEmpty);
    }
    return std::nullopt;
}

void AddPhraseForm::setHistoryEnabled(bool enabled) {
    m_contentHistory->setEnabled(enabled);
    m_cueHistory->setEnabled(enabled);
}

// Waiting::nothing leaves the old text in the label and only hides the row; decks and worker set
// their text before the row shows.
void AddPhraseForm::setWaiting(Waiting waiting) {
    switch (waiting) {
        case Waiting::nothing:
            break;
        case Waiting::decks:
            m_waitingText->setText(text(texts::kWaitingForDecks));
            break;
        case Waiting::worker:
            m_waitingText->setText(text(texts::kAddingPhrase));
            break;
    }
    m_waiting->setVisible(waiting != Waiting::nothing);
}

void AddPhraseForm::updateClearButtons() {
    // White space counts: the button shows for any text.
    m_contentClear->setVisible(!m_content->text().isEmpty());
    m_cueClear->setVisible(!m_cue->text().isEmpty());
}

// Clears and refills the menu each time it opens: Copy and Search only while the field's text is
// not blank, then Decapitalise, Swap and Clear always. Each entry's objectName and data are its
// key, and choosing it calls runMenuEntry with that key.
void AddPhraseForm::fillMenu(Field which) {
    QMenu* target = menu(which);
    target->clear();
    const QString value = field(which)->text();
    const auto addEntry = [this, target, which](QAction* action, const QString& key) {
        action->setObjectName(key);
        action->setData(key);
        // The key is captured by copy, because the argument is a temporary that is gone once
        // addEntry returns.
        connect(action, &QAction::triggered, this, [this, which, key] { runMenuEntry(which, key); });
    };
    if (!isBlankInput(value)) {
        const QString fallback = text(which == Field::content ? texts::kCopyContent : texts::kCopyCue);
        addEntry(addMenuLabel(*target, copyMenuLabel(value, fallback)), QStringLiteral("copy"));
        addEntry(addMenuLabel(*target, searchMenuLabel(value)),
                 which == Field::content ? QStringLiteral("search_content") : QStringLiteral("search_cue"));
    }
    addEntry(target->addAction(text(texts::kDecapitalise)), QStringLiteral("decapitalise"));
    addEntry(target->addAction(text(texts::kSwap)), QStringLiteral("swap"));
    addEntry(target->addAction(text(texts::kClear)), QStringLiteral("clear"));
}

// Reads the field's text again rather than trusting the menu's state, so Copy and Search recheck
// blankness; a key it does not know does nothing.
void AddPhraseForm::runMenuEntry(Field which, const QString& key) {
    QLineEdit* target = field(which);
    const QString value = target->text();
    if (key == QLatin1String("copy")) {
        if (!isBlankInput(value)) {
            // The clipboard task is started, not awaited, so the menu entry returns at once.
            startGuarded(PrimaryClipboard::copyToAll(value), kAddPhraseFormLogger, "Copy failed");
        }
    } else if (key == QLatin1String("search_content") || key == QLatin1String("search_cue")) {
        // Search also needs the host to have given an onSearch action; without one the entry does
        // nothing.
        if (!isBlankInput(value) && m_actions.onSearch) {
            callGuarded([this, value] { m_actions.onSearch(this, value); }, kAddPhraseFormLogger, "Search failed");
        }
    } else if (key == QLatin1String("decapitalise")) {
        target->setText(decapitaliseText(value));
        // Puts the cursor at the end of the new text.
        target->setCursorPosition(static_cast<int>(target->text().size()));
    } else if (key == QLatin1String("swap")) {
        // Swap exchanges both fields, whichever field's menu it came from.
        const QString content = m_content->text();
        m_content->setText(m_cue->text());
        m_cue->setText(content);
    } else if (key == QLatin1String("clear")) {
        // The menu's Clear leaves the focus where it is.
        target->clear();
    }
}

// tabWithinFieldPair takes Tab and Backtab across the pair; any event it does not take goes to
// QWidget's default filter.
bool AddPhraseForm::eventFilter(QObject* watched, QEvent* event) {
    return tabWithinFieldPair(watched, event, m_content, m_cue) || QWidget::eventFilter(watched, event);
}

}  // namespace mivor::ui
