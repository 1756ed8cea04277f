#pragma once

// The login screen's dialogs other than its questions (askQuestion): a
// message with an "Ok" button, and the runner the code dialog opens with.
// Each opens as a dialog route under the context's navigator (else
// window-modal on its own) and is deleted when it closes. All texts are
// plain text. Interface thread only.

#include <QCoro/QCoroTask>
#include <QString>

class QDialog;
class QWidget;

namespace mivor::ui {

// Opens `dialog` over `context` and completes with its result code, or
// QDialog::Rejected when it is destroyed first (its context went).
QCoro::Task<int> runLoginDialog(QWidget* context, QDialog* dialog);

// `text` under `title` (none when empty) with an "Ok" button; completes when
// the dialog is closed however.
QCoro::Task<void> showLoginMessage(QWidget* context, QString title, QString text);

}  // namespace mivor::ui
