#include "ui/foundation/confirm_delete.h"

#include "ui/foundation/dialog_route.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivor::ui {
namespace {

constexpr int kMinimumWidth = 320;

}  // namespace

QCoro::Task<bool> confirmDelete(QWidget* context, QString message, QString title) {
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("confirmDeleteDialog"));
    dialog->setWindowTitle(title);

    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("title"));
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);

    auto* content = new QLabel(message, dialog);
    content->setObjectName(QStringLiteral("message"));
    content->setTextFormat(Qt::PlainText);
    content->setWordWrap(true);

    // Plain buttons in a row of our own: a QDialogButtonBox orders them by
    // the platform's convention and, when shown, makes its first accepting
    // button the default, so Enter would delete. Here "Cancel" comes first,
    // holds the focus and is the default: Enter and Space answer no until
    // the user moves to "Delete".
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    // A flat button shows no focus of its own: the ring says where Enter
    // goes.
    cancel->setStyleSheet(QStringLiteral(
        "QPushButton { border: 2px solid transparent; border-radius: 4px; padding: 4px 14px; }"
        "QPushButton:focus { border-color: palette(highlight); }"));
    auto* confirm = new QPushButton(QStringLiteral("Delete"), dialog);
    confirm->setObjectName(QStringLiteral("deleteButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    cancel->setDefault(true);
    // As a keyboard user would have moved there, so its focus ring shows.
    cancel->setFocus(Qt::TabFocusReason);

    // Room for a short message on one line.
    dialog->setMinimumWidth(kMinimumWidth);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(heading);
    layout->addWidget(content);
    layout->addLayout(buttons);

    const int result = co_await showDialogRoute(context, dialog, OutsideClick::closes);
    if (dialog != nullptr) {
        dialog->deleteLater();
    }
    co_return result == QDialog::Accepted;
}

}  // namespace mivor::ui
