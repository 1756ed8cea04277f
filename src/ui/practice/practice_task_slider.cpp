/*
 * Builds the task slider's pages. setPlaques creates one empty, padded page per plaque and hands
 * them to the pager, filling at once only the current page and its neighbours. fillNextLater then
 * fills the remaining pages one per zero-delay timer turn. m_filled records which pages hold their
 * plaque, and m_generation stops timers scheduled for an older set of pages. Page changes and a
 * new controller fill around the new page again. buildPage chooses the plaque's widget from the
 * TaskPlaque variant.
 */
#include "ui/practice/practice_task_slider.h"

#include "ui/common/fitted_text.h"
#include "ui/common/guarded_start.h"
#include "ui/practice/practice_pager.h"
#include "ui/practice/practice_plaques.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace mivor::ui {
namespace {

constexpr int kPageSidePadding = 6;

// An indeterminate progress indicator, centred.
QWidget* buildLoading() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    auto* progress = new QProgressBar(box);
    progress->setObjectName(QStringLiteral("practiceAiLoading"));
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a value.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(120, 6);
    layout->addWidget(progress, 0, Qt::AlignCenter);
    return box;
}

}  // namespace

PracticeTaskSlider::PracticeTaskSlider(UiTimerFactory* timers, QWidget* parent)
    : QWidget(parent), m_timers(timers), m_pager(new PracticePager(this)) {
    setObjectName(QStringLiteral("practiceTaskSlider"));
    setFixedHeight(kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pager);
    // Shown even over a lone plaque: the strip keeps the slider's height
    // and look the same whatever the number of tasks.
    m_pager->setScrollBarShown(true);
}

void PracticeTaskSlider::setPlaques(std::vector<TaskPlaque> plaques) {
    // Unchanged plaques keep the built pages. m_built makes the first call build even for an empty
    // list, which equals the default m_plaques.
    if (m_built && plaques == m_plaques) {
        return;
    }
    m_built = true;
    m_plaques = std::move(plaques);
    // The generation is bumped before anything else, so a fill timer pending for the old pages
    // finds a mismatch and returns.
    ++m_generation;
    m_pages.clear();
    m_filled.assign(m_plaques.size(), false);
    std::vector<QWidget*> pages;
    for (std::size_t index = 0; index < m_plaques.size(); ++index) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(kPageSidePadding, 0, kPageSidePadding, 0);
        m_pages.emplace_back(page);
        pages.push_back(page);
    }
    // The pager keeps its position across new pages, within their count.
    fillAround(std::clamp(m_pager->currentPage(), 0, std::max(0, static_cast<int>(m_plaques.size()) - 1)));
    m_pager->setPages(std::move(pages));
    fillNextLater();
}

void PracticeTaskSlider::setController(std::shared_ptr<PracticePageController> controller) {
    m_pager->setController(std::move(controller));
    // A new controller may change the current page, so the pages around it are filled again.
    fillAround(m_pager->currentPage());
}

void PracticeTaskSlider::setOnPageChanged(std::function<void(int)> onPageChanged) {
    m_onPageChanged = std::move(onPageChanged);
    m_pager->setOnPageChanged([this](int page) {
        // The page is filled before the host's callback runs, so the callback sees it built.
        fillAround(page);
        if (m_onPageChanged) {
            m_onPageChanged(page);
        }
    });
}

bool PracticeTaskSlider::pageBuilt(int index) const {
    return index >= 0 && index < static_cast<int>(m_filled.size()) && m_filled[static_cast<std::size_t>(index)];
}

void PracticeTaskSlider::fillPage(int index) {
    // Out-of-range and already-filled indexes return early, which lets fillAround pass page - 1
    // and page + 1 at either end.
    if (index < 0 || index >= static_cast<int>(m_filled.size()) || pageBuilt(index)) {
        return;
    }
    const auto at = static_cast<std::size_t>(index);
    QWidget* page = m_pages[at];
    // A page destroyed elsewhere reads as null through its QPointer and is left alone.
    if (page == nullptr) {
        return;
    }
    // The page is marked before building, so no other path builds it a second time.
    m_filled[at] = true;
    auto* plaque = new PracticeTaskPlaqueContainer(buildPage(m_plaques[at]));
    page->layout()->addWidget(plaque);
    if (page->isVisible()) {
        // Shown now: a layout shows a widget added to a shown parent only a
        // turn later, and the page would be drawn empty meanwhile.
        plaque->show();
    }
    // Only pages the pager already holds are passed to watchPage.
    if (page->parentWidget() != nullptr) {
        m_pager->watchPage(page);
    }
}

void PracticeTaskSlider::fillAround(int page) {
    for (const int index : {page, page - 1, page + 1}) {
        fillPage(index);
    }
}

void PracticeTaskSlider::fillNextLater() {
    // The chain stops once every page holds its plaque.
    if (std::find(m_filled.begin(), m_filled.end(), false) == m_filled.end()) {
        return;
    }
    // A zero-delay single shot runs on the next turn of the event loop. The captured generation
    // ties the fill to the current set of pages.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (generation != m_generation) {
            return;
        }
        const auto empty = std::find(m_filled.begin(), m_filled.end(), false);
        if (empty != m_filled.end()) {
            fillPage(static_cast<int>(std::distance(m_filled.begin(), empty)));
            fillNextLater();
        }
    });
}

QWidget* PracticeTaskSlider::buildPage(const TaskPlaque& plaque) {
    if (const auto* fixed = std::get_if<HardCodedTaskPlaque>(&plaque)) {
        const int index = fixed->index;
        // An index outside kPracticeTaskTexts gives empty text instead of reading out of range.
        const bool known = index >= 0 && index < static_cast<int>(kPracticeTaskTexts.size());
        return buildPracticeTaskText(
            known ? QString::fromUtf8(kPracticeTaskTexts[static_cast<std::size_t>(index)]) : QString(), m_timers);
    }
    const auto& ai = std::get<AiTaskPlaque>(plaque);
    switch (ai.status()) {
        case AiTaskStatus::loading:
            return buildPracticeAiContent(buildLoading());
        case AiTaskStatus::ready:
            return buildPracticeAiContent(buildPracticeTaskText(QString::fromStdString(*ai.task()), m_timers));
        case AiTaskStatus::failed:
            break;
    }
    // The failed status, and any status not listed above, falls out of the switch to this widget.
    auto* failed = new QWidget;
    failed->setObjectName(QStringLiteral("practiceAiFailed"));
    auto* layout = new QVBoxLayout(failed);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    auto* label = new QLabel(tr("Something went wrong"), failed);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* regenerate = new QPushButton(tr("Regenerate"), failed);
    regenerate->setObjectName(QStringLiteral("practiceRegenerateButton"));
    connect(regenerate, &QPushButton::clicked, this,
            [this] { callGuarded(m_onRegenerate, "main", "Regenerating the task failed"); });
    layout->addWidget(regenerate, 0, Qt::AlignCenter);
    return buildPracticeAiContent(failed);
}

}  // namespace mivor::ui
