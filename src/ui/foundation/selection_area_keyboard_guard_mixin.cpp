/*
 * Lets a screen's selection area take the keyboard focus only while no text field has it, by
 * listening to the application's focusChanged signal, and offers static pointer tests against text
 * fields. initSelectionAreaGuard first undoes any earlier guard, then connects and applies the
 * current state at once. disposeSelectionAreaGuard, also run by the destructor, disconnects and
 * lets the area take the focus again. The pointer tests look only at the application's widgets and
 * keep no state.
 */
#include "ui/foundation/selection_area_keyboard_guard_mixin.h"

#include "ui/common/primary_clipboard.h"
#include "ui/common/selection_area.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace mivor::ui {
namespace {

bool isTextField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

bool boxContains(const QWidget* widget, QPointF globalPosition) {
    const QPointF local = widget->mapFromGlobal(globalPosition);
    return QRectF(QPointF(0, 0), QSizeF(widget->size())).contains(local);
}

}  // namespace

SelectionAreaKeyboardGuardMixin::~SelectionAreaKeyboardGuardMixin() {
    disposeSelectionAreaGuard();
}

void SelectionAreaKeyboardGuardMixin::initSelectionAreaGuard(SelectionArea* area) {
    // Disconnects and releases the area guarded before, so a host holds at most one focus
    // connection.
    disposeSelectionAreaGuard();
    m_area = area;
    if (area == nullptr) {
        return;
    }
    const QPointer<SelectionArea> guarded(area);
    // With the area as the connection's context, Qt drops the connection when the area is
    // destroyed; the QPointer check skips a destroyed area inside the lambda as well.
    m_focusConnection = QObject::connect(qApp, &QApplication::focusChanged, area, [guarded] {
        if (guarded != nullptr) {
            guarded->setCanRequestFocus(!isTextFieldFocused());
        }
    });
    // Applied once now, since the signal fires only at the next focus change.
    area->setCanRequestFocus(!isTextFieldFocused());
}

void SelectionAreaKeyboardGuardMixin::disposeSelectionAreaGuard() {
    QObject::disconnect(m_focusConnection);
    if (m_area != nullptr) {
        // m_area is a QPointer, so an area destroyed meanwhile reads null and is skipped.
        m_area->setCanRequestFocus(true);
    }
    m_area = nullptr;
}

bool SelectionAreaKeyboardGuardMixin::isTextFieldFocused() {
    return editableTextOf(QApplication::focusWidget()) != nullptr;
}

bool SelectionAreaKeyboardGuardMixin::isPointerOnAnyTextField(QPointF globalPosition) {
    return editableTextOf(QApplication::widgetAt(globalPosition.toPoint())) != nullptr;
}

bool SelectionAreaKeyboardGuardMixin::isPointerOnAnyTextFieldBounds(QPointF globalPosition) {
    // Walks every widget of the application and tests boxes, not which widget lies on top, so a
    // covered field still counts.
    const auto widgets = QApplication::allWidgets();
    for (const QWidget* widget : widgets) {
        if (isTextField(widget) && widget->isVisible() && boxContains(widget, globalPosition)) {
            return true;
        }
    }
    return false;
}

bool SelectionAreaKeyboardGuardMixin::isPointerOnFocusedTextField(QPointF globalPosition) {
    // A press inside the focused field's box counts even where another widget covers it.
    const QWidget* field = editableTextOf(QApplication::focusWidget());
    return field != nullptr && boxContains(field, globalPosition);
}

}  // namespace mivor::ui
