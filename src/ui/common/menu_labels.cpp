/*
 * Builds menu entries whose label is a plain prefix, optionally followed by a shortened, coloured
 * piece of user text, together with the proxy style that paints them. searchMenuLabel and
 * copyMenuLabel shape the label, and addMenuLabel installs the style once per menu before adding
 * the entry. When painting, the style finds the action under the entry's centre and draws a
 * non-plain label in two parts.
 */
#include "ui/common/menu_labels.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace mivor::ui {
namespace {

// Text of up to 11 UTF-16 units stays whole. Longer text keeps its first 10 units and gains an
// ellipsis, so a 15-unit text becomes 10 units plus the ellipsis.
constexpr int kMaxWhole = 11;
constexpr int kKept = 10;

// The zero-width no-break space U+FEFF is trimmed along with ordinary white space.
bool isTrimmedSpace(QChar c) { return c.isSpace() || c == QChar(0xFEFF); }

// Only the right end is trimmed, so leading spaces of the user's text stay in the label.
QString trimmedRight(QString text) {
    qsizetype end = text.size();
    while (end > 0 && isTrimmedSpace(text.at(end - 1))) {
        --end;
    }
    text.truncate(end);
    return text;
}

// The text inset on both sides, used alike when painting an entry and when sizing it.
constexpr int kEntryPadding = 12;

// Draws every entry without icon, check mark or submenu itself, so plain
// and coloured entries look alike; the menu's panel, separators and the
// rest are Fusion's.
class MenuStyle final : public QProxyStyle {
public:
    // Over a new instance of the application's style (Fusion), which the
    // proxy owns.
    explicit MenuStyle(QObject* owner) : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
        setParent(owner);
        setObjectName(QStringLiteral("phraseMenuStyle"));
    }

    // A disabled entry never shows the highlight, and its text takes the disabled text colour.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !drawsItself(item)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const bool enabled = item->state.testFlag(State_Enabled);
        const bool selected = enabled && item->state.testFlag(State_Selected);
        if (selected) {
            painter->fillRect(item->rect, item->palette.brush(QPalette::Highlight));
        }
        const QColor text = selected  ? item->palette.color(QPalette::HighlightedText)
                            : enabled ? item->palette.color(QPalette::Text)
                                      : item->palette.color(QPalette::Disabled, QPalette::Text);
        QRect area = item->rect.adjusted(kEntryPadding, 0, -kEntryPadding, 0);
        painter->save();
        painter->setFont(item->font);
        painter->setPen(text);
        const auto* menu = qobject_cast<const QMenu*>(widget);
        // The action is looked up at the centre of the entry's rectangle. Any action found there
        // that is not a MenuLabelAction draws its text with mnemonics shown.
        const auto* labelled =
            menu != nullptr ? qobject_cast<const MenuLabelAction*>(menu->actionAt(item->rect.center())) : nullptr;
        constexpr int kFlags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine;
        if (labelled != nullptr && !labelled->label().isPlain()) {
            const MenuLabel& label = labelled->label();
            painter->drawText(area, kFlags, label.prefix);
            // The highlighted part starts where the prefix's width in the entry's font ends.
            area.setLeft(area.left() + QFontMetrics(item->font).horizontalAdvance(label.prefix));
            // On the highlight the colour would not show.
            painter->setPen(selected ? text : label.colour);
            painter->drawText(area, kFlags, label.highlighted);
        } else {
            painter->drawText(area, kFlags | Qt::TextShowMnemonic, item->text);
        }
        painter->restore();
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // The panel keeps the base drawing and gains the edge on top, while the frame is replaced
        // by the edge alone.
        if (element != PE_PanelMenu && element != PE_FrameMenu) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        if (element == PE_PanelMenu) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
        // Fusion's edge is the window colour darkened, which vanishes against
        // a dark page: a third of the way from the panel to the text shows
        // in both themes.
        const QColor panel = option->palette.color(QPalette::Window);
        const QColor text = option->palette.color(QPalette::WindowText);
        // The mix is done in integer thirds per channel: a panel channel of 30 and a text channel
        // of 240 give 30 + 210 / 3 = 100.
        const auto mix = [](int from, int to) { return from + (to - from) / 3; };
        const QColor edge(mix(panel.red(), text.red()), mix(panel.green(), text.green()),
                          mix(panel.blue(), text.blue()));
        painter->save();
        painter->setPen(edge);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    // The width is the entry text measured with mnemonics shown, so a doubled ampersand counts as
    // one, plus padding on both sides. The height is the font height plus 8, never below
    // kMenuEntryHeight.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !drawsItself(item)) {
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        }
        const QFontMetrics metrics(item->font);
        const int width = metrics.size(Qt::TextShowMnemonic | Qt::TextSingleLine, item->text).width();
        return {width + 2 * kEntryPadding, std::max(kMenuEntryHeight, metrics.height() + 8)};
    }

private:
    // Separators, submenus, checkable entries and entries with an icon all fall to the base style.
    static bool drawsItself(const QStyleOptionMenuItem* item) {
        return item != nullptr &&
               (item->menuItemType == QStyleOptionMenuItem::Normal ||
                item->menuItemType == QStyleOptionMenuItem::DefaultItem) &&
               item->checkType == QStyleOptionMenuItem::NotCheckable && item->icon.isNull();
    }
};

}  // namespace

// With nothing highlighted this returns the escaped prefix alone. Otherwise the highlighted part
// is escaped too and wrapped in a span coloured by the colour's name.
QString MenuLabel::toHtml() const {
    QString html = prefix.toHtmlEscaped();
    if (!highlighted.isEmpty()) {
        html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                    .arg(colour.name(), highlighted.toHtmlEscaped());
    }
    return html;
}

QString truncateForMenuLabel(const QString& text) {
    const QString trimmed = trimmedRight(text);
    if (trimmed.size() <= kMaxWhole) {
        return trimmed;
    }
    QString kept = trimmed.left(kKept);
    // A cut between the halves of a surrogate pair would leave half a
    // character: drop the lone high surrogate.
    if (kept.back().isHighSurrogate()) {
        kept.chop(1);
    }
    // The cut is trimmed again, so a cut that lands just after a space leaves no space before the
    // ellipsis.
    return trimmedRight(kept) + QChar(0x2026);
}

// Empty or space-only text gives the bare word, with no highlighted part and no colour.
MenuLabel searchMenuLabel(const QString& text) {
    const QString trimmed = trimmedRight(text);
    if (trimmed.isEmpty()) {
        return MenuLabel{QStringLiteral("Search"), {}, {}};
    }
    return MenuLabel{QStringLiteral("Search: "), truncateForMenuLabel(trimmed), kSearchLabelColour};
}

// A missing or space-only text gives the caller's fallback as the whole label.
MenuLabel copyMenuLabel(const std::optional<QString>& text, const QString& fallback) {
    if (!text || trimmedRight(*text).isEmpty()) {
        return MenuLabel{fallback, {}, {}};
    }
    return MenuLabel{QStringLiteral("Copy "), truncateForMenuLabel(*text), kCopyLabelColour};
}

MenuLabelAction::MenuLabelAction(const MenuLabel& label, QObject* parent) : QAction(parent), m_label(label) {
    // "&" would mark a mnemonic; the user's text means it literally.
    QString text = label.plainText();
    text.replace(u'&', QStringLiteral("&&"));
    setText(text);
}

// The style is found again by its object name among the menu's direct children, so repeated calls
// install it only once. As a child of the menu, it is destroyed with the menu.
void applyMenuStyle(QMenu& menu) {
    if (menu.findChild<QObject*>(QStringLiteral("phraseMenuStyle"), Qt::FindDirectChildrenOnly) == nullptr) {
        menu.setStyle(new MenuStyle(&menu));
    }
}

QAction* addMenuLabel(QMenu& menu, const MenuLabel& label) {
    applyMenuStyle(menu);
    if (label.isPlain()) {
        // A plain label needs no two-part painting, so it becomes an ordinary action carrying the
        // label's text.
        return menu.addAction(label.plainText());
    }
    auto* action = new MenuLabelAction(label, &menu);
    menu.addAction(action);
    return action;
}

}  // namespace mivor::ui
