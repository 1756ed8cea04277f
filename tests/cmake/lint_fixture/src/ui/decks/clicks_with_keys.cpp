// Each click here says where its key is, or why it needs none: the lint
// passes this file.

#include "ui/decks/clicks_with_keys.h"

// key: keyPressEvent, below (isTapKey).
void Chip::mousePressEvent(QMouseEvent* event) {
    remove();
}

// no key: selects the word under the pointer.
void Chip::mouseDoubleClickEvent(QMouseEvent* event) {
    selectWord(event->position());
}

bool ChipDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {  // key: the table's keyPressEvent.
    return event->type() == QEvent::MouseButtonRelease;
}

// A made-up click sent on handles nothing itself, nor does a comment that
// names void mouseReleaseEvent(QMouseEvent* event).
void sendClick(QWidget* target) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), QPointF(), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}
