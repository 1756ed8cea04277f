#pragma once

// One entry of the "History" pop-up: its shown text on the left, whole or
// split into word chips, and three compact buttons on the right (swap cue
// and content, split into words, an "Options" menu). The card reads its
// entry's state from the dialog and asks the dialog to change it; it
// rebuilds itself on refresh(). Interface thread only.

#include <QFrame>
#include <QString>

#include <vector>

class QAction;
class QHBoxLayout;
class QMenu;
class QToolButton;

namespace mivor::ui {

class InputHistoryDialog;
class NewlineSelectionBlock;
class SelectableText;

class InputHistoryItemCard : public QFrame {
    Q_OBJECT

public:
    // The dynamic property naming the text a tap on a widget chooses; such
    // widgets carry the dialog's event filter, which tells taps from drags.
    static constexpr const char* kChoiceProperty = "inputHistoryChoice";

    // `dialog` outlives the card (it is its ancestor).
    InputHistoryItemCard(InputHistoryDialog& dialog, int index, QWidget* parent = nullptr);

    int index() const { return m_index; }

    // Rebuilds the text part, the buttons' tooltips and enabling and the
    // menu from the entry's current state.
    void refresh();

    QToolButton* swapButton() const { return m_swap; }
    QToolButton* splitButton() const { return m_split; }
    QToolButton* optionsButton() const { return m_options; }
    QMenu* optionsMenu() const { return m_menu; }
    // Marks the card as the list's current entry (and word chip `word`,
    // -1 for none) while `listFocused`; an entry that is not current gives
    // its buttons no Tab stop, so the list stays one stop.
    void setMark(bool current, int word, bool listFocused);
    // The selection block around the text part.
    NewlineSelectionBlock* textBlock() const { return m_block; }
    // The whole shown text; null while split.
    SelectableText* wholeText() const;
    // The word chips, in reading order; empty unless split.
    std::vector<SelectableText*> wordChips() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildTextPart();
    void rebuildMenu();

    InputHistoryDialog* m_dialog;
    int m_index;
    QHBoxLayout* m_row;
    NewlineSelectionBlock* m_block = nullptr;
    QToolButton* m_swap;
    QToolButton* m_split;
    QToolButton* m_options;
    QMenu* m_menu;
    bool m_marked = false;
};

}  // namespace mivor::ui
