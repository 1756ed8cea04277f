#pragma once

// A push button that can say its work is under way: while busy, a small
// spinner stands before its label and the label is drawn in the palette's
// disabled text colour, read at each paint so a theme change reaches it.
// The button stays enabled meanwhile: a disabled widget hands the keyboard
// focus on, and a press still reaches its handler, which decides what a
// press made then does (the decks screen keeps it for later). Interface
// thread only.

#include <QPushButton>

namespace mivor::ui {

class BusyIndicator;

class BusyPushButton : public QPushButton {
    Q_OBJECT

public:
    explicit BusyPushButton(const QString& text, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    // Shown only while busy (objectName "busySpinner").
    BusyIndicator* spinner() const { return m_spinner; }

    // Wider by the spinner's room while busy.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the spinner and the label stand while busy, centred together.
    QRect spinnerRect() const;
    QRect labelRect() const;

    BusyIndicator* m_spinner;
    bool m_busy = false;
};

}  // namespace mivor::ui
