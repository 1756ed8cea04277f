#pragma once

// How the add-phrase screen opens its dialogs: through the navigator of the
// context when there is one, so each dialog is a route and the screen hears
// it open and close (it flushes the typed history on the one and checks the
// deck on the other); alone, window-modal, outside a navigator. Interface
// thread only.

#include <QCoro/QCoroTask>
#include <QString>

class QDialog;
class QWidget;

namespace mivor::ui {

// Opens `dialog` (its parent stays its owner) and completes with its result
// code when it finishes; QDialog::Rejected when it is destroyed first.
QCoro::Task<int> runDialog(QWidget* context, QDialog* dialog);

// A yes/no dialog over `context` titled `title` with `message` (plain text)
// and the buttons `cancelText` and `confirmText`; true only when the latter
// closed it. The dialog's objectName is `name`.
QCoro::Task<bool> askQuestion(QWidget* context, QString name, QString title, QString message, QString cancelText,
                              QString confirmText);

}  // namespace mivor::ui
