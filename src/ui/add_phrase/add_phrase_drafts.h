#pragma once

// The texts typed into the add-phrase form, kept for the whole run of the
// application (never on disk), so leaving the screen and coming back shows
// them again. Only add-phrase screens write them. Interface thread only.

#include <QString>

namespace mivor::ui {

struct AddPhraseDrafts {
    QString content;
    QString cue;

    // The one store of the application.
    static AddPhraseDrafts& instance();
    // Empties both, as at the application's start. For tests.
    static void reset();
};

}  // namespace mivor::ui
