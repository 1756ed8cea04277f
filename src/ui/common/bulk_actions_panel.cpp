/*
 * Puts a count label, the host's action widgets and a close button in one row, and ties the panel
 * to a LocalHistory entry that it registers on first show. The entry, the flag m_silentRemoval and
 * entryRemoved together decide whether removing the entry also calls onDeselectAll. When something
 * outside the panel removes the entry, onDeselectAll runs. The close button and the destructor
 * raise the flag first, so any report back from the history through entryRemoved stays quiet. The
 * button then calls onDeselectAll itself, and the destructor does not call it at all.
 */
#include "ui/common/bulk_actions_panel.h"

#include "ui/common/local_history.h"
#include "ui/common/painted_icons.h"
#include "ui/common/palette_follower.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <utility>

namespace mivor::ui {

// The action widgets go into the inner row in the given order, and the layout makes them children
// of the panel; the count text comes from setCount at the end.
BulkActionsPanel::BulkActionsPanel(std::vector<QWidget*> actions,
                                   std::function<void()> onDeselectAll, int count, QWidget* parent)
    : QFrame(parent), m_onDeselectAll(std::move(onDeselectAll)), m_countLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("bulkActionsPanel"));
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
    // Compact icon buttons, the host's included: 8 px around the icon.
    setStyleSheet(QStringLiteral("QToolButton { padding: 8px; }"));

    m_countLabel->setObjectName(QStringLiteral("selectedCount"));
    m_countLabel->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    // Only the left edge has a margin, 12 px before the count label, and a further 12 px separates
    // the label from the actions.
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_countLabel);
    row->addSpacing(12);

    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(0);
    // The stretches on both sides centre the actions and the close button, and stretch factor 1
    // hands this row all the width left after the label.
    actionRow->addStretch();
    for (QWidget* action : actions) {
        actionRow->addWidget(action);
    }
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("deselectAll"));
    close->setToolTip(QStringLiteral("Deselect all"));
    close->setAccessibleName(QStringLiteral("Deselect all"));
    followPaletteIcon(*close, QPalette::WindowText,
                      [](const QColor& colour) { return closeIcon(colour, 20); });
    close->setAutoRaise(true);
    // The button goes through dismissFromButton rather than straight to onDeselectAll, so the
    // history entry is removed as well.
    connect(close, &QToolButton::clicked, this, &BulkActionsPanel::dismissFromButton);
    actionRow->addWidget(close);
    actionRow->addStretch();
    row->addLayout(actionRow, 1);

    setCount(count);
}

// m_history is a QPointer and is null when the history went first; m_entry is cleared before
// removeEntry, so a report back through entryRemoved finds no entry and, with the flag up, calls
// nothing.
BulkActionsPanel::~BulkActionsPanel() {
    if (m_entry && m_history != nullptr) {
        // Going away is not a deselection: remove the entry without a call.
        m_silentRemoval = true;
        const int entry = *m_entry;
        m_entry.reset();
        m_history->removeEntry(entry);
    }
}

void BulkActionsPanel::setCount(int count) {
    m_countLabel->setText(QStringLiteral("%1 selected").arg(count));
}

void BulkActionsPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    registerEntry();
}

// Runs once in the panel's life; m_registered is set before the lookup, so a panel with no
// LocalHistory, or whose entry was removed, does not register again on a later show.
void BulkActionsPanel::registerEntry() {
    if (m_registered) {
        return;
    }
    m_registered = true;
    m_history = LocalHistory::of(this);
    if (m_history == nullptr) {
        return;
    }
    // The callback can outlive the panel; the QPointer turns a call after destruction into
    // nothing.
    QPointer<BulkActionsPanel> self(this);
    m_entry = m_history->addEntry([self] {
        if (self != nullptr) {
            self->entryRemoved();
        }
    });
}

void BulkActionsPanel::entryRemoved() {
    // Clearing the entry makes hasHistoryEntry false and stops the button and the destructor from
    // removing it a second time.
    m_entry.reset();
    if (!m_silentRemoval && m_onDeselectAll) {
        m_onDeselectAll();
    }
}

void BulkActionsPanel::dismissFromButton() {
    if (m_entry && m_history != nullptr) {
        // The flag is up only around removeEntry, so a report back stays quiet and the call below
        // is the only onDeselectAll for this press, whether or not an entry existed.
        m_silentRemoval = true;
        m_history->removeEntry(*m_entry);
        m_silentRemoval = false;
    }
    if (m_onDeselectAll) {
        m_onDeselectAll();
    }
}

}  // namespace mivor::ui
