/*
 * Builds a modal dialog around one scrolling column: the task plaque, a phrase card slider, the
 * user's answer, and an evaluation area that rebuildEvaluation refills for the loading, failure
 * and result states. startEvaluation bumps m_attempt and clears the old state before starting
 * evaluateTask. The coroutine writes back only if the dialog still exists and its attempt is still
 * the latest. The slider is rebuilt from m_phrasePage and m_quickView each time quick view
 * toggles. showPracticeEvaluationDialog shows the dialog as a navigator route and deletes it after
 * it closes.
 */
#include "ui/practice/practice_evaluation_dialog.h"

#include "ui/common/fitted_text.h"
#include "ui/common/focus_ring.h"
#include "ui/common/palette_follower.h"
#include "ui/common/primary_clipboard_selection_area.h"
#include "ui/common/scroll_controller.h"
#include "ui/common/selectable_text.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/dialog_route.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/return_key.h"
#include "ui/foundation/screen_action.h"
#include "ui/practice/practice_pager.h"
#include "ui/practice/practice_phrase_card_slider.h"
#include "ui/practice/practice_plaques.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// The evaluation dialog's widgets and its one request: opening starts an
// evaluation, Retry starts another, and a generation number lets only the
// latest attempt report. Every failure shows the same text with Retry, and
// a result that arrives after the dialog closed is dropped.

namespace mivor::ui {
namespace {

constexpr int kEvaluationGap = 12;
constexpr int kBadgeSize = 52;
constexpr int kCollapsedSliderHeight = 100;
const QColor kRed600(0xE5, 0x39, 0x35);
const QColor kOrange600(0xFB, 0x8C, 0x00);
const QColor kGreen600(0x43, 0xA0, 0x47);
const QColor kFeedbackBlue(0x21, 0x96, 0xF3);

// A box like the answer plaque: rounded, tinted, bordered.
QWidget* plaque(QWidget* child, const QString& name) {
    // The frame belongs to whichever layout the caller adds it to. Naming the frame in the
    // selector keeps the style on this box instead of cascading to any framed widgets inside it.
    auto* box = new QFrame;
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { border-radius: 12px; background: rgba(128, 128, 160, 90);"
                                      " border: 1px solid rgba(96, 96, 128, 46); }")
                           .arg(name));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(child);
    return box;
}

SelectableText* selectable(const QString& text, const QString& name) {
    auto* label = new SelectableText(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

}  // namespace

PracticeEvaluationDialog::PracticeEvaluationDialog(PracticeEvaluationDialogFields fields, QWidget* parent)
    : QDialog(parent),
      m_fields(std::move(fields)),
      m_pageController(std::make_shared<PracticePageController>()) {
    setObjectName(QStringLiteral("practiceEvaluationDialog"));
    setWindowTitle(tr("Task evaluation"));
    setModal(true);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kEvaluationGap);

    QWidget* text = buildPracticeTaskText(QString::fromStdString(m_fields.taskText), m_fields.timers);
    auto* task = new PracticeTaskPlaqueContainer(m_fields.isAiTask ? buildPracticeAiContent(text) : text);
    task->setFixedHeight(80);
    column->addWidget(task);

    m_sliderBox = new QWidget;
    auto* sliderLayout = new QVBoxLayout(m_sliderBox);
    sliderLayout->setContentsMargins(0, 0, 0, 0);
    m_slider = new PracticePhraseCardSlider(m_sliderBox);
    sliderLayout->addWidget(m_slider);
    column->addWidget(m_sliderBox);
    // Must run after m_slider and m_sliderBox exist, since rebuildPhrases writes to both.
    rebuildPhrases();

    column->addWidget(plaque(selectable(QString::fromStdString(m_fields.userAnswer), QStringLiteral("practiceUserAnswer")),
                             QStringLiteral("practiceAnswerPlaque")));

    m_evaluation = new QWidget;
    m_evaluation->setObjectName(QStringLiteral("practiceEvaluation"));
    m_evaluationLayout = new QVBoxLayout(m_evaluation);
    m_evaluationLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_evaluation);
    column->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("practiceEvaluationScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    // The evaluation's stop of the keyboard, where the arrow and page keys
    // scroll it.
    showFocusRing(*m_scroll);
    auto* scrollController = new ScrollController(this);
    scrollController->attach(m_scroll);
    auto* area = new NavigateOnKeys(scrollController, new PrimaryClipboardSelectionArea(m_scroll), nullptr,
                                    QStringLiteral("PracticeEvaluationDialog"));

    auto* buttons = new QDialogButtonBox;
    m_close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("practiceEvaluationClose"));
    closesDialogAtReturn(*m_close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* title = new QLabel(tr("Task evaluation"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addWidget(area, 1);
    layout->addWidget(buttons);

    const QWidget* window = parent != nullptr ? parent->window() : nullptr;
    const int height = window != nullptr ? window->height() : 800;
    // Sized from the parent's window: a 1000x900 window gives min(640, 1000) = 640 by max(320,
    // 675) = 675. Without a window the dialog is 640x600.
    resize(std::min(640, window != nullptr ? window->width() : 640), std::max(320, height * 3 / 4));

    // Runs last because rebuildEvaluation fills m_evaluationLayout, which must already exist.
    startEvaluation();
}

PracticeEvaluationDialog::~PracticeEvaluationDialog() = default;

QColor PracticeEvaluationDialog::scoreColor(std::int64_t score) {
    // At the boundaries, 3 is red, 4 and 6 are orange, and 7 is green; any negative score is red.
    if (score < 4) {
        return kRed600;
    }
    return score <= 6 ? kOrange600 : kGreen600;
}

void PracticeEvaluationDialog::rebuildPhrases() {
    PracticePhraseCardSliderFields fields;
    fields.phrases = m_fields.phrases;
    fields.pageController = m_pageController;
    fields.page = m_phrasePage;
    fields.quickView = m_quickView;
    fields.actions.onToggleQuickView = [this] {
        if (m_quickView) {
            // The pager was not shown while the details were open.
            m_pageController = std::make_shared<PracticePageController>(m_phrasePage);
        }
        m_quickView = !m_quickView;
        QPointer<PracticeEvaluationDialog> self(this);
        // Rebuilt after the click that asked for it has returned.
        QMetaObject::invokeMethod(
            this, [self] { if (self) { self->rebuildPhrases(); } }, Qt::QueuedConnection);
    };
    // Tracking the page here is what lets forgot() and the next rebuild use the page that is
    // currently shown.
    fields.actions.onIForgot = [this] { forgot(); };
    fields.actions.onOpenPhrase = [](QWidget*, const db::Phrase&) {};
    fields.onPageChanged = [this](int page) { m_phrasePage = page; };
    m_slider->setFields(std::move(fields));
    if (m_quickView) {
        m_sliderBox->setMinimumHeight(0);
        m_sliderBox->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        // Collapsed: a fixed 100 px. In quick view the limits are lifted instead, so the cards can
        // take their natural height.
        m_sliderBox->setFixedHeight(kCollapsedSliderHeight);
    }
}

void PracticeEvaluationDialog::forgot() {
    if (m_fields.phrases.empty() || !m_fields.onForgot) {
        return;
    }
    // The clamp keeps the index inside the list: a stored page 5 with 3 phrases reports phrase 2.
    const int page = std::clamp(m_phrasePage, 0, static_cast<int>(m_fields.phrases.size()) - 1);
    m_fields.onForgot(m_fields.phrases[static_cast<std::size_t>(page)]);
}

void PracticeEvaluationDialog::startEvaluation() {
    // Incremented before it is captured, so every attempt carries its own number and any earlier
    // one fails the check in evaluateTask.
    const int attempt = ++m_attempt;
    m_loading = true;
    // Cleared so that the loading state shows only the progress bar, with no stale result or error
    // text behind it.
    m_result.reset();
    m_errorText.reset();
    rebuildEvaluation();
    startScreenAction(evaluateTask(attempt), "Evaluating the answer failed");
}

QCoro::Task<void> PracticeEvaluationDialog::evaluateTask(int attempt) {
    // Taken before the first suspension so that, after co_await, the coroutine can tell whether
    // the dialog was destroyed while it waited.
    const ScreenLifetime dialog(this);
    std::optional<EvaluateAnswerResult> result;
    try {
        // The call sits inside the try, so an evaluate that throws before returning its task also
        // ends as the failure text.
        auto evaluating = m_fields.evaluate();
        result = co_await evaluating;
    } catch (...) {
        // Every failure shows the one text below; its own text is not shown.
    }
    // Short-circuiting matters here: m_attempt is read only once alive() holds, so a destroyed
    // dialog's members are never touched.
    if (!dialog.alive() || attempt != m_attempt) {
        co_return;
    }
    m_loading = false;
    if (result) {
        m_result = std::move(result);
    } else {
        m_errorText = kFailureText;
    }
    rebuildEvaluation();
}

void PracticeEvaluationDialog::rebuildEvaluation() {
    // Each item is taken out and its widget hidden at once, but destroyed later. The Retry
    // button's own click can lead here through startEvaluation, and deleting it synchronously
    // would destroy it inside its clicked signal.
    while (QLayoutItem* item = m_evaluationLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old widgets are on their way out, so the accessors return null until a state that shows
    // them is built again.
    m_retry = nullptr;
    m_scoreBadge = nullptr;
    if (m_loading) {
        auto* progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("practiceEvaluationProgress"));
        // A range of 0 to 0 turns the Qt progress bar into a busy indicator with no value.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(160, 6);
        m_evaluationLayout->addWidget(progress, 0, Qt::AlignCenter);
        return;
    }
    if (!m_result) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        // Falls back to the failure text if this state is reached without one having been set.
        auto* error = selectable(QString::fromStdString(m_errorText.value_or(kFailureText)),
                                 QStringLiteral("practiceEvaluationError"));
        error->setTextColour(kRed600);
        column->addWidget(error);
        m_retry = new QPushButton(tr("Retry"));
        m_retry->setObjectName(QStringLiteral("practiceEvaluationRetry"));
        // Retry only restarts the evaluation; the resulting rebuild removes this button and its
        // plaque.
        connect(m_retry, &QPushButton::clicked, this, [this] { startEvaluation(); });
        column->addWidget(m_retry, 0, Qt::AlignLeft);
        m_evaluationLayout->addWidget(plaque(box, QStringLiteral("practiceErrorPlaque")));
        return;
    }
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    m_scoreBadge = new QLabel(QString::number(m_result->score));
    m_scoreBadge->setObjectName(QStringLiteral("practiceScoreBadge"));
    m_scoreBadge->setTextFormat(Qt::PlainText);
    m_scoreBadge->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_scoreBadge->setAlignment(Qt::AlignCenter);
    m_scoreBadge->setFixedSize(kBadgeSize, kBadgeSize);
    // A border radius of half the badge's side turns the square label into a circle, filled with
    // the colour scoreColor picks for the score.
    m_scoreBadge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: %2px;"
                                               " font-size: 20px; font-weight: 700; }")
                                    .arg(scoreColor(m_result->score).name())
                                    .arg(kBadgeSize / 2));
    rowLayout->addWidget(m_scoreBadge);
    auto* scoreLabel = new QLabel(tr("Score"));
    scoreLabel->setObjectName(QStringLiteral("practiceScoreCaption"));
    scoreLabel->setTextFormat(Qt::PlainText);
    QFont scoreFont = scoreLabel->font();
    scoreFont.setPixelSize(13);
    scoreFont.setWeight(QFont::Medium);
    scoreLabel->setFont(scoreFont);
    // The theme's text colour, muted.
    followTextColour(*scoreLabel, [] {
        QColor muted = appColorScheme().onSurface;
        muted.setAlphaF(0.6F);
        return muted;
    });
    rowLayout->addWidget(scoreLabel);
    rowLayout->addStretch(1);
    m_evaluationLayout->addWidget(row);
    m_evaluationLayout->addSpacing(kEvaluationGap);

    auto* heading = new QLabel(QStringLiteral("FEEDBACK"));
    heading->setObjectName(QStringLiteral("practiceFeedbackHeading"));
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(11);
    headingFont.setWeight(QFont::Bold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(headingFont);
    QPalette blue = heading->palette();
    blue.setColor(QPalette::WindowText, kFeedbackBlue);
    heading->setPalette(blue);
    m_evaluationLayout->addWidget(heading);
    m_evaluationLayout->addSpacing(4);
    m_evaluationLayout->addWidget(
        selectable(QString::fromStdString(m_result->analysis), QStringLiteral("practiceFeedback")));
}

QCoro::Task<void> showPracticeEvaluationDialog(QWidget* context, PracticeEvaluationDialogFields fields) {
    // Guarded pointers, because the navigator and the dialog can both be destroyed while the route
    // is being shown.
    QPointer<AppNavigator> navigator = AppNavigator::of(context);
    if (!navigator) {
        co_return;
    }
    // A child of the navigator (still a window of its own), so the cards'
    // menus inside it find the navigator.
    QPointer<PracticeEvaluationDialog> dialog = new PracticeEvaluationDialog(std::move(fields), navigator.data());
    co_await showDialogRoute(navigator, dialog.data(), OutsideClick::closes);
    // The dialog may already be gone, for example deleted together with its parent navigator, so
    // it is checked before its deletion is scheduled.
    if (dialog) {
        dialog->deleteLater();
    }
}

}  // namespace mivor::ui
