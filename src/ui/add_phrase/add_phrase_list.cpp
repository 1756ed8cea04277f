/*
 * Shows the add-phrase screen's phrases as cards in a VirtualRowList, with AddPhraseList as the
 * list's source of rows. Each row holds a phrase, whether its details are open, whether it is
 * selected, a serial that keys it in the row list and a revision that touch sets whenever the row
 * changes. The row list asks measureRow for heights without a live card, makeRowWidget for an
 * empty card, and bindRowWidget to fill a card from its row. Cards send every action to the shared
 * AddPhraseListActions; Delete and Skip first ask the user, then call only if the card still
 * exists.
 */
#include "ui/add_phrase/add_phrase_list.h"

#include "core/white_space.h"
#include "ui/add_phrase/add_phrase_texts.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/decode_phrase_answers.h"
#include "ui/common/format_timestamp.h"
#include "ui/common/guarded_start.h"
#include "ui/common/icon_button.h"
#include "ui/common/menu_labels.h"
#include "ui/common/painted_icons.h"
#include "ui/common/phrase_card.h"
#include "ui/common/phrase_metrics_section.h"
#include "ui/common/popup_placement.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/confirm_delete.h"
#include "ui/foundation/opener_button.h"
#include "ui/foundation/phrase_copy_actions.h"
#include "ui/foundation/question_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>
#include <memory>
#include <utility>

// AddPhraseItem is one phrase's card (texts, time, details toggle, options
// menu); AddPhraseList keeps the rows as data under the header, in step
// with the screen's rows: a reset replaces them, an appended page adds
// rows, a replaced or removed row touches its row only. A row that changes
// takes a new revision, so the row list measures it and binds its card
// again. Menu entries call the screen's handlers; a card never sends a
// worker request itself.

namespace mivor::ui {
namespace {

namespace texts = add_phrase_texts;

constexpr const char* kAddPhraseListLogger = "main";
const QColor kAddListBlue(0x21, 0x96, 0xF3);
const QColor kAddListGrey(0x75, 0x75, 0x75);
const QColor kAddListRed(0xF4, 0x43, 0x36);
// Width of the leading column that holds the selection check box in selection mode.
constexpr int kLeadingWidth = 48;

using texts::text;

QString qstr(const std::string& value) {
    return QString::fromStdString(value);
}

// Blank means empty after trimming white space, so "  " counts as no text.
bool isBlankValue(const std::string& value) {
    return core::trimWhiteSpace(value).empty();
}

// A card's open details. Decoded only while open: a closed card never reads
// its history.
QWidget* makeDetails(const db::Phrase& phrase, const core::Clock& clock) {
    // A history that fails to decode shows one line about it in place of the metrics.
    DecodedAnswers decoded = decodePhraseAnswers(phrase);
    if (decoded.failure) {
        return makeUnreadableHistoryLine(*decoded.failure);
    }
    return new PhraseMetricsSection(phrase, std::move(decoded.answers), clock);
}

}  // namespace

// --- One card --------------------------------------------------------------------

AddPhraseItem::AddPhraseItem(db::Phrase phrase, std::shared_ptr<const AddPhraseListActions> actions,
                             bool detailsOpen, bool selectionMode, bool selected, QWidget* parent)
    : QWidget(parent),
      m_phrase(std::move(phrase)),
      m_actions(std::move(actions)),
      m_detailsOpen(detailsOpen),
      m_selectionMode(selectionMode),
      m_selected(selected),
      m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("addPhraseItem"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuildCard();
}

// Rebinding with an equal phrase and the same details state only updates the selection, keeping
// the card and its focus; any other change builds the card anew.
void AddPhraseItem::showRow(db::Phrase phrase, bool detailsOpen, bool selectionMode, bool selected) {
    if (phrase == m_phrase && detailsOpen == m_detailsOpen) {
        setSelection(selectionMode, selected);
        return;
    }
    m_phrase = std::move(phrase);
    m_detailsOpen = detailsOpen;
    m_selectionMode = selectionMode;
    m_selected = selected;
    rebuildCard();
}

// Rebuilds even when the phrase is equal to the current one.
void AddPhraseItem::setPhrase(db::Phrase phrase) {
    m_phrase = std::move(phrase);
    rebuildCard();
}

// Does nothing when the state is unchanged, so no needless rebuild.
void AddPhraseItem::setDetailsOpen(bool open) {
    if (open == m_detailsOpen) {
        return;
    }
    m_detailsOpen = open;
    rebuildCard();
}

// Needs a built card, since m_leading, m_check and m_options come from rebuildCard. In selection
// mode the check column shows and the options button is disabled.
void AddPhraseItem::setSelection(bool selectionMode, bool selected) {
    m_selectionMode = selectionMode;
    m_selected = selected;
    m_leading->setVisible(selectionMode);
    m_check->setChecked(selected);
    m_options->setEnabled(!selectionMode);
}

// Skipped while postponeRepeatTill is later than the clock's now; a time equal to now already
// counts as not skipped.
bool AddPhraseItem::isSkipped() const {
    return m_phrase.postponeRepeatTill > m_actions->clock->now();
}

QWidget* AddPhraseItem::buildDetails() {
    return makeDetails(m_phrase, *m_actions->clock);
}

// Builds a whole new PhraseCard and swaps it in for the old one; m_details, m_options, m_leading
// and m_check are replaced with the new card's controls, so they always refer to the card on
// screen.
void AddPhraseItem::rebuildCard() {
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The eye is blue with the hide tooltip while details are open, and grey with the show tooltip
    // while closed.
    m_details = makeIconButton(eyeIcon(m_detailsOpen ? kAddListBlue : kAddListGrey),
                               text(m_detailsOpen ? texts::kHideDetails : texts::kShowDetails),
                               QStringLiteral("toggleDetails"), trailing);
    connect(m_details, &QToolButton::clicked, this, [this] {
        // The button does not change m_detailsOpen itself; it only calls onQuickViewToggle with
        // the phrase.
        callGuarded([this] { m_actions->onQuickViewToggle(m_phrase); }, kAddPhraseListLogger, "Details toggle failed");
    });
    m_options = makeIconButton(moreVertIcon(kAddListGrey), text(texts::kOptions), QStringLiteral("options"), trailing);
    markOpensOnly(*m_options);
    // The menu is made on first use: a menu per card would cost every page.
    connect(m_options, &QToolButton::clicked, this,
            [this] { startGuarded(openMenu(), kAddPhraseListLogger, "Menu failed"); });
    row->addWidget(m_details);
    row->addWidget(m_options);

    m_leading = new QWidget;
    m_leading->setFixedWidth(kLeadingWidth);
    auto* leadingRow = new QHBoxLayout(m_leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    m_check = new QCheckBox(m_leading);
    m_check->setObjectName(QStringLiteral("selectCheck"));
    // The card takes the tap; the box only shows the state.
    m_check->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_check->setFocusPolicy(Qt::NoFocus);
    leadingRow->addWidget(m_check, 0, Qt::AlignCenter);

    PhraseCardFields fields;
    fields.phrase = m_phrase;
    fields.trailing = trailing;
    fields.leading = m_leading;
    fields.showContent = true;
    // The subtitle is the added prefix followed by the phrase's creation time as formatTimestamp
    // writes it.
    fields.subtitle = text(texts::kAddedPrefix) + formatTimestamp(m_phrase.createdAt);
    fields.margin = QMargins(0, 4, 0, 4);
    fields.borderRadius = 8;
    fields.onTap = [this] {
        callGuarded([this] { m_actions->onTap(m_phrase); }, kAddPhraseListLogger, "Opening the phrase failed");
    };
    if (m_detailsOpen) {
        fields.children.push_back(buildDetails());
    }
    auto* card = new PhraseCard(std::move(fields), this);
    // Each card is named after its phrase's uuid.
    card->setObjectName(qstr("phrase_item_" + m_phrase.phraseUuid));
    // A control of the old card with the focus (the eye whose press opened
    // the details) hands it to the same control of the new one.
    QString focusedControl;
    if (const QWidget* focused = QApplication::focusWidget();
        m_card != nullptr && focused != nullptr && m_card->isAncestorOf(focused)) {
        focusedControl = focused->objectName();
    }
    if (m_card != nullptr) {
        m_layout->removeWidget(m_card);
        // The old card may be running the handler that got here.
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = card;
    m_layout->addWidget(m_card);
    // At once, not when the layout gets round to it: a card bound as the
    // list scrolls is looked at in the same turn.
    m_card->show();
    if (!focusedControl.isEmpty()) {
        // findChild takes the first descendant with that name; when the new card has no such
        // control, as with the details closed, the focus is left alone.
        if (QWidget* again = m_card->findChild<QWidget*>(focusedControl); again != nullptr) {
            again->setFocus(Qt::OtherFocusReason);
        }
    }
    // Applies the stored selection to the new card's check box, leading column and options button.
    setSelection(m_selectionMode, m_selected);
}

// Made once and kept as a child of the card; fillMenu clears it before each opening.
QMenu* AddPhraseItem::menu() {
    if (m_menu == nullptr) {
        m_menu = new QMenu(this);
        applyMenuStyle(*m_menu);
        m_menu->setObjectName(QStringLiteral("addPhraseItemMenu"));
    }
    return m_menu;
}

// Fills the menu right before showing it, so entries such as Skip or Unskip match the phrase at
// that moment; the menu opens under the options button's bottom-left corner.
QCoro::Task<void> AddPhraseItem::openMenu() {
    fillMenu();
    QMenu* shown = menu();
    const QPoint at = m_options->mapToGlobal(QPoint(0, m_options->height()));
    // Under a navigator the menu is a route, so Back closes it first.
    if (AppNavigator* navigator = AppNavigator::of(this)) {
        auto showing = navigator->showMenu(shown, at);
        co_await showing;
    } else {
        // Without a navigator the menu pops up and the task ends without waiting for it to close.
        popupWithinScreen(*shown, at);
    }
}

// menu() runs first, so m_menu is set for the direct m_menu uses below.
void AddPhraseItem::fillMenu() {
    menu()->clear();
    const auto addEntry = [this](QAction* action, const QString& key) {
        action->setObjectName(key);
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, key] { runMenuEntry(key); });
    };
    addEntry(m_menu->addAction(text(texts::kSelect)), QStringLiteral("select"));
    // Delete is a label in red, set apart from the plain entries.
    addEntry(addMenuLabel(*m_menu, MenuLabel{QString(), text(texts::kDelete), kAddListRed}), QStringLiteral("delete"));
    // The menu holds Skip or Unskip, never both, as isSkipped says at fill time.
    if (isSkipped()) {
        addEntry(m_menu->addAction(text(texts::kUnskip)), QStringLiteral("unskip"));
    } else {
        addEntry(m_menu->addAction(text(texts::kSkipFor)), QStringLiteral("skip"));
    }
    addEntry(m_menu->addAction(text(texts::kIForgot)), QStringLiteral("i_forgot"));
    const QString content = qstr(m_phrase.content);
    const QString cue = qstr(m_phrase.cue);
    // Copy and Search entries show only for a content or cue that is not blank.
    if (!isBlankValue(m_phrase.content)) {
        addEntry(addMenuLabel(*m_menu, copyMenuLabel(content, text(texts::kCopyContent))),
                 QStringLiteral("copy_content"));
    }
    if (!isBlankValue(m_phrase.cue)) {
        addEntry(addMenuLabel(*m_menu, copyMenuLabel(cue, text(texts::kCopyCue))), QStringLiteral("copy_cue"));
    }
    if (!isBlankValue(m_phrase.content)) {
        addEntry(addMenuLabel(*m_menu, searchMenuLabel(content)), QStringLiteral("search_content"));
    }
    if (!isBlankValue(m_phrase.cue)) {
        addEntry(addMenuLabel(*m_menu, searchMenuLabel(cue)), QStringLiteral("search_cue"));
    }
}

// Does nothing in selection mode. Skip and Unskip recheck isSkipped, and the copy and search
// entries recheck blankness, because the phrase or the clock may have moved since the menu was
// filled; an unknown key does nothing.
void AddPhraseItem::runMenuEntry(const QString& key) {
    if (m_selectionMode) {
        return;
    }
    const AddPhraseListActions& actions = *m_actions;
    // A copy, so each handler gets the phrase as it was when chosen even if a handler binds this
    // card to another row.
    const db::Phrase phrase = m_phrase;
    const auto run = [](const std::function<void()>& call) {
        callGuarded(call, kAddPhraseListLogger, "Menu entry failed");
    };
    if (key == QLatin1String("select")) {
        run([&] { actions.onSelect(phrase); });
    } else if (key == QLatin1String("delete")) {
        // The delete runs as a task that asks first; the entry returns at once.
        startGuarded(confirmAndDelete(), kAddPhraseListLogger, "Deleting failed");
    } else if (key == QLatin1String("skip") && !isSkipped()) {
        startGuarded(chooseSkip(), kAddPhraseListLogger, "Skipping failed");
    } else if (key == QLatin1String("unskip") && isSkipped()) {
        run([&] { actions.onUnskip(phrase); });
    } else if (key == QLatin1String("i_forgot")) {
        run([&] { actions.onIForgot(phrase); });
    } else if (key == QLatin1String("copy_content") && !isBlankValue(phrase.content)) {
        copyPhraseContent(phrase);
    } else if (key == QLatin1String("copy_cue") && !isBlankValue(phrase.cue)) {
        copyPhraseCue(phrase);
    } else if ((key == QLatin1String("search_content") && !isBlankValue(phrase.content)) ||
               (key == QLatin1String("search_cue") && !isBlankValue(phrase.cue))) {
        const QString query = qstr(key == QLatin1String("search_content") ? phrase.content : phrase.cue);
        run([&] { actions.onSearch(this, query); });
    }
}

// Copies the phrase and the shared actions before awaiting, since the card may be rebound or
// deleted while the question is open; self tells whether the card still exists, and nothing is
// deleted once it is gone.
QCoro::Task<void> AddPhraseItem::confirmAndDelete() {
    const QPointer<AddPhraseItem> self(this);
    const db::Phrase phrase = m_phrase;
    const std::shared_ptr<const AddPhraseListActions> actions = m_actions;
    // The message is the content in double quotes followed by the delete suffix.
    const QString message = QStringLiteral("\"") + qstr(phrase.content) + QStringLiteral("\"") +
                            text(texts::kDeleteMessageSuffix);
    auto asking = confirmDelete(this, message);
    const bool confirmed = co_await asking;
    if (confirmed && self) {
        callGuarded([&] { actions->onDelete(phrase); }, kAddPhraseListLogger, "Deleting failed");
    }
}

// Follows the same pattern as confirmAndDelete: phrase and actions are copied before the question,
// and self must still exist afterwards.
QCoro::Task<void> AddPhraseItem::chooseSkip() {
    const QPointer<AddPhraseItem> self(this);
    const db::Phrase phrase = m_phrase;
    const std::shared_ptr<const AddPhraseListActions> actions = m_actions;
    // Every choice postpones the phrase, so none is the default or the
    // first focus: Enter and Space with nothing moved close without one.
    Question question{.name = QStringLiteral("skipDialog"),
                      .title = text(texts::kSkipFor),
                      .message = QString(),
                      .answers = {},
                      .safeAnswer = std::nullopt,
                      .direction = Qt::Vertical};
    // Three answers named skip_0 to skip_2; the chosen index also picks the hours from kSkipHours.
    const char* labels[] = {"1 hour", "1 day", "1 week"};
    for (int i = 0; i < 3; ++i) {
        question.answers.push_back(QuestionAnswer{text(labels[i]), QStringLiteral("skip_%1").arg(i)});
    }
    auto asking = askQuestion(this, std::move(question));
    const std::optional<std::size_t> choice = co_await asking;
    // No answer, an index past the end of kSkipHours, or a card already gone skips nothing.
    if (choice && *choice < std::size(kSkipHours) && self) {
        const double hours = kSkipHours[*choice];
        callGuarded([&] { actions->onSkip(phrase, hours); }, kAddPhraseListLogger, "Skipping failed");
    }
}

// --- The list --------------------------------------------------------------------

AddPhraseList::AddPhraseList(std::shared_ptr<const AddPhraseListActions> actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    // Stacks the load spinner, the empty label, the failure label, the header, the row list and
    // the spinner for the next page; updateState decides which of them show.
    setObjectName(QStringLiteral("addPhraseList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusyIndicator(this);
    m_spinner->setObjectName(QStringLiteral("listSpinner"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = new QLabel(text(texts::kEmptyList), this);
    m_empty->setObjectName(QStringLiteral("emptyList"));
    m_empty->setTextFormat(Qt::PlainText);
    QFont emptyFont = m_empty->font();
    emptyFont.setPointSize(16);
    m_empty->setFont(emptyFont);
    column->addWidget(m_empty, 0, Qt::AlignHCenter);
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("listLoadFailure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_failure);
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("listHeader"));
    m_header->setTextFormat(Qt::PlainText);
    column->addWidget(m_header);
    // The row list gets this list as its source of row heights and widgets.
    m_rows = new VirtualRowList(*this, this);
    m_rows->setObjectName(QStringLiteral("listRows"));
    column->addWidget(m_rows);
    m_moreSpinner = new BusyIndicator(this);
    m_moreSpinner->setObjectName(QStringLiteral("moreSpinner"));
    column->addWidget(m_moreSpinner, 0, Qt::AlignHCenter);
    updateState();
}

void AddPhraseList::setLoading(bool loading) {
    m_loading = loading;
    updateState();
}

void AddPhraseList::setLoadingMore(bool loadingMore) {
    m_loadingMore = loadingMore;
    updateState();
}

// The label text is set only for a failure; nullopt keeps the old text, but updateState then hides
// the label.
void AddPhraseList::setLoadFailure(std::optional<QString> failure) {
    m_loadFailure = std::move(failure);
    if (m_loadFailure) {
        m_failure->setText(*m_loadFailure);
    }
    updateState();
}

void AddPhraseList::setTotal(std::optional<std::int64_t> total) {
    m_total = total;
    updateState();
}

// rows is true when there is data or a next page is loading. With no data and loading false:
// failure nullopt shows the empty label; failure "" hides both labels; failure "x" shows the
// failure label. The header needs rows and a known total, for example 42 followed by the total
// suffix.
void AddPhraseList::updateState() {
    const bool rows = !m_data.empty() || m_loadingMore;
    m_spinner->setVisible(m_loading);
    m_empty->setVisible(!m_loading && !rows && !m_loadFailure);
    m_failure->setVisible(!m_loading && !rows && m_loadFailure && !m_loadFailure->isEmpty());
    m_header->setVisible(!m_loading && rows && m_total.has_value());
    if (m_total) {
        m_header->setText(QString::number(*m_total) + text(texts::kTotalSuffix));
    }
    m_rows->setVisible(!m_loading && rows);
    m_moreSpinner->setVisible(!m_loading && m_loadingMore);
}

// Each row goes to the row list as its serial, written as a string, with its revision; serials are
// never reused, because m_nextSerial only grows.
void AddPhraseList::syncRows() {
    std::vector<VirtualRowList::Row> listed;
    listed.reserve(m_data.size());
    for (const Row& row : m_data) {
        listed.push_back(VirtualRowList::Row{std::to_string(row.serial), row.revision});
    }
    m_rows->setRows(std::move(listed));
    updateState();
}

void AddPhraseList::resetRows(const std::vector<db::Phrase>& phrases, const std::set<std::string>& quickView,
                              bool selectionMode, const std::set<std::string>& selected) {
    // m_nextSerial is not reset, so rows after a reset get keys never used before.
    m_data.clear();
    appendRows(phrases, quickView, selectionMode, selected);
}

void AddPhraseList::appendRows(const std::vector<db::Phrase>& phrases, const std::set<std::string>& quickView,
                               bool selectionMode, const std::set<std::string>& selected) {
    // A change of selection mode touches every existing row, so their cards rebind with or without
    // the check column.
    if (selectionMode != m_selectionMode) {
        m_selectionMode = selectionMode;
        for (Row& row : m_data) {
            touch(row);
        }
    }
    m_data.reserve(m_data.size() + phrases.size());
    for (const db::Phrase& phrase : phrases) {
        // Details and selection come from the phrase's uuid being in the given sets; the revision
        // starts at 0 until touch sets it.
        Row row{phrase, quickView.contains(phrase.phraseUuid), selected.contains(phrase.phraseUuid),
                ++m_nextSerial, 0};
        touch(row);
        m_data.push_back(std::move(row));
    }
    syncRows();
}

// An index out of range is ignored; the row keeps its details and selected state and gets a new
// revision.
void AddPhraseList::replaceRow(int index, const db::Phrase& phrase) {
    if (index < 0 || index >= rowCount()) {
        return;
    }
    Row& row = m_data[static_cast<std::size_t>(index)];
    row.phrase = phrase;
    touch(row);
    syncRows();
}

// An index out of range is ignored; the remaining rows keep their serials.
void AddPhraseList::removeRow(int index) {
    if (index < 0 || index >= rowCount()) {
        return;
    }
    m_data.erase(m_data.begin() + index);
    syncRows();
}

// Touches only the rows whose details state changes, and does not sync when none does.
void AddPhraseList::setQuickView(const std::set<std::string>& quickView) {
    bool changed = false;
    for (Row& row : m_data) {
        const bool open = quickView.contains(row.phrase.phraseUuid);
        if (open != row.detailsOpen) {
            row.detailsOpen = open;
            touch(row);
            changed = true;
        }
    }
    if (changed) {
        syncRows();
    }
}

// A mode change touches every row; otherwise only rows whose selected state differs are touched.
void AddPhraseList::setSelection(bool selectionMode, const std::set<std::string>& selected) {
    const bool modeChanged = selectionMode != m_selectionMode;
    m_selectionMode = selectionMode;
    bool changed = modeChanged;
    for (Row& row : m_data) {
        const bool chosen = selected.contains(row.phrase.phraseUuid);
        if (modeChanged || chosen != row.selected) {
            row.selected = chosen;
            touch(row);
            changed = true;
        }
    }
    if (changed) {
        syncRows();
    }
}

// The cast relies on the row list's widgets coming from makeRowWidget, which makes AddPhraseItems.
AddPhraseItem* AddPhraseList::item(int index) const {
    if (index < 0 || index >= rowCount()) {
        return nullptr;
    }
    return static_cast<AddPhraseItem*>(m_rows->widgetFor(static_cast<std::size_t>(index)));
}

// One entry per row; a QPointer turns null once its widget is deleted.
std::vector<QPointer<QWidget>> AddPhraseList::cardWidgets() const {
    std::vector<QPointer<QWidget>> cards;
    cards.reserve(m_data.size());
    for (std::size_t i = 0; i < m_data.size(); ++i) {
        cards.emplace_back(m_rows->widgetFor(i));
    }
    return cards;
}

int AddPhraseList::rowIndexAtGlobalY(double y) const { return m_rows->rowIndexAtGlobalY(y); }

// Only for an ancestor that is the row list or contains it; the row's rect moves from row-list
// coordinates into the ancestor's by the row list's offset.
std::optional<QRect> AddPhraseList::rowBox(int index, const QWidget* ancestor) const {
    if (index < 0 || index >= rowCount() || ancestor == nullptr ||
        (ancestor != m_rows && !ancestor->isAncestorOf(m_rows))) {
        return std::nullopt;
    }
    return m_rows->rowRect(static_cast<std::size_t>(index)).translated(m_rows->mapTo(ancestor, QPoint(0, 0)));
}

// Computes a row's height from its data with measurePhraseCard instead of laying out a real card.
// A hidden AddPhraseItem gives the size hints of the trailing buttons and of the leading column,
// which counts only in selection mode. Open details are built hidden, measured at the column width
// and deleted.
int AddPhraseList::measureRow(std::size_t index, int width) {
    if (m_measuringItem == nullptr) {
        // Beside the rows, so its controls measure in their style and font.
        m_measuringItem = new AddPhraseItem(db::Phrase{}, m_actions, false, true, false, m_rows);
        m_measuringItem->setObjectName(QStringLiteral("addPhraseMeasuringItem"));
        m_measuringItem->hide();
    }
    const Row& row = m_data[index];
    PhraseCardFields fields;
    fields.phrase = row.phrase;
    fields.showContent = true;
    fields.subtitle = text(texts::kAddedPrefix) + formatTimestamp(row.phrase.createdAt);
    fields.margin = QMargins(0, 4, 0, 4);
    PhraseCardBoxes boxes;
    boxes.font = m_rows->font();
    boxes.trailing = m_measuringItem->detailsButton()->parentWidget()->sizeHint();
    if (m_selectionMode) {
        boxes.leading = m_measuringItem->checkBox()->parentWidget()->sizeHint();
    }
    if (row.detailsOpen) {
        // The row is captured by reference, so the lambda must run before m_data changes.
        boxes.childrenHeight = [this, &row](int columnWidth) {
            // The details get a parent only to take the row list's style and font; the unique_ptr
            // deletes them after measuring.
            const std::unique_ptr<QWidget> details(makeDetails(row.phrase, *m_actions->clock));
            details->setParent(m_rows);
            details->hide();
            return detailsHeightAtWidth(*details, columnWidth);
        };
    }
    return measurePhraseCard(fields, boxes, width);
}

// An empty card with no parent; bindRowWidget gives it its row.
QWidget* AddPhraseList::makeRowWidget() {
    return new AddPhraseItem(db::Phrase{}, m_actions, false, false, false);
}

// Passes the list's selection mode with the row's own state; showRow keeps the card when only the
// selection changed.
void AddPhraseList::bindRowWidget(QWidget& widget, std::size_t index) {
    const Row& row = m_data[index];
    static_cast<AddPhraseItem&>(widget).showRow(row.phrase, row.detailsOpen, m_selectionMode, row.selected);
}

}  // namespace mivor::ui
