#pragma once

// One text selection across every selectable text below a widget: drag with
// the left button from one text (or the space between texts) to another,
// double-click a word, Ctrl+A, and copy with Ctrl+C or the context menu.
// Presses on controls (anything that accepts the press: buttons, fields) do
// not reach it. Its text is its children's selected texts concatenated;
// containers below it (newline_selection.h) decide how their own pieces
// join. Selection areas nested inside it are separate selections.
//
// The area takes the keyboard focus on left and right presses (for the copy
// keys) but not on middle presses, and drops its selection when the focus
// goes elsewhere, except to a pop-up or another window. Interface thread
// only.

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>



namespace mivor::ui {

class SelectableText;

class SelectionArea : public QWidget {
    Q_OBJECT

public:
    using SelectionChangedHandler = std::function<void(const std::optional<QString>&)>;

    // child (may be null) is reparented into the area and fills it.
    explicit SelectionArea(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~SelectionArea() override;

    // The nearest selection area that holds `widget` (not the widget itself).
    static SelectionArea* enclosing(const QWidget* widget);

    QWidget* child() const { return m_child; }

    // Called with the new selected text (absent when nothing is selected)
    // each time it changes.
    void setSelectionChangedHandler(SelectionChangedHandler handler);

    // The selected text: the children's selected texts concatenated; absent
    // when nothing is selected.
    std::optional<QString> selectedContent() const;

    void selectAll();
    void clearSelection();

    // Copies the selected text to the clipboard and the primary selection
    // (PrimaryClipboard::copyToAll); nothing when no text is selected.
    void copySelection();

    // Re-reads the selected text and reports it when it changed; texts call it
    // when a change of their own drops their selection.
    void refreshSelection();

    // The context menu while it is open (objectName "selectionAreaMenu").
    QMenu* contextMenu() const { return m_menu; }

    // Whether a press may give the area the keyboard focus (default on). A
    // screen's keyboard guard turns it off while a text field has the focus,
    // so the area never takes the focus from the field by itself.
    void setCanRequestFocus(bool canRequestFocus) { m_canRequestFocus = canRequestFocus; }
    bool canRequestFocus() const { return m_canRequestFocus; }

signals:
    void selectionChanged();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Edge {
        int text = 0;
        int offset = 0;
        friend auto operator<=>(const Edge&, const Edge&) = default;
    };

    void collectTexts();
    std::optional<Edge> edgeAt(QPointF areaPoint) const;
    void applySelection();
    void clearTexts();

    QWidget* m_child;
    SelectionChangedHandler m_handler;
    std::vector<QPointer<SelectableText>> m_texts;
    std::optional<Edge> m_anchor;
    std::optional<Edge> m_focus;
    bool m_dragging = false;
    std::optional<QString> m_reported;
    QPointer<QMenu> m_menu;
    bool m_canRequestFocus = true;
};

}  // namespace mivor::ui
