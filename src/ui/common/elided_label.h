#pragma once

// A one-line label for a user's text in a title (a deck's name): narrower
// than its text it draws the text cut at the right with "…", and its tooltip
// holds the whole text. It asks for no more than a few letters' width, so a
// long text, even one word of a thousand letters, never widens what holds it
// past its window. text() is the whole text; markup is never interpreted,
// in the label or in its tooltip, which wraps the text anywhere (it holds a
// zero-width space after each character). Interface thread only.

#include <QLabel>
#include <QString>

namespace mivor::ui {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

    // What is drawn: the text, or its cut form ending with "…".
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace mivor::ui
