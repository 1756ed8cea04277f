#include "ui/common/menu_labels.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace mivor::ui {
namespace {

constexpr int kMaxWhole = 11;
constexpr int kKept = 10;

bool isTrimmedSpace(QChar c) { return c.isSpace() || c == QChar(0xFEFF); }

QString trimmedRight(QString text) {
    qsizetype end = text.size();
    while (end > 0 && isTrimmedSpace(text.at(end - 1))) {
        --end;
    }
    text.truncate(end);
    return text;
}

// The entry's face: the rich label, highlighted while the pointer is on it.
class MenuLabelWidget final : public QLabel {
public:
    MenuLabelWidget(QAction* action, const QString& html, QWidget* parent)
        : QLabel(parent), m_action(action) {
        setTextFormat(Qt::RichText);
        setText(html);
        setTextInteractionFlags(Qt::NoTextInteraction);
        setContentsMargins(12, 4, 12, 4);
        setAutoFillBackground(true);
        setMouseTracking(true);
    }

protected:
    void enterEvent(QEnterEvent* event) override {
        setBackgroundRole(QPalette::Highlight);
        QLabel::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        setBackgroundRole(QPalette::Window);
        QLabel::leaveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // Close the menu first, as an ordinary entry does.
            for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
                if (auto* menu = qobject_cast<QMenu*>(w)) {
                    menu->close();
                }
            }
            m_action->trigger();
        }
        event->accept();
    }

private:
    QAction* m_action;
};

}  // namespace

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
    return trimmedRight(kept) + QChar(0x2026);
}

MenuLabel searchMenuLabel(const QString& text) {
    const QString trimmed = trimmedRight(text);
    if (trimmed.isEmpty()) {
        return MenuLabel{QStringLiteral("Search"), {}, {}};
    }
    return MenuLabel{QStringLiteral("Search: "), truncateForMenuLabel(trimmed), kSearchLabelColour};
}

MenuLabel copyMenuLabel(const std::optional<QString>& text, const QString& fallback) {
    if (!text || trimmedRight(*text).isEmpty()) {
        return MenuLabel{fallback, {}, {}};
    }
    return MenuLabel{QStringLiteral("Copy "), truncateForMenuLabel(*text), kCopyLabelColour};
}

MenuLabelAction::MenuLabelAction(const MenuLabel& label, QObject* parent)
    : QWidgetAction(parent), m_label(label) {
    // "&" would mark a mnemonic; the user's text means it literally.
    QString text = label.plainText();
    text.replace(u'&', QStringLiteral("&&"));
    setText(text);
}

QWidget* MenuLabelAction::createWidget(QWidget* parent) {
    return new MenuLabelWidget(this, m_label.toHtml(), parent);
}

QAction* addMenuLabel(QMenu& menu, const MenuLabel& label) {
    if (label.isPlain()) {
        return menu.addAction(label.plainText());
    }
    auto* action = new MenuLabelAction(label, &menu);
    menu.addAction(action);
    return action;
}

}  // namespace mivor::ui
