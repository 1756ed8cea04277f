#pragma once

// The search screen's recovery of a query's view from the search history:
// whether a recovery is the newest, the spinner shown while the history is asked,
// what the recovered lookup opens at, the paging towards a deck anchor and
// where an anchor lands.
//
// Invariants:
// - begin() hands out a Newest ticket; the next begin() and every
//   abandon() of a running recovery make it stale. A step of a recovery
//   goes on only while its ticket is current.
// - The spinner shows only while recovering, from 150 ms after begin().
// - begin() and abandon() drop what a recovered lookup was to open at; a
//   lookup takes it once (takePendingArticlePosition, takePendingGrepAux).
// Interface thread only.

#include "ui/controllers/search_history_model.h"
#include "ui/foundation/screen_action.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace mivor::ui {

class BusyIndicator;
class UiTimer;
class UiTimerFactory;

class SearchRecovery {
public:
    // The spinner's row is made a hidden child of `owner`, whose lifetime
    // guards the spinner's timer; `onSpinnerShown` is called when the
    // spinner becomes due. `timers` must outlive the recovery.
    SearchRecovery(UiTimerFactory& timers, QWidget& owner, std::function<void()> onSpinnerShown);
    ~SearchRecovery();

    SearchRecovery(const SearchRecovery&) = delete;
    SearchRecovery& operator=(const SearchRecovery&) = delete;

    // The results area's row with the spinner, and the spinner.
    QWidget* spinnerRow() const { return m_spinnerRow; }
    BusyIndicator* spinner() const { return m_spinner; }

    // Starts a recovery: its ticket, the spinner due in 150 ms.
    Newest::Ticket begin();
    // The history answered: the spinner goes; the ticket stays current.
    void end();
    // Abandons a running recovery (its ticket goes stale); false when none
    // ran.
    bool abandon();
    bool isRecovering() const { return m_isRecovering; }
    bool showsSpinner() const { return m_showSpinner; }

    // What the next lookup opens at: the article's position and the grep
    // view it came from.
    void expectLookup(std::optional<ArticleScrollPosition> position, std::optional<GrepAux> aux);
    std::optional<ArticleScrollPosition> takePendingArticlePosition();
    std::optional<GrepAux> takePendingGrepAux();

    // While paging towards a deck anchor the page's own near-bottom loads
    // wait.
    bool isPaging() const { return m_isPaging; }
    void setPaging(bool paging) { m_isPaging = paging; }

    // How many deck rows are loaded before a deck anchor is applied: the
    // anchor's row and 50 more, at most `totalCount`.
    static std::size_t pageForwardTarget(const ListScrollAnchor& anchor, std::int64_t totalCount);
    // The row a deck anchor lands on among `rowCount` rows (at least one):
    // its phrase's row when still there, else its index, clamped.
    static std::size_t anchorRow(const ListScrollAnchor& anchor, std::size_t rowCount,
                                 const std::map<std::string, int>& rowByUuid);
    // A capture above the first row's top (its first row, no fraction) is
    // the page's top, query field and deck choice in sight.
    static bool opensAtPageTop(const ListScrollAnchor& anchor);

private:
    void dropPending();

    std::unique_ptr<UiTimer> m_spinnerTimer;
    ScreenLifetime m_lifetime;
    std::function<void()> m_onSpinnerShown;
    QWidget* m_spinnerRow = nullptr;
    BusyIndicator* m_spinner = nullptr;
    Newest m_runs;
    bool m_isRecovering = false;
    bool m_showSpinner = false;
    bool m_isPaging = false;
    std::optional<ArticleScrollPosition> m_pendingArticlePosition;
    std::optional<GrepAux> m_pendingGrepAux;
};

}  // namespace mivor::ui
