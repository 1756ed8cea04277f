#include "ui/common/phrase_card.h"

#include "core/errors.h"
#include "ui/common/focus_ring.h"
#include "ui/common/guarded_start.h"
#include "ui/common/newline_selection.h"
#include "ui/common/primary_clipboard_selection_area.h"
#include "ui/common/selectable_text.h"
#include "ui/common/tap_target.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

const QMargins kDefaultPadding(16, 12, 16, 12);

// The texts' fonts, from the card's.
QFont contentFont(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont subtitleFont(QFont font) {
    font.setPixelSize(12);
    return font;
}

// Paints the card's rounded rectangle; elevation 0, so no shadow.
class CardFrame final : public QFrame {
public:
    CardFrame(double radius, QWidget* parent) : QFrame(parent), m_radius(radius) {
        setObjectName(QStringLiteral("phraseCardFrame"));
        // What the focus ring lies on: the card's fill.
        setBackgroundRole(QPalette::Base);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(path, palette().color(QPalette::Base));
    }

private:
    double m_radius;
};

}  // namespace

int measurePhraseCard(const PhraseCardFields& fields, const PhraseCardBoxes& boxes, int width) {
    // The box layouts the card is made of: its margin, the frame's padding,
    // then a row of the leading box, the text column and the trailing
    // controls, side by side without spacing, the row as tall as its
    // tallest; the column stacks its texts and children without spacing.
    const QMargins padding = fields.padding.value_or(kDefaultPadding);
    const int columnWidth = std::max(0, width - fields.margin.left() - fields.margin.right() - padding.left() -
                                            padding.right() - boxes.trailing.width() -
                                            (boxes.leading ? boxes.leading->width() : 0));
    const db::Phrase& phrase = fields.phrase;
    int column = 0;
    if (fields.showContent && !phrase.content.empty()) {
        column += SelectableText::wrappedHeight(QString::fromStdString(phrase.content), contentFont(boxes.font),
                                                columnWidth, kShownTextLimit);
    }
    if (!phrase.cue.empty()) {
        column += SelectableText::wrappedHeight(QString::fromStdString(phrase.cue), boxes.font, columnWidth,
                                                kShownTextLimit);
    }
    if (fields.subtitle) {
        column += SelectableText::wrappedHeight(*fields.subtitle, subtitleFont(boxes.font), columnWidth);
    }
    if (boxes.childrenHeight) {
        column += boxes.childrenHeight(columnWidth);
    }
    const int row = std::max({column, boxes.trailing.height(), boxes.leading ? boxes.leading->height() : 0});
    return row + padding.top() + padding.bottom() + fields.margin.top() + fields.margin.bottom();
}

PhraseCard::PhraseCard(PhraseCardFields fields, QWidget* parent)
    : QWidget(parent), m_fields(std::move(fields)) {
    if (m_fields.trailing == nullptr) {
        throw core::ArgumentError("Must not be null", "trailing");
    }
    setObjectName(QStringLiteral("phraseCard"));
    setCursor(Qt::ArrowCursor);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(m_fields.margin);
    m_frame = new CardFrame(m_fields.borderRadius, this);
    outer->addWidget(m_frame);

    // The text column: content, cue, subtitle, then the children.
    auto* column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    applyTexts();
    for (QWidget* child : m_fields.children) {
        m_column->addWidget(child);
    }
    QWidget* block = new NewlineSelectionBlock(column, false, true);
    if (m_fields.showContent && m_fields.ownSelectionArea) {
        // Its own selection, apart from any area around the list.
        m_selectionArea = new PrimaryClipboardSelectionArea(block);
        block = m_selectionArea;
    }

    m_row = new QHBoxLayout(m_frame);
    m_row->setContentsMargins(m_fields.padding.value_or(kDefaultPadding));
    m_row->setSpacing(0);
    if (m_fields.leading != nullptr) {
        m_row->addWidget(m_fields.leading, 0, Qt::AlignVCenter);
    }
    m_row->addWidget(block, 1);
    m_row->addWidget(m_fields.trailing, 0, Qt::AlignVCenter);

    watchForTaps(m_frame);
    showFocusRing(*m_frame);
    followTap();
}

namespace {

// Puts a text widget into `slot` at `index` of the column when `wanted`
// (made, or only given the new text), else takes it out; advances index past
// a shown one.
template <typename Setup>
void placeText(SelectableText*& slot, bool wanted, const QString& text, QVBoxLayout& column, int& index,
               Setup setup) {
    if (!wanted) {
        if (slot != nullptr) {
            // Later: the text may be handling the tap that changed the card.
            slot->hide();
            slot->deleteLater();
            slot = nullptr;
        }
        return;
    }
    if (slot == nullptr) {
        slot = new SelectableText(text);
        setup(*slot);
        column.insertWidget(index, slot);
    } else if (slot->text() != text) {
        slot->setText(text);
    }
    ++index;
}

// Lets go of a widget that leaves the card.
void dropLater(QWidget* widget) {
    if (widget != nullptr) {
        widget->hide();
        widget->deleteLater();
    }
}

}  // namespace

void PhraseCard::applyTexts() {
    const db::Phrase& phrase = m_fields.phrase;
    int index = 0;
    placeText(m_content, m_fields.showContent && !phrase.content.empty(), QString::fromStdString(phrase.content),
              *m_column, index, [](SelectableText& text) {
                  text.setObjectName(QStringLiteral("content"));
                  text.setFont(contentFont(text.font()));
                  text.setShownLimit(kShownTextLimit);
              });
    placeText(m_cue, !phrase.cue.empty(), QString::fromStdString(phrase.cue), *m_column, index,
              [](SelectableText& text) {
                  text.setObjectName(QStringLiteral("cue"));
                  text.setShownLimit(kShownTextLimit);
              });
    placeText(m_subtitle, m_fields.subtitle.has_value(), m_fields.subtitle.value_or(QString()), *m_column, index,
              [](SelectableText& text) {
                  text.setObjectName(QStringLiteral("subtitle"));
                  text.setFont(subtitleFont(text.font()));
                  text.setTextColour(QColor(0x9E, 0x9E, 0x9E));
              });
    // Texts made for a card already built need the tap watch too.
    for (SelectableText* text : {m_content, m_cue, m_subtitle}) {
        if (text != nullptr) {
            text->removeEventFilter(this);
            text->installEventFilter(this);
        }
    }
}

void PhraseCard::setPhrase(db::Phrase phrase) {
    m_fields.phrase = std::move(phrase);
    applyTexts();
}

void PhraseCard::setSubtitle(std::optional<QString> subtitle) {
    m_fields.subtitle = std::move(subtitle);
    applyTexts();
}

void PhraseCard::setLeading(QWidget* leading) {
    if (leading == m_fields.leading) {
        return;
    }
    dropLater(m_fields.leading);
    m_fields.leading = leading;
    if (leading != nullptr) {
        m_row->insertWidget(0, leading, 0, Qt::AlignVCenter);
        watchForTaps(leading);
    }
}

void PhraseCard::setChildren(std::vector<QWidget*> children) {
    for (QWidget* old : m_fields.children) {
        if (std::find(children.begin(), children.end(), old) == children.end()) {
            dropLater(old);
        }
    }
    for (QWidget* child : children) {
        m_column->removeWidget(child);
        m_column->addWidget(child);
        watchForTaps(child);
    }
    m_fields.children = std::move(children);
}

QWidget* PhraseCard::tabStop() const {
    return m_frame;
}

void PhraseCard::setOnTap(std::function<void()> onTap) {
    m_fields.onTap = std::move(onTap);
    followTap();
}

void PhraseCard::followTap() {
    // The card's frame is the Tab stop of a card that has a tap, so Tab
    // reaches what a click does; a card that loses its tap while it has the
    // focus keeps it (the focus never moves by itself).
    const bool taps = static_cast<bool>(m_fields.onTap);
    m_frame->setFocusPolicy(taps ? Qt::TabFocus : Qt::NoFocus);
    markTapTarget(*m_frame, taps);
}

void PhraseCard::watchForTaps(QWidget* widget) {
    if (isInTrailing(widget)) {
        return;
    }
    // Installing twice would filter twice; the press bookkeeping copes, but
    // one is enough.
    widget->removeEventFilter(this);
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        watchForTaps(child);
    }
}

bool PhraseCard::isInTrailing(const QWidget* widget) const {
    return widget == m_fields.trailing || m_fields.trailing->isAncestorOf(widget);
}

bool PhraseCard::eventFilter(QObject* watched, QEvent* event) {
    if (!m_fields.onTap) {
        return false;
    }
    if (watched == m_frame && event->type() == QEvent::KeyPress && isTapKey(*static_cast<QKeyEvent*>(event))) {
        // The focused card does at Space and Return what its tap does.
        callGuarded(std::function<void()>(m_fields.onTap), "PhraseCard", "onTap failed");
        return true;
    }
    // key: the focused frame's tap keys, above (isTapKey).
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_pressTimestamp != mouse->timestamp()) {
            m_pressTimestamp = mouse->timestamp();
            m_pressPosition = mouse->globalPosition();
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressTimestamp ||
            m_releaseTimestamp == mouse->timestamp()) {
            return false;
        }
        m_releaseTimestamp = mouse->timestamp();
        const bool tap = QLineF(m_pressPosition, mouse->globalPosition()).length() <
                         QApplication::startDragDistance();
        m_pressTimestamp.reset();
        if (!tap) {
            return false;  // a drag, such as a text selection
        }
        // The handler is the host's; no exception may leave an event filter.
        callGuarded(std::function<void()>(m_fields.onTap), "PhraseCard", "onTap failed");
    }
    return false;
}

}  // namespace mivor::ui
