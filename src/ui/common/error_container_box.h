#pragma once

// A box with rounded corners in the theme's error-container colours holding
// one plain-text message: how a screen says at its top that something it
// shows failed. It follows the palette (light or dark) it is drawn with.
// Interface thread only.

#include <QLabel>

namespace mivor::ui {

class ErrorContainerBox : public QLabel {
    Q_OBJECT

public:
    explicit ErrorContainerBox(QWidget* parent = nullptr);

    // The error-container colours for a light or a dark palette.
    static QColor background(bool dark);
    static QColor foreground(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();
};

}  // namespace mivor::ui
