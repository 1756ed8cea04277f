/*
 * Builds the screen's yes/no question as a plain dialog: a bold title 1.3 times the normal size, a
 * wrapped plain-text message, and the cancel and confirm buttons pushed to the right. It opens the
 * dialog as a dialog route over `context`, waits for the route's result code, and turns only
 * Accepted into true.
 */
#include "ui/add_phrase/add_phrase_dialogs.h"

#include "ui/foundation/dialog_route.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivor::ui {

QCoro::Task<bool> askQuestion(QWidget* context, QString name, QString title, QString message, QString cancelText,
                              QString confirmText) {
    // Held by QPointer so the check after the await can tell whether the dialog still exists
    // before it is deleted.
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("questionTitle"));
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);
    auto* body = new QLabel(message, dialog);
    body->setObjectName(QStringLiteral("questionMessage"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(cancelText, dialog);
    cancel->setObjectName(QStringLiteral("questionCancel"));
    auto* confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(QStringLiteral("questionConfirm"));
    // Return confirms, because the confirm button is the default one.
    confirm->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addWidget(heading);
    column->addWidget(body);
    column->addLayout(buttons);
    // A click outside is ignored, so only the buttons, Escape or closing the window end the
    // question; every code but Accepted counts as no.
    auto running = showDialogRoute(context, dialog, OutsideClick::ignored);
    const int code = co_await running;
    if (dialog) {
        // deleteLater lets any of the dialog's own handlers still on the stack return first.
        dialog->deleteLater();
    }
    co_return code == QDialog::Accepted;
}

}  // namespace mivor::ui
