/*
 * Shows a load failure in place of the deck list: the message in red, an optional paragraph naming
 * the database file, and a centred "Try again" button that runs the host's callback under
 * callGuarded. setFailure() switches the view between shown and hidden. When a failure is cleared
 * while keyboard focus is inside the view, handFocusToHeir() moves focus to the heir's Tab stop
 * before the view hides, so focus is not lost.
 */
#include "ui/decks_common/deck_load_failure_view.h"

#include "ui/common/guarded_start.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace mivor::ui {
namespace {

// Readable on the light and the dark surfaces alike.
const QColor kFailureErrorRed(0xF4, 0x43, 0x36);
constexpr int kFailurePadding = 16;
constexpr int kSpacing = 10;

QLabel* namedLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The user may want to copy the path or the failure into a report.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

DeckLoadFailureView::DeckLoadFailureView(std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent),
      m_onRetry(std::move(onRetry)),
      m_message(namedLabel(QStringLiteral("deckLoadFailureMessage"), this)),
      m_database(namedLabel(QStringLiteral("deckLoadFailureDatabase"), this)),
      m_retry(new QPushButton(QString::fromUtf8(kTryAgainText), this)) {
    setObjectName(QStringLiteral("deckLoadFailure"));
    // Starts from the label's own palette, so only the text colour changes and the label keeps its
    // other colours.
    QPalette red = m_message->palette();
    red.setColor(QPalette::WindowText, kFailureErrorRed);
    m_message->setPalette(red);
    m_retry->setObjectName(QStringLiteral("deckLoadFailureRetry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    connect(m_retry, &QPushButton::clicked, this,
            [this] { callGuarded(m_onRetry, "DeckLoadFailureView", "onRetry failed"); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kFailurePadding, kFailurePadding, kFailurePadding, kFailurePadding);
    column->setSpacing(kSpacing);
    column->addWidget(m_message);
    column->addWidget(m_database);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_retry);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    // Starts hidden. The view is not yet visible here, so no focus hand-off runs.
    setFailure(std::nullopt);
}

void DeckLoadFailureView::setFailure(const std::optional<DeckLoadFailure>& failure) {
    // Runs before setVisible(false): once the focused child is hidden, Qt moves focus elsewhere
    // and the ancestor check in handFocusToHeir() would no longer find it inside the view.
    if (!failure && isVisible()) {
        handFocusToHeir();
    }
    setVisible(failure.has_value());
    if (!failure) {
        return;
    }
    m_message->setText(QString::fromStdString(failure->message));
    // A failure with no path hides the paragraph. Its old text is left as it was, but it is not
    // shown.
    m_database->setVisible(failure->databasePath.has_value());
    if (failure->databasePath) {
        m_database->setText(QString::fromUtf8(kDatabaseNotOpenedText) + QLatin1Char('\n') +
                            QString::fromUtf8(kDatabaseFileText) + QString::fromStdString(*failure->databasePath));
    }
}

void DeckLoadFailureView::setFocusHeir(QWidget& heir) {
    m_heir = &heir;
}

void DeckLoadFailureView::handFocusToHeir() {
    const QWidget* focused = window()->focusWidget();
    // Focus held outside the view is left alone, as is the case with no heir set.
    if (m_heir == nullptr || focused == nullptr || (focused != this && !isAncestorOf(focused))) {
        return;
    }
    // The heir's own Tab stop: the heir, or the first of its controls.
    const auto takesTab = [](const QWidget& widget) { return (widget.focusPolicy() & Qt::TabFocus) != 0; };
    QWidget* stop = m_heir;
    if (!takesTab(*stop)) {
        // Takes the first descendant that accepts Tab, is enabled and is not hidden. If no child
        // qualifies, focus goes to the heir itself.
        for (QWidget* child : m_heir->findChildren<QWidget*>()) {
            if (takesTab(*child) && child->isEnabled() && !child->isHidden()) {
                stop = child;
                break;
            }
        }
    }
    stop->setFocus(Qt::OtherFocusReason);
}

}  // namespace mivor::ui
