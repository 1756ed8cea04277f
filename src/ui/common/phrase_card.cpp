#include "ui/common/phrase_card.h"

#include "core/errors.h"
#include "ui/common/guarded_start.h"
#include "ui/common/newline_selection.h"
#include "ui/common/primary_clipboard_selection_area.h"
#include "ui/common/selectable_text.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

const QMargins kDefaultPadding(16, 12, 16, 12);

// Paints the card's rounded rectangle; elevation 0, so no shadow.
class CardFrame final : public QFrame {
public:
    CardFrame(double radius, QWidget* parent) : QFrame(parent), m_radius(radius) {
        setObjectName(QStringLiteral("phraseCardFrame"));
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
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    const db::Phrase& phrase = m_fields.phrase;
    if (m_fields.showContent && !phrase.content.empty()) {
        m_content = new SelectableText(QString::fromStdString(phrase.content));
        m_content->setObjectName(QStringLiteral("content"));
        QFont bold = m_content->font();
        bold.setWeight(QFont::DemiBold);
        m_content->setFont(bold);
        columnLayout->addWidget(m_content);
    }
    if (!phrase.cue.empty()) {
        m_cue = new SelectableText(QString::fromStdString(phrase.cue));
        m_cue->setObjectName(QStringLiteral("cue"));
        columnLayout->addWidget(m_cue);
    }
    if (m_fields.subtitle) {
        m_subtitle = new SelectableText(*m_fields.subtitle);
        m_subtitle->setObjectName(QStringLiteral("subtitle"));
        QFont small = m_subtitle->font();
        small.setPixelSize(12);
        m_subtitle->setFont(small);
        m_subtitle->setTextColour(QColor(0x9E, 0x9E, 0x9E));
        columnLayout->addWidget(m_subtitle);
    }
    for (QWidget* child : m_fields.children) {
        columnLayout->addWidget(child);
    }
    QWidget* block = new NewlineSelectionBlock(column, false, true);
    if (m_fields.showContent) {
        // Its own selection, apart from any area around the list.
        m_selectionArea = new PrimaryClipboardSelectionArea(block);
        block = m_selectionArea;
    }

    auto* row = new QHBoxLayout(m_frame);
    row->setContentsMargins(m_fields.padding.value_or(kDefaultPadding));
    row->setSpacing(0);
    if (m_fields.leading != nullptr) {
        row->addWidget(m_fields.leading, 0, Qt::AlignVCenter);
    }
    row->addWidget(block, 1);
    row->addWidget(m_fields.trailing, 0, Qt::AlignVCenter);

    watchForTaps(m_frame);
}

void PhraseCard::watchForTaps(QWidget* widget) {
    if (isInTrailing(widget)) {
        return;
    }
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        watchForTaps(child);
    }
}

bool PhraseCard::isInTrailing(const QWidget* widget) const {
    return widget == m_fields.trailing || m_fields.trailing->isAncestorOf(widget);
}

bool PhraseCard::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (!m_fields.onTap) {
        return false;
    }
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
