// The phrase list of the search screen. Rows are kept by phrase uuid with
// the values they were built from; setValues() builds a widget only for a
// row that is new or whose values changed, drops the rows that left, and
// moves the kept ones into the new order.

#include "ui/search/phrase_search_results.h"

#include "core/white_space.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/decode_phrase_answers.h"
#include "ui/common/format_timestamp.h"
#include "ui/common/guarded_start.h"
#include "ui/common/layout_insert_batch.h"
#include "ui/common/menu_labels.h"
#include "ui/common/painted_icons.h"
#include "ui/common/phrase_card.h"
#include "ui/common/phrase_metrics_section.h"
#include "ui/foundation/phrase_copy_actions.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace mivor::ui {
namespace {

constexpr const char* kPhraseSearchResultsLogger = "mivor_search";
const QColor kOpenEye{0x21, 0x96, 0xF3};

bool blank(const std::string& text) {
    return core::trimWhiteSpace(text).empty();
}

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
    m_rows.clear();
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_count = new QLabel(host);
    m_count->setObjectName(QStringLiteral("found_count"));
    m_count->setTextFormat(Qt::PlainText);
    column->addWidget(m_count);
    column->addSpacing(8);
    auto* rows = new QWidget(host);
    m_list = new QVBoxLayout(rows);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(4);
    column->addWidget(rows);
    m_loadingMore = nullptr;
    syncRows();
}

void PhraseSearchResults::setValues(PhraseSearchResultsValues values) {
    m_values = std::move(values);
    if (content() != nullptr) {
        syncRows();
    }
}

QWidget* PhraseSearchResults::row(const std::string& phraseUuid) const {
    const auto found = m_rows.find(phraseUuid);
    return found == m_rows.end() ? nullptr : found->second.widget;
}

void PhraseSearchResults::updateCount() {
    m_count->setVisible(m_values.totalCount.has_value());
    if (m_values.totalCount) {
        m_count->setText(QStringLiteral("Found %1 phrase(s)").arg(*m_values.totalCount));
    }
}

void PhraseSearchResults::syncRows() {
    updateCount();
    // A page of new rows costs one layout pass, not one per row.
    LayoutInsertBatch batch(*m_list);
    std::map<std::string, Row> next;
    std::vector<QWidget*> order;
    for (const db::Phrase& phrase : m_values.phrases) {
        const bool quickView = m_values.quickViewUuids.contains(phrase.phraseUuid);
        const bool selected = m_values.selectedUuids.contains(phrase.phraseUuid);
        if (next.contains(phrase.phraseUuid)) {
            continue;  // a phrase listed twice shows once
        }
        Row row;
        const auto old = m_rows.find(phrase.phraseUuid);
        if (old != m_rows.end() && old->second.phrase == phrase && old->second.quickView == quickView &&
            old->second.selected == selected && old->second.selectionMode == m_values.selectionMode) {
            row = old->second;
            m_rows.erase(old);
        } else {
            row.widget = batch.adopt(makeRow(phrase, quickView, selected));
            row.phrase = phrase;
            row.quickView = quickView;
            row.selected = selected;
            row.selectionMode = m_values.selectionMode;
        }
        order.push_back(row.widget);
        next.emplace(phrase.phraseUuid, std::move(row));
    }
    // Rows that left: later, a tap may still run inside one.
    for (auto& [uuid, row] : m_rows) {
        m_list->removeWidget(row.widget);
        row.widget->hide();
        row.widget->deleteLater();
    }
    m_rows = std::move(next);
    if (m_loadingMore != nullptr) {
        m_list->removeWidget(m_loadingMore);
        m_loadingMore->deleteLater();
        m_loadingMore = nullptr;
    }
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        QLayoutItem* item = m_list->itemAt(i);
        if (item == nullptr || item->widget() != order[static_cast<std::size_t>(i)]) {
            m_list->removeWidget(order[static_cast<std::size_t>(i)]);
            m_list->insertWidget(i, order[static_cast<std::size_t>(i)]);
        }
    }
    if (m_values.isLoadingMore) {
        m_loadingMore = batch.adopt(new BusyIndicator);
        m_loadingMore->setObjectName(QStringLiteral("loading_more"));
        m_list->addWidget(m_loadingMore, 0, Qt::AlignHCenter);
    }
}

QWidget* PhraseSearchResults::makeRow(const db::Phrase& phrase, bool quickView, bool selected) {
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    auto* eye = new QToolButton(trailing);
    eye->setObjectName(QStringLiteral("quick_view_button"));
    eye->setAutoRaise(true);
    eye->setIcon(eyeIcon(quickView ? kOpenEye : palette().color(QPalette::ButtonText)));
    eye->setToolTip(quickView ? QStringLiteral("Hide phrase details") : QStringLiteral("Show phrase details"));
    connect(eye, &QToolButton::clicked, this, [this, phrase] {
        if (m_actions.onQuickViewToggle) {
            callGuarded([&] { m_actions.onQuickViewToggle(phrase); }, kPhraseSearchResultsLogger, "Quick view failed");
        }
    });
    trailingRow->addWidget(eye);
    auto* more = new QToolButton(trailing);
    more->setObjectName(QStringLiteral("options_button"));
    more->setAutoRaise(true);
    more->setToolTip(QStringLiteral("Options"));
    more->setIcon(moreVertIcon(palette().color(QPalette::ButtonText)));
    more->setEnabled(!m_values.selectionMode);
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    applyMenuStyle(*menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu, phrase] {
        menu->clear();
        for (const auto& [label, value] : menuEntries(phrase)) {
            QAction* action = nullptr;
            if (value.startsWith(QLatin1String("copy_"))) {
                action = addMenuLabel(*menu, copyMenuLabel(QString::fromStdString(value == QLatin1String("copy_cue")
                                                                                      ? phrase.cue
                                                                                      : phrase.content),
                                                           label));
            } else if (value.startsWith(QLatin1String("search_"))) {
                action = addMenuLabel(*menu, searchMenuLabel(QString::fromStdString(
                                                 value == QLatin1String("search_cue") ? phrase.cue : phrase.content)));
            } else {
                action = menu->addAction(label);
            }
            action->setData(value);
            connect(action, &QAction::triggered, this, [this, phrase, value = value] { runMenuAction(phrase, value); });
        }
    });
    more->setMenu(menu);
    trailingRow->addWidget(more);

    PhraseCardFields fields;
    fields.phrase = phrase;
    fields.showContent = true;
    fields.trailing = trailing;
    fields.subtitle = QStringLiteral("Added: ") + formatTimestamp(phrase.createdAt);
    if (m_values.selectionMode) {
        auto* box = new QCheckBox;
        box->setChecked(selected);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFixedWidth(48);
        fields.leading = box;
    }
    if (quickView) {
        const DecodedAnswers decoded = decodePhraseAnswers(phrase);
        if (decoded.failure) {
            fields.children.push_back(makeUnreadableHistoryLine(*decoded.failure));
        } else {
            fields.children.push_back(new PhraseMetricsSection(phrase, decoded.answers));
        }
    }
    const bool selectionMode = m_values.selectionMode;
    fields.onTap = [this, phrase, selectionMode] {
        const auto& action = selectionMode ? m_actions.onTogglePhraseSelection : m_actions.onItemTap;
        if (action) {
            callGuarded([&] { action(phrase); }, kPhraseSearchResultsLogger, "Row tap failed");
        }
    };
    auto* card = new PhraseCard(std::move(fields));
    card->setObjectName(QStringLiteral("result_item_") + QString::fromStdString(phrase.phraseUuid));
    return card;
}

}  // namespace mivor::ui
