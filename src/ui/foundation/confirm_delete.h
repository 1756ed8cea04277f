#pragma once

// The yes/no question before deleting. Interface thread.

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace mivor::ui {

// Asks over context, titled `title` with message (both plain text), with the
// buttons "Cancel" (the default and first focus) and "Delete" (askQuestion).
// Completes with true only when "Delete" closed it; Cancel, Enter or Space
// with nothing moved, Escape, a click outside or closing the window give
// false.
QCoro::Task<bool> confirmDelete(QWidget* context, QString message,
                                QString title = QStringLiteral("Delete phrase?"));

}  // namespace mivor::ui
