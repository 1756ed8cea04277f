#include "ui/foundation/confirm_delete.h"

#include "ui/foundation/app_navigator.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>


namespace mivor::ui {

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

    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    QPushButton* confirm =
        buttons->addButton(QStringLiteral("Delete"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("deleteButton"));
    // Enter must not delete: neither button is the default.
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(heading);
    layout->addWidget(content);
    layout->addWidget(buttons);

    int result = QDialog::Rejected;
    if (QPointer<AppNavigator> navigator = AppNavigator::of(context)) {
        result = co_await navigator->showDialog(dialog);
    } else {
        dialog->open();
        result = co_await qCoro(dialog.data(), &QDialog::finished);
    }
    if (dialog != nullptr) {
        dialog->deleteLater();
    }
    co_return result == QDialog::Accepted;
}

}  // namespace mivor::ui
