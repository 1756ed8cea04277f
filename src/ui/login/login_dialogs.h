#pragma once

// The login screen's small dialogs: the warning before a logout everywhere
// or an account deletion, and a message with an "Ok" button. Each opens as
// a dialog route under the context's navigator (else window-modal on its
// own) and is deleted when it closes. All texts are plain text. Interface
// thread only.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace mivor::ui {

// Opens `dialog` over `context` and completes with its result code, or
// QDialog::Rejected when it is destroyed first (its context went).
QCoro::Task<int> runLoginDialog(QWidget* context, QDialog* dialog);

// The confirming button of a warning and the keys (object names) of both.
struct WarningChoice {
    QString confirmLabel;
    QString cancelKey;
    QString confirmKey;
    // The confirming button's text colour; absent: the theme's.
    std::optional<QColor> confirmColour;
};

// "Warning" with `text`, "Cancel" (focused first) and the confirming
// button. True only when the confirming button closed it; dismissing it
// counts as Cancel.
QCoro::Task<bool> confirmWarning(QWidget* context, QString text, WarningChoice choice);

// `text` under `title` (none when empty) with an "Ok" button; completes when
// the dialog is closed however.
QCoro::Task<void> showLoginMessage(QWidget* context, QString title, QString text);

}  // namespace mivor::ui
