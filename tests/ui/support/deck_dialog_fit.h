#pragma once

// Whether the deck dialog shows its whole form: what the decks screen's
// tests, on the fake worker and on the real one, check after each thing
// that may size it.

#include <gtest/gtest.h>

class QWidget;

namespace mivor::ui {
class DeckDialog;
}

namespace mivor::test {

// Success when `dialog` is shown with its whole form in view: no vertical
// scroll bar, the fields, the chips, the refresh link (in edit mode) and
// both buttons within the visible part of the body; no taller than the form
// needs (the form's 20 px bottom margin ends at its bottom edge); and
// within the room `window` leaves it (16 px above and below). The failure
// names what is out of place.
::testing::AssertionResult showsTheWholeForm(const ui::DeckDialog* dialog, const QWidget& window);

}  // namespace mivor::test
