#pragma once

// The labels of the search and copy entries of the phrase menus: a fixed
// prefix and the (shortened) text in colour, or a plain label. The text is
// the user's: it is drawn as plain text, and the HTML form escapes it.
//
// The phrase menus share one look (MenuStyle): every entry, plain or
// coloured, drawn by the style on the menu's own background, 12 px in from
// the left, 48 px high, the highlighted entry in the palette's highlight;
// keyboard and pointer move through them as through any menu's entries.
// Interface thread only (widgets).

#include <QAction>
#include <QColor>
#include <QString>

#include <optional>

class QMenu;

namespace mivor::ui {

struct MenuLabel {
    // The label as plain text: prefix + highlighted.
    QString prefix;
    // The user's text, shown in `colour`; empty for a plain label.
    QString highlighted;
    QColor colour;

    QString plainText() const { return prefix + highlighted; }
    bool isPlain() const { return highlighted.isEmpty(); }
    // Rich text for a label: the prefix and the coloured text, both escaped.
    QString toHtml() const;

    friend bool operator==(const MenuLabel&, const MenuLabel&) = default;
};

// Green of the search entries, blue of the copy entries.
inline const QColor kSearchLabelColour{0x4C, 0xAF, 0x50};
inline const QColor kCopyLabelColour{0x21, 0x96, 0xF3};

// Trailing white space removed; longer than 11 UTF-16 code units: the first
// 10 (without a lone high surrogate at the cut), trailing white space removed
// again, then "…".
QString truncateForMenuLabel(const QString& text);

// "Search" for a blank text, else "Search: " with the shortened text in green.
MenuLabel searchMenuLabel(const QString& text);

// "Copy " with the shortened text in blue; the plain `fallback` when the text
// is absent or blank.
MenuLabel copyMenuLabel(const std::optional<QString>& text, const QString& fallback);

// A menu entry that shows a MenuLabel with its colour (in a menu that has
// the phrase menus' style). Its text() is the plain label with "&" doubled;
// triggering works as for any action.
class MenuLabelAction : public QAction {
    Q_OBJECT

public:
    MenuLabelAction(const MenuLabel& label, QObject* parent);

    const MenuLabel& label() const { return m_label; }

private:
    MenuLabel m_label;
};

// The height of an entry of a phrase menu.
inline constexpr int kMenuEntryHeight = 48;

// Gives `menu` the phrase menus' look (once; the style is the menu's child).
void applyMenuStyle(QMenu& menu);

// Adds the label to the menu, which takes the phrase menus' look: a plain
// QAction for a plain label, else a MenuLabelAction. Returns the action
// (owned by the menu).
QAction* addMenuLabel(QMenu& menu, const MenuLabel& label);

}  // namespace mivor::ui
