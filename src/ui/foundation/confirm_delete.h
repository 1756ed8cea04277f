#pragma once

// The yes/no question before deleting. Interface thread.

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace mivor::ui {

// Opens a window-modal dialog over context titled `title` with message (both
// plain text) and the buttons "Cancel" and "Delete". Under a navigator it
// opens as a dialog route, so route observers hear of it. Completes with true
// only when "Delete" closed it; Cancel, Escape or closing the window give
// false. Does not complete when context is destroyed while the dialog is open
// outside a navigator.
QCoro::Task<bool> confirmDelete(QWidget* context, QString message,
                                QString title = QStringLiteral("Delete phrase?"));

}  // namespace mivor::ui
