// The statistics screen's state and flow. Each action is a coroutine started
// without being waited for; it awaits the controllers through attempt() and
// after each wait checks that the screen still exists (and, for a load,
// that it is still the newest one). Nothing escapes to the event loop.

#include "ui/stats/stats_screen.h"

#include "ui/common/go_up_button.h"
#include "ui/common/scroll_controller.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/decks_common/deck_choice.h"
#include "ui/foundation/screen_action.h"
#include "ui/shell/screen_shell.h"
#include "ui/stats/stats_columns.h"
#include "ui/stats/stats_controller.h"
#include "ui/stats/stats_horizontal_scroll.h"
#include "ui/stats/stats_period_selector.h"
#include "ui/stats/stats_table.h"
#include "ui/stats/stats_table_header.h"
#include "ui/stats/stats_table_model.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mivor::ui {
namespace {

// The help's opening paragraph; statsHelpText adds a blank line and the column list after it.
constexpr const char* kIntro =
    "The Stats screen shows your learning progress for each deck. Stats are grouped by month, with daily detail "
    "for the current and previous months. Use the period selector to narrow the date range.";
// Prefixes the controller's error text, as in "Failed to load stats: " followed by the error the
// load returned.
constexpr const char* kLoadFailed = "Failed to load stats: ";
constexpr const char* kSaveDeckFailed = "Failed to save deck selection: ";
constexpr int kGoUpDurationMs = 300;
// The gap between the go-up button and the overlay's right and bottom edges.
constexpr int kGoUpMargin = 16;
// The bar fills the bottom 12 px of the overlay, so an overlay 600 px high puts it at y 588.
constexpr int kScrollBarHeight = 12;
// The table's margin and the Period column.
constexpr int kScrollBarLeft = kStatsTableLeftMargin + kStatsPeriodWidth;
// The height of the shadow strip drawn directly under the pinned header.
constexpr int kShadowHeight = 4;

// Holds the horizontal scrollbar along the bottom edge and the go-up button
// in the bottom-right corner.
class StatsScreenOverlay final : public QWidget {
public:
    // The bar and the button are reparented here so that only resizeEvent positions them;
    // onResized refreshes the bar's range once their geometry is set.
    StatsScreenOverlay(QScrollBar* bar, GoUpButton* goUp, std::function<void()> onResized)
        : m_bar(bar), m_goUp(goUp), m_onResized(std::move(onResized)) {
        setObjectName(QStringLiteral("stats_overlay"));
        bar->setParent(this);
        goUp->setParent(this);
    }

protected:
    // The bar starts after the fixed Period column, so it spans only the columns that scroll
    // sideways; its width is clamped to 0 on an overlay narrower than that. A 40x40 button on an
    // 800x600 overlay lands at (744, 544).
    void resizeEvent(QResizeEvent*) override {
        m_bar->setGeometry(kScrollBarLeft, height() - kScrollBarHeight, std::max(0, width() - kScrollBarLeft),
                           kScrollBarHeight);
        const QSize button = m_goUp->sizeHint();
        m_goUp->setGeometry(width() - kGoUpMargin - button.width(), height() - kGoUpMargin - button.height(),
                            button.width(), button.height());
        // This runs after setGeometry because barMaximum reads the bar's new width.
        m_onResized();
    }

private:
    QScrollBar* m_bar;
    GoUpButton* m_goUp;
    std::function<void()> m_onResized;
};

// The pinned header's shadow while rows pass under it.
class HeaderShadow final : public QWidget {
public:
    HeaderShadow() {
        // Presses pass through the shadow to the rows beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("stats_table_header_shadow"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A vertical fade from black at alpha 60 at the top to fully clear at the bottom.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0, 0, 0, 60));
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), gradient);
    }
};

// The largest sideways offset is the strip width minus the visible bar width, never below zero. A
// 1200 px strip in a 500 px bar gives 700; a 1500 px bar gives 0.
int barMaximum(const QScrollBar& bar) {
    return std::max(0, kStatsStripWidth - bar.width());
}

}  // namespace

// Each kStatsColumns entry becomes one "  • label — description" line, with newlines between
// entries but none after the last. Labels and descriptions are read with an explicit length.
QString statsHelpText() {
    QString text = QString::fromUtf8(kIntro) + QStringLiteral("\n\nColumns:\n");
    for (std::size_t i = 0; i < kStatsColumns.size(); ++i) {
        const StatsColumnInfo& info = kStatsColumns[i];
        if (i > 0) {
            text += QLatin1Char('\n');
        }
        text += QStringLiteral("  \u2022 ") +
                QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size())) +
                QStringLiteral(" \u2014 ") +
                QString::fromUtf8(info.description.data(), static_cast<qsizetype>(info.description.size()));
    }
    return text;
}

// A null clock falls back to the system clock. buildWidgets runs before DeckChoice is made because
// DeckChoice is handed m_deckDropdown, and rebuild shows the empty state before initialize is
// started without being awaited.
StatsScreen::StatsScreen(StatsScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      RouteSubscriberMixin(this, dependencies.routeObserver),
      m_statsController(dependencies.statsController),
      m_decksController(dependencies.decksController),
      m_settingsController(dependencies.settingsController),
      m_clock(dependencies.clock != nullptr ? dependencies.clock : &core::systemClock()),
      m_timers(dependencies.timers) {
    setObjectName(QStringLiteral("statsScreen"));
    buildWidgets();
    m_deckChoice = std::make_unique<DeckChoice>(
        *m_decksController, *m_settingsController,
        DeckChoice::Screen{this, &m_decks, &m_selectedDeckUuid, m_deckDropdown, [this] { rebuild(); }, {}},
        std::move(dependencies.databasePath));
    rebuild();
    start(initialize(), "Loading the statistics failed");
}

// The overlay is a child of the window rather than of the screen, and its callbacks capture this,
// so it is closed before the screen goes.
StatsScreen::~StatsScreen() {
    closePeriodSelector();
}

void StatsScreen::start(QCoro::Task<void> task, const char* what) {
    startScreenAction(std::move(task), what);
}

// --- Widgets -------------------------------------------------------------------

void StatsScreen::buildWidgets() {
    m_horizontalScroll = new StatsHorizontalScroll(this);
    m_verticalScroll = new ScrollController(this);

    auto* headerArea = new QWidget;
    headerArea->setObjectName(QStringLiteral("stats_header_area"));
    auto* headerColumn = new QVBoxLayout(headerArea);
    headerColumn->setContentsMargins(ScreenShell::kSidePadding, 8, ScreenShell::kSidePadding, 8);
    headerColumn->setSpacing(16);
    auto* deckRow = new QHBoxLayout;
    // The dropdown is given the decks and the selected uuid that DeckChoice later fills; a pick
    // goes to changeDeck.
    m_deckDropdown = new DeckDropdown(
        m_decks, m_selectedDeckUuid, [this](const std::string& deckUuid) { changeDeck(deckUuid); }, {});
    m_deckDropdown->setObjectName(QStringLiteral("deckDropdown"));
    deckRow->addStretch(2);
    deckRow->addWidget(m_deckDropdown, 1);
    headerColumn->addLayout(deckRow);
    m_periodField = new StatsPeriodField([this] { togglePeriodSelector(); });
    headerColumn->addWidget(m_periodField);

    // The header's place in the column; the header itself floats over it
    // and stays at the view's top once the column scrolls past it.
    m_headerSlot = new QWidget;
    m_headerSlot->setObjectName(QStringLiteral("stats_table_header_slot"));
    m_headerSlot->setFixedHeight(StatsTableHeader::kHeight);

    // The body shares the horizontal offset with the header and uses the clock for its per-day
    // figures; its row toggles route to toggleMonth and toggleYear.
    m_body = new StatsTableBody(
        *m_horizontalScroll, *m_clock, [this](const std::string& key) { toggleMonth(key); },
        [this](const std::string& year) { toggleYear(year); });

    m_horizontalBar = new QScrollBar(Qt::Horizontal);
    m_horizontalBar->setObjectName(QStringLiteral("stats_horizontal_scrollbar"));
    m_goUp = new GoUpButton([this] { goUp(); });
    m_goUp->setObjectName(QStringLiteral("go_up_button"));
    // After a resize the range follows the new width, the page step is one bar width (at least 1),
    // and the value is reset to the offset clamped and rounded into that range.
    auto* overlay = new StatsScreenOverlay(m_horizontalBar, m_goUp, [this] {
        m_horizontalBar->setRange(0, barMaximum(*m_horizontalBar));
        m_horizontalBar->setPageStep(std::max(1, m_horizontalBar->width()));
        m_horizontalBar->setValue(static_cast<int>(
            std::lround(std::clamp(m_horizontalScroll->offset(), 0.0, double(barMaximum(*m_horizontalBar))))));
    });

    // The scrollbar writes the shared offset only when the user moved it
    // away from what it shows for that offset; its echo of a change made
    // elsewhere (or a clamp by a new range) writes nothing.
    connect(m_horizontalBar, &QScrollBar::valueChanged, this, [this](int value) {
        // With an offset of 250.4 the bar shows 250, so its echo of 250 writes nothing; a drag to
        // 300 sets the offset to 300.
        const double shown = std::clamp(m_horizontalScroll->offset(), 0.0, double(barMaximum(*m_horizontalBar)));
        if (value != static_cast<int>(std::lround(shown))) {
            m_horizontalScroll->setOffset(value);
        }
    });
    // Offset changes made by the header or the rows are mirrored on the bar; the valueChanged this
    // causes is filtered out above.
    connect(m_horizontalScroll, &StatsHorizontalScroll::offsetChanged, this, [this](double offset) {
        m_horizontalBar->setValue(
            static_cast<int>(std::lround(std::clamp(offset, 0.0, double(barMaximum(*m_horizontalBar))))));
    });

    ScreenShellOptions options;
    options.title = QStringLiteral("Stats");
    options.helpText = statsHelpText();
    options.slivers = std::vector<QWidget*>{headerArea, m_headerSlot, m_body};
    options.scrollController = m_verticalScroll;
    options.overlay = overlay;
    // The shell's refresh action gets the task of a fresh reloadStats.
    options.onRefresh = [this] { return reloadStats(); };
    m_shell = new ScreenShell(std::move(options), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_shell);

    // The header and its shadow are children of the shell's content, not slivers, so placeHeader
    // can set their position freely over the rows.
    m_tableHeader = new StatsTableHeader(*m_horizontalScroll, m_shell->content());
    m_headerShadow = new HeaderShadow;
    m_headerShadow->setParent(m_shell->content());
    m_headerShadow->hide();
    // Moves and resizes of the slot or the content reposition the header through eventFilter.
    m_headerSlot->installEventFilter(this);
    m_shell->content()->installEventFilter(this);
    connect(m_shell->scrollView()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &StatsScreen::onVerticalScroll);
    placeHeader();
}

bool StatsScreen::eventFilter(QObject* watched, QEvent* event) {
    // Only Move and Resize of these two widgets are handled, and the event is always passed on, so
    // the filter never consumes anything.
    if ((watched == m_headerSlot || watched == m_shell->content()) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeHeader();
    }
    return QWidget::eventFilter(watched, event);
}

// The header sits at the slot's top until the scroll offset passes it, then at the offset. With
// the slot at 120, an offset of 50 puts it at 120, not raised; an offset of 300 puts it at 300,
// raised, with the shadow just below it. Equal values count as not raised.
void StatsScreen::placeHeader() {
    const int slotTop = m_headerSlot->y();
    const int offset = m_shell->scrollView()->verticalScrollBar()->value();
    const int top = std::max(slotTop, offset);
    const int width = m_shell->content()->width();
    m_tableHeader->setGeometry(0, top, width, StatsTableHeader::kHeight);
    // The header is raised above the rows, and the shadow is raised after it so it stays above
    // both.
    m_tableHeader->raise();
    m_headerElevated = offset > slotTop;
    m_headerShadow->setGeometry(0, top + StatsTableHeader::kHeight, width, kShadowHeight);
    m_headerShadow->setVisible(m_headerElevated);
    m_headerShadow->raise();
}

void StatsScreen::onVerticalScroll(int value) {
    placeHeader();
    // The go-up button fades according to how far the view is scrolled.
    m_goUp->setOpacity(GoUpButton::opacityForOffset(value));
}

void StatsScreen::goUp() {
    QScrollBar* bar = m_shell->scrollView()->verticalScrollBar();
    // Any earlier animation is stopped so two animations never drive the bar's value at once.
    if (m_goUpAnimation != nullptr) {
        m_goUpAnimation->stop();
    }
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(kGoUpDurationMs);
    // No start value is set, so the animation runs from the current scroll position to 0.
    animation->setEndValue(0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    m_goUpAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// DeckChoice calls this after it changes the decks or the selection, so the dropdown, its failure
// mark, the field and the table all follow.
void StatsScreen::rebuild() {
    m_deckDropdown->setSelectedUuid(m_selectedDeckUuid);
    m_deckDropdown->setLoadFailed(m_deckChoice->failure().has_value());
    m_periodField->setPeriod(m_periodFrom, m_periodTo);
    rebuildTable();
}

void StatsScreen::rebuildTable() {
    StatsTableState state;
    state.decksPending = statsDecksPending(m_decks, m_deckChoice->failure().has_value());
    state.sections = m_sections;
    state.expandedMonths = m_expandedMonths;
    state.expandedYears = m_expandedYears;
    state.loading = m_loading;
    state.periodFrom = m_periodFrom;
    state.periodTo = m_periodTo;
    m_body->setState(state);
}

// --- Deck and loads ------------------------------------------------------------

QCoro::Task<void> StatsScreen::initialize() {
    // Taken before the first wait so that aliveness can be checked after it.
    const ScreenLifetime screen(this);
    auto selecting = selectDeck(false);
    co_await selecting;
    if (!screen.alive()) {
        co_return;
    }
    // The first load runs whether or not the deck changed; with no deck it just clears the table.
    auto loading = reloadStats();
    co_await loading;
}

QCoro::Task<void> StatsScreen::selectDeck(bool reload) {
    // Kept so that a reload follows only when the chosen deck actually differs from this one.
    const std::optional<std::string> remembered = m_selectedDeckUuid;
    auto choosing = m_deckChoice->choose();
    const std::optional<DeckSelectorResult> result = co_await choosing;
    if (result && reload && m_selectedDeckUuid != remembered) {
        auto loading = reloadStats();
        co_await loading;
    }
}

// Runs on returning from a route above; the statistics reload only if the deck choice changed.
void StatsScreen::didPopNext() {
    start(selectDeck(true), "Choosing the deck failed");
}

// The save and the reload run side by side; the reload does not wait for the save, and a failed
// save only shows an error.
void StatsScreen::changeDeck(const std::string& deckUuid) {
    start(saveLastUsedDeck(deckUuid), "Saving the deck selection failed");
    m_selectedDeckUuid = deckUuid;
    m_deckDropdown->setSelectedUuid(m_selectedDeckUuid);
    start(reloadStats(), "Loading the statistics failed");
}

// deckUuid is taken by value so the coroutine frame keeps its own copy across the wait.
QCoro::Task<void> StatsScreen::saveLastUsedDeck(std::string deckUuid) {
    const ScreenLifetime screen(this);
    auto saving = attempt(m_settingsController->saveLastUsedDeckUuid(std::move(deckUuid)));
    const Result<void> saved = co_await saving;
    if (!saved && screen.alive()) {
        showActionError(kSaveDeckFailed + saved.error());
    }
}

QCoro::Task<void> StatsScreen::reloadStats() {
    // Only the newest load applies: an older one, answered later, drops.
    const Newest::Ticket newest = m_loads.take();
    // The old deck's rows and opened state are cleared at once, so they never show while the new
    // load is pending.
    m_sections.clear();
    m_expandedMonths = {};
    m_expandedYears = {};
    if (!m_selectedDeckUuid) {
        m_loading = false;
        rebuildTable();
        co_return;
    }
    m_loading = true;
    rebuildTable();
    // The deck and both period bounds are passed as they stand, absent bounds included.
    auto loading = attempt(m_statsController->getAll(*m_selectedDeckUuid, m_periodFrom, m_periodTo));
    Result<std::vector<app::StatsMonthSection>> loaded = co_await loading;
    if (!newest()) {
        co_return;
    }
    m_loading = false;
    if (loaded) {
        m_sections = std::move(loaded.value());
        // The opened months and years are derived from the new sections.
        m_expandedMonths = defaultExpandedMonths(m_sections);
        m_expandedYears = defaultExpandedYears(m_sections);
    } else {
        // On failure the sections stay empty and the loading flag is cleared before the error
        // shows.
        showActionError(kLoadFailed + loaded.error());
    }
    rebuildTable();
}

// --- Table ---------------------------------------------------------------------

void StatsScreen::toggleMonth(const std::string& monthKey) {
    // The set is copied and then toggled: erase returns 0 when the key is absent, which triggers
    // the insert, so two toggles restore the set.
    std::set<std::string> months = m_expandedMonths;
    if (!months.erase(monthKey)) {
        months.insert(monthKey);
    }
    m_expandedMonths = std::move(months);
    rebuildTable();
}

void StatsScreen::toggleYear(const std::string& year) {
    std::set<std::string> years = m_expandedYears;
    if (!years.erase(year)) {
        years.insert(year);
    }
    m_expandedYears = std::move(years);
    rebuildTable();
}

// --- Period --------------------------------------------------------------------

StatsPeriodSelectorOverlay* StatsScreen::periodOverlay() const {
    // The pointer is held as QPointer<QWidget>, which becomes null if the overlay is deleted, and
    // is cast back here.
    return static_cast<StatsPeriodSelectorOverlay*>(m_periodOverlay.data());
}

void StatsScreen::togglePeriodSelector() {
    // A second tap on the field closes the open selector.
    if (m_periodOverlay != nullptr) {
        closePeriodSelector();
        return;
    }
    QWidget* host = window();
    // The field's bottom edge mapped into window coordinates: a 48 px field at window y 200 gives
    // 248, and the card hangs at 256.
    const int anchorTop = m_periodField->mapTo(host, QPoint(0, m_periodField->height())).y();
    m_periodOverlay = new StatsPeriodSelectorOverlay(
        host, StatsPeriod{m_periodFrom, m_periodTo},
        [this](std::optional<std::string> from, std::optional<std::string> to) {
            applyPeriod(std::move(from), std::move(to));
        },
        [this] { closePeriodSelector(); }, anchorTop, *m_clock, m_timers);
}

void StatsScreen::closePeriodSelector() {
    if (m_periodOverlay == nullptr) {
        return;
    }
    // Closed from inside its own handlers too: it goes later.
    periodOverlay()->dismiss();
    // dismiss hides the overlay at once; deletion is deferred because this can run inside the
    // overlay's own handlers.
    m_periodOverlay->deleteLater();
    // Cleared so the next tap opens a fresh selector.
    m_periodOverlay = nullptr;
}

void StatsScreen::applyPeriod(std::optional<std::string> from, std::optional<std::string> to) {
    // Compared before the moves, while the old values are still there.
    const bool changed = from != m_periodFrom || to != m_periodTo;
    m_periodFrom = std::move(from);
    m_periodTo = std::move(to);
    // The field always shows the applied range, even when only a reload was skipped.
    m_periodField->setPeriod(m_periodFrom, m_periodTo);
    if (changed) {
        start(reloadStats(), "Loading the statistics failed");
    }
}

void StatsScreen::hideEvent(QHideEvent* event) {
    // Leaving the screen closes the selector, which belongs to the window.
    closePeriodSelector();
    QWidget::hideEvent(event);
}

}  // namespace mivor::ui
