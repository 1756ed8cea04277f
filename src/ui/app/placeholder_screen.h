#pragma once

// Stands in for a screen that the application does not offer yet: a screen
// shell (top menu, drawer, keys, selection) whose body holds the title and
// a short note. A screen pushed over another (the phrase editor, a search
// opened from a screen) also gets a button that goes back. Interface thread
// only.

#include "ui/shell/screen_shell.h"

namespace mivor::ui {

class PlaceholderScreen : public ScreenShell {
    Q_OBJECT

public:
    // `canGoBack`: show the back button (it pops the screen's route).
    PlaceholderScreen(const QString& title, bool canGoBack, QWidget* parent = nullptr);
};

}  // namespace mivor::ui
