/*
 * Wraps confirmQuestion as the delete confirmation, giving the dialog and both buttons fixed
 * object names.
 */
#include "ui/foundation/confirm_delete.h"

#include "ui/foundation/question_dialog.h"

#include <utility>

namespace mivor::ui {

QCoro::Task<bool> confirmDelete(QWidget* context, QString message, QString title) {
    // OutsideClick::closes lets a press outside end the question, which counts as false like
    // Cancel.
    const bool confirmed = co_await confirmQuestion(
        context, QStringLiteral("confirmDeleteDialog"), std::move(title), std::move(message),
        QStringLiteral("cancelButton"), QuestionAnswer{QStringLiteral("Delete"), QStringLiteral("deleteButton")},
        OutsideClick::closes);
    co_return confirmed;
}

}  // namespace mivor::ui
