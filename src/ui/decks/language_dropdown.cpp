// The field, its pop-up menu and the menu's rows. The rows are made once, at
// the first opening, and only shown, hidden and highlighted afterwards, so
// typing in the filter does not rebuild the table's 487 languages.

#include "ui/decks/language_dropdown.h"

#include "core/languages.h"
#include "ui/common/focus_mark.h"
#include "ui/common/guarded_start.h"
#include "ui/common/held_control_keys.h"
#include "ui/common/popup_placement.h"
#include "ui/common/tap_target.h"
#include "ui/decks/deck_dialog_rules.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

constexpr const char* kLanguageDropdownLogger = "LanguageDropdown";
constexpr int kFieldHeight = 40;
constexpr int kRowHeight = 36;
constexpr int kFontPixels = 13;
constexpr double kCornerRadius = 6;

QColor highlightColor() {
    QColor color = appColorScheme().primary;
    color.setAlphaF(appThemeMode().value() == ThemeMode::dark ? 0.22F : 0.08F);
    return color;
}

// `over`, translucent, as it shows on `base`.
QColor opaqueOver(const QColor& base, const QColor& over) {
    const float alpha = over.alphaF();
    const auto mix = [alpha](float from, float to) { return from + (to - from) * alpha; };
    return QColor::fromRgbF(mix(base.redF(), over.redF()), mix(base.greenF(), over.greenF()),
                            mix(base.blueF(), over.blueF()));
}

void unfocusFocusedControl() {
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
}

}  // namespace

// One entry of the menu: its text, elided, a thin line above it (all but
// the first) and the highlight when chosen. A press and release on it taps.
class LanguageOptionRow : public QWidget {
public:
    LanguageOptionRow(QString text, bool divider, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_text(std::move(text)), m_divider(divider), m_onTap(std::move(onTap)) {
        setFixedHeight(kRowHeight);
        setCursor(Qt::ArrowCursor);
    }

    void setHighlighted(bool highlighted) {
        if (m_highlighted != highlighted) {
            m_highlighted = highlighted;
            update();
        }
    }
    bool highlighted() const { return m_highlighted; }
    const QString& text() const { return m_text; }

    // The keyboard's place in the list, drawn while the list has the focus.
    void setKeyboardCursor(bool shown) {
        if (m_keyboardCursor != shown) {
            m_keyboardCursor = shown;
            update();
        }
    }

    void tap() { callGuarded(m_onTap, kLanguageDropdownLogger, "Choosing a language failed"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (m_highlighted) {
            painter.fillRect(rect(), highlightColor());
        }
        if (m_divider) {
            painter.setPen(appColorScheme().outlineVariant);
            painter.drawLine(0, 0, width(), 0);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect textRect = rect().adjusted(12, 0, -12, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width()));
        if (m_keyboardCursor) {
            const QColor base = palette().color(QPalette::Base);
            const QColor fill = m_highlighted ? opaqueOver(base, highlightColor()) : base;
            drawFocusMark(painter, QRectF(rect()).adjusted(1, 1, -1, -1), palette(), fill, fill);
        }
    }

    // key: LanguageList, below: Space and Enter tap the entry at the
    // keyboard's place.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            tap();
        }
    }

private:
    QString m_text;
    bool m_divider;
    bool m_highlighted = false;
    bool m_keyboardCursor = false;
    std::function<void()> m_onTap;
};

// The menu's list of entries: one Tab stop (a press does not take the focus
// from the filter). Up and Down, Page Up and Page Down, Home and End move the
// keyboard's place over the entries the filter keeps; Space and Enter tap
// the entry there. A letter typed here goes to the filter. Entering the list
// puts the place on the entry it was on, while the filter keeps it, else on
// the first chosen one, else on "Custom...".
class LanguageList : public QScrollArea {
public:
    LanguageList(std::function<QWidget*()> filter, QWidget* parent)
        : QScrollArea(parent), m_filter(std::move(filter)) {
        setFocusPolicy(Qt::TabFocus);
        HeldControlKeys::actsAsButton(this);
    }

    // All entries, "Custom..." first, in the order shown.
    void setRows(std::vector<LanguageOptionRow*> rows) { m_rows = std::move(rows); }

    LanguageOptionRow* current() const { return m_current; }

    // The filter changed: a place the filter hid is given up.
    void rowsFiltered() {
        if (m_current != nullptr && m_current->isHidden()) {
            setCurrent(hasFocus() ? firstShown() : nullptr);
        }
    }

protected:
    void focusInEvent(QFocusEvent* event) override {
        QScrollArea::focusInEvent(event);
        setCurrent(m_current != nullptr && !m_current->isHidden() ? m_current : firstShown());
    }

    void focusOutEvent(QFocusEvent* event) override {
        QScrollArea::focusOutEvent(event);
        if (m_current != nullptr) {
            m_current->setKeyboardCursor(false);
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        const int rowsPerPage = std::max(1, viewport()->height() / kRowHeight - 1);
        switch (event->key()) {
            case Qt::Key_Up:
                step(-1);
                return;
            case Qt::Key_Down:
                step(1);
                return;
            case Qt::Key_PageUp:
                step(-rowsPerPage);
                return;
            case Qt::Key_PageDown:
                step(rowsPerPage);
                return;
            case Qt::Key_Home:
                step(-static_cast<int>(m_rows.size()));
                return;
            case Qt::Key_End:
                step(static_cast<int>(m_rows.size()));
                return;
            case Qt::Key_Space:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (m_current != nullptr) {
                    m_current->tap();
                }
                return;
            default:
                break;
        }
        QWidget* filter = m_filter();
        if (!event->text().isEmpty() && event->text().at(0).isPrint() && filter != nullptr) {
            filter->setFocus(Qt::OtherFocusReason);
            QCoreApplication::sendEvent(filter, event);
            return;
        }
        QScrollArea::keyPressEvent(event);
    }

private:
    LanguageOptionRow* firstShown() const {
        for (LanguageOptionRow* row : m_rows) {
            if (!row->isHidden() && row->highlighted()) {
                return row;
            }
        }
        return m_rows.empty() ? nullptr : m_rows.front();
    }

    // Moves the place `steps` shown entries on, stopping at either end.
    void step(int steps) {
        std::vector<LanguageOptionRow*> shown;
        for (LanguageOptionRow* row : m_rows) {
            if (!row->isHidden()) {
                shown.push_back(row);
            }
        }
        if (shown.empty()) {
            return;
        }
        const auto at = std::find(shown.begin(), shown.end(), m_current);
        const int from = at == shown.end() ? 0 : static_cast<int>(at - shown.begin());
        const int to = std::clamp(from + steps, 0, static_cast<int>(shown.size()) - 1);
        setCurrent(shown[static_cast<std::size_t>(to)]);
    }

    void setCurrent(LanguageOptionRow* row) {
        if (m_current != nullptr) {
            m_current->setKeyboardCursor(false);
        }
        m_current = row;
        if (m_current != nullptr && hasFocus()) {
            m_current->setKeyboardCursor(true);
            ensureWidgetVisible(m_current, 0, 0);
        }
    }

    std::function<QWidget*()> m_filter;
    std::vector<LanguageOptionRow*> m_rows;
    LanguageOptionRow* m_current = nullptr;
};

// The pop-up window under the field. A press outside it closes it; a press
// on the field that opened it only closes it (it is not passed on, or it
// would open the menu again).
class LanguageMenu : public QFrame {
public:
    explicit LanguageMenu(LanguageDropdown* owner) : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint), m_owner(owner) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
        painter.fillPath(path, palette().color(QPalette::Base));
        painter.setPen(appColorScheme().outline);
        painter.drawPath(path);
    }

    // key: Escape, in keyPressEvent below, closes the menu too.
    void mousePressEvent(QMouseEvent* event) override {
        if (!rect().contains(event->position().toPoint())) {
            const QPoint onOwner = m_owner->mapFromGlobal(event->globalPosition().toPoint());
            setAttribute(Qt::WA_NoMouseReplay, m_owner->rect().contains(onOwner));
            hide();
            return;
        }
        QFrame::mousePressEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            m_owner->closeMenuByKey();
            return;
        }
        QFrame::keyPressEvent(event);
    }

    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        m_owner->onMenuClosed();
    }

private:
    LanguageDropdown* m_owner;
};

LanguageDropdown::LanguageDropdown(QString keyPrefix, LanguageDropdownFields fields, QWidget* parent)
    : QWidget(parent), m_keyPrefix(std::move(keyPrefix)), m_fields(std::move(fields)) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a press opens the menu, which takes the focus itself.
    setFocusPolicy(Qt::TabFocus);
    HeldControlKeys::actsAsButton(this);
    markTapTarget(*this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

LanguageDropdown::~LanguageDropdown() {
    if (m_menu != nullptr) {
        // Closing it now must not call back into a half-destroyed picker.
        LanguageMenu* menu = m_menu;
        m_menu = nullptr;
        delete menu;
    }
}

void LanguageDropdown::setFields(LanguageDropdownFields fields) {
    m_fields = std::move(fields);
    update();
    refreshMenu();
}

QString LanguageDropdown::displayLabel(const LanguageDropdownFields& fields) {
    if (fields.multiSelect) {
        return fields.hint.value_or(QStringLiteral("Select one or more languages"));
    }
    if (fields.selected && *fields.selected != kCustomLanguageChoice) {
        return languageLabel(*fields.selected);
    }
    return fields.customCode.empty() ? QStringLiteral("Custom...") : QString::fromStdString(fields.customCode);
}

bool LanguageDropdown::isMenuOpen() const {
    return m_menu != nullptr && m_menu->isVisible();
}

QWidget* LanguageDropdown::menu() const {
    return m_menu;
}

QLineEdit* LanguageDropdown::filterField() const {
    return m_filter;
}

QStringList LanguageDropdown::visibleOptionKeys() const {
    QStringList keys;
    if (m_customRow == nullptr) {
        return keys;
    }
    keys << m_customRow->objectName();
    for (const LanguageOptionRow* row : m_rows) {
        if (!row->isHidden()) {
            keys << row->objectName();
        }
    }
    return keys;
}

QSize LanguageDropdown::sizeHint() const {
    return {220, kFieldHeight};
}

QSize LanguageDropdown::minimumSizeHint() const {
    return {80, kFieldHeight};
}

void LanguageDropdown::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = appColorScheme();
    // It looks focused while its menu is open, and while it shows the
    // keyboard's focus by the rule every control follows: not after a
    // choice made with the mouse, which gives it the focus back.
    const bool focused = isMenuOpen() || showsFocusMark(*this);
    const QColor window = palette().color(QPalette::Window);
    if (focused && !m_fields.hasError) {
        drawFocusMark(painter, QRectF(rect()), palette(), window, window, FocusMarkShape::rounded,
                      kCornerRadius);
    } else {
        const QColor border = m_fields.hasError ? scheme.error : scheme.outline;
        painter.setPen(QPen(border, m_fields.hasError ? 2.0 : 1.0));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
        if (focused) {
            // Inside the error's red edge.
            drawFocusMark(painter, QRectF(rect()).adjusted(3, 3, -3, -3), palette(), window, window,
                          FocusMarkShape::rounded, kCornerRadius - 2);
        }
    }

    QFont font = painter.font();
    font.setPixelSize(kFontPixels);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect textRect = rect().adjusted(12, 0, -36, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(displayLabel(), Qt::ElideRight, textRect.width()));

    // The drop-down arrow.
    const QPointF centre(width() - 20, height() / 2.0);
    QPainterPath arrow;
    arrow.moveTo(centre + QPointF(-5, -2.5));
    arrow.lineTo(centre + QPointF(5, -2.5));
    arrow.lineTo(centre + QPointF(0, 2.5));
    arrow.closeSubpath();
    painter.fillPath(arrow, palette().color(QPalette::WindowText));
}

// key: keyPressEvent, below, opens the menu; Escape there closes it.
void LanguageDropdown::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (isMenuOpen()) {
        closeMenu();
    } else {
        openMenu();
    }
}

void LanguageDropdown::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool opens = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
                       (key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier) != 0);
    if (opens && !event->isAutoRepeat()) {
        openMenu();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LanguageDropdown::eventFilter(QObject* watched, QEvent* event) {
    // Down in the filter goes on into the list, as Tab does.
    if (watched == m_filter && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LanguageDropdown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() > 0 && width() != m_menuWidth) {
        m_menuWidth = width();
        if (m_menu != nullptr) {
            m_menu->setFixedWidth(m_menuWidth);
        }
    }
}

void LanguageDropdown::buildMenu() {
    m_menu = new LanguageMenu(this);
    m_menu->setObjectName(m_keyPrefix + QStringLiteral("_language_menu"));
    auto* column = new QVBoxLayout(m_menu);
    column->setContentsMargins(0, 8, 0, 4);
    column->setSpacing(0);

    m_filter = new QLineEdit(m_menu);
    m_filter->setObjectName(m_keyPrefix + QStringLiteral("_language_filter"));
    m_filter->setPlaceholderText(QStringLiteral("Start typing a language name or code"));
    auto* filterRow = new QVBoxLayout;
    filterRow->setContentsMargins(8, 0, 8, 8);
    filterRow->addWidget(m_filter);
    column->addLayout(filterRow);
    connect(m_filter, &QLineEdit::textChanged, this, [this] { refreshMenu(); });
    m_filter->installEventFilter(this);

    auto* divider = new QFrame(m_menu);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    m_list = new LanguageList([this]() -> QWidget* { return m_filter; }, m_menu);
    m_list->setObjectName(m_keyPrefix + QStringLiteral("_language_list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setFixedHeight(kListHeight);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);

    m_customRow = new LanguageOptionRow(QStringLiteral("Custom..."), false, [this] { onCustomTapped(); }, rows);
    m_customRow->setObjectName(m_keyPrefix + QStringLiteral("_language_option_custom"));
    rowColumn->addWidget(m_customRow);
    for (const core::LanguageRow& language : core::languageTable()) {
        const std::string code(language.code);
        auto* row = new LanguageOptionRow(QString::fromStdString(core::formatLanguageOption(language.code, language.name)),
                                          true, [this, code] { onOptionTapped(code); }, rows);
        row->setObjectName(m_keyPrefix + QStringLiteral("_language_option_") + QString::fromStdString(code));
        rowColumn->addWidget(row);
        m_rows.push_back(row);
    }
    rowColumn->addStretch(1);
    m_list->setWidget(rows);
    std::vector<LanguageOptionRow*> all{m_customRow};
    all.insert(all.end(), m_rows.begin(), m_rows.end());
    m_list->setRows(std::move(all));
    column->addWidget(m_list);
    m_menu->setFixedWidth(m_menuWidth);
}

void LanguageDropdown::refreshMenu() {
    if (m_menu == nullptr) {
        return;
    }
    const QString filter = m_filter->text();
    const auto table = core::languageTable();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const core::LanguageRow& language = table[i];
        const std::string code(language.code);
        m_rows[i]->setHidden(!matchesLanguageFilter(language.code, language.name, filter));
        m_rows[i]->setHighlighted(m_fields.multiSelect ? m_fields.selectedCodes.contains(code)
                                                       : m_fields.selected == code);
    }
    m_list->rowsFiltered();
}

void LanguageDropdown::openMenu() {
    if (isMenuOpen()) {
        return;
    }
    unfocusFocusedControl();
    scrollAnchorToTop();
    if (m_menu == nullptr) {
        buildMenu();
    }
    refreshMenu();
    m_menu->setFixedWidth(m_menuWidth);
    placeMenu();
    m_menu->show();
    update();
    QPointer<LanguageDropdown> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isMenuOpen()) {
            self->m_filter->setFocus(Qt::PopupFocusReason);
        }
    });
}

void LanguageDropdown::placeMenu() {
    // Under the field when it fits on the screen, else on the side with more
    // room; the language list gives up what the room lacks.
    m_list->setFixedHeight(kListHeight);
    m_menu->adjustSize();
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    const QRect placed = placeDropDown(m_menu->size(), anchor, availableScreenArea(anchor.center()));
    const int cut = m_menu->height() - placed.height();
    if (cut > 0) {
        m_list->setFixedHeight(std::max(kRowHeight, kListHeight - cut));
        m_menu->adjustSize();
    }
    m_menu->move(placed.left(), placed.top() + (placed.top() < anchor.top() ? placed.height() - m_menu->height() : 0));
}

void LanguageDropdown::closeMenu() {
    if (isMenuOpen()) {
        m_menu->hide();
    }
}

void LanguageDropdown::scrollAnchorToTop() {
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(ancestor);
        if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(this)) {
            continue;
        }
        QScrollBar* bar = area->verticalScrollBar();
        const int top = mapTo(area->widget(), QPoint(0, 0)).y();
        bar->setValue(std::clamp(top, bar->minimum(), bar->maximum()));
        return;
    }
}

void LanguageDropdown::onMenuClosed() {
    const bool focusComesBack = m_focusComesBack;
    m_focusComesBack = false;
    if (!focusComesBack) {
        unfocusFocusedControl();
    }
    update();
}

void LanguageDropdown::closeMenuByKey() {
    m_focusComesBack = true;
    m_menu->hide();
    // The key was pressed in the menu, which had the focus: it comes back
    // to the picker, as it does from a dialog's close.
    setFocus(Qt::OtherFocusReason);
}

void LanguageDropdown::onOptionTapped(const std::string& code) {
    m_focusComesBack = true;
    m_menu->hide();
    // The focus the menu leaves where it is was in the menu: it comes to the
    // picker, so Tab goes on from here.
    setFocus(Qt::OtherFocusReason);
    // The handler may rebuild the dialog; it gets its own copy of the code.
    const std::string chosen = code;
    const auto handler = m_fields.multiSelect ? m_fields.onToggle : m_fields.onSelected;
    if (handler) {
        handler(chosen);
    }
}

void LanguageDropdown::onCustomTapped() {
    m_focusComesBack = true;
    m_menu->hide();
    // The picker opened the custom dialog: the focus comes back here when it
    // closes.
    setFocus(Qt::OtherFocusReason);
    const auto action = m_fields.multiSelect ? m_fields.onAddCustom : m_fields.onCustom;
    if (action) {
        startGuarded(action(), kLanguageDropdownLogger, "Adding a custom language failed");
    }
}

}  // namespace mivor::ui
