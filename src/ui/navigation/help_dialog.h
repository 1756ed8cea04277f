#pragma once

// The dialog behind the help button: the title "Help", the screen's help
// text as selectable plain text in a scrolling area (selected text goes to
// the primary selection; the page keys scroll it, under the keyboard anchor
// "NavigateOnKeys(HelpDialog)") and one button "Got it" that closes it.
// Interface thread only.

#include <QDialog>

class QScrollArea;

namespace mivor::ui {

class SelectableText;

class HelpDialog : public QDialog {
    Q_OBJECT

public:
    explicit HelpDialog(const QString& helpText, QWidget* parent = nullptr);

    SelectableText* textWidget() const { return m_text; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    SelectableText* m_text;
    QScrollArea* m_scroll;
};

}  // namespace mivor::ui
