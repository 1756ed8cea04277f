/*
 * Builds and runs the login screen's plain dialogs. runLoginDialog shows any dialog through
 * showDialogRoute, waits for its result and then schedules the dialog's deletion if it still
 * exists. showLoginMessage builds a heading, a wrapped message and an Ok button into a new dialog
 * and hands it to runLoginDialog.
 */
#include "ui/login/login_dialogs.h"

#include "ui/foundation/dialog_route.h"
#include "ui/foundation/return_key.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivor::ui {
namespace {

// A plain-text heading at 1.3 times the default font size, named "title".
QLabel* dialogHeading(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    label->setObjectName(QStringLiteral("title"));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    return label;
}

// Word-wrapped plain text, so long messages keep the dialog narrow.
QLabel* message(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("message"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

QCoro::Task<int> runLoginDialog(QWidget* context, QDialog* shown) {
    // A QPointer, because the dialog can be deleted with its context during the wait.
    QPointer<QDialog> dialog(shown);
    const int result = co_await showDialogRoute(context, dialog, OutsideClick::ignored);
    if (dialog != nullptr) {
        dialog->deleteLater();
    }
    co_return result;
}

QCoro::Task<void> showLoginMessage(QWidget* context, QString title, QString text) {
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("messageDialog"));
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    // Without a title, the dialog has no heading and an empty window title.
    if (!title.isEmpty()) {
        layout->addWidget(dialogHeading(title, dialog));
    }
    layout->addWidget(message(text, dialog));
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    closesDialogAtReturn(*ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    co_await runLoginDialog(context, dialog);
}

}  // namespace mivor::ui
