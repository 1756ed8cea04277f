// The phrase list of the search screen. Rows are kept by phrase uuid with
// the values they were shown from and a revision that changes with them;
// the row list measures and binds a row again only when its revision
// changed. A card (ResultCard) is reused for whatever row scrolls into
// sight: it keeps the phrase it shows and hands it to the actions.

#include "ui/search/phrase_search_results.h"

#include "core/white_space.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/decode_phrase_answers.h"
#include "ui/common/format_timestamp.h"
#include "ui/common/guarded_start.h"
#include "ui/common/menu_labels.h"
#include "ui/common/painted_icons.h"
#include "ui/common/palette_follower.h"
#include "ui/common/phrase_card.h"
#include "ui/common/phrase_metrics_section.h"
#include "ui/foundation/phrase_copy_actions.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace mivor::ui {
namespace {

constexpr const char* kPhraseSearchResultsLogger = "mivor_search";
// Eye icon colour while a card's quick view is open; a closed eye follows the palette's button
// text instead.
const QColor kOpenEye{0x21, 0x96, 0xF3};
constexpr int kRowSpacing = 4;

// Whitespace-only text counts as blank, so no copy or search entry is offered for it.
bool blank(const std::string& text) {
    return core::trimWhiteSpace(text).empty();
}

QString addedLine(const db::Phrase& phrase) {
    return QStringLiteral("Added: ") + formatTimestamp(phrase.createdAt);
}

// The quick view under a card's texts: the metrics, or the line saying the
// answer history could not be read.
QWidget* makeQuickView(const db::Phrase& phrase) {
    const DecodedAnswers decoded = decodePhraseAnswers(phrase);
    // A history that cannot be decoded shows the failure line in place of the metrics.
    if (decoded.failure) {
        return makeUnreadableHistoryLine(*decoded.failure);
    }
    return new PhraseMetricsSection(phrase, decoded.answers);
}

// The eye and the options button at a card's right end.
QWidget* makeTrailing() {
    // The buttons are bare here; ResultCard finds them by object name to add icons, tooltips and
    // the menu. measureBoxes builds a spare one only for its size.
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    auto* eye = new QToolButton(trailing);
    eye->setObjectName(QStringLiteral("quick_view_button"));
    eye->setAutoRaise(true);
    row->addWidget(eye);
    auto* more = new QToolButton(trailing);
    more->setObjectName(QStringLiteral("options_button"));
    more->setAutoRaise(true);
    more->setToolTip(QStringLiteral("Options"));
    more->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(more);
    return trailing;
}

// Built both for cards and for measuring, so a measured row leaves the same width for the box as a
// shown one.
QCheckBox* makeSelectionBox() {
    auto* box = new QCheckBox;
    // The card takes the tap and the box only shows the state: a Space on a
    // focused box would tick it without selecting the row.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    box->setFixedWidth(48);
    return box;
}

// Shared by shown cards and measureRow, so both lay out the same texts and subtitle and the
// measured height matches the bound card.
PhraseCardFields cardFields(const db::Phrase& phrase, QWidget* trailing) {
    PhraseCardFields fields;
    fields.phrase = phrase;
    fields.showContent = true;
    fields.trailing = trailing;
    fields.subtitle = addedLine(phrase);
    return fields;
}

// What a card hands to the list's actions.
struct ResultCardActions {
    std::function<void(const db::Phrase&, bool selectionMode)> onTap;
    std::function<void(const db::Phrase&)> onQuickViewToggle;
    std::function<void(const db::Phrase&, const QString&)> onMenuEntry;
};

// One card of the list, showing whichever row it is bound to.
class ResultCard final : public PhraseCard {
public:
    // Constructed with an empty phrase; the real one arrives through showRow when the list binds
    // the card. The actions read m_phrase at call time, so a reused card acts on the row it
    // currently shows.
    explicit ResultCard(ResultCardActions actions)
        : PhraseCard(cardFields({}, makeTrailing())), m_actions(std::move(actions)) {
        m_eye = findChild<QToolButton*>(QStringLiteral("quick_view_button"));
        m_more = findChild<QToolButton*>(QStringLiteral("options_button"));
        followPaletteIcon(*m_more, QPalette::ButtonText,
                          [](const QColor& colour) { return moreVertIcon(colour); });
        followPalette(*m_eye, [this](const QPalette& colours) { showEye(colours); });
        QObject::connect(m_eye, &QToolButton::clicked, this, [this] { m_actions.onQuickViewToggle(m_phrase); });
        auto* menu = new QMenu(m_more);
        applyMenuStyle(*menu);
        // The menu is filled at each opening from the current phrase, so a rebound card never
        // shows a previous row's entries.
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillMenu(*menu); });
        m_more->setMenu(menu);
        setOnTap([this] { m_actions.onTap(m_phrase, m_selectionMode); });
    }

    void showRow(const db::Phrase& phrase, bool quickView, bool selected, bool selectionMode) {
        m_phrase = phrase;
        m_selectionMode = selectionMode;
        setObjectName(QStringLiteral("result_item_") + QString::fromStdString(phrase.phraseUuid));
        setPhrase(phrase);
        setSubtitle(addedLine(phrase));
        // Set before showEye, which reads it to pick the icon colour.
        m_quickView = quickView;
        showEye(m_eye->palette());
        m_eye->setToolTip(quickView ? QStringLiteral("Hide phrase details") : QStringLiteral("Show phrase details"));
        m_more->setEnabled(!selectionMode);
        // The box is made once on entering selection mode and reused across binds; leaving
        // selection mode hands the leading slot back to nothing.
        if (selectionMode) {
            if (m_check == nullptr) {
                m_check = makeSelectionBox();
                setLeading(m_check);
            }
            m_check->setChecked(selected);
        } else if (m_check != nullptr) {
            setLeading(nullptr);
            m_check = nullptr;
        }
        // Children are replaced on every bind, so a quick view is built anew for each row it
        // shows.
        std::vector<QWidget*> children;
        if (quickView) {
            children.push_back(makeQuickView(phrase));
        }
        setChildren(std::move(children));
    }

private:
    void showEye(const QPalette& colours) {
        m_eye->setIcon(eyeIcon(
            m_quickView ? kOpenEye : colours.color(QPalette::Active, QPalette::ButtonText)));
    }

    void fillMenu(QMenu& menu) {
        // Drops the actions of the previous opening together with their connections.
        menu.clear();
        // A copy is captured by each action, so a trigger acts on the phrase shown when the menu
        // opened even if the card is rebound meanwhile.
        const db::Phrase phrase = m_phrase;
        for (const auto& [label, value] : PhraseSearchResults::menuEntries(phrase)) {
            QAction* action = nullptr;
            // Copy and search entries get the rich labels built from the phrase's text; the row's
            // label is reused only as the copy caption.
            if (value.startsWith(QLatin1String("copy_"))) {
                action = addMenuLabel(
                    menu, copyMenuLabel(QString::fromStdString(value == QLatin1String("copy_cue") ? phrase.cue
                                                                                                : phrase.content),
                                        label));
            } else if (value.startsWith(QLatin1String("search_"))) {
                action = addMenuLabel(menu, searchMenuLabel(QString::fromStdString(
                                                value == QLatin1String("search_cue") ? phrase.cue : phrase.content)));
            } else {
                action = menu.addAction(label);
            }
            action->setData(value);
            QObject::connect(action, &QAction::triggered, this,
                             [this, phrase, value = value] { m_actions.onMenuEntry(phrase, value); });
        }
    }

    ResultCardActions m_actions;
    db::Phrase m_phrase;
    bool m_selectionMode = false;
    bool m_quickView = false;
    QToolButton* m_eye = nullptr;
    QToolButton* m_more = nullptr;
    QCheckBox* m_check = nullptr;
};

}  // namespace

PhraseSearchResults::PhraseSearchResults(PhraseSearchResultsActions actions, QWidget* parent)
    : SearchResults(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("phrase_search_results"));
    rebuildContent();
}

std::vector<std::pair<QString, QString>> PhraseSearchResults::menuEntries(const db::Phrase& phrase) {
    std::vector<std::pair<QString, QString>> entries = {
        {QStringLiteral("Select (Ctrl+Click)"), QStringLiteral("select")},
        {QStringLiteral("Unpostpone"), QStringLiteral("unpostpone")},
        {QStringLiteral("I forgot"), QStringLiteral("i_forgot")}};
    const QString content = QString::fromStdString(phrase.content);
    const QString cue = QString::fromStdString(phrase.cue);
    if (!blank(phrase.content)) {
        entries.emplace_back(copyMenuLabel(content, QStringLiteral("Copy content")).plainText(),
                             QStringLiteral("copy_content"));
    }
    if (!blank(phrase.cue)) {
        entries.emplace_back(copyMenuLabel(cue, QStringLiteral("Copy cue")).plainText(), QStringLiteral("copy_cue"));
    }
    if (!blank(phrase.content)) {
        entries.emplace_back(searchMenuLabel(content).plainText(), QStringLiteral("search_content"));
    }
    if (!blank(phrase.cue)) {
        entries.emplace_back(searchMenuLabel(cue).plainText(), QStringLiteral("search_cue"));
    }
    return entries;
}

void PhraseSearchResults::runMenuAction(const db::Phrase& phrase, const QString& value) {
    // A missing host action is ignored; a failing one is logged under the search logger rather
    // than escaping the menu.
    const auto call = [&](const std::function<void(const db::Phrase&)>& action) {
        if (action) {
            callGuarded([&] { action(phrase); }, kPhraseSearchResultsLogger, "Row action failed");
        }
    };
    if (value == QLatin1String("select")) {
        call(m_actions.onSelectPhrase);
    } else if (value == QLatin1String("unpostpone")) {
        call(m_actions.onUnpostpone);
    } else if (value == QLatin1String("i_forgot")) {
        call(m_actions.onIForgot);
    } else if (value == QLatin1String("copy_content")) {
        copyPhraseContent(phrase);
    } else if (value == QLatin1String("copy_cue")) {
        copyPhraseCue(phrase);
    } else if ((value == QLatin1String("search_content") || value == QLatin1String("search_cue")) &&
               m_actions.onSearch) {
        const std::string text = value == QLatin1String("search_content") ? phrase.content : phrase.cue;
        callGuarded([&] { m_actions.onSearch(text); }, kPhraseSearchResultsLogger, "Search failed");
    }
}

void PhraseSearchResults::buildContent(QWidget* host) {
    // A new host starts an empty list, so the row maps are cleared before syncRows refills them
    // from the stored values.
    m_rows.clear();
    m_order.clear();
    m_column = new QVBoxLayout(host);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_count = new QLabel(host);
    m_count->setObjectName(QStringLiteral("found_count"));
    m_count->setTextFormat(Qt::PlainText);
    // The line keeps its height and the rows follow right under it, whatever
    // height the host has: the page's layouts run a turn apart, so as the
    // rows' measured height changes (the scroll bar's appearance narrows
    // them) the host may for a turn stand taller than its rows. The room
    // left over goes below them; a line that took it would draw its text
    // and push the rows far below the view.
    m_count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_column->addWidget(m_count);
    m_column->addSpacing(8);
    m_list = new VirtualRowList(*this, host);
    m_list->setObjectName(QStringLiteral("result_rows"));
    m_list->setSpacing(kRowSpacing);
    m_column->addWidget(m_list);
    m_column->addStretch(1);
    // Forgotten so updateLoadingMore makes a fresh indicator in this host's column when loading
    // more.
    m_loadingMore = nullptr;
    syncRows();
}

void PhraseSearchResults::setValues(PhraseSearchResultsValues values) {
    m_values = std::move(values);
    // Without content the values are only stored; buildContent shows them once the content exists.
    if (content() != nullptr) {
        syncRows();
    }
}

// Appends only rows not yet listed, each with a fresh revision, and extends the list instead of
// resyncing every row. m_values.phrases still keeps any duplicates, and syncRows skips them the
// same way.
void PhraseSearchResults::appendPage(const std::vector<db::Phrase>& page, bool isLoadingMore) {
    m_values.phrases.insert(m_values.phrases.end(), page.begin(), page.end());
    m_values.isLoadingMore = isLoadingMore;
    if (content() == nullptr) {
        return;  // built from the values once loading ends
    }
    std::vector<VirtualRowList::Row> listed;
    listed.reserve(page.size());
    for (const db::Phrase& phrase : page) {
        if (m_rows.contains(phrase.phraseUuid)) {
            continue;  // a phrase listed twice shows once
        }
        Row row = rowFor(phrase);
        row.revision = ++m_nextRevision;
        m_order.push_back(phrase.phraseUuid);
        listed.push_back(VirtualRowList::Row{phrase.phraseUuid, row.revision});
        m_rows.emplace(phrase.phraseUuid, std::move(row));
    }
    m_list->appendRows(std::move(listed));
    updateLoadingMore();
}

void PhraseSearchResults::setLoadingMore(bool isLoadingMore) {
    m_values.isLoadingMore = isLoadingMore;
    if (content() != nullptr) {
        updateLoadingMore();
    }
}

QWidget* PhraseSearchResults::row(const std::string& phraseUuid) const {
    return m_list != nullptr && content() != nullptr ? m_list->widgetFor(phraseUuid) : nullptr;
}

std::optional<QRect> PhraseSearchResults::rowBox(const std::string& phraseUuid, const QWidget* ancestor) const {
    // The box comes from the list's row geometry, shifted by the list's offset in `ancestor`. It
    // is none when the list is not under `ancestor` or the uuid is not listed.
    if (m_list == nullptr || content() == nullptr || ancestor == nullptr || !ancestor->isAncestorOf(m_list)) {
        return std::nullopt;
    }
    const std::optional<std::size_t> index = m_list->indexOf(phraseUuid);
    if (!index) {
        return std::nullopt;
    }
    return m_list->rowRect(*index).translated(m_list->mapTo(ancestor, QPoint(0, 0)));
}

void PhraseSearchResults::updateCount() {
    // Hidden while the total is unknown; the previous text is then left as it was.
    m_count->setVisible(m_values.totalCount.has_value());
    if (m_values.totalCount) {
        m_count->setText(QStringLiteral("Found %1 phrase(s)").arg(*m_values.totalCount));
    }
}

const PhraseSearchResults::Row& PhraseSearchResults::rowAt(std::size_t index) const {
    // m_order and m_rows hold the same uuids; at() throws if they ever disagree.
    return m_rows.at(m_order[index]);
}

// Rebuilds the rows from the values. A row keeps its revision only when its phrase and its quick
// view, selected and selection mode flags all equal the old row's, so the list measures and binds
// again just the rows that changed. For example, opening the quick view of one phrase gives only
// that uuid a new revision.
void PhraseSearchResults::syncRows() {
    updateCount();
    std::unordered_map<std::string, Row> next;
    next.reserve(m_values.phrases.size());
    std::vector<std::string> order;
    order.reserve(m_values.phrases.size());
    std::vector<VirtualRowList::Row> listed;
    listed.reserve(m_values.phrases.size());
    for (const db::Phrase& phrase : m_values.phrases) {
        if (next.contains(phrase.phraseUuid)) {
            continue;  // a phrase listed twice shows once
        }
        Row row = rowFor(phrase);
        const auto old = m_rows.find(phrase.phraseUuid);
        if (old != m_rows.end() && old->second.phrase == phrase && old->second.quickView == row.quickView &&
            old->second.selected == row.selected && old->second.selectionMode == row.selectionMode) {
            row.revision = old->second.revision;
        } else {
            // m_nextRevision only grows, so a new revision never equals an earlier one of the same
            // uuid.
            row.revision = ++m_nextRevision;
        }
        order.push_back(phrase.phraseUuid);
        listed.push_back(VirtualRowList::Row{phrase.phraseUuid, row.revision});
        next.emplace(phrase.phraseUuid, std::move(row));
    }
    m_rows = std::move(next);
    m_order = std::move(order);
    m_list->setRows(std::move(listed));
    updateLoadingMore();
}

PhraseSearchResults::Row PhraseSearchResults::rowFor(const db::Phrase& phrase) const {
    // The revision is 0 here; every caller sets the real one.
    return Row{phrase, m_values.quickViewUuids.contains(phrase.phraseUuid),
               m_values.selectedUuids.contains(phrase.phraseUuid), m_values.selectionMode, 0};
}

void PhraseSearchResults::updateLoadingMore() {
    // The indicator exists only while loading more. It is taken out of the column and hidden at
    // once, then deleted later.
    if (m_loadingMore != nullptr && !m_values.isLoadingMore) {
        m_column->removeWidget(m_loadingMore);
        m_loadingMore->hide();
        m_loadingMore->deleteLater();
        m_loadingMore = nullptr;
    } else if (m_loadingMore == nullptr && m_values.isLoadingMore) {
        m_loadingMore = new BusyIndicator(content());
        m_loadingMore->setObjectName(QStringLiteral("loading_more"));
        // Under the rows, above the room left over.
        m_column->insertWidget(m_column->indexOf(m_list) + 1, m_loadingMore, 0, Qt::AlignHCenter);
        m_loadingMore->show();
    }
}

void PhraseSearchResults::measureBoxes() {
    // The box sizes are measured once and reused for every row after.
    if (m_trailingSize) {
        return;
    }
    // Made beside the rows, so they measure in the rows' style and font.
    const std::unique_ptr<QWidget> trailing(makeTrailing());
    trailing->setParent(m_list);
    trailing->hide();
    m_trailingSize = trailing->sizeHint();
    const std::unique_ptr<QWidget> box(makeSelectionBox());
    box->setParent(m_list);
    box->hide();
    m_leadingSize = box->sizeHint();
}

// Gives a row's height at a width without binding a card, from the cached box sizes. The leading
// box counts only in selection mode.
int PhraseSearchResults::measureRow(std::size_t index, int width) {
    measureBoxes();
    const Row& row = rowAt(index);
    PhraseCardBoxes boxes;
    boxes.font = m_list->font();
    boxes.trailing = *m_trailingSize;
    if (row.selectionMode) {
        boxes.leading = m_leadingSize;
    }
    if (row.quickView) {
        // Builds a hidden quick view in the list to read its height at the column width; it is
        // deleted on return. `boxes` is local, so this reference to `row` does not outlive the
        // call.
        boxes.childrenHeight = [this, &row](int columnWidth) {
            const std::unique_ptr<QWidget> view(makeQuickView(row.phrase));
            view->setParent(m_list);
            view->hide();
            return detailsHeightAtWidth(*view, columnWidth);
        };
    }
    return measurePhraseCard(cardFields(row.phrase, nullptr), boxes, width);
}

QWidget* PhraseSearchResults::makeRowWidget() {
    ResultCardActions actions;
    // A tap toggles selection in selection mode and otherwise opens the item; a missing host
    // action is ignored.
    actions.onTap = [this](const db::Phrase& phrase, bool selectionMode) {
        const auto& action = selectionMode ? m_actions.onTogglePhraseSelection : m_actions.onItemTap;
        if (action) {
            callGuarded([&] { action(phrase); }, kPhraseSearchResultsLogger, "Row tap failed");
        }
    };
    actions.onQuickViewToggle = [this](const db::Phrase& phrase) {
        if (m_actions.onQuickViewToggle) {
            callGuarded([&] { m_actions.onQuickViewToggle(phrase); }, kPhraseSearchResultsLogger, "Quick view failed");
        }
    };
    actions.onMenuEntry = [this](const db::Phrase& phrase, const QString& value) { runMenuAction(phrase, value); };
    return new ResultCard(std::move(actions));
}

void PhraseSearchResults::bindRowWidget(QWidget& widget, std::size_t index) {
    const Row& row = rowAt(index);
    // The cast holds because the list's row widgets come from makeRowWidget, which makes only
    // ResultCards.
    static_cast<ResultCard&>(widget).showRow(row.phrase, row.quickView, row.selected, row.selectionMode);
}

}  // namespace mivor::ui
