/*
 * Routes the dialog through the navigator found above `context`; without one, it opens the dialog
 * itself and awaits its `finished` signal for the result code.
 */
#include "ui/decks/dialog_route.h"

#include "ui/foundation/app_navigator.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <optional>

namespace mivor::ui {

QCoro::Task<int> showDialogRoute(QWidget* context, QDialog* dialog) {
    QPointer<AppNavigator> navigator = AppNavigator::of(context);
    if (navigator) {
        co_return co_await navigator->showDialog(dialog);
    }
    QPointer<QDialog> guard(dialog);
    dialog->open();
    // The guard lets the wait end with no value if the dialog is destroyed before it finishes.
    const std::optional<int> code = co_await qCoro(guard.data(), &QDialog::finished);
    // No value counts as a rejection.
    co_return code.value_or(static_cast<int>(QDialog::Rejected));
}

}  // namespace mivor::ui
