/*
 * Opens at most one HelpDialog at a time for the help icon. With a navigator, the dialog is shown
 * as a navigator route by a guarded coroutine that deletes it once showDialog finishes. Without
 * one, it is opened directly and deletes itself on close.
 */
#include "ui/navigation/help_button.h"

#include "ui/common/guarded_start.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/opener_button.h"
#include "ui/navigation/help_dialog.h"
#include "ui/navigation/navigation_icons.h"

#include <memory>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kHelpButtonLogger = "HelpButton";

// Keeps the dialog until its route has left, then deletes it.
QCoro::Task<void> showThroughNavigator(QPointer<AppNavigator> navigator, QPointer<HelpDialog> dialog) {
    // Both pointers are QPointers: if the dialog was deleted elsewhere while shown, the check
    // below skips the deleteLater.
    co_await navigator->showDialog(dialog.data());
    if (dialog) {
        dialog->deleteLater();
    }
}

}  // namespace

HelpButton::HelpButton(QString helpText, QWidget* parent) : QToolButton(parent), m_helpText(std::move(helpText)) {
    setObjectName(QStringLiteral("helpButton"));
    setIcon(navigationIcon(NavigationGlyph::helpOutline));
    setIconSize(QSize(kIconSize, kIconSize));
    setToolTip(tr("Show instructions"));
    setAccessibleName(tr("Show instructions"));
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(40, 40);
    markOpensOnly(*this);
    connect(this, &QToolButton::clicked, this, [this] { showHelp(); });
}

HelpDialog* HelpButton::openDialog() const {
    return m_dialog.data();
}

void HelpButton::showHelp() {
    // m_dialog becomes null once the dialog is deleted, so a click after it closes opens a new
    // one.
    if (m_dialog) {
        return;
    }
    auto* dialog = new HelpDialog(m_helpText, window());
    m_dialog = dialog;
    QPointer<AppNavigator> navigator = AppNavigator::of(this);
    if (navigator) {
        // As a route, so the screen below knows it is covered.
        startGuarded(showThroughNavigator(navigator, dialog), kHelpButtonLogger, "Help dialog failed");
        return;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

}  // namespace mivor::ui
