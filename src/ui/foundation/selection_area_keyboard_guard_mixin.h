#pragma once

// Keeps a screen's selection area and its text fields from fighting over the
// keyboard focus: while a text field has the focus, the area may not take
// it (so a press next to a field does not end the typing by itself); once
// the field lost the focus, it may again. The pointer tests let a host
// decide, on a press, whether the press ends the typing (the screen shell
// unfocuses the field when a press lands outside every field).
//
// A host (a screen) holds one, hands it its selection area at its start and
// disposes it at its end. A text field is a QLineEdit, QTextEdit or
// QPlainTextEdit, including the line edit inside an editable combo box or a
// spin box. Interface thread only.

#include "ui/common/selection_area.h"

#include <QMetaObject>
#include <QPointF>
#include <QPointer>

namespace mivor::ui {

class SelectionAreaKeyboardGuardMixin {
public:
    SelectionAreaKeyboardGuardMixin() = default;
    virtual ~SelectionAreaKeyboardGuardMixin();

    SelectionAreaKeyboardGuardMixin(const SelectionAreaKeyboardGuardMixin&) = delete;
    SelectionAreaKeyboardGuardMixin& operator=(const SelectionAreaKeyboardGuardMixin&) = delete;

    // Guards `area` from now on: at every focus change of the application it
    // may take the focus exactly when no text field has it. A second call
    // replaces the guarded area.
    void initSelectionAreaGuard(SelectionArea* area);
    // Stops guarding; the area may take the focus again.
    void disposeSelectionAreaGuard();

    // The guarded area, or null.
    SelectionArea* selectionAreaGuardNode() const { return m_area.data(); }

    // True when the focused widget is a text field or lies inside one; false
    // when nothing has the focus.
    static bool isTextFieldFocused();
    // True when the widget under the global point belongs to a text field.
    static bool isPointerOnAnyTextField(QPointF globalPosition);
    // True when the box of any visible text field of the application contains
    // the global point, whatever covers it.
    static bool isPointerOnAnyTextFieldBounds(QPointF globalPosition);
    // True when a text field has the focus and its box contains the point.
    static bool isPointerOnFocusedTextField(QPointF globalPosition);

private:
    QPointer<SelectionArea> m_area;
    QMetaObject::Connection m_focusConnection;
};

}  // namespace mivor::ui
