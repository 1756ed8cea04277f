#pragma once

// Opening the deck screen's dialogs: as a route of the navigator above the
// context when there is one (so route observers hear it and the refresh
// keys stay off the screen below), else window-modal on its own. Interface
// thread only.

#include <QCoro/QCoroTask>

class QDialog;
class QWidget;

namespace mivor::ui {

// Opens `dialog` without a nested event loop and completes with its result
// code when it finishes (QDialog::Rejected when it is destroyed first). The
// caller keeps ownership.
QCoro::Task<int> showDialogRoute(QWidget* context, QDialog* dialog);

}  // namespace mivor::ui
