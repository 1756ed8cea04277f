/*
 * Keeps the state of one recovery at a time. begin() takes a new ticket from m_runs, marks a
 * recovery as running, drops any pending lookup target and arms the single spinner timer. end()
 * stops that timer and clears both flags but leaves the ticket current; abandon() first voids
 * every ticket. The static helpers are arithmetic on a ListScrollAnchor and hold no state.
 */
#include "ui/search/search_recovery.h"

#include "ui/common/busy_indicator.h"
#include "ui/common/ui_timer.h"

#include <QHBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <utility>

namespace mivor::ui {
namespace {

constexpr std::chrono::milliseconds kSpinnerDelay{150};
constexpr std::int64_t kPageForwardMargin = 50;

}  // namespace

SearchRecovery::SearchRecovery(UiTimerFactory& timers, QWidget& owner, std::function<void()> onSpinnerShown)
    : m_spinnerTimer(timers.createTimer()), m_lifetime(&owner), m_onSpinnerShown(std::move(onSpinnerShown)) {
    m_spinnerRow = new QWidget(&owner);
    auto* row = new QHBoxLayout(m_spinnerRow);
    row->setContentsMargins(0, 16, 0, 16);
    m_spinner = new BusyIndicator(m_spinnerRow);
    m_spinner->setObjectName(QStringLiteral("recovery_spinner"));
    row->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinnerRow->hide();
}

// Stopping the timer keeps its callback, which captures this, from running on a destroyed
// recovery.
SearchRecovery::~SearchRecovery() {
    m_spinnerTimer->stop();
}

Newest::Ticket SearchRecovery::begin() {
    Newest::Ticket run = m_runs.take();
    m_isRecovering = true;
    m_showSpinner = false;
    dropPending();
    // The callback checks both the owner's lifetime and m_isRecovering, so a fire after end(),
    // after abandon() or after the owner is gone changes nothing. It only sets the flag and calls
    // back; showing the spinner is left to whatever reads showsSpinner().
    m_spinnerTimer->start(kSpinnerDelay, [lifetime = m_lifetime, this] {
        if (lifetime.alive() && m_isRecovering) {
            m_showSpinner = true;
            if (m_onSpinnerShown) {
                m_onSpinnerShown();
            }
        }
    });
    return run;
}

void SearchRecovery::end() {
    m_spinnerTimer->stop();
    m_isRecovering = false;
    m_showSpinner = false;
}

bool SearchRecovery::abandon() {
    if (!m_isRecovering) {
        return false;
    }
    m_runs.voidAll();
    end();
    dropPending();
    return true;
}

void SearchRecovery::dropPending() {
    m_pendingArticlePosition.reset();
    m_pendingGrepAux.reset();
}

void SearchRecovery::expectLookup(std::optional<ArticleScrollPosition> position, std::optional<GrepAux> aux) {
    m_pendingArticlePosition = std::move(position);
    m_pendingGrepAux = std::move(aux);
}

std::optional<ArticleScrollPosition> SearchRecovery::takePendingArticlePosition() {
    return std::exchange(m_pendingArticlePosition, std::nullopt);
}

std::optional<GrepAux> SearchRecovery::takePendingGrepAux() {
    return std::exchange(m_pendingGrepAux, std::nullopt);
}

// Example: anchorIndex 120 with 500 rows gives 170, and with 140 rows gives 140. A negative total
// counts as zero.
std::size_t SearchRecovery::pageForwardTarget(const ListScrollAnchor& anchor, std::int64_t totalCount) {
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(anchor.anchorIndex + kPageForwardMargin, 0, std::max<std::int64_t>(totalCount, 0)));
}

std::size_t SearchRecovery::anchorRow(const ListScrollAnchor& anchor, std::size_t rowCount,
                                      const std::map<std::string, int>& rowByUuid) {
    // rowCount must be at least one, or the bound rowCount − 1 falls below zero. Example:
    // anchorIndex 7 among 5 rows gives row 4; an anchor key found in rowByUuid at row 2 gives row
    // 2.
    std::size_t index = static_cast<std::size_t>(
        std::clamp<std::int64_t>(anchor.anchorIndex, 0, static_cast<std::int64_t>(rowCount) - 1));
    if (anchor.anchorKey) {
        if (const auto found = rowByUuid.find(*anchor.anchorKey); found != rowByUuid.end()) {
            index = static_cast<std::size_t>(found->second);
        }
    }
    return index;
}

bool SearchRecovery::opensAtPageTop(const ListScrollAnchor& anchor) {
    return anchor.anchorIndex == 0 && anchor.fractionIntoAnchor == 0.0;
}

}  // namespace mivor::ui
