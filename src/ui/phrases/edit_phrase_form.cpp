/*
 * Builds the phrase editor's upper form and connects its controls to the handlers the editor
 * passes in. The constructor assembles the column from top to bottom, and the order matters:
 * buildFieldRow fills m_content, m_cue and their error labels, and the validation rules and signal
 * connections that follow rely on those pointers. Each options menu is rebuilt from menuKeys when
 * it is about to open, and its entries call runMenuEntry. The chosen deck, which setState
 * supplies, decides whether the external sources button is enabled and which language the speech
 * button uses. updateDeckButtons recomputes this whenever the content text or the state changes.
 */
#include "ui/common/whole_text_field.h"
#include "ui/phrases/edit_phrase_form.h"

#include "core/white_space.h"
#include "ui/common/field_pair_tabbing.h"
#include "ui/common/decapitalise_text.h"
#include "ui/common/deck_languages.h"
#include "ui/common/decode_phrase_answers.h"
#include "ui/common/guarded_start.h"
#include "ui/common/icon_button.h"
#include "ui/common/menu_labels.h"
#include "ui/common/painted_icons.h"
#include "ui/common/palette_follower.h"
#include "ui/common/phrase_metrics_section.h"
#include "ui/common/primary_clipboard.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/dictionary/dictionary_icons.h"
#include "ui/dictionary/external_sources.h"
#include "ui/foundation/opener_button.h"
#include "ui/speech/tts_play_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

// The editor's form: the deck row, the two text fields with their option
// menus and History buttons, the metrics and the action row copy. It owns
// the fields' text and nothing else: the deck choice and the busy flag come
// from the editor through setState(), and its buttons call the editor's
// handlers. It never reads or writes the phrase: saving, reloading and
// deleting are the editor's; its own work is speech, copying and opening
// the external sources for the chosen deck.

namespace mivor::ui {
namespace {

// Logger name given to each callGuarded and startGuarded call in this file, together with a short
// label for what failed.
constexpr const char* kEditPhraseFormLogger = "main";
// Fixed grey for the search, globe and more-vert icons; the History icon takes its colour from the
// palette instead.
const QColor kEditFormGrey(0x75, 0x75, 0x75);

// A field is blank when trimming leaves nothing, so "   " is treated the same as "".
bool isBlankField(const QString& value) {
    return core::trimWhiteSpace(value.toStdString()).empty();
}

}  // namespace

// Both out-parameters are set before the function returns, so the caller can connect their clicks
// right away. Prefix "form_i_forgot" yields the names "form_i_forgot_delete",
// "form_i_forgot_iforgot" and "form_i_forgot_save".
QWidget* makeEditPhraseActionRow(const QString& keyPrefix, QPushButton*& deleteButton, QPushButton*& iForgotButton,
                                 QPushButton*& saveButton, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The leading stretch pushes the three buttons to the right edge.
    layout->addStretch(1);
    deleteButton = new QPushButton(QStringLiteral("Delete"), row);
    deleteButton->setObjectName(keyPrefix + QStringLiteral("_delete"));
    deleteButton->setStyleSheet(QStringLiteral("QPushButton { background-color: #d32f2f; color: white; padding: 6px "
                                               "16px; border-radius: 4px; } QPushButton:disabled { background-color: "
                                               "#bdbdbd; }"));
    iForgotButton = new QPushButton(QStringLiteral("I forgot"), row);
    iForgotButton->setObjectName(keyPrefix + QStringLiteral("_iforgot"));
    iForgotButton->setToolTip(
        QStringLiteral("Record a wrong answer \u2014 reschedules this phrase for an early review."));
    // Both only ask first.
    markOpensOnly(*deleteButton);
    markOpensOnly(*iForgotButton);
    saveButton = new QPushButton(QStringLiteral("Save"), row);
    saveButton->setObjectName(keyPrefix + QStringLiteral("_save"));
    layout->addWidget(deleteButton);
    layout->addWidget(iForgotButton);
    layout->addWidget(saveButton);
    return row;
}

EditPhraseForm::EditPhraseForm(EditPhraseFormActions actions, TtsController* ttsController,
                               const core::Clock& clock, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_ttsController(ttsController) {
    setObjectName(QStringLiteral("editPhraseForm"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(buildDeckRow());
    m_column->addSpacing(26);
    m_column->addWidget(buildFieldRow(Field::content));
    m_column->addSpacing(16);
    m_column->addWidget(buildFieldRow(Field::cue));
    m_column->addSpacing(24);
    // Starts with an empty phrase and no answers; the first setState supplies the real data.
    m_metrics = new PhraseMetricsSection(db::Phrase{}, {}, clock, this);
    m_column->addWidget(m_metrics);
    // Created empty and hidden so that it has a slot in the column; setState replaces it in place
    // when a history failure arrives.
    m_unreadable = makeUnreadableHistoryLine(std::string(), this);
    m_unreadable->hide();
    m_column->addWidget(m_unreadable);
    m_actionRow = buildActionRow();
    m_column->addWidget(m_actionRow);

    // Both fields check the same rule against both texts. When both are blank, a message appears
    // under each field, and text in either one clears both messages at the next validation.
    m_validation.addField([this] { return fieldsMessage(m_content->text(), m_cue->text()); }, m_contentError);
    m_validation.addField([this] { return fieldsMessage(m_content->text(), m_cue->text()); }, m_cueError);
    // The deck check relies on the dropdown's validator given in buildDeckRow, which rejects an
    // absent selection.
    m_validation.addCheck([this] { return m_deckDropdown->validate(); });

    // Return in the content field moves focus to the cue; Return in the cue field saves, just like
    // the Save button.
    connect(m_content, &QLineEdit::returnPressed, this, [this] { m_cue->setFocus(Qt::TabFocusReason); });
    connect(m_cue, &QLineEdit::returnPressed, this,
            [this] { callGuarded(m_actions.onSave, kEditPhraseFormLogger, "Save failed"); });
    // Keeps the speech button's text in step with every edit of the content.
    connect(m_content, &QLineEdit::textChanged, this, [this] { updateDeckButtons(); });
    // Nothing has come through setState yet, so no deck is chosen and the external sources button
    // starts disabled.
    updateDeckButtons();
}

QWidget* EditPhraseForm::buildDeckRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    // Only the horizontal scroll bar can appear, so a narrow window scrolls the buttons sideways
    // rather than wrapping them.
    auto* strip = new QScrollArea(row);
    strip->setObjectName(QStringLiteral("editPhraseButtonStrip"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    // No Tab stop of its own (it would show nothing): Tab goes to its
    // buttons, and the strip scrolls each into view.
    strip->setFocusPolicy(Qt::NoFocus);
    auto* buttons = new QWidget(strip);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_searchButton = makeIconButton(searchIcon(kEditFormGrey), QStringLiteral("Open in Search"),
                                    QStringLiteral("openInSearch"), buttons);
    // The query is the content's normalised text at the moment of the click; without an onSearch
    // handler the click does nothing.
    connect(m_searchButton, &QToolButton::clicked, this, [this] {
        if (m_actions.onSearch) {
            callGuarded([this] { m_actions.onSearch(this, normalisedContent()); }, kEditPhraseFormLogger,
                        "Search failed");
        }
    });
    m_externalButton = makeIconButton(globeIcon(kEditFormGrey), QStringLiteral("Open in external sources"),
                                      QStringLiteral("openInExternalSources"), buttons);
    markOpensOnly(*m_externalButton);
    connect(m_externalButton, &QToolButton::clicked, this, [this] { openExternalSources(); });
    buttonRow->addWidget(m_searchButton);
    buttonRow->addWidget(m_externalButton);
    // Without a controller m_speech stays null, and updateDeckButtons checks for that.
    if (m_ttsController != nullptr) {
        m_speech = new TtsPlayButton(m_ttsController, QStringLiteral("Play audio"), {}, buttons);
        m_speech->setObjectName(QStringLiteral("editPhraseSpeech"));
        buttonRow->addWidget(m_speech);
    }
    buttonRow->addStretch(1);
    strip->setWidget(buttons);
    // Stretch factors 4 and 6 split the row's width between the button strip and the deck side.
    layout->addWidget(strip, 4);

    auto* deckSide = new QHBoxLayout;
    deckSide->addStretch(1);
    auto* label = new QLabel(QStringLiteral("Deck:"), row);
    QFont font = label->font();
    font.setPointSize(12);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    deckSide->addWidget(label);
    // Starts with no deck list and no selection. A choice goes to the editor, and the editor
    // returns it through setState.
    m_deckDropdown = new DeckDropdown(
        std::nullopt, std::nullopt,
        [this](const std::string& uuid) {
            if (m_actions.onDeckChanged) {
                m_actions.onDeckChanged(uuid);
            }
        },
        [](const std::optional<std::string>& uuid) -> std::optional<QString> {
            // An absent uuid is the only case that fails; any chosen uuid passes.
            if (!uuid) {
                return QStringLiteral("Please choose a deck");
            }
            return std::nullopt;
        },
        row);
    m_deckDropdown->setObjectName(QStringLiteral("editPhraseDeckDropdown"));
    m_deckDropdown->setMaximumWidth(220);
    deckSide->addWidget(m_deckDropdown);
    layout->addLayout(deckSide, 6);
    return row;
}

// Row 0 holds the options button, the History button and the field; row 1 holds the error label
// under the field, and column 2 takes the spare width.
QWidget* EditPhraseForm::buildFieldRow(Field which) {
    const bool isContent = which == Field::content;
    auto* row = new QWidget(this);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);

    auto* options = makeIconButton(moreVertIcon(kEditFormGrey),
                                   isContent ? QStringLiteral("Phrase options") : QStringLiteral("Cue options"),
                                   isContent ? QStringLiteral("contentOptions") : QStringLiteral("cueOptions"), row);
    auto* menu = new QMenu(options);
    applyMenuStyle(*menu);
    menu->setObjectName(isContent ? QStringLiteral("contentMenu") : QStringLiteral("cueMenu"));
    options->setMenu(menu);
    options->setPopupMode(QToolButton::InstantPopup);
    options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // Rebuilt on every opening so that the entries match the field's current text.
    connect(menu, &QMenu::aboutToShow, this, [this, which] { fillMenu(which); });

    auto* history = makeIconButton(
        QIcon(), QStringLiteral("History"),
        isContent ? QStringLiteral("contentHistory") : QStringLiteral("cueHistory"), row);
    followPaletteIcon(*history, QPalette::ButtonText,
                      [](const QColor& colour) { return historyIcon(colour); });
    markOpensOnly(*history);
    // isContent is captured so that each History button calls its own field's handler.
    connect(history, &QToolButton::clicked, this, [this, isContent] {
        callGuarded(isContent ? m_actions.onContentHistory : m_actions.onCueHistory, kEditPhraseFormLogger,
                    "History failed");
    });

    auto* field = new QLineEdit(row);
    // takeWholeText comes from whole_text_field.h and applies to this line edit.
    takeWholeText(*field);
    field->setObjectName(isContent ? QStringLiteral("edit_phrase_content_field")
                                   : QStringLiteral("edit_phrase_cue_field"));
    field->setPlaceholderText(isContent ? QStringLiteral("Phrase\u2026") : QStringLiteral("Cue\u2026"));
    // Routes key events through eventFilter so that Tab can move between the two fields.
    field->installEventFilter(this);

    auto* error = new FieldErrorLabel(row);
    grid->addWidget(options, 0, 0);
    grid->addWidget(history, 0, 1);
    grid->addWidget(field, 0, 2);
    grid->addWidget(error, 1, 2);
    grid->setColumnStretch(2, 1);

    (isContent ? m_content : m_cue) = field;
    (isContent ? m_contentMenu : m_cueMenu) = menu;
    (isContent ? m_contentHistory : m_cueHistory) = history;
    (isContent ? m_contentError : m_cueError) = error;
    return row;
}

QWidget* EditPhraseForm::buildActionRow() {
    auto* holder = new QWidget(this);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 24, 0, 0);
    // makeEditPhraseActionRow fills m_delete, m_iForgot and m_save before the connections below
    // use them.
    layout->addWidget(makeEditPhraseActionRow(QStringLiteral("form_i_forgot"), m_delete, m_iForgot, m_save, holder));
    connect(m_delete, &QPushButton::clicked, this,
            [this] { callGuarded(m_actions.onDelete, kEditPhraseFormLogger, "Delete failed"); });
    connect(m_iForgot, &QPushButton::clicked, this,
            [this] { callGuarded(m_actions.onIForgot, kEditPhraseFormLogger, "I forgot failed"); });
    connect(m_save, &QPushButton::clicked, this,
            [this] { callGuarded(m_actions.onSave, kEditPhraseFormLogger, "Save failed"); });
    return holder;
}

// Takes the editor's whole state each time and redraws from it; the form keeps only the copy in
// m_state.
void EditPhraseForm::setState(EditPhraseFormState state) {
    m_state = std::move(state);
    // Handing the same list again would close a menu the user has open.
    if (m_deckDropdown->decks() != m_state.decks) {
        m_deckDropdown->setDecks(m_state.decks);
    }
    m_deckDropdown->setLoadFailed(m_state.decksFailed);
    m_deckDropdown->setSelectedUuid(m_state.selectedDeckUuid);
    // The line is deleted and recreated because its text is fixed when it is made; inserting it at
    // the old index keeps it between the metrics and the action row.
    if (m_state.historyFailure) {
        m_metrics->hide();
        const int at = m_column->indexOf(m_unreadable);
        delete m_unreadable;
        m_unreadable = makeUnreadableHistoryLine(*m_state.historyFailure, this);
        m_column->insertWidget(at, m_unreadable);
    } else {
        m_unreadable->hide();
        m_metrics->setData(m_state.phrase, m_state.answers);
        m_metrics->show();
    }
    // A phrase with no answers hides the row.
    m_actionRow->setVisible(!m_state.answers.empty());
    m_delete->setEnabled(!m_state.busy);
    m_iForgot->setEnabled(!m_state.busy);
    // The deck list or selection may have changed, so the external button and the speech language
    // are updated again.
    updateDeckButtons();
}

// Either field holding text is enough: content "  " with cue "dom" gives no message, while "" and
// " " give one.
std::optional<QString> EditPhraseForm::fieldsMessage(const QString& content, const QString& cue) {
    if (isBlankField(content) && isBlankField(cue)) {
        return QStringLiteral("Enter a phrase in the target language and/or its translation");
    }
    return std::nullopt;
}

// Trims the content and turns inner runs of white space into one space, so "  a   b " becomes "a
// b".
std::string EditPhraseForm::normalisedContent() const {
    return core::normalizeSearchQuery(m_content->text().toStdString());
}

// Returns null when the decks are not loaded, nothing is selected, or the selected uuid is not in
// the list. The pointer points into m_state and is only good until the next setState.
const db::Deck* EditPhraseForm::chosenDeck() const {
    if (!m_state.decks || !m_state.selectedDeckUuid) {
        return nullptr;
    }
    for (const db::Deck& deck : *m_state.decks) {
        if (deck.deckUuid == *m_state.selectedDeckUuid) {
            return &deck;
        }
    }
    return nullptr;
}

void EditPhraseForm::updateDeckButtons() {
    const db::Deck* deck = chosenDeck();
    m_externalButton->setEnabled(deck != nullptr);
    if (m_speech != nullptr) {
        // With no chosen deck, the language passed is an empty QString.
        m_speech->setSource(QString::fromStdString(normalisedContent()),
                            deck != nullptr ? QString::fromStdString(deck->sourceLanguage) : QString());
    }
}

void EditPhraseForm::openExternalSources() {
    const db::Deck* deck = chosenDeck();
    // The button is disabled in this case too; this check covers any other caller.
    if (deck == nullptr) {
        return;
    }
    // The target languages fall back to an empty list when the deck has none.
    startGuarded(showExternalSourcesDialog(this, QString::fromStdString(normalisedContent()), deck->sourceLanguage,
                                           targetLanguagesOr(*deck, {})),
                 kEditPhraseFormLogger, "External sources failed");
}

QStringList EditPhraseForm::menuKeys(Field which) const {
    QStringList keys;
    // Copy and search are offered only for text that is not blank, so a blank field's menu lists
    // decapitalise, swap and clear.
    if (!isBlankField(field(which)->text())) {
        keys << QStringLiteral("copy")
             << (which == Field::content ? QStringLiteral("search_content") : QStringLiteral("search_cue"));
    }
    keys << QStringLiteral("decapitalise") << QStringLiteral("swap") << QStringLiteral("clear");
    return keys;
}

void EditPhraseForm::fillMenu(Field which) {
    QMenu* target = menu(which);
    // Removes the previous opening's actions before adding the current ones.
    target->clear();
    const QString value = field(which)->text();
    for (const QString& key : menuKeys(which)) {
        QAction* action = nullptr;
        if (key == QLatin1String("copy")) {
            action = addMenuLabel(*target, copyMenuLabel(value, which == Field::content ? QStringLiteral("Copy content")
                                                                                        : QStringLiteral("Copy cue")));
        } else if (key.startsWith(QLatin1String("search_"))) {
            action = addMenuLabel(*target, searchMenuLabel(value));
        } else if (key == QLatin1String("decapitalise")) {
            action = target->addAction(QStringLiteral("Decapitalise"));
        } else if (key == QLatin1String("swap")) {
            action = target->addAction(QStringLiteral("Swap"));
        } else {
            action = target->addAction(QStringLiteral("Clear"));
        }
        // The object name and data both carry the key, so an action can be found by name and
        // matched back to its entry.
        action->setObjectName(key);
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, which, key] { runMenuEntry(which, key); });
    }
}

// runMenuEntry is public and can be called without the menu, so copy and search check for blank
// text again here.
void EditPhraseForm::runMenuEntry(Field which, const QString& key) {
    QLineEdit* target = field(which);
    const QString value = target->text();
    if (key == QLatin1String("copy")) {
        if (!isBlankField(value)) {
            startGuarded(PrimaryClipboard::copyToAll(value), kEditPhraseFormLogger, "Copy failed");
        }
    } else if (key == QLatin1String("search_content") || key == QLatin1String("search_cue")) {
        if (!isBlankField(value) && m_actions.onSearch) {
            // The search uses this field's own text (content or cue) in normalised form, not
            // normalisedContent.
            const std::string query = core::normalizeSearchQuery(value.toStdString());
            callGuarded([this, query] { m_actions.onSearch(this, query); }, kEditPhraseFormLogger, "Search failed");
        }
    } else if (key == QLatin1String("decapitalise")) {
        target->setText(decapitaliseText(value));
        // Moves the cursor to the end of the new text.
        target->setCursorPosition(static_cast<int>(target->text().size()));
    } else if (key == QLatin1String("swap")) {
        const QString content = m_content->text();
        m_content->setText(m_cue->text());
        m_cue->setText(content);
    } else if (key == QLatin1String("clear")) {
        target->clear();
        // After clearing, focus returns to the emptied field so the user can type again right
        // away.
        target->setFocus(Qt::OtherFocusReason);
    }
}

bool EditPhraseForm::eventFilter(QObject* watched, QEvent* event) {
    // The field-pair Tab handling decides first; events it does not take go to the default filter.
    return tabWithinFieldPair(watched, event, m_content, m_cue) || QWidget::eventFilter(watched, event);
}

}  // namespace mivor::ui
