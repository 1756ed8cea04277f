/*
 * Builds the search field row: an options menu (copy, decapitalise, clear), a history button
 * enabled only with a deck, the query field, and a clear button shown only while the field has
 * text. Typing restarts a debounce timer that calls onSearch after kDebounceDelay; Return stops
 * that timer and calls onExplicitSubmit and then onSearch at once. Opening the menu, pressing
 * history, changing the text and moving the cursor report the normalised query to the input
 * history as activity, but only with a deck and while the form is visible.
 */
#include "ui/common/whole_text_field.h"
#include "ui/search/search_form.h"

#include "core/white_space.h"
#include "ui/common/decapitalise_text.h"
#include "ui/common/guarded_start.h"
#include "ui/common/menu_labels.h"
#include "ui/common/painted_icons.h"
#include "ui/common/palette_follower.h"
#include "ui/common/primary_clipboard.h"
#include "ui/common/ui_timer.h"
#include "ui/input_history/input_history_controller.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/opener_button.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace mivor::ui {
namespace {

constexpr const char* kSearchFormLogger = "mivor_search";

}  // namespace

SearchForm::SearchForm(SearchFormHandlers handlers, UiTimerFactory* timers, QWidget* parent)
    : QWidget(parent),
      m_handlers(std::move(handlers)),
      m_debounce((timers != nullptr ? timers : &systemUiTimerFactory())->createTimer()) {
    setObjectName(QStringLiteral("search_form"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("search_options_menu_button"));
    m_menuButton->setToolTip(tr("Search options"));
    followPaletteIcon(*m_menuButton, QPalette::ButtonText,
                      [](const QColor& colour) { return moreVertIcon(colour); });
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_menuButton);
    applyMenuStyle(*m_menu);
    // Each action has the form as its context object, so the connection ends when the form is
    // destroyed.
    m_menu->addAction(tr("Copy"), this, [this] { copy(); });
    m_menu->addAction(tr("Decapitalise"), this, [this] { decapitalise(); });
    m_menu->addAction(tr("Clear"), this, [this] { clear(); });
    connect(m_menu, &QMenu::aboutToShow, this, [this] { emitActivityEvent(); });
    m_menuButton->setMenu(m_menu);
    row->addWidget(m_menuButton);

    m_historyButton = new QToolButton(this);
    m_historyButton->setObjectName(QStringLiteral("search_history_button"));
    m_historyButton->setToolTip(tr("History"));
    markOpensOnly(*m_historyButton);
    followPaletteIcon(*m_historyButton, QPalette::ButtonText,
                      [](const QColor& colour) { return historyIcon(colour); });
    connect(m_historyButton, &QToolButton::clicked, this, [this] {
        emitActivityEvent();
        callGuarded(m_handlers.onHistoryPressed, kSearchFormLogger, "History failed");
    });
    row->addWidget(m_historyButton);

    m_field = new QLineEdit(this);
    // A query is searched, and kept in the history, as the field holds it.
    takeWholeText(*m_field);
    m_field->setObjectName(QStringLiteral("search_query_field"));
    m_field->setPlaceholderText(tr("Search"));
    // textEdited fires only on the user's edits, so clear() and decapitalise(), which set the text
    // from code, start no debounced search; textChanged below fires for both and only updates the
    // clear button and reports activity.
    connect(m_field, &QLineEdit::textEdited, this, [this] { onEdited(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_field, &QLineEdit::textChanged, this, [this] { onChanged(); });
    connect(m_field, &QLineEdit::cursorPositionChanged, this, [this] { emitActivityEvent(); });
    row->addWidget(m_field, 1);

    m_clearButton = new QToolButton(this);
    m_clearButton->setObjectName(QStringLiteral("search_clear_button"));
    m_clearButton->setToolTip(tr("Clear"));
    followPaletteIcon(*m_clearButton, QPalette::ButtonText,
                      [](const QColor& colour) { return closeIcon(colour); });
    m_clearButton->setAutoRaise(true);
    connect(m_clearButton, &QToolButton::clicked, this, [this] { clear(); });
    row->addWidget(m_clearButton);

    // Starts without a deck, which disables the history button until setDeckUuid gives one.
    setDeckUuid(std::nullopt);
    updateLook();
}

SearchForm::~SearchForm() {
    // Stopped so that a pending debounce cannot call onSearch after the form is gone.
    m_debounce->stop();
}

bool SearchForm::isDebouncing() const {
    return m_debounce->isActive();
}

void SearchForm::setDeckUuid(std::optional<std::string> deckUuid) {
    m_deckUuid = std::move(deckUuid);
    m_historyButton->setEnabled(m_deckUuid.has_value());
}

void SearchForm::setQueryInvalid(bool invalid) {
    // An unchanged state skips reapplying the style sheet.
    if (m_invalid == invalid) {
        return;
    }
    m_invalid = invalid;
    updateLook();
}

void SearchForm::updateLook() {
    m_field->setStyleSheet(m_invalid ? QStringLiteral("QLineEdit { border: 2px solid #d32f2f; border-radius: 4px; "
                                                      "padding: 4px; }")
                                     : QStringLiteral("QLineEdit { padding: 4px; } QLineEdit:focus { border: 2px "
                                                      "solid #2196f3; border-radius: 4px; }"));
    m_clearButton->setVisible(!m_field->text().isEmpty());
}

void SearchForm::onEdited() {
    // Stopped and started again, so each edit pushes the search back by the full delay: only an
    // edit followed by kDebounceDelay without another one searches.
    m_debounce->stop();
    m_debounce->start(kDebounceDelay, [this] { callGuarded(m_handlers.onSearch, kSearchFormLogger, "Search failed"); });
}

void SearchForm::submit() {
    // Stopping first keeps a pending debounced search from running a second time after this one.
    m_debounce->stop();
    callGuarded(m_handlers.onExplicitSubmit, kSearchFormLogger, "Submit failed");
    callGuarded(m_handlers.onSearch, kSearchFormLogger, "Search failed");
}

void SearchForm::onChanged() {
    m_clearButton->setVisible(!m_field->text().isEmpty());
    emitActivityEvent();
}

void SearchForm::clear() {
    m_field->clear();
    m_field->setFocus(Qt::OtherFocusReason);
}

void SearchForm::decapitalise() {
    m_field->setText(decapitaliseText(m_field->text()));
    m_field->setCursorPosition(static_cast<int>(m_field->text().size()));
}

void SearchForm::copy() {
    // The copy runs as a guarded task, so a failure is logged under the search logger and not
    // thrown here.
    startGuarded(PrimaryClipboard::copyToAll(m_field->text()), kSearchFormLogger, "Copy failed");
}

void SearchForm::emitActivityEvent() {
    // No activity is reported without a deck or while the form is hidden.
    if (!m_deckUuid || !isVisible()) {
        return;
    }
    InputHistoryController* history = MivorAppScope::inputHistoryControllerOf(this);
    if (history == nullptr) {
        return;
    }
    const std::string query = core::normalizeSearchQuery(m_field->text().toStdString());
    // In cue mode the query goes into `cue` and `content` stays empty, otherwise the reverse, so
    // only one of the two fields carries the query.
    const bool cue = m_options.field == db::SearchField::cue;
    PendingHistorySubmission submission;
    submission.deckUuid = m_deckUuid;
    submission.type = input_history::v1::HISTORY_TYPE_SEARCH_QUERY;
    submission.content = cue ? std::string() : query;
    submission.cue = cue ? query : std::string();
    history->onActivityEvent(std::move(submission));
}

}  // namespace mivor::ui
