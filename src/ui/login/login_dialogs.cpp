#include "ui/login/login_dialogs.h"

#include "ui/foundation/dialog_route.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace mivor::ui {
namespace {

QLabel* dialogHeading(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    label->setObjectName(QStringLiteral("title"));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    return label;
}

QLabel* message(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("message"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

QCoro::Task<int> runLoginDialog(QWidget* context, QDialog* shown) {
    QPointer<QDialog> dialog(shown);
    const int result = co_await showDialogRoute(context, dialog, OutsideClick::ignored);
    if (dialog != nullptr) {
        dialog->deleteLater();
    }
    co_return result;
}

QCoro::Task<bool> confirmWarning(QWidget* context, QString text, WarningChoice choice) {
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("warningDialog"));
    const QString title = QStringLiteral("Warning");
    dialog->setWindowTitle(title);

    // Cancel, then the confirming button, whatever order the platform gives
    // button boxes.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(choice.cancelKey);
    auto* confirm = new QPushButton(choice.confirmLabel, dialog);
    confirm->setObjectName(choice.confirmKey);
    if (choice.confirmColour) {
        QPalette colours = confirm->palette();
        colours.setColor(QPalette::ButtonText, *choice.confirmColour);
        confirm->setPalette(colours);
    }
    // Enter presses the focused button only, which is Cancel at first.
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);

    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(title, dialog));
    layout->addWidget(message(text, dialog));
    layout->addLayout(buttons);
    QTimer::singleShot(0, cancel, [cancel] { cancel->setFocus(Qt::OtherFocusReason); });

    const int result = co_await runLoginDialog(context, dialog);
    co_return result == QDialog::Accepted;
}

QCoro::Task<void> showLoginMessage(QWidget* context, QString title, QString text) {
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("messageDialog"));
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    if (!title.isEmpty()) {
        layout->addWidget(dialogHeading(title, dialog));
    }
    layout->addWidget(message(text, dialog));
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    co_await runLoginDialog(context, dialog);
}

}  // namespace mivor::ui
