// The card of one history entry. Its text part is rebuilt whole on every
// change of the entry's state: the chips of a split entry and the single
// text of a whole one are different widgets, and the selection block around
// them joins chips inline but keeps its trailing newline either way.

#include "ui/input_history/input_history_item_card.h"

#include "core/word_tokenizer.h"
#include "ui/common/focus_mark.h"
#include "ui/common/menu_labels.h"
#include "ui/common/newline_selection.h"
#include "ui/common/painted_icons.h"
#include "ui/common/palette_follower.h"
#include "ui/common/selectable_text.h"
#include "ui/common/selection_area.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/input_history/flow_layout.h"
#include "ui/input_history/input_history_popup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QToolButton>

#include <cstddef>
#include <functional>
#include <utility>
#include <variant>

namespace mivor::ui {
namespace {

// Side in pixels of every painted icon; the compact buttons are 8 px larger, so 24 px square.
constexpr int kIconSize = 16;
constexpr int kLineSpacing = 2;

// The pen width scales with the icon side: for a side of 16 it is 16 × 0.09 = 1.44 px, with round
// caps so the short arrow strokes join cleanly.
QPen stroke(const QColor& colour, double side) {
    return QPen(colour, side * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Two arrows, one up and one down.
QIcon swapIcon(const QColor& colour) {
    return paintIcon(kIconSize, [colour](QPainter& painter, double side) {
        painter.setPen(stroke(colour, side));
        painter.drawLine(QPointF(side * 0.33, side * 0.8), QPointF(side * 0.33, side * 0.2));
        painter.drawLine(QPointF(side * 0.33, side * 0.2), QPointF(side * 0.18, side * 0.36));
        painter.drawLine(QPointF(side * 0.33, side * 0.2), QPointF(side * 0.48, side * 0.36));
        painter.drawLine(QPointF(side * 0.67, side * 0.2), QPointF(side * 0.67, side * 0.8));
        painter.drawLine(QPointF(side * 0.67, side * 0.8), QPointF(side * 0.52, side * 0.64));
        painter.drawLine(QPointF(side * 0.67, side * 0.8), QPointF(side * 0.82, side * 0.64));
    });
}

// One line forking into two.
QIcon splitIcon(const QColor& colour) {
    return paintIcon(kIconSize, [colour](QPainter& painter, double side) {
        painter.setPen(stroke(colour, side));
        QPainterPath path;
        path.moveTo(side * 0.5, side * 0.85);
        path.lineTo(side * 0.5, side * 0.5);
        path.lineTo(side * 0.22, side * 0.18);
        path.moveTo(side * 0.5, side * 0.5);
        path.lineTo(side * 0.78, side * 0.18);
        painter.drawPath(path);
    });
}

// A word of a split entry: a small rounded chip in the primary-container
// colours, selectable like any text.
class WordChip final : public SelectableText {
public:
    // A dynamic property rather than a member, because the card sees chips only as SelectableText;
    // setMark writes it and paintEvent below reads it.
    static constexpr const char* kMarkedProperty = "inputHistoryMarked";

    // The 5 px side margins keep the text clear of the 6 px rounded corners painted behind it.
    explicit WordChip(const QString& text) : SelectableText(text) {
        setWordWrap(false);
        setContentsMargins(5, 1, 5, 1);
        setTextColour(appColorScheme().onPrimaryContainer);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner block ends this QPainter before the base class paints the text with its
            // own painter; two painters active on one widget at once would conflict.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(appColorScheme().primaryContainer);
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
            // The focus mark is drawn over the chip's own fill, so it is filled with the same
            // primary-container colour.
            if (property(kMarkedProperty).toBool() && focusMarksShowIn(*this)) {
                const QColor fill = appColorScheme().primaryContainer;
                drawFocusMark(painter, QRectF(rect()), palette(), fill, palette().color(QPalette::Window),
                              FocusMarkShape::rounded, 6);
            }
        }
        SelectableText::paintEvent(event);
    }

    // A change of theme reaches every widget as a change of palette, by
    // which time the theme mode is the new one.
    void changeEvent(QEvent* event) override {
        // The base handles the event first; the text colour is then read again, because the one
        // set in the constructor belongs to the old theme.
        SelectableText::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) {
            setTextColour(appColorScheme().onPrimaryContainer);
        }
    }
};

// A small button with the icon `paint` makes in the text colour.
QToolButton* compactButton(const QString& objectName, std::function<QIcon(const QColor&)> paint,
                           QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    followPaletteIcon(*button, QPalette::WindowText, std::move(paint));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setAutoRaise(true);
    // Fixed at 24 × 24 so that all three buttons line up at the same width in the row.
    button->setFixedSize(kIconSize + 8, kIconSize + 8);
    return button;
}

}  // namespace

InputHistoryItemCard::InputHistoryItemCard(InputHistoryDialog& dialog, int index, QWidget* parent)
    : QFrame(parent), m_dialog(&dialog), m_index(index) {
    setObjectName(QStringLiteral("inputHistoryItem"));
    setFrameShape(QFrame::StyledPanel);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 4, 4, 4);
    m_row->setSpacing(2);

    m_swap = compactButton(QStringLiteral("inputHistorySwap"), swapIcon, this);
    m_split = compactButton(QStringLiteral("inputHistorySplit"), splitIcon, this);
    m_options = compactButton(
        QStringLiteral("inputHistoryOptions"),
        [](const QColor& colour) { return moreVertIcon(colour, kIconSize); }, this);
    m_options->setToolTip(QStringLiteral("Options"));
    m_options->setPopupMode(QToolButton::InstantPopup);
    // The menu is a child of the button, so it is deleted with it; InstantPopup opens it on any
    // click, not only on an arrow.
    m_menu = new QMenu(m_options);
    applyMenuStyle(*m_menu);
    m_menu->setObjectName(QStringLiteral("inputHistoryOptionsMenu"));
    m_options->setMenu(m_menu);
    // The menu's arrow would crowd a 16 px button.
    m_options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));

    // The buttons change nothing on the card; the dialog owns the split and cue state, and the
    // card shows it again on refresh().
    connect(m_swap, &QToolButton::clicked, this, [this] { m_dialog->toggleShowCue(m_index); });
    connect(m_split, &QToolButton::clicked, this, [this] { m_dialog->toggleSplit(m_index); });

    m_row->addWidget(m_swap, 0, Qt::AlignTop);
    m_row->addWidget(m_split, 0, Qt::AlignTop);
    m_row->addWidget(m_options, 0, Qt::AlignTop);
    // Must come after the buttons and the menu exist, since refresh() sets their tooltips and
    // fills the menu.
    refresh();
}

void InputHistoryItemCard::setMark(bool current, int word, bool listFocused) {
    // Only the current card's buttons take Tab focus, so Tab moves past the other cards in one
    // stop.
    for (QToolButton* button : {m_swap, m_split, m_options}) {
        button->setFocusPolicy(current ? Qt::TabFocus : Qt::NoFocus);
    }
    const std::vector<SelectableText*> chips = wordChips();
    for (std::size_t i = 0; i < chips.size(); ++i) {
        // A chip is marked only while the list has focus, this card is current and `word` is its
        // position; `word` = -1 marks none.
        const bool marked = listFocused && current && static_cast<int>(i) == word;
        // Only chips whose mark actually changes are repainted.
        if (chips[i]->property(WordChip::kMarkedProperty).toBool() != marked) {
            chips[i]->setProperty(WordChip::kMarkedProperty, marked);
            chips[i]->update();
        }
    }
    // The card itself is marked instead of a chip when no word is chosen, for example word = -1 on
    // the current card.
    const bool marked = listFocused && current && word < 0;
    if (m_marked != marked) {
        m_marked = marked;
        update();
    }
}

void InputHistoryItemCard::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!m_marked || !focusMarksShowIn(*this)) {
        return;
    }
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    // The window colour serves as both the fill and the surround, so the mark appears on the
    // card's plain background.
    drawFocusMark(painter, QRectF(rect()), palette(), window, window, FocusMarkShape::rounded, 4);
}

// findChild searches the whole subtree, but only the whole-text widget carries this object name,
// so a split entry yields null.
SelectableText* InputHistoryItemCard::wholeText() const {
    return m_block != nullptr
               ? m_block->findChild<SelectableText*>(QStringLiteral("inputHistoryText"))
               : nullptr;
}

std::vector<SelectableText*> InputHistoryItemCard::wordChips() const {
    std::vector<SelectableText*> chips;
    if (m_block == nullptr) {
        return chips;
    }
    for (SelectableText* text :
         m_block->findChildren<SelectableText*>(QStringLiteral("inputHistoryWord"))) {
        chips.push_back(text);
    }
    return chips;
}

void InputHistoryItemCard::refresh() {
    // at() throws std::out_of_range when m_index is past the dialog's entries, so refresh() is
    // only valid while the index still names an entry.
    const HistoryPopupEntry& entry = m_dialog->entries().at(static_cast<std::size_t>(m_index));
    const bool split = m_dialog->isSplit(m_index);
    // `other` is the text a swap would show; the swap button is disabled when it is empty, e.g.
    // when the cue is shown and the content is "".
    const std::string& other = entry.showCue ? entry.item.content : entry.item.cue;

    m_swap->setToolTip(entry.showCue ? QStringLiteral("Show content") : QStringLiteral("Show cue"));
    m_swap->setEnabled(!other.empty());
    m_split->setToolTip(split ? QStringLiteral("Whole phrase")
                              : QStringLiteral("Split into words"));

    if (m_block != nullptr) {
        // Texts about to go must not stay part of a selection.
        if (SelectionArea* area = SelectionArea::enclosing(this)) {
            area->clearSelection();
        }
        // The old block is detached from the row before it is deleted, and a fresh one is built,
        // so wholeText() and wordChips() always search the current text part.
        m_row->removeWidget(m_block);
        delete m_block;
    }
    m_block = new NewlineSelectionBlock(buildTextPart(), split, true, this);
    // Index 0 keeps the text to the left of the three buttons; stretch 1 gives it all the
    // remaining width.
    m_row->insertWidget(0, m_block, 1);
    rebuildMenu();
}

QWidget* InputHistoryItemCard::buildTextPart() {
    const QString shown = m_dialog->shownText(m_index);
    if (!m_dialog->isSplit(m_index)) {
        auto* text = new SelectableText(shown);
        text->setObjectName(QStringLiteral("inputHistoryText"));
        // Tapping the whole text chooses the shown text exactly as it is displayed.
        text->setProperty(kChoiceProperty, shown);
        // The dialog's filter receives the presses on this widget and decides whether they were a
        // tap or a selection drag.
        text->installEventFilter(m_dialog);
        text->setCursor(Qt::PointingHandCursor);
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return text;
    }
    auto* words = new QWidget;
    words->setObjectName(QStringLiteral("inputHistoryWords"));
    // No item spacing, because the gap tokens between words carry their own spaces and
    // punctuation; 2 px separates wrapped lines.
    auto* flow = new FlowLayout(words, kLineSpacing, 0);
    for (const core::DisplayToken& token : core::tokenizePhraseForDisplay(shown.toStdString())) {
        if (const auto* word = std::get_if<core::WordToken>(&token)) {
            auto* chip = new WordChip(QString::fromStdString(word->displayText));
            chip->setObjectName(QStringLiteral("inputHistoryWord"));
            // A chip chooses the token's lookup key, which may differ from the text it displays.
            chip->setProperty(kChoiceProperty, QString::fromStdString(word->lookupKey));
            chip->installEventFilter(m_dialog);
            flow->addWidget(chip);
        } else {
            // Gaps are plain non-wrapping text with no choice property and no filter, so tapping
            // one chooses nothing.
            auto* gap =
                new SelectableText(QString::fromStdString(std::get<core::GapToken>(token).text));
            gap->setObjectName(QStringLiteral("inputHistoryGap"));
            gap->setWordWrap(false);
            flow->addWidget(gap);
        }
    }
    return words;
}

void InputHistoryItemCard::rebuildMenu() {
    const HistoryPopupEntry& entry = m_dialog->entries().at(static_cast<std::size_t>(m_index));
    // The menu is cleared and refilled on every refresh, so its labels always follow the entry's
    // current state.
    m_menu->clear();
    const auto add = [this](const QString& label, HistoryMenuAction action) {
        QAction* item = m_menu->addAction(label);
        // Queued: the change rebuilds this menu, which must not delete the
        // action while it is still emitting.
        connect(
            item, &QAction::triggered, this,
            [this, action] { m_dialog->applyMenuAction(m_index, action); }, Qt::QueuedConnection);
    };
    add(QStringLiteral("Copy"), HistoryMenuAction::copy);
    // The cue/content toggle is offered only when both texts are non-empty; "Copy" and the split
    // toggle are always present.
    if (!entry.item.content.empty() && !entry.item.cue.empty()) {
        add(entry.showCue ? QStringLiteral("Show content") : QStringLiteral("Show cue"),
            HistoryMenuAction::toggleCueContent);
    }
    add(m_dialog->isSplit(m_index) ? QStringLiteral("Whole phrase")
                                   : QStringLiteral("Split into words"),
        HistoryMenuAction::toggleSplit);
}

}  // namespace mivor::ui
