/*
 * Holds at most one child in its zero-margin column: either the busy indicator or a fresh content
 * widget filled by buildContent(). Every switch goes through clear(), which detaches the old child
 * and deletes it later.
 */
#include "ui/search/search_results.h"

#include "ui/common/busy_indicator.h"

#include <QVBoxLayout>

namespace mivor::ui {

SearchResults::SearchResults(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

SearchResults::~SearchResults() = default;

void SearchResults::setLoading(bool loading) {
    // Returns early only when the state is unchanged and a child already exists. A new view has
    // neither, so its first setLoading, true or false, always builds.
    if (loading == m_loading && (m_busy != nullptr || m_content != nullptr)) {
        return;
    }
    m_loading = loading;
    if (m_loading) {
        clear();
        m_busy = new BusyIndicator;
        m_busy->setObjectName(QStringLiteral("searchResultsBusy"));
        m_layout->addWidget(m_busy, 0, Qt::AlignCenter);
    } else {
        rebuildContent();
    }
}

void SearchResults::rebuildContent() {
    if (m_loading) {
        return;
    }
    clear();
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("searchResultsContent"));
    m_layout->addWidget(m_content);
    buildContent(m_content);
}

void SearchResults::clear() {
    // Later, not at once: the press that led here (a "Retry") may still be
    // running inside the old content.
    for (QWidget* old : {static_cast<QWidget*>(m_busy), m_content}) {
        if (old != nullptr) {
            m_layout->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    m_busy = nullptr;
    m_content = nullptr;
}

}  // namespace mivor::ui
