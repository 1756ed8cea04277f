// The options dialog. Segments are exclusive check buttons per option; the
// dictionary list is a QListWidget moving its rows internally, whose model
// reports a move with the destination before which the row lands (one past
// its final place when it moves down).

#include "ui/search/search_options_dialog.h"

#include "ui/common/guarded_start.h"
#include "ui/common/scroll_controller.h"
#include "ui/controllers/dictionary_order.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/foundation/dialog_content_fit.h"
#include "ui/foundation/dialog_route.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/return_key.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace mivor::ui {
namespace {

// Logger name passed to callGuarded whenever a handler call fails.
constexpr const char* kSearchOptionsDialogLogger = "mivor_search";

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text, so a heading is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Returns the segment index of `value`; a value missing from `order` selects the first segment
// (0).
template <typename Enum, std::size_t N>
int indexOf(const std::array<Enum, N>& order, Enum value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (order[i] == value) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// The width the dialog asks for: room for the segments' labels side by side.
constexpr int kDialogWidth = 420;

// The options' scroll view leaves Page Up/Down to the dialog's keyboard
// scrolling, which pages by 0.9 of the view from any control. It asks for
// its whole content's height (QScrollArea asks for at most 24 lines and
// keeps the first height it measured), so the dialog is as tall as its
// options and scrolls only when the window has not the room.
class OptionsScrollArea final : public QScrollArea {
public:
    // Its controls are the stops of the keyboard; the view, which would
    // show nothing with the focus, is none.
    explicit OptionsScrollArea(QWidget* parent) : QScrollArea(parent) { setFocusPolicy(Qt::NoFocus); }

    // Asks for the content's full hint plus the frame on both sides, instead of QScrollArea's
    // capped hint; without content it falls back to the base hint.
    QSize sizeHint() const override {
        const QWidget* content = widget();
        if (content == nullptr) {
            return QScrollArea::sizeHint();
        }
        const int frame = 2 * frameWidth();
        return content->sizeHint() + QSize(frame, frame);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
            // An ignored key propagates to the parent widgets, so the page keys reach the dialog's
            // keyboard scrolling.
            event->ignore();
            return;
        }
        QScrollArea::keyPressEvent(event);
    }
};

// Segment orders as shown, left to right.
constexpr std::array<db::SearchMode, 4> kModes = {db::SearchMode::fuzzy, db::SearchMode::substr,
                                                  db::SearchMode::regex, db::SearchMode::exact};
// Each array's index i is the id of the i-th button in its addSegments row, and a click maps back
// through it (kFields[id]), so the order must match the labels passed there.
constexpr std::array<db::SearchField, 3> kFields = {db::SearchField::both, db::SearchField::content,
                                                    db::SearchField::cue};
constexpr std::array<db::SearchSortField, 4> kSortFields = {db::SearchSortField::created,
                                                            db::SearchSortField::lastAnswer,
                                                            db::SearchSortField::content, db::SearchSortField::cue};
constexpr std::array<db::SearchSortDirection, 2> kDirections = {db::SearchSortDirection::desc,
                                                                db::SearchSortDirection::asc};

}  // namespace

// The list moves its own rows only, one selected at a time, with no scroll bars: fillList sizes it
// to all its rows, and the dialog's scroll area does the scrolling.
DictionaryOrderList::DictionaryOrderList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("dictionary_order_list"));
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// no key: only says where a drag may start; the drag is Qt's.
void DictionaryOrderList::mousePressEvent(QMouseEvent* event) {
    // Only the handle starts a drag; the rest of a row is plain text.
    setDragEnabled(event->position().x() < kHandleWidth);
    // The base handler still selects the row and, when enabled above, starts the drag.
    QListWidget::mousePressEvent(event);
}

SearchOptionsDialog::SearchOptionsDialog(db::SearchOptions options, std::vector<dict::v1::Dictionary> dictionaries,
                                         SearchOptionsDialogHandlers handlers, QWidget* parent)
    : QDialog(parent),
      m_options(options),
      m_dictionaries(std::move(dictionaries)),
      m_handlers(std::move(handlers)) {
    // The content is wrapped in NavigateOnKeys at the end; the dialog's own layout holds only that
    // wrapper.
    setObjectName(QStringLiteral("search_options_dialog"));
    setWindowTitle(tr("Search options"));
    // Everything lies inside the keyboard scrolling, so the page keys reach
    // it from the Close button too.
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(heading(tr("Search options"), content));

    auto* scroll = new OptionsScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);

    column->addWidget(heading(tr("Common search settings"), body));
    // Each row's callback turns a button id into a change of one option; here id 1 means case
    // sensitive.
    addSegments(body, {}, QStringLiteral("A\u0336a\u0336 \u2014 case insensitive\nAa \u2014 case sensitive"),
                {{QStringLiteral("A\u0336a\u0336"), QStringLiteral("case_insensitive")},
                 {QStringLiteral("Aa"), QStringLiteral("case_sensitive")}},
                [this](int i) { choose({.caseSensitive = i == 1}); }, m_options.caseSensitive ? 1 : 0);

    column->addWidget(heading(tr("Deck search settings"), body));
    addSegments(body, {},
                QStringLiteral("fuzzy \u2014 characters in order, gaps allowed\nnormal \u2014 field contains query as "
                               "substring\nregex \u2014 ECMAScript regular expression\nexact \u2014 field equals query "
                               "exactly"),
                {{QStringLiteral("fuzzy"), QStringLiteral("mode_fuzzy")},
                 {QStringLiteral("normal"), QStringLiteral("mode_substr")},
                 {QStringLiteral("regex"), QStringLiteral("mode_regex")},
                 {QStringLiteral("exact"), QStringLiteral("mode_exact")}},
                [this](int i) { choose({.mode = kModes[static_cast<std::size_t>(i)]}); },
                indexOf(kModes, m_options.mode));
    addSegments(body, {},
                QStringLiteral("both \u2014 search phrase and cue\ncontent \u2014 search phrase only\ncue \u2014 search "
                               "cue only"),
                {{QStringLiteral("both"), QStringLiteral("field_both")},
                 {QStringLiteral("content"), QStringLiteral("field_content")},
                 {QStringLiteral("cue"), QStringLiteral("field_cue")}},
                [this](int i) { choose({.field = kFields[static_cast<std::size_t>(i)]}); },
                indexOf(kFields, m_options.field));
    addSegments(body, {},
                QStringLiteral("created \u2014 sort by creation date\nanswer \u2014 sort by last answer date\ncontent "
                               "\u2014 sort by content\ncue \u2014 sort by cue"),
                {{QStringLiteral("created"), QStringLiteral("sort_created")},
                 {QStringLiteral("answer"), QStringLiteral("sort_lastAnswer")},
                 {QStringLiteral("content"), QStringLiteral("sort_content")},
                 {QStringLiteral("cue"), QStringLiteral("sort_cue")}},
                [this](int i) { choose({.sortField = kSortFields[static_cast<std::size_t>(i)]}); },
                indexOf(kSortFields, m_options.sortField));
    addSegments(body, {}, QStringLiteral("desc \u2014 descending order\nasc \u2014 ascending order"),
                {{QStringLiteral("desc"), QStringLiteral("direction_desc")},
                 {QStringLiteral("asc"), QStringLiteral("direction_asc")}},
                [this](int i) { choose({.sortDirection = kDirections[static_cast<std::size_t>(i)]}); },
                indexOf(kDirections, m_options.sortDirection));

    column->addWidget(heading(tr("Dictionary order"), body));
    // Without dictionaries, neither m_list nor m_reset exists; fillList checks m_list for null.
    if (m_dictionaries.empty()) {
        auto* none = new QLabel(tr("No dictionaries available for this deck."), body);
        none->setObjectName(QStringLiteral("no_dictionaries"));
        none->setTextFormat(Qt::PlainText);
        column->addWidget(none);
    } else {
        m_list = new DictionaryOrderList(body);
        column->addWidget(m_list);
        // Connected before the first fill; fillList's rebuilds are fenced by m_filling, so only
        // user drags reach onRowsMoved.
        connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex&, int start, int, const QModelIndex&, int destination) {
                    onRowsMoved(start, destination);
                });
        m_reset = new QPushButton(tr("Reset to default"), body);
        m_reset->setObjectName(QStringLiteral("reset_dictionary_order"));
        connect(m_reset, &QPushButton::clicked, this, [this] { resetOrder(); });
        column->addWidget(m_reset, 0, Qt::AlignLeft);
        fillList();
    }
    column->addStretch(1);
    // Set after the column is complete; with widgetResizable the body follows the viewport's
    // width.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(content);
    // The only button has RejectRole, so Close, like any rejection, ends in QDialog::reject.
    m_close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("close_button"));
    closesDialogAtReturn(*m_close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);

    // The controller and the keys wrapper are created by the dialog; the Page keys from any
    // control end up in this scroll controller.
    auto* scrollController = new ScrollController(this);
    scrollController->attach(scroll);
    auto* keys = new NavigateOnKeys(scrollController, content, nullptr, QStringLiteral("SearchOptionsDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(keys);
    // Width is at least kDialogWidth. A hint of 380 gives 420, and a hint of 500 stays 500; the
    // height is the full hint, which OptionsScrollArea makes the whole options' height.
    resize(std::max(kDialogWidth, sizeHint().width()), sizeHint().height());
    // Parented to the dialog, so it lives as long as the dialog.
    new DialogContentFit(this);
}

void SearchOptionsDialog::addSegments(QWidget* host, const QString& headingText, const QString& tooltip,
                                      const std::vector<std::pair<QString, QString>>& labelsAndNames,
                                      const std::function<void(int)>& chooseIndex, int selected) {
    static_cast<void>(headingText);
    auto* row = new QWidget(host);
    // The tooltip is set on the row and on each button.
    row->setToolTip(tooltip);
    // The program's style fills and labels the chosen segment.
    row->setStyleSheet(QStringLiteral("QToolButton { padding: 4px; }"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(row);
    // Exclusive, so only one segment per row is checked; button ids are the indexes into
    // labelsAndNames.
    group->setExclusive(true);
    for (std::size_t i = 0; i < labelsAndNames.size(); ++i) {
        auto* button = new QToolButton(row);
        button->setText(labelsAndNames[i].first);
        button->setObjectName(labelsAndNames[i].second);
        button->setCheckable(true);
        button->setChecked(static_cast<int>(i) == selected);
        button->setToolTip(tooltip);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button, static_cast<int>(i));
        layout->addWidget(button);
        // Indexed by object name for segment() and syncSegments. All names across rows are
        // distinct; a repeated name would replace the earlier button.
        m_segments[labelsAndNames[i].second] = button;
    }
    connect(group, &QButtonGroup::idClicked, this, [chooseIndex](int id) {
        // A throwing callback is logged under the dialog's logger rather than escaping the slot.
        callGuarded([&] { chooseIndex(id); }, kSearchOptionsDialogLogger, "Options change failed");
    });
    // The host must already have a layout; the body's column is that layout.
    host->layout()->addWidget(row);
}

QAbstractButton* SearchOptionsDialog::segment(const QString& name) const {
    const auto found = m_segments.find(name);
    // Returns null for an unknown name.
    return found == m_segments.end() ? nullptr : found->second;
}

void SearchOptionsDialog::choose(const db::SearchOptionsChanges& changes) {
    const db::SearchOptions next = m_options.copyWith(changes);
    // An unchanged result neither syncs the segments nor calls the handler.
    if (next == m_options) {
        return;
    }
    m_options = next;
    syncSegments();
    if (m_handlers.onOptionsChanged) {
        m_handlers.onOptionsChanged(m_options);
    }
}

void SearchOptionsDialog::syncSegments() {
    m_segments.at(QStringLiteral("case_insensitive"))->setChecked(!m_options.caseSensitive);
    m_segments.at(QStringLiteral("case_sensitive"))->setChecked(m_options.caseSensitive);
}

// Rebuilds the rows from m_dictionaries; m_filling stays set throughout, so onRowsMoved ignores
// any move the rebuild reports.
void SearchOptionsDialog::fillList() {
    if (m_list == nullptr) {
        return;
    }
    m_filling = true;
    m_list->clear();
    for (const auto& dictionary : m_dictionaries) {
        // Each row shows a handle glyph and the name, then the direction label on a second,
        // indented line; the handle sits where mousePressEvent allows a drag.
        auto* item = new QListWidgetItem(QStringLiteral("\u2261  ") + QString::fromStdString(dictionary.name()) +
                                         QStringLiteral("\n     ") + dictionaryDirectionLabel(dictionary));
        // Each row keeps its dictionary's uuid in UserRole.
        item->setData(Qt::UserRole, QString::fromStdString(dictionary.dictionary_uuid()));
        // Items lack ItemIsDropEnabled, so a drag lands between rows, not on one.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        m_list->addItem(item);
    }
    // The height fits every row. For example, 3 rows with a hint of 40 give 3 × 40 + 4 = 124.
    m_list->setFixedHeight(m_list->sizeHintForRow(0) * static_cast<int>(m_dictionaries.size()) + 4);
    m_filling = false;
}

void SearchOptionsDialog::onRowsMoved(int from, int destination) {
    if (m_filling) {
        return;
    }
    // Four rows: dragging row 1 below the last reports destination 4, giving final place 3;
    // dragging row 3 to the top reports 0, giving 0; dropping row 1 just above row 2 reports 2,
    // giving 1, which equals `from`, so nothing changes.
    const int finalPosition = destination > from ? destination - 1 : destination;
    if (finalPosition == from || from < 0 || from >= static_cast<int>(m_dictionaries.size())) {
        return;
    }
    // m_dictionaries is moved the same way as the rows, so the list and the vector keep one order.
    dict::v1::Dictionary moved = m_dictionaries[static_cast<std::size_t>(from)];
    m_dictionaries.erase(m_dictionaries.begin() + from);
    m_dictionaries.insert(m_dictionaries.begin() + finalPosition, std::move(moved));
    if (m_handlers.onOrderChanged) {
        // The handler gets a snapshot, so a replacement of m_dictionaries during the call does not
        // change what it holds.
        const std::vector<dict::v1::Dictionary> copy = m_dictionaries;
        callGuarded([&] { m_handlers.onOrderChanged(copy); }, kSearchOptionsDialogLogger, "Order change failed");
    }
}

void SearchOptionsDialog::resetOrder() {
    // The order is rebuilt by mergeDictionaryOrder with an empty order, redrawn, and only then
    // passed to the reset handler.
    m_dictionaries = mergeDictionaryOrder(m_dictionaries, {});
    fillList();
    callGuarded(m_handlers.onResetOrder, kSearchOptionsDialogLogger, "Order reset failed");
}

// Replaces the order and redraws it without calling any handler.
void SearchOptionsDialog::revertDictionaries(std::vector<dict::v1::Dictionary> dictionaries) {
    m_dictionaries = std::move(dictionaries);
    fillList();
}

QCoro::Task<void> showSearchOptionsDialog(QWidget* context, SearchOptionsDialog* dialog) {
    // A click outside the dialog closes it.
    co_await showDialogRoute(context, dialog, OutsideClick::closes);
}

}  // namespace mivor::ui
