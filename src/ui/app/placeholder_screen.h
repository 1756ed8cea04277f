#pragma once

// Stands in for a screen that the application does not offer yet: its title
// and a short note. A screen pushed over another (the phrase editor, a
// search opened from a screen) also gets a button that goes back.
// Interface thread only.

#include <QWidget>

namespace mivor::ui {

class PlaceholderScreen : public QWidget {
    Q_OBJECT

public:
    // `canGoBack`: show the back button (it pops the screen's route).
    PlaceholderScreen(const QString& title, bool canGoBack, QWidget* parent = nullptr);

    QString title() const { return m_title; }

private:
    QString m_title;
};

}  // namespace mivor::ui
