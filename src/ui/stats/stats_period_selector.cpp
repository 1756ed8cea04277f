/*
 * Builds the statistics period field, the month picker and the overlay that edits a From–To range.
 * The field runs its tap callback on a left click or a tap key. The overlay is parented to the
 * window and covers it. It holds a card with two pickers plus Cancel and Ok, and keeps a pending
 * StatsPeriod that the pickers' callbacks change through pickPeriodFrom and pickPeriodTo. A
 * refused pick sets a flag that the card paints as a red border until a timer clears it. Key
 * handling runs through event filters on the window and the application until dismiss.
 */
#include "ui/stats/stats_period_selector.h"

#include "ui/common/focus_mark.h"
#include "ui/common/guarded_start.h"
#include "ui/common/palette_follower.h"
#include "ui/common/tab_round.h"
#include "ui/common/tap_target.h"
#include "ui/common/ui_timer.h"
#include "ui/stats/stats_cell_content.h"
#include "ui/stats/stats_columns.h"
#include "ui/stats/stats_icons.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

// The period field, the month pickers and the overlay that holds two of
// them. The overlay edits a pending range and hands it over only on Ok; it
// closes on Cancel, Escape or a press outside its card, and removes its
// key filter and its warning timer with itself, so nothing of it fires after
// it closed.

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// How long the red border stays after a refused pick.
constexpr auto kFlashDuration = 1000ms;
constexpr int kCardMargin = 8;
constexpr int kEdgeMargin = 16;
constexpr int kPeriodCardRadius = 8;
constexpr int kBorder = 2;
// Text colour of the marked month button; it goes into that button's style sheet as a colour name.
constexpr unsigned kSelectedMonthText = 0xFFEEEEEE;

// The card: takes every press on it, so only presses outside reach the
// overlay (which closes); draws the red border while the overlay flashes.
class StatsPeriodCard final : public QFrame {
public:
    // The card holds a reference to the overlay's flag, so it reads the current value on every
    // paint. This relies on the overlay outliving the card, which it does because the card is its
    // child.
    explicit StatsPeriodCard(const bool& errorFlash) : m_errorFlash(errorFlash) {
        setObjectName(QStringLiteral("stats_period_overlay_container"));
    }

protected:
    // no key: only keeps the card's presses from the overlay.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The dark theme's card takes the surface-container colour.
        const QColor fill = statsIsDark(palette()) ? palette().color(QPalette::Button) : palette().color(QPalette::Window);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), kPeriodCardRadius, kPeriodCardRadius);
        // The border is inset by one pixel, with a radius one smaller, so the 2 px pen stays
        // inside the card's rect and follows its rounded corners.
        if (m_errorFlash) {
            painter.setPen(QPen(QColor(Qt::red), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kPeriodCardRadius - 1,
                                    kPeriodCardRadius - 1);
        }
    }

private:
    const bool& m_errorFlash;
};

// Makes a flat year-step button whose chevron follows the palette's WindowText colour through
// followPaletteIcon. Compact buttons use the smaller 18 px icon.
QToolButton* yearButton(ChevronDirection direction, const QString& name, const QString& tooltip,
                        bool compact) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    const int iconSize = compact ? 18 : 24;
    followPaletteIcon(*button, QPalette::WindowText, [direction, iconSize](const QColor& colour) {
        return statsChevronIcon(direction, colour, iconSize);
    });
    button->setIconSize(QSize(iconSize, iconSize));
    // Compact buttons keep at least 28 px square, however small the icon is.
    if (compact) {
        button->setMinimumSize(28, 28);
    }
    return button;
}

}  // namespace

// --- Field ---------------------------------------------------------------------

StatsPeriodField::StatsPeriodField(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("stats_period_field"));
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    // With Tab focus only, a click does not take the keyboard, but mousePressEvent still opens the
    // selector.
    setFocusPolicy(Qt::TabFocus);
    markTapTarget(*this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("stats_period_field_text"));
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_text, 1);
    auto* icon = new QLabel;
    followPalette(*icon, [icon](const QPalette& colours) {
        icon->setPixmap(statsCalendarIcon(colours.color(QPalette::WindowText), 18).pixmap(18, 18));
    });
    row->addWidget(icon);
    // The field starts with the open-range text (no start, Today) until the owner sets a period.
    setPeriod(std::nullopt, std::nullopt);
}

void StatsPeriodField::setPeriod(const std::optional<std::string>& from, const std::optional<std::string>& to) {
    m_text->setText(formatPeriodFieldText(from, to));
}

QString StatsPeriodField::text() const {
    return m_text->text();
}

void StatsPeriodField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(Qt::gray), 1));
    // The half-pixel inset puts the 1 px grey outline on pixel centres inside the rect, so it is
    // not clipped at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (showsFocusMark(*this)) {
        const QColor window = palette().color(QPalette::Window);
        drawFocusMark(painter, QRectF(rect()).adjusted(1, 1, -1, -1), palette(), window, window,
                      FocusMarkShape::rounded, 7);
    }
}

void StatsPeriodField::keyPressEvent(QKeyEvent* event) {
    // Keys that isTapKey accepts open the selector, as a left click does. Other keys, Tab among
    // them, keep QWidget's handling.
    if (!isTapKey(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    callGuarded(m_onTap, "main", "Opening the period selector failed");
}

// key: keyPressEvent, above (isTapKey).
void StatsPeriodField::mousePressEvent(QMouseEvent* event) {
    // Only the left button opens the selector; other buttons keep QWidget's handling.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    callGuarded(m_onTap, "main", "Opening the period selector failed");
}

// --- Month picker --------------------------------------------------------------

MonthYearPickerWidget::MonthYearPickerWidget(const QString& title, const std::optional<std::string>& selectedMonth,
                                             OnSelect onSelect, bool compact, int currentYear, QWidget* parent)
    : QWidget(parent),
      m_selected(selectedMonth),
      m_onSelect(std::move(onSelect)),
      m_compact(compact),
      m_displayYear(pickerInitialYear(selectedMonth, currentYear)) {
    auto* column = new QVBoxLayout(this);
    // A compact picker, which the overlay asks for in a landscape window, uses tighter margins,
    // spacing and fonts throughout.
    column->setContentsMargins(compact ? 6 : 8, compact ? 4 : 8, compact ? 6 : 8, compact ? 4 : 8);
    column->setSpacing(compact ? 2 : 4);

    auto* titleRow = new QHBoxLayout;
    auto* titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(compact ? 12 : 14);
    titleFont.setWeight(compact ? QFont::Normal : QFont::Medium);
    titleLabel->setFont(titleFont);
    titleRow->addWidget(titleLabel, 1);
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("stats_picker_clear"));
    clear->setFlat(true);
    // Clear reports nullopt to the owner. The overlay's handlers pass that to pickPeriodFrom or
    // pickPeriodTo, which apply it as opening that end of the range.
    connect(clear, &QPushButton::clicked, this,
            [this] { callGuarded([this] { m_onSelect(std::nullopt); }, "main", "Clearing a month failed"); });
    titleRow->addWidget(clear);
    column->addLayout(titleRow);

    auto* yearRow = new QHBoxLayout;
    auto* previous = yearButton(ChevronDirection::left, QStringLiteral("stats_picker_prev_year"),
                                QStringLiteral("Previous year"), compact);
    auto* next = yearButton(ChevronDirection::right, QStringLiteral("stats_picker_next_year"),
                            QStringLiteral("Next year"), compact);
    m_year = new QLabel;
    m_year->setObjectName(QStringLiteral("stats_picker_year"));
    m_year->setAlignment(Qt::AlignCenter);
    // The year buttons only change the shown year and its marks; they report nothing through
    // onSelect.
    connect(previous, &QToolButton::clicked, this, [this] { showYear(m_displayYear - 1); });
    connect(next, &QToolButton::clicked, this, [this] { showYear(m_displayYear + 1); });
    yearRow->addWidget(previous);
    yearRow->addWidget(m_year, 1);
    yearRow->addWidget(next);
    column->addLayout(yearRow);

    auto* grid = new QGridLayout;
    grid->setSpacing(compact ? 2 : 4);
    // The twelve months sit in a 6×2 grid when compact and 4×3 otherwise. For example, index 7
    // lands at row 1, column 1 when compact, and at row 1, column 3 otherwise.
    const int perRow = compact ? 6 : 4;
    for (int index = 0; index < 12; ++index) {
        const QString name = shortMonthName(index + 1);
        auto* button = new QPushButton(name);
        button->setObjectName(QStringLiteral("stats_month_btn_") + name);
        button->setFlat(true);
        // The buttons are not checkable because the mark comes from refreshMarks' style sheet, not
        // from a checked state.
        button->setCheckable(false);
        QFont monthFont = button->font();
        monthFont.setPixelSize(compact ? 11 : 13);
        button->setFont(monthFont);
        if (compact) {
            button->setMinimumSize(38, 26);
        } else {
            button->setMinimumSize(40, 36);
        }
        connect(button, &QPushButton::clicked, this, [this, index] {
            // The key is built from the year on show at click time. So a month picked after
            // stepping to another year belongs to that year.
            callGuarded([this, index] { m_onSelect(pickerMonthKey(m_displayYear, index)); }, "main",
                        "Choosing a month failed");
        });
        grid->addWidget(button, index / perRow, index % perRow);
        m_months[static_cast<std::size_t>(index)] = button;
    }
    column->addLayout(grid);
    // This sets the year label and the first marks. It must run after m_year and every entry of
    // m_months exist.
    showYear(m_displayYear);
}

void MonthYearPickerWidget::setSelectedMonth(const std::optional<std::string>& month) {
    // An unchanged month leaves the shown year alone. This matters because accepted() calls this
    // on both pickers after every pick, and it keeps the untouched picker's browsing.
    if (month == m_selected) {
        return;
    }
    m_selected = month;
    // A newly set month jumps the picker to that month's year. A cleared month keeps whatever year
    // is on show.
    if (month) {
        m_displayYear = pickerInitialYear(month, m_displayYear);
    }
    showYear(m_displayYear);
}

std::optional<int> MonthYearPickerWidget::markedMonth() const {
    // A month is marked only while its own year is on show.
    return pickerSelectedMonthIndex(m_selected, m_displayYear);
}

void MonthYearPickerWidget::showYear(int year) {
    m_displayYear = year;
    m_year->setText(QString::number(year));
    refreshMarks();
}

void MonthYearPickerWidget::refreshMarks() {
    const std::optional<int> marked = markedMonth();
    const QString padding = m_compact ? QStringLiteral("0px") : QStringLiteral("0px 8px");
    for (int index = 0; index < 12; ++index) {
        QPushButton* button = m_months[static_cast<std::size_t>(index)];
        const bool selected = marked == index;
        button->setProperty("selected", selected);
        // Every button's whole style sheet is rewritten on each refresh, so a button that loses
        // the mark also loses the highlight colours.
        button->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: #2196F3; color: %1; border-radius: 4px; "
                                      "padding: %2; }")
                           .arg(QColor::fromRgba(kSelectedMonthText).name(), padding)
                     : QStringLiteral("QPushButton { padding: %1; }").arg(padding));
    }
}

// --- Overlay -------------------------------------------------------------------

StatsPeriodSelectorOverlay::StatsPeriodSelectorOverlay(QWidget* window, StatsPeriod period, OnApply onApply,
                                                       std::function<void()> onClose, int anchorTop,
                                                       const core::Clock& clock, UiTimerFactory* timers)
    : QWidget(window),
      m_pending(std::move(period)),
      m_onApply(std::move(onApply)),
      m_onClose(std::move(onClose)),
      m_anchorTop(anchorTop),
      m_compact(window->width() > window->height()),
      m_flashTimer((timers != nullptr ? *timers : systemUiTimerFactory()).createTimer()),
      m_window(window) {
    setObjectName(QStringLiteral("stats_period_overlay"));
    // With no month set, the pickers open on the local year taken from the given clock.
    const int currentYear = static_cast<int>(core::localCivil(clock.now()).year);

    // The card keeps a reference to m_errorFlash, so setting the flag and calling m_card->update()
    // is enough to show or hide the border.
    m_card = new StatsPeriodCard(m_errorFlash);
    m_card->setParent(this);
    auto* cardColumn = new QVBoxLayout(m_card);
    // Room for the red border inside the card's edge.
    cardColumn->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    // The scroll area lets the card be shorter than its content in a low window; place() decides
    // the card's height.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // A viewport without its own background lets the card's painted fill and rounded corners show
    // through.
    scroll->viewport()->setAutoFillBackground(false);
    // No Tab stop (it would show nothing); Tab goes through the pickers.
    scroll->setFocusPolicy(Qt::NoFocus);
    cardColumn->addWidget(scroll);

    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(kCardMargin, kCardMargin, kCardMargin, kCardMargin);

    m_fromPicker = new MonthYearPickerWidget(
        QStringLiteral("From"), m_pending.from, [this](const std::optional<std::string>& month) { setFrom(month); },
        m_compact, currentYear);
    m_fromPicker->setObjectName(QStringLiteral("stats_period_from_picker"));
    m_toPicker = new MonthYearPickerWidget(
        QStringLiteral("To"), m_pending.to, [this](const std::optional<std::string>& month) { setTo(month); },
        m_compact, currentYear);
    m_toPicker->setObjectName(QStringLiteral("stats_period_to_picker"));
    // The pickers get fixed widths: 240 when side by side in compact mode, 220 when stacked.
    const int pickerWidth = m_compact ? 240 : 220;
    m_fromPicker->setFixedWidth(pickerWidth);
    m_toPicker->setFixedWidth(pickerWidth);

    auto* pickers = new QWidget;
    // A landscape (compact) window places the two pickers in a row, and a portrait one stacks them
    // in a column.
    QBoxLayout* pickerLayout = m_compact ? static_cast<QBoxLayout*>(new QHBoxLayout(pickers))
                                         : static_cast<QBoxLayout*>(new QVBoxLayout(pickers));
    pickers->setObjectName(m_compact ? QStringLiteral("stats_period_pickers_row")
                                     : QStringLiteral("stats_period_pickers_column"));
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->addWidget(m_fromPicker);
    pickerLayout->addWidget(m_toPicker);
    innerColumn->addWidget(pickers);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(m_compact ? 4 : 8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("stats_period_cancel_button"));
    auto* okButton = new QPushButton(QStringLiteral("Ok"));
    okButton->setObjectName(QStringLiteral("stats_period_ok_button"));
    for (QPushButton* button : {cancel, okButton}) {
        button->setFlat(true);
        if (m_compact) {
            button->setMinimumHeight(28);
            button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 8px; }"));
        }
        buttons->addWidget(button);
    }
    // Cancel only asks the owner to close, so the pending range is never passed to onApply.
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
    innerColumn->addLayout(buttons);
    scroll->setWidget(inner);
    // setWidget fills the widget's background, which would hide the card's
    // rounded corners and its border.
    inner->setAutoFillBackground(false);
    m_inner = inner;

    // Filtering the window keeps the card placed when the window resizes. The application-wide
    // filter sees key events aimed at any widget, for Tab and Escape. m_filtering records that
    // both filters are installed, so dismiss removes them only once.
    window->installEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
    m_filtering = true;
    // The card is placed before the overlay is raised and shown, so the first paint already has
    // its geometry.
    place();
    raise();
    show();
    // The keyboard goes with the card, as into a dialog: the controls the
    // overlay covers are no stops while it is open.
    m_focusBefore = QApplication::focusWidget();
    focusRound(tabStopsWithin(*m_card), true);
}

StatsPeriodSelectorOverlay::~StatsPeriodSelectorOverlay() {
    // The destructor dismisses too, so the filters and the timer go even when the overlay is
    // deleted without a close. Running dismiss again removes nothing twice, since it checks
    // m_filtering.
    dismiss();
}

void StatsPeriodSelectorOverlay::dismiss() {
    // The timer is stopped first so its callback cannot update the card after the overlay is gone.
    m_flashTimer->stop();
    if (m_filtering) {
        m_filtering = false;
        QCoreApplication::instance()->removeEventFilter(this);
        if (m_window != nullptr) {
            m_window->removeEventFilter(this);
        }
        // Before hiding, which would hand the focus to whatever follows.
        const QWidget* focused = QApplication::focusWidget();
        // Focus returns to the widget that held it before opening only when that widget can still
        // take it, and only when focus is now inside the overlay or nowhere. Focus the user has
        // moved elsewhere is left alone.
        if (m_focusBefore != nullptr && m_focusBefore->isVisible() && m_focusBefore->isEnabled() &&
            (focused == nullptr || isAncestorOf(focused))) {
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        }
    }
    hide();
}


void StatsPeriodSelectorOverlay::setFrom(const std::optional<std::string>& month) {
    if (pickPeriodFrom(m_pending, month)) {
        accepted();
    } else {
        refused();
    }
}

void StatsPeriodSelectorOverlay::setTo(const std::optional<std::string>& month) {
    if (pickPeriodTo(m_pending, month)) {
        accepted();
    } else {
        refused();
    }
}

void StatsPeriodSelectorOverlay::accepted() {
    m_errorFlash = false;
    // After a good pick, both pickers are synced from the pending range. The one whose end did not
    // change returns early in setSelectedMonth.
    m_fromPicker->setSelectedMonth(m_pending.from);
    m_toPicker->setSelectedMonth(m_pending.to);
    m_card->update();
}

void StatsPeriodSelectorOverlay::refused() {
    m_errorFlash = true;
    m_card->update();
    // The border clears after kFlashDuration, and the timer's callback repaints the card.
    m_flashTimer->start(kFlashDuration, [this] {
        m_errorFlash = false;
        m_card->update();
    });
}

void StatsPeriodSelectorOverlay::ok() {
    // The range is applied first and the overlay closed after, so the owner already has the new
    // range when it is told to close.
    const StatsPeriod chosen = m_pending;
    callGuarded([this, &chosen] { m_onApply(chosen.from, chosen.to); }, "main", "Applying the period failed");
    close();
}

void StatsPeriodSelectorOverlay::close() {
    // Closing is left to the owner's onClose; nothing here hides or deletes the overlay itself.
    callGuarded(m_onClose, "main", "Closing the period selector failed");
}

bool StatsPeriodSelectorOverlay::eventFilter(QObject* watched, QEvent* event) {
    // A window resize re-places the card, and the event still passes on to the window. This is
    // checked before m_filtering.
    if (watched == m_window && event->type() == QEvent::Resize) {
        place();
        return false;
    }
    // Once dismissed, the filter intercepts nothing, even an event already on its way through it.
    if (!m_filtering) {
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        // Tab and Shift+Tab go round the card's controls alone.
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Tab counts only with no modifier other than the keypad flag. Backtab, or Tab with Shift,
        // moves backwards.
        const bool tab = key->key() == Qt::Key_Tab && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const bool backtab = key->key() == Qt::Key_Backtab ||
                             (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) != 0);
        const auto* target = qobject_cast<const QWidget*>(watched);
        // Only keys aimed at widgets in this overlay's window are rerouted. Returning true keeps
        // Qt's own focus chain, which would reach the covered controls, from running.
        if ((tab || backtab) && target != nullptr && target->window() == window()) {
            focusRound(tabStopsWithin(*m_card), tab);
            return true;
        }
    }
    // Escape is claimed both as a ShortcutOverride and as a KeyPress, so no shortcut fires and no
    // other widget gets it.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape) {
            return false;
        }
        event->accept();
        // The override only claims the key, so no shortcut takes it; the
        // press closes.
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
            // An auto-repeated Escape is swallowed without closing again.
            close();
        }
        return true;
    }
    return false;
}

// key: Escape closes it too (eventFilter, above).
void StatsPeriodSelectorOverlay::mousePressEvent(QMouseEvent* event) {
    // The card accepts presses on itself, so any press that reaches here was outside the card.
    event->accept();
    close();
}

void StatsPeriodSelectorOverlay::paintEvent(QPaintEvent*) {
    // The card's shadow (elevation 4).
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(m_card->geometry());
    // Four translucent rounded rects, each larger than the last and drawn largest first, overlap
    // into a shadow that is darker near the card. Step 4, for example, reaches 2 px out at the
    // sides, 1 px above and 4 px below.
    for (int step = 4; step >= 1; --step) {
        painter.setBrush(QColor(0, 0, 0, 12));
        painter.drawRoundedRect(card.adjusted(-step * 0.5, -step * 0.25, step * 0.5, step), kPeriodCardRadius + step,
                                kPeriodCardRadius + step);
    }
}

void StatsPeriodSelectorOverlay::place() {
    if (m_window == nullptr) {
        return;
    }
    // The overlay covers the whole window, so presses anywhere outside the card reach it.
    setGeometry(m_window->rect());
    // As large as its content, scrolling when the window is too low.
    const QSize wanted = m_inner->sizeHint() + QSize(2 * kBorder, 2 * kBorder);
    const int top = m_anchorTop + kCardMargin;
    // The height is the content's, capped by the room below the anchor down to kEdgeMargin. For
    // example, with content 500 px tall, a window 400 px tall and anchorTop 40: top is 48 and
    // height is 400 − 48 − 16 = 336.
    const int height = std::max(0, std::min(wanted.height(), this->height() - top - kEdgeMargin));
    // When the height is cut short, the scroll area shows a vertical bar. The width grows by the
    // style's scrollbar extent so the bar does not cover the pickers.
    const int scrollBar = height < wanted.height() ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    // The width is capped to the window less both edge margins, and is 0 when that leaves nothing.
    const int width = std::min(wanted.width() + scrollBar, std::max(0, this->width() - 2 * kEdgeMargin));
    // The card is centred, but it never starts closer than kEdgeMargin to the left edge.
    const int left = std::max(kEdgeMargin, (this->width() - width) / 2);
    m_card->setGeometry(left, top, width, height);
}

}  // namespace mivor::ui
