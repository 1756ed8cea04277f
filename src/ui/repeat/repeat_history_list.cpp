// The answer-history list. Rows are PhraseCards with HistoryCardTrailing
// controls, kept across updates: row i takes the answer at index i, so a
// grade (every answer one row down) only changes texts and icons. A row's
// menu entries are made when it opens. Callbacks are copied before they
// run, since a callback may hand the list new fields at once.

#include "ui/repeat/repeat_history_list.h"

#include "core/errors.h"
#include "ui/common/decode_phrase_answers.h"
#include "ui/common/format_timestamp.h"
#include "ui/common/guarded_start.h"
#include "ui/common/history_card_trailing.h"
#include "ui/common/layout_now.h"
#include "ui/common/menu_labels.h"
#include "ui/common/painted_icons.h"
#include "ui/common/phrase_card.h"
#include "ui/common/phrase_metrics_section.h"
#include "ui/common/popup_placement.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/opener_button.h"
#include "ui/foundation/phrase_copy_actions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <variant>

namespace mivor::ui {
namespace {

constexpr const char* kRepeatHistoryListLogger = "main";
const QMargins kHistoryCardMargin(0, 6, 0, 6);
constexpr double kCardRadius = 16;
constexpr int kCheckboxBoxWidth = 48;
const QColor kRepeatHistoryGrey(0x75, 0x75, 0x75);
const QColor kRepeatHistoryBlue(0x21, 0x96, 0xF3);

// True for empty or whitespace-only text; such a side gets no copy or search entry.
bool isBlankHistoryText(const std::string& text) {
    return QString::fromStdString(text).trimmed().isEmpty();
}

// What a card's text shows: the content (bold) and cue of a phrase, else the
// uuid as a cue-like line.
db::Phrase shownPhrase(const db::Phrase* phrase, const std::optional<std::string>& uuid) {
    if (phrase != nullptr) {
        return *phrase;
    }
    // A default Phrase with only the uuid as its cue, so the bold content line stays empty; an
    // answer with no uuid gets an empty cue.
    db::Phrase stand;
    stand.cue = uuid.value_or(std::string());
    return stand;
}

// Runs a host callback (copied first) where no exception may escape.
template <typename Callback, typename... Args>
void runCallback(const Callback& callback, const char* what, const Args&... args) {
    if (!callback) {
        return;
    }
    // The copy keeps the function alive while it runs, even if it calls setFields and replaces the
    // member it came from.
    const Callback copy = callback;
    callGuarded([&] { copy(args...); }, kRepeatHistoryListLogger, what);
}

// The 48-px box with a checkbox that shows selected; the checkbox takes no
// input of its own, so a tap on it is a tap on the row.
QWidget* checkboxBox(QCheckBox*& checkbox) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("selectionBox"));
    box->setFixedWidth(kCheckboxBoxWidth);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    checkbox = new QCheckBox(box);
    checkbox->setObjectName(QStringLiteral("selectionCheckbox"));
    // Mouse events reach the card beneath, so the card's own tap toggles selection; NoFocus keeps
    // the checkbox out of the Tab chain.
    checkbox->setAttribute(Qt::WA_TransparentForMouseEvents);
    checkbox->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(checkbox, 0, Qt::AlignCenter);
    return box;
}

}  // namespace

// --- The action card ---------------------------------------------------------------

class RepeatHistoryList::ActionCardView : public QWidget {
public:
    // Parented to the list, so it lives as long as the list; the trailing area holds the plaque,
    // the details eye and the options button.
    explicit ActionCardView(RepeatHistoryList& list) : QWidget(&list), m_list(list) {
        setObjectName(QStringLiteral("actionCard"));
        auto* trailing = new QWidget;
        auto* row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_plaque = new QLabel(trailing);
        m_plaque->setObjectName(QStringLiteral("actionCardPlaque"));
        m_plaque->setTextFormat(Qt::PlainText);
        m_plaque->setAlignment(Qt::AlignCenter);
        QFont font = m_plaque->font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        m_plaque->setFont(font);
        m_plaque->setStyleSheet(QStringLiteral(
            "QLabel { background: rgba(76, 175, 80, 26); border-radius: 8px; padding: 4px 8px; }"));
        row->addWidget(m_plaque);
        m_details = new QToolButton(trailing);
        m_details->setObjectName(QStringLiteral("actionCardDetails"));
        m_details->setAutoRaise(true);
        // The eye only asks the screen to toggle; the new state comes back as actionCardExpanded
        // in the next setFields.
        connect(m_details, &QToolButton::clicked, this, [this] {
            runCallback(m_list.m_fields.onToggleActionCardQuickView,
                        "onToggleActionCardQuickView failed");
        });
        row->addWidget(m_details);
        m_options = new QToolButton(trailing);
        m_options->setObjectName(QStringLiteral("actionCardOptions"));
        m_options->setIcon(moreVertIcon(kRepeatHistoryGrey));
        m_options->setToolTip(QStringLiteral("Options"));
        m_options->setAccessibleName(QStringLiteral("Options"));
        m_options->setAutoRaise(true);
        markOpensOnly(*m_options);
        // The menu is refilled from the current card each time it opens, then placed at the
        // button's lower left corner.
        connect(m_options, &QToolButton::clicked, this, [this] {
            m_list.showMenu(menu(), m_options->mapToGlobal(QPoint(0, m_options->height())));
        });
        row->addWidget(m_options);
        trailing->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);

        // One menu for the card's life: menu() clears and refills it.
        m_menu = new QMenu(this);
        applyMenuStyle(*m_menu);
        m_menu->setObjectName(QStringLiteral("actionCardMenu"));

        PhraseCardFields fields;
        fields.trailing = trailing;
        fields.margin = kHistoryCardMargin;
        fields.borderRadius = kCardRadius;
        fields.showContent = true;
        fields.ownSelectionArea = false;
        fields.onTap = [this] {
            // Until show() has run there is no card, and a tap does nothing.
            if (m_card) {
                runCallback(m_list.m_fields.onActionCardTap, "onActionCardTap failed",
                            actionCardPhrase(*m_card));
            }
        };
        m_phraseCard = new PhraseCard(std::move(fields), this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_phraseCard);
    }

    void show(const RepeatActionCard& card, bool expanded, bool withDetails) {
        const db::Phrase& phrase = actionCardPhrase(card);
        // Read before m_card is replaced, so it compares the old card's phrase with the new one;
        // this decides whether the details must be rebuilt.
        const bool samePhrase = m_card && actionCardPhrase(*m_card) == phrase;
        m_card = card;
        m_phraseCard->setPhrase(shownPhrase(&phrase, phrase.phraseUuid));
        QStringList lines;
        for (const std::string& line : actionCardPlaqueLines(card)) {
            lines.push_back(QString::fromStdString(line));
        }
        m_plaque->setText(lines.join(QLatin1Char('\n')));
        m_details->setVisible(withDetails);
        m_details->setIcon(eyeIcon(expanded ? kRepeatHistoryBlue : kRepeatHistoryGrey));
        const QString tooltip = expanded ? QStringLiteral("Hide phrase details")
                                         : QStringLiteral("Show phrase details");
        m_details->setToolTip(tooltip);
        m_details->setAccessibleName(tooltip);
        // Collapsed drops the details; expanded rebuilds them only when not yet shown or the
        // phrase changed, so a repeated setFields with the same card keeps the existing metrics
        // widget instead of decoding the history again.
        if (!expanded) {
            m_phraseCard->setChildren({});
            m_detailsShown = false;
        } else if (!m_detailsShown || !samePhrase) {
            m_phraseCard->setChildren({m_list.detailsOf(phrase)});
            m_detailsShown = true;
        }
    }

    // The keys of the entries the card offers, in menu order.
    std::vector<QString> keys() const {
        std::vector<QString> offered;
        if (!m_card) {
            return offered;
        }
        const db::Phrase& phrase = actionCardPhrase(*m_card);
        if (!std::holds_alternative<UndoneCard>(*m_card)) {
            offered.emplace_back(QStringLiteral("unpostpone"));
        }
        offered.emplace_back(QStringLiteral("i_forgot"));
        for (const char* key : {"copy_content", "copy_cue", "search_content", "search_cue"}) {
            // Keys ending in "content" act on the content, the others on the cue.
            const bool onContent = QLatin1String(key).endsWith(QLatin1String("content"));
            if (!isBlankHistoryText(onContent ? phrase.content : phrase.cue)) {
                offered.emplace_back(QString::fromLatin1(key));
            }
        }
        return offered;
    }

    QMenu* menu() {
        // Cleared first so no entry from an earlier card stays.
        m_menu->clear();
        if (!m_card) {
            return m_menu;
        }
        const db::Phrase& phrase = actionCardPhrase(*m_card);
        const QString content = QString::fromStdString(phrase.content);
        const QString cue = QString::fromStdString(phrase.cue);
        // Walking keys() keeps the menu's entries and order the same as what select() accepts.
        for (const QString& key : keys()) {
            QAction* action = nullptr;
            if (key == QLatin1String("unpostpone")) {
                action = m_menu->addAction(QStringLiteral("Unpostpone"));
            } else if (key == QLatin1String("i_forgot")) {
                action = m_menu->addAction(QStringLiteral("I forgot"));
            } else if (key == QLatin1String("copy_content")) {
                action =
                    addMenuLabel(*m_menu, copyMenuLabel(content, QStringLiteral("Copy content")));
            } else if (key == QLatin1String("copy_cue")) {
                action = addMenuLabel(*m_menu, copyMenuLabel(cue, QStringLiteral("Copy cue")));
            } else if (key == QLatin1String("search_content")) {
                action = addMenuLabel(*m_menu, searchMenuLabel(content));
            } else {
                action = addMenuLabel(*m_menu, searchMenuLabel(cue));
            }
            action->setObjectName(key);
            // The key is captured by value and checked again in select(), so an entry left over
            // from an earlier card does nothing once it is no longer offered.
            connect(action, &QAction::triggered, this, [this, key] { select(key); });
        }
        return m_menu;
    }

    void select(const QString& key) {
        // Checked against the current card, so a key not offered, or no card at all, does nothing;
        // keys() is empty without a card, which also guards the dereference below.
        const std::vector<QString> offered = keys();
        if (std::find(offered.begin(), offered.end(), key) == offered.end()) {
            return;
        }
        // Copied, since a callback may call setFields and replace m_card while it runs.
        const db::Phrase phrase = actionCardPhrase(*m_card);
        const RepeatHistoryListFields& fields = m_list.m_fields;
        if (key == QLatin1String("unpostpone")) {
            runCallback(fields.onUnpostponePhrase, "onUnpostponePhrase failed", phrase);
        } else if (key == QLatin1String("i_forgot")) {
            runCallback(fields.onActionCardIForgot, "onActionCardIForgot failed", phrase);
        } else if (key == QLatin1String("copy_content")) {
            m_list.copyContent(phrase);
        } else if (key == QLatin1String("copy_cue")) {
            m_list.copyCue(phrase);
        } else {
            const std::string& query =
                key == QLatin1String("search_content") ? phrase.content : phrase.cue;
            // The action card itself is the search's context widget.
            runCallback(fields.onOpenSearch, "onOpenSearch failed", static_cast<QWidget*>(this),
                        QString::fromStdString(query));
        }
    }

private:
    RepeatHistoryList& m_list;
    std::optional<RepeatActionCard> m_card;
    PhraseCard* m_phraseCard = nullptr;
    QLabel* m_plaque = nullptr;
    QToolButton* m_details = nullptr;
    QToolButton* m_options = nullptr;
    QMenu* m_menu = nullptr;
    bool m_detailsShown = false;
};

// --- Rows ------------------------------------------------------------------------

RepeatHistoryList::RepeatHistoryList(const core::Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_clock(clock),
      m_column(new QVBoxLayout(this)),
      m_heading(new QLabel(this)) {
    setObjectName(QStringLiteral("answerHistory"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addSpacing(8);
    m_heading->setObjectName(QStringLiteral("historyHeading"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setText(QString::fromUtf8(kHeading));
    QFont font = m_heading->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    m_heading->setFont(font);
    m_column->addWidget(m_heading);
    m_column->addSpacing(8);
    m_actionCard = new ActionCardView(*this);
    m_column->addWidget(m_actionCard);
    // A zero-interval single-shot timer fires at a later turn of the event loop; each firing
    // builds one slice of kRowsPerTurn rows.
    m_moreRows.setSingleShot(true);
    m_moreRows.setInterval(0);
    connect(&m_moreRows, &QTimer::timeout, this, [this] {
        // The day is read again at each slice, so rows built after midnight get the new day.
        buildRows(kRowsPerTurn, core::localMidnight(m_clock.now()));
        layOutNow(*this);
    });
    // Starts with no answers and no card, so the list is hidden until the screen hands it some.
    setFields({});
}

RepeatHistoryList::~RepeatHistoryList() = default;

void RepeatHistoryList::setFields(RepeatHistoryListFields fields) {
    m_fields = std::move(fields);
    // Empty means neither answers nor an action card.
    const bool empty = m_fields.answers.empty() && !m_fields.actionCard;
    // Nothing at all, not even the heading or the spacing, when empty.
    m_heading->setVisible(!empty);
    setVisible(!empty);
    m_actionCard->setVisible(m_fields.actionCard.has_value());
    if (m_fields.actionCard) {
        m_actionCard->show(*m_fields.actionCard, m_fields.actionCardExpanded,
                           static_cast<bool>(m_fields.onToggleActionCardQuickView));
    }

    // today is part of each row's RowShown, so crossing midnight makes every row redo its
    // relative-day subtitle even when its answer is unchanged.
    const core::UtcMicros today = core::localMidnight(m_clock.now());
    const std::size_t wanted = m_fields.answers.size();
    // Surplus rows go from the end because row i always shows answer i; e.g. 100 rows and 40
    // answers removes rows 40 to 99.
    while (m_rows.size() > wanted) {
        Row& last = m_rows.back();
        // Later: the row may be the one whose tap changed the list.
        last.card->hide();
        last.card->deleteLater();
        m_rows.pop_back();
    }
    // Every kept row is refreshed with its index; updateRow leaves alone those whose RowShown is
    // unchanged.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        updateRow(m_rows[i], static_cast<int>(i), today);
    }
    // A slice already waiting for its turn builds on with these fields.
    if (!m_moreRows.isActive()) {
        // Otherwise up to kRowsAtOnce missing rows are built now; e.g. no rows and 100 answers
        // builds 12 here and starts the timer for the other 88, 24 per turn.
        buildRows(kRowsAtOnce, today);
    }
    // Rows are painted only at their full height: the rows whose texts
    // changed, the list and the page above it take their new heights before
    // the next paint.
    layOutNow(*this);
}

// until never passes the answer count; e.g. 12 rows, most 24, 100 answers builds rows 12 to 35.
// With as many rows as answers it builds nothing.
void RepeatHistoryList::buildRows(std::size_t most, core::UtcMicros today) {
    const std::size_t wanted = m_fields.answers.size();
    const std::size_t first = m_rows.size();
    const std::size_t until = std::min(wanted, first + most);
    while (m_rows.size() < until) {
        const std::size_t index = m_rows.size();
        // Appended after the heading, the action card and the earlier rows, so widget order
        // matches answer order.
        m_rows.push_back(makeRow());
        m_column->addWidget(m_rows.back().card);
        updateRow(m_rows[index], static_cast<int>(index), today);
    }
    // Shown now rather than at the layout's queued calls, so a slice's cost
    // stays in its own turn. Showing a widget lays out its parent's layout
    // at once, every row of the list again: the column is switched off while
    // the slice shows, and the caller lays it out once after.
    m_column->setEnabled(false);
    for (std::size_t i = first; i < m_rows.size(); ++i) {
        m_rows[i].card->show();
    }
    m_column->setEnabled(true);
    // Only rows from first on may have joined the Tab chain out of place.
    keepTabOrder(first);
    // The timer starts again only while answers remain; if a later setFields shrinks the answers,
    // the next slice finds nothing to build.
    if (m_rows.size() < wanted) {
        m_moreRows.start();
    }
}

void RepeatHistoryList::keepTabOrder(std::size_t first) {
    // With first 0 there is no row above to attach to; at or past the end, this call built no
    // rows.
    if (first == 0 || first >= m_rows.size()) {
        return;
    }
    // New widgets join the window's Tab chain at its end: a control made
    // elsewhere in the window since the row above sits between the two.
    // Mending the order is costly, so only a broken one is mended.
    const auto nextTabStop = [](QWidget* from) {
        // Walks the focus chain to the next widget taking Tab focus; after a full circle without
        // one it returns `from` itself.
        for (QWidget* next = from->nextInFocusChain(); next != from;
             next = next->nextInFocusChain()) {
            if ((next->focusPolicy() & Qt::TabFocus) != 0) {
                return next;
            }
        }
        return from;
    };
    // A row's card is its first stop while it has a tap.
    const auto cardStop = [](const Row& row) -> QWidget* {
        // The card's frame is found by object name and counts only while its focus policy takes
        // Tab.
        QWidget* frame = row.card->findChild<QWidget*>(QStringLiteral("phraseCardFrame"));
        return frame != nullptr && (frame->focusPolicy() & Qt::TabFocus) != 0 ? frame : nullptr;
    };
    // Each row's last stop is its options button, as the loop below also ends each row with it.
    QWidget* previous = m_rows[first - 1].trailing->optionsButton();
    QWidget* const firstCard = cardStop(m_rows[first]);
    // Only the first new row is checked: if Tab from the row above already reaches its first stop,
    // nothing is mended.
    if (nextTabStop(previous) ==
        (firstCard != nullptr ? firstCard : m_rows[first].trailing->correctnessButton())) {
        return;
    }
    // Chains each row's card frame (when it takes Tab), then correctness, details and options
    // buttons, after the previous stop.
    for (std::size_t i = first; i < m_rows.size(); ++i) {
        const HistoryCardTrailing& trailing = *m_rows[i].trailing;
        if (QWidget* card = cardStop(m_rows[i])) {
            QWidget::setTabOrder(previous, card);
            previous = card;
        }
        for (QWidget* control : {static_cast<QWidget*>(trailing.correctnessButton()),
                                 static_cast<QWidget*>(trailing.detailsButton()),
                                 static_cast<QWidget*>(trailing.optionsButton())}) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

RepeatHistoryList::Row RepeatHistoryList::makeRow() {
    Row row;
    // Starts with empty fields; updateRow fills them before the row is shown.
    row.trailing = new HistoryCardTrailing({});
    // Its "⋮" only opens the row's menu.
    if (auto* options = row.trailing->findChild<QAbstractButton*>(QStringLiteral("options"))) {
        markOpensOnly(*options);
    }
    PhraseCardFields fields;
    fields.trailing = row.trailing;
    fields.margin = kHistoryCardMargin;
    fields.borderRadius = kCardRadius;
    fields.showContent = true;
    fields.ownSelectionArea = false;
    // Parented to the list; setFields removes surplus rows itself.
    row.card = new PhraseCard(std::move(fields), this);
    return row;
}

void RepeatHistoryList::updateRow(Row& row, int index, core::UtcMicros today) {
    // Copied, so the closures below hold the answer by value rather than refer into m_fields,
    // which the next setFields replaces. index must be below answers.size(), as setFields and
    // buildRows keep.
    const core::Answer answer = m_fields.answers[static_cast<std::size_t>(index)];
    const db::Phrase* phrase = nullptr;
    if (answer.phraseUuid) {
        const auto found = m_fields.phrasesByUuid.find(*answer.phraseUuid);
        if (found != m_fields.phrasesByUuid.end()) {
            phrase = &found->second;
        }
    }
    // Matching uses AnswerOrder: timestamp, correctness and phrase uuid must all agree.
    const bool open = m_fields.expandedAnswers.count(answer) != 0;
    const bool selected = m_fields.selectedAnswers.count(answer) != 0;
    // Selection mode is the presence of onToggleAnswerSelection.
    const bool selectionMode = static_cast<bool>(m_fields.onToggleAnswerSelection);
    const std::size_t at = static_cast<std::size_t>(index);
    RowShown shown{answer,
                   phrase != nullptr ? std::optional<db::Phrase>(*phrase) : std::nullopt,
                   open,
                   selected,
                   selectionMode,
                   at < m_fields.rowKeys.size() ? m_fields.rowKeys[at]
                                                : QStringLiteral("history_card_%1").arg(index),
                   today};
    // The row's callbacks read the list's current fields when they run, so
    // a row showing the same is complete as it is.
    if (row.shown == shown) {
        return;
    }

    row.card->setObjectName(shown.key);
    row.card->setPhrase(shownPhrase(phrase, answer.phraseUuid));
    row.card->setSubtitle(formatTimestamp(answer.timestamp, true, false, m_clock));
    // The checkbox box is made on entering selection mode and dropped on leaving; the QPointer
    // also reads null if the checkbox is deleted.
    if (selectionMode && row.checkbox == nullptr) {
        QCheckBox* checkbox = nullptr;
        row.card->setLeading(checkboxBox(checkbox));
        row.checkbox = checkbox;
    } else if (!selectionMode && row.checkbox != nullptr) {
        row.card->setLeading(nullptr);
        row.checkbox = nullptr;
    }
    if (row.checkbox != nullptr) {
        row.checkbox->setChecked(selected);
    }
    // The callbacks are read from m_fields when the tap runs, but the mode is captured; RowShown
    // includes the mode, so a change of mode always reaches here and replaces this closure.
    row.card->setOnTap([this, answer, selectionMode] {
        if (selectionMode) {
            runCallback(m_fields.onToggleAnswerSelection, "onToggleAnswerSelection failed", answer);
        } else {
            runCallback(m_fields.onRowTap, "onRowTap failed", answer);
        }
    });

    // Details exist only for an open row with a known phrase and are rebuilt only when that phrase
    // differs from the one shown; a collapsed row or a missing phrase drops them.
    if (open && phrase != nullptr) {
        if (row.detailsOf != *phrase) {
            row.card->setChildren({detailsOf(*phrase)});
            row.detailsOf = *phrase;
        }
    } else if (row.detailsOf) {
        row.card->setChildren({});
        row.detailsOf.reset();
    }

    HistoryCardTrailingFields trailing;
    trailing.correct = answer.correct;
    // Turns a pointer to a callback member into a closure that looks it up in m_fields when run,
    // so callbacks from a later setFields take effect without rebuilding the row.
    auto forAnswer = [this, answer](
                         std::function<void(const core::Answer&)> RepeatHistoryListFields::*member,
                         const char* what) {
        return [this, answer, member, what] { runCallback(m_fields.*member, what, answer); };
    };
    trailing.onToggleCorrect =
        forAnswer(&RepeatHistoryListFields::onToggleCorrectness, "onToggleCorrectness failed");
    trailing.onCancel =
        forAnswer(&RepeatHistoryListFields::onCancelAnswer, "onCancelAnswer failed");
    trailing.onUnpostpone =
        forAnswer(&RepeatHistoryListFields::onUnpostpone, "onUnpostpone failed");
    trailing.onToggleDetails =
        forAnswer(&RepeatHistoryListFields::onToggleQuickView, "onToggleQuickView failed");
    trailing.onSelect =
        forAnswer(&RepeatHistoryListFields::onSelectAnswer, "onSelectAnswer failed");
    trailing.detailsVisible = open;
    trailing.selectionActive = selectionMode;
    if (phrase != nullptr) {
        // Held by value in the copy closures, which outlive this call.
        const db::Phrase copy = *phrase;
        if (!isBlankHistoryText(copy.cue)) {
            trailing.onCopyCue = [this, copy] { copyCue(copy); };
        }
        if (!isBlankHistoryText(copy.content)) {
            trailing.onCopyContent = [this, copy] { copyContent(copy); };
        }
        trailing.onIForgot = forAnswer(&RepeatHistoryListFields::onIForgot, "onIForgot failed");
        trailing.content = QString::fromStdString(copy.content);
        trailing.cue = QString::fromStdString(copy.cue);
    }
    // Reads onOpenSearch when run, so an absent callback at that moment makes the search do
    // nothing.
    trailing.onSearch = [this](QWidget* context, const QString& query) {
        runCallback(m_fields.onOpenSearch, "onOpenSearch failed", context, query);
    };
    trailing.showMenu = [this](QMenu* menu, QPoint position) { showMenu(menu, position); };
    row.trailing->setFields(std::move(trailing));
    // Stored last, so the row counts as current only once every widget above is updated.
    row.shown = std::move(shown);
}

QWidget* RepeatHistoryList::detailsOf(const db::Phrase& phrase) const {
    // Decodes the phrase's stored answers on each call; a decoding failure gives the
    // unreadable-history line instead of the metrics.
    DecodedAnswers decoded = decodePhraseAnswers(phrase);
    if (decoded.failure) {
        return makeUnreadableHistoryLine(*decoded.failure);
    }
    return new PhraseMetricsSection(phrase, std::move(decoded.answers), m_clock);
}

// --- Menus and copies -------------------------------------------------------------

void RepeatHistoryList::showMenu(QMenu* menu, QPoint globalPosition) {
    AppNavigator* navigator = AppNavigator::of(this);
    // Without a navigator the menu pops up directly, placed within the screen.
    if (navigator == nullptr) {
        popupWithinScreen(*menu, globalPosition);
        return;
    }
    startGuarded(
        [](QPointer<AppNavigator> owner, QPointer<QMenu> shown, QPoint at) -> QCoro::Task<void> {
            if (owner && shown) {
                auto showing = owner->showMenu(shown, at);
                co_await showing;
            }
        }(navigator, menu, globalPosition),
        kRepeatHistoryListLogger, "Showing a menu failed");
}

void RepeatHistoryList::copyContent(const db::Phrase& phrase) {
    copyPhraseContent(phrase);
}

void RepeatHistoryList::copyCue(const db::Phrase& phrase) {
    copyPhraseCue(phrase);
}

// --- Accessors ----------------------------------------------------------------------

std::vector<QPointer<QWidget>> RepeatHistoryList::rowWidgets() const {
    // Only rows built so far; a QPointer reads null once a later setFields deletes its row.
    std::vector<QPointer<QWidget>> widgets;
    widgets.reserve(m_rows.size());
    for (const Row& row : m_rows) {
        widgets.emplace_back(row.card);
    }
    return widgets;
}

PhraseCard* RepeatHistoryList::rowCard(int index) const {
    // A negative index, or one at or past the built rows, gives null.
    return index >= 0 && index < rowCount() ? m_rows[static_cast<std::size_t>(index)].card
                                            : nullptr;
}

HistoryCardTrailing* RepeatHistoryList::rowTrailing(int index) const {
    return index >= 0 && index < rowCount() ? m_rows[static_cast<std::size_t>(index)].trailing
                                            : nullptr;
}

QWidget* RepeatHistoryList::actionCardWidget() const {
    // The view always exists but is handed out only while the fields carry a card.
    return m_fields.actionCard ? m_actionCard : nullptr;
}

QMenu* RepeatHistoryList::actionCardMenu() {
    // Each call refills the menu from the current card.
    return m_fields.actionCard ? m_actionCard->menu() : nullptr;
}

void RepeatHistoryList::selectActionCardKey(const QString& key) {
    // Without a card the key is ignored, as select() needs m_card.
    if (m_fields.actionCard) {
        m_actionCard->select(key);
    }
}

}  // namespace mivor::ui
