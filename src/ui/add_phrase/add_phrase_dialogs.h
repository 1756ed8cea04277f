#pragma once

// The add-phrase screen's yes/no question. Like every dialog of the screen
// it opens through showDialogRoute, so the screen hears it open and close
// (it flushes the typed history on the one and checks the deck on the
// other). Interface thread only.

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace mivor::ui {

// A yes/no dialog over `context` titled `title` with `message` (plain text)
// and the buttons `cancelText` and `confirmText`; true only when the latter
// closed it. The dialog's objectName is `name`.
QCoro::Task<bool> askQuestion(QWidget* context, QString name, QString title, QString message, QString cancelText,
                              QString confirmText);

}  // namespace mivor::ui
