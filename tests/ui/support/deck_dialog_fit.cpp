/*
 * Checks a shown deck dialog against several fit rules and gathers every rule it breaks into one
 * gtest failure, which starts with the dialog's and the viewport's sizes. A test therefore sees
 * all the faults of one layout at once, not just the first. Success comes only when no check sets
 * `failed`.
 */
#include "deck_dialog_fit.h"

#include "ui/decks/deck_dialog.h"
#include "ui/decks/language_dropdown.h"
#include "ui/decks/link_text.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <vector>

namespace mivor::test {

::testing::AssertionResult showsTheWholeForm(const ui::DeckDialog* dialog, const QWidget& window) {
    // A null or hidden dialog fails at once, before any widget or size is read.
    if (dialog == nullptr || !dialog->isVisible()) {
        return ::testing::AssertionFailure() << "no dialog shown";
    }
    const QWidget* view = dialog->scrollArea()->viewport();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "dialog " << dialog->width() << "x" << dialog->height() << ", view " << view->width() << "x"
            << view->height() << ":";
    bool failed = false;
    if (dialog->scrollArea()->verticalScrollBar()->isVisible()) {
        failure << " a vertical scroll bar shows;";
        failed = true;
    }
    std::vector<const QWidget*> parts = {dialog->nameField(),     dialog->sourceDropdown(), dialog->targetDropdown(),
                                         dialog->chipsArea(),     dialog->cancelButton(),   dialog->confirmButton()};
    // The refresh link is checked only when the dialog returns one.
    if (dialog->refreshLink() != nullptr) {
        parts.push_back(dialog->refreshLink());
    }
    for (const QWidget* part : parts) {
        // Each part's top-left corner is mapped into the viewport's coordinates and paired with
        // its size. A part that is scrolled or clipped out of the visible part then fails, even
        // though it lies inside the form.
        const QRect at(part->mapTo(view, QPoint(0, 0)), part->size());
        if (!view->rect().contains(at)) {
            failure << " " << part->objectName().toStdString() << " lies outside the view;";
            failed = true;
        }
    }
    const QWidget* confirm = dialog->confirmButton();
    // The gap between the confirm button's bottom edge and the viewport's bottom. For example, a
    // 400 px view with the button at y 350 and 36 px high leaves 14 px, which passes.
    const int below = view->height() - (confirm->mapTo(view, QPoint(0, 0)).y() + confirm->height());
    if (below > 20) {
        failure << " " << below << " px below the buttons;";
        failed = true;
    }
    // A 600 px window, for example, allows a dialog at most 568 px high.
    if (dialog->height() > window.height() - 32) {
        failure << " taller than the window's room;";
        failed = true;
    }
    return failed ? failure : ::testing::AssertionSuccess();
}

}  // namespace mivor::test
