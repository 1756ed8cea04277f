#pragma once

// The yes/no question before deleting. Interface thread.

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace mivor::ui {

// Opens a window-modal dialog over context titled "Delete phrase?" with
// message (plain text) and the buttons "Cancel" and "Delete". Completes with
// true only when "Delete" closed it; Cancel, Escape or closing the window give
// false. Does not complete when context is destroyed while the dialog is open.
QCoro::Task<bool> confirmDelete(QWidget* context, QString message);

}  // namespace mivor::ui
