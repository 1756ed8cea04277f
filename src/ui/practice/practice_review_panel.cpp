// The panel's controls are made once and moved between the portrait and the
// landscape arrangement when the window's shape changes (a fresh body whose
// layouts adopt them), as on the review screen. Callbacks are copied before
// they run: the host usually replaces the fields from inside one.
//
// The panel watches the buttons' input: a held key's repeats are dropped,
// and the timestamp of each press is noted while it is delivered, so that
// the button's pressed() finds the time of the press behind it; the click
// comes at the release, later. An "I forgot" press is judged at its press
// (were the cards read?) and at its click (the gesture gate), before the
// host hears of it. The cards of the shown draw are watched for their first
// paint.

#include "ui/practice/practice_review_panel.h"

#include "core/white_space.h"
#include "ui/common/decision_button.h"
#include "ui/common/guarded_start.h"
#include "ui/common/held_key_watch.h"
#include "ui/common/monotonic_clock.h"
#include "ui/common/review_panel_button_block.h"
#include "ui/common/review_panel_icons.h"
#include "ui/common/review_panel_skip_button.h"
#include "ui/common/window_orientation_watch.h"
#include "ui/practice/i_forgot_button.h"
#include "ui/practice/practice_pager.h"
#include "ui/practice/practice_phrase_card_slider.h"
#include "ui/practice/practice_task_slider.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <string>
#include <utility>

namespace mivor::ui {
namespace {

constexpr int kButtonGap = 12;
constexpr int kFieldGap = 12;
constexpr int kPracticeBlockGap = 20;
constexpr int kLandscapeColumnGap = 10;
constexpr int kSlotSize = 48;
constexpr int kEmptySlots = 4;
const QColor kPracticeGreen(0x4C, 0xAF, 0x50);

// Names the panel in the log when a host callback throws.
constexpr const char* kPracticePanelOwner = "PracticeReviewPanel";

// "Task done" with "I forgot" 12 px below, drawn at a scale.
class ButtonColumn : public QWidget {
public:
    ButtonColumn(DecisionButton* done, IForgotButton* forgot, QWidget* parent)
        : QWidget(parent), m_done(done), m_forgot(forgot) {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(kButtonGap);
        m_layout->addWidget(done, 0, Qt::AlignHCenter);
        m_layout->addWidget(forgot, 0, Qt::AlignHCenter);
    }

    void setScale(double scale) {
        m_done->setScale(scale);
        m_forgot->setScale(scale);
        m_layout->setSpacing(static_cast<int>(std::lround(kButtonGap * scale)));
        const QSize size(m_done->sizeHint().width(),
                         m_done->sizeHint().height() + m_layout->spacing() + m_forgot->sizeHint().height());
        setFixedSize(size);
    }

private:
    DecisionButton* m_done;
    IForgotButton* m_forgot;
    QVBoxLayout* m_layout;
};

// Ignores the pointer at once while gated.
void gate(QWidget* widget, bool gated) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, gated);
}

// A gated button takes no focus: Tab and Shift+Tab pass it by. One that
// holds the focus keeps it (a policy change moves no focus), so the user's
// next key does not land elsewhere; the panel ignores it meanwhile.
void gateFocus(QWidget* button, bool gated) {
    button->setFocusPolicy(gated ? Qt::NoFocus : Qt::TabFocus);
}

}  // namespace

PracticeReviewPanel::PracticeReviewPanel(UiTimerFactory* timers, QWidget* parent,
                                         const MonotonicClock* clock)
    : QWidget(parent),
      m_style(kGreyDelay, [this](bool) { applyFields(); }, timers),
      m_clock(clock != nullptr ? clock : &systemMonotonicClock()) {
    setObjectName(QStringLiteral("practiceReviewPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildControls(timers);
    m_style.setEnabled(m_fields.canAct);
    applyFields();
    m_orientation = std::make_unique<WindowOrientationWatch>(this, [this](bool landscape) { arrange(landscape); });
    arrange(m_orientation->landscape());
}

PracticeReviewPanel::~PracticeReviewPanel() = default;

void PracticeReviewPanel::buildControls(UiTimerFactory* timers) {
    m_taskSlider = new PracticeTaskSlider(timers, this);
    m_taskSpacer = new QWidget(this);
    m_taskSpacer->setFixedHeight(PracticeTaskSlider::kHeight);

    m_phraseArea = new QWidget(this);
    m_phraseArea->setObjectName(QStringLiteral("practicePhraseArea"));
    auto* areaLayout = new QVBoxLayout(m_phraseArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_phraseMessage = new QLabel(m_phraseArea);
    m_phraseMessage->setObjectName(QStringLiteral("practicePhraseMessage"));
    m_phraseMessage->setTextFormat(Qt::PlainText);
    m_phraseMessage->setAlignment(Qt::AlignCenter);
    m_phraseMessage->setWordWrap(true);
    areaLayout->addWidget(m_phraseMessage);
    m_phraseSlider = new PracticePhraseCardSlider(m_phraseArea);
    areaLayout->addWidget(m_phraseSlider);

    m_answerBox = new QWidget(this);
    m_answerBox->setObjectName(QStringLiteral("practiceAnswerBox"));
    auto* answerLayout = new QVBoxLayout(m_answerBox);
    answerLayout->setContentsMargins(0, 0, 0, 0);
    m_answerField = new QLineEdit(m_answerBox);
    m_answerField->setObjectName(QStringLiteral("practiceAnswerField"));
    // Watched from now on, so that a key already down when the panel first
    // asks about it is known.
    HeldKeyWatch::instance();
    m_answerField->installEventFilter(this);
    answerLayout->addWidget(m_answerField);
    m_sendAction =
        m_answerField->addAction(sendIcon(palette().color(QPalette::Active, QPalette::WindowText)),
                                 QLineEdit::TrailingPosition);
    m_sendAction->setObjectName(QStringLiteral("practiceSendAction"));
    m_sendAction->setToolTip(tr("Send"));
    connect(m_sendAction, &QAction::triggered, this, [this] {
        if (!fieldBlocked()) {
            submit();
        }
    });
    connect(m_answerField, &QLineEdit::returnPressed, this, [this] {
        if (fieldBlocked()) {
            // Blocked: Enter only keeps the focus in the field.
            m_answerField->setFocus(Qt::OtherFocusReason);
            return;
        }
        submit();
    });
    // "Task done" and send follow the typed text.
    connect(m_answerField, &QLineEdit::textChanged, this, [this] { applyFields(); });

    const auto makeColumn = [this](DecisionButton*& done, IForgotButton*& forgot, const QString& name) {
        done = new DecisionButton(DecisionButton::Icon::check, kPracticeGreen, {}, tr("Task done"));
        done->setObjectName(name + QStringLiteral("TaskDone"));
        forgot = new IForgotButton();
        forgot->setObjectName(name + QStringLiteral("IForgot"));
        auto* column = new ButtonColumn(done, forgot, this);
        column->setObjectName(name + QStringLiteral("ButtonColumn"));
        column->setScale(1);
        return column;
    };
    m_startColumn = makeColumn(m_startDone, m_startForgot, QStringLiteral("start"));
    m_endColumn = makeColumn(m_endDone, m_endForgot, QStringLiteral("end"));

    m_skip = new ReviewPanelSkipButton(tr("Skip this task"), this);
    m_skip->setObjectName(QStringLiteral("practiceSkipButton"));
    // Here a plain press skips, so the keyboard reaches it too.
    m_skip->setFocusPolicy(Qt::TabFocus);
    connect(m_skip, &QAbstractButton::clicked, this,
            [this] { act("onSkip", m_fields.onSkip, std::exchange(m_skipPressedAt, 0)); });
    for (QWidget* button : {static_cast<QWidget*>(m_startDone), static_cast<QWidget*>(m_endDone),
                            static_cast<QWidget*>(m_startForgot), static_cast<QWidget*>(m_endForgot),
                            static_cast<QWidget*>(m_skip)}) {
        button->installEventFilter(this);
    }
    // A mouse press and a key press alike; the click follows later.
    for (DecisionButton* done : {m_startDone, m_endDone}) {
        connect(done, &QAbstractButton::pressed, this,
                [this] { m_donePressedAt = m_deliveredPress.take(); });
    }
    for (IForgotButton* forgot : {m_startForgot, m_endForgot}) {
        connect(forgot, &QAbstractButton::pressed, this, [this] {
            const std::uint64_t pressedAt = m_deliveredPress.take();
            m_forgotPress =
                cardsRead() ? std::optional(ForgotPress{*shownDraw(), pressedAt}) : std::nullopt;
        });
    }
    connect(m_skip, &QAbstractButton::pressed, this,
            [this] { m_skipPressedAt = m_deliveredPress.take(); });

    for (int index = 0; index < kEmptySlots; ++index) {
        auto* slot = new QWidget(this);
        slot->setFixedSize(kSlotSize, kSlotSize);
        m_slots.push_back(slot);
    }
}

void PracticeReviewPanel::setFields(PracticeReviewPanelFields fields) {
    m_fields = std::move(fields);
    m_style.setEnabled(m_fields.canAct);
    applyFields();
}

std::string PracticeReviewPanel::typedAnswer() const {
    return core::normalizeSearchQuery(m_answerField->text().toStdString());
}

bool PracticeReviewPanel::fieldBlocked() const {
    return m_style.greyed() || typedAnswer().empty() || m_fields.aiTaskNotReady;
}

bool PracticeReviewPanel::inputGated() const {
    return !m_fields.canAct;
}

QString PracticeReviewPanel::phraseMessage() const {
    return m_phraseMessage->isVisibleTo(m_phraseArea) ? m_phraseMessage->text() : QString();
}

void PracticeReviewPanel::submit() {
    invokeHost(kPracticePanelOwner, "onSubmitAnswer", m_fields.onSubmitAnswer);
}

void PracticeReviewPanel::forgotClicked() {
    const std::optional<ForgotPress> press = std::exchange(m_forgotPress, std::nullopt);
    // A press on a draw the host has replaced since would name a phrase the
    // user has not seen.
    if (!press || press->draw != m_fields.draw ||
        !m_gestures.admits(press->pressedAt, desktopDoubleClickInterval())) {
        return;
    }
    act("onIForgot", m_fields.onIForgot, press->pressedAt);
}

void PracticeReviewPanel::act(const char* name, const std::function<bool()>& action,
                              std::uint64_t pressedAt) {
    // A gated control that kept the focus does nothing at its keys.
    if (!action || !m_fields.canAct) {
        return;
    }
    // A copy runs: the host replaces the fields from inside it.
    const std::function<bool()> copy = action;
    bool started = false;
    const QPointer<PracticeReviewPanel> alive(this);
    callGuarded([&] { started = copy(); }, "main",
                std::string(kPracticePanelOwner) + ": " + name + " failed");
    if (alive != nullptr && started) {
        m_gestures.graded(pressedAt);
    }
}

bool PracticeReviewPanel::cardsRead() const {
    return m_cardsReading.read(m_clock->now());
}

void PracticeReviewPanel::followCards(bool cardsShown) {
    if (!cardsShown) {
        m_cardsReading.clear();
        return;
    }
    const bool newDraw = shownDraw() != m_fields.draw;
    for (PracticePhraseCard* card : m_phraseSlider->cards()) {
        if (card == nullptr) {
            continue;
        }
        // Installing again keeps one filter.
        card->installEventFilter(this);
        if (newDraw) {
            // Painted even when the cards read the same: the paint binds the draw.
            card->update();
        }
    }
}

void PracticeReviewPanel::applyFields() {
    const bool greyed = m_style.greyed();
    const bool gated = !m_fields.canAct;

    // Buttons.
    const bool doneBlocked = greyed || (m_fields.showInput && !typedAnswer().empty() && m_fields.aiTaskNotReady);
    for (DecisionButton* done : {m_startDone, m_endDone}) {
        if (doneBlocked) {
            done->setOnTap({});
        } else {
            done->setOnTap([this] {
                act("onTaskDone", m_fields.onTaskDone, std::exchange(m_donePressedAt, 0));
            });
        }
    }
    for (IForgotButton* forgot : {m_startForgot, m_endForgot}) {
        if (greyed) {
            forgot->setOnTap({});
        } else {
            forgot->setOnTap([this] { forgotClicked(); });
        }
    }
    // Greyed, not disabled: a disabled SKIP would hand its focus on, and
    // the next Space would land on whatever came next.
    m_skip->setGreyed(greyed);
    for (QWidget* gatedWidget : {m_startColumn, m_endColumn, static_cast<QWidget*>(m_skip), m_answerBox}) {
        gate(gatedWidget, gated);
    }
    for (QWidget* button : {static_cast<QWidget*>(m_startDone), static_cast<QWidget*>(m_endDone),
                            static_cast<QWidget*>(m_startForgot), static_cast<QWidget*>(m_endForgot),
                            static_cast<QWidget*>(m_skip)}) {
        gateFocus(button, gated);
    }
    m_answerField->setFocusPolicy(gated ? Qt::NoFocus : Qt::StrongFocus);
    if (gated && m_answerField->hasFocus()) {
        m_answerField->clearFocus();
    }

    // The field.
    m_answerBox->setVisible(m_fields.showInput);
    m_answerField->setPlaceholderText(QStringLiteral("Type your answer\u2026"));
    m_sendAction->setEnabled(!fieldBlocked());

    // The task slider.
    const bool showTasks = !m_fields.phrases.empty() && m_fields.taskPageController != nullptr;
    m_taskSlider->setVisible(showTasks);
    if (showTasks) {
        m_taskSlider->setPlaques(m_fields.plaques);
        m_taskSlider->setController(m_fields.taskPageController);
        m_taskSlider->setOnRegenerate(
            [this] { invokeHost(kPracticePanelOwner, "onRegenerateAiTask", m_fields.onRegenerateAiTask); });
        m_taskSlider->setOnPageChanged([this](int page) {
            if (m_fields.onTaskPageChanged) {
                m_fields.onTaskPageChanged(page);
            }
        });
    }
    m_taskSpacer->setVisible(!showTasks && m_landscape);

    // The phrase region: the first that applies.
    QString message;
    if (m_fields.loading) {
        message = QStringLiteral("Loading...");
    } else if (!m_fields.deckUuid) {
        message = QStringLiteral("Select a deck to start practising.");
    } else if (m_fields.phrases.empty() || m_fields.phrasePageController == nullptr) {
        message = QStringLiteral("No phrases to practise yet.");
    }
    m_phraseMessage->setVisible(!message.isEmpty());
    m_phraseMessage->setText(message);
    m_phraseSlider->setVisible(message.isEmpty());
    if (message.isEmpty()) {
        PracticePhraseCardSliderFields sliderFields;
        sliderFields.phrases = m_fields.phrases;
        sliderFields.pageController = m_fields.phrasePageController;
        sliderFields.page = m_fields.phrasePage;
        sliderFields.quickView = m_fields.quickView;
        sliderFields.actions.onToggleQuickView = [this] {
            invokeHost(kPracticePanelOwner, "onToggleQuickView", m_fields.onToggleQuickView);
        };
        if (m_fields.canAct) {
            sliderFields.actions.onIForgot = [this] {
                invokeHost(kPracticePanelOwner, "onIForgot", m_fields.onIForgot);
            };
        }
        sliderFields.actions.onOpenPhrase = m_fields.onOpenPhrase;
        sliderFields.actions.onOpenSearch = m_fields.onOpenSearch;
        sliderFields.onPageChanged = [this](int page) {
            if (m_fields.onPhrasePageChanged) {
                m_fields.onPhrasePageChanged(page);
            }
        };
        m_phraseSlider->setFields(std::move(sliderFields));
    }
    followCards(message.isEmpty());
    const bool natural = !m_fields.loading && m_fields.deckUuid && !m_fields.phrases.empty() && m_fields.quickView;
    if (natural) {
        m_phraseArea->setMinimumHeight(0);
        m_phraseArea->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_phraseArea->setFixedHeight(kCollapsedPhraseHeight);
    }
}

void PracticeReviewPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        m_sendAction->setIcon(sendIcon(palette().color(QPalette::Active, QPalette::WindowText)));
    }
}

bool PracticeReviewPanel::eventFilter(QObject* watched, QEvent* event) {
    if (qobject_cast<PracticePhraseCard*>(watched) != nullptr) {
        // A card of the shown draw; a repaint of the same draw does not
        // restart its reading time.
        if (event->type() == QEvent::Paint) {
            m_cardsReading.painted(m_fields.draw, m_clock->now());
        }
        return QWidget::eventFilter(watched, event);
    }
    if (HeldKeyWatch::instance().isActingRepeat(*event, *watched, watched == m_answerField)) {
        return true;
    }
    m_deliveredPress.see(*event);
    return QWidget::eventFilter(watched, event);
}

void PracticeReviewPanel::setControlScale(double scale) {
    static_cast<ButtonColumn*>(m_startColumn)->setScale(scale);
    static_cast<ButtonColumn*>(m_endColumn)->setScale(scale);
    m_skip->setScale(scale);
    for (QWidget* slot : m_slots) {
        const int side = static_cast<int>(std::lround(kSlotSize * scale));
        slot->setFixedSize(side, side);
    }
}

void PracticeReviewPanel::arrange(bool landscape) {
    const bool fieldHadFocus = m_answerField->hasFocus();
    m_landscape = landscape;
    QWidget* old = m_body;
    m_body = new QWidget(this);
    m_body->setObjectName(landscape ? QStringLiteral("practiceLandscapeBody") : QStringLiteral("practicePortraitBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (landscape) {
        setControlScale(1);
        m_body->setMinimumWidth(1);
        column->addWidget(m_answerBox);
        column->addSpacing(kFieldGap);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(m_startColumn, 0, Qt::AlignTop);
        row->addSpacing(kLandscapeColumnGap);
        auto* middle = new QVBoxLayout;
        middle->setSpacing(0);
        middle->addWidget(m_taskSlider);
        middle->addWidget(m_taskSpacer);
        middle->addWidget(m_phraseArea);
        middle->addWidget(m_skip, 0, Qt::AlignHCenter);
        row->addLayout(middle, 1);
        row->addSpacing(kLandscapeColumnGap);
        row->addWidget(m_endColumn, 0, Qt::AlignTop);
        for (QWidget* slot : m_slots) {
            slot->hide();
        }
        column->addLayout(row);
    } else {
        column->addWidget(m_taskSlider);
        column->addWidget(m_taskSpacer);
        column->addWidget(m_phraseArea);
        column->addSpacing(kFieldGap);
        column->addWidget(m_answerBox);
        column->addSpacing(kPracticeBlockGap);
        auto* block = new QWidget(m_body);
        block->setObjectName(QStringLiteral("practiceButtonBlock"));
        auto* blockLayout = new ReviewPanelButtonBlockLayout(block);
        auto* start = static_cast<ButtonColumn*>(m_startColumn);
        auto* end = static_cast<ButtonColumn*>(m_endColumn);
        blockLayout->addRowControl(m_startColumn, [start](double scale) { start->setScale(scale); });
        for (QWidget* slot : m_slots) {
            slot->show();
            blockLayout->addRowControl(slot, [slot](double scale) {
                const int side = static_cast<int>(std::lround(kSlotSize * scale));
                slot->setFixedSize(side, side);
            });
        }
        blockLayout->addRowControl(m_endColumn, [end](double scale) { end->setScale(scale); });
        ReviewPanelSkipButton* skip = m_skip;
        blockLayout->setBottomControl(m_skip, [skip](double scale) { skip->setScale(scale); });
        column->addWidget(block);
    }
    column->addStretch(1);
    layout()->addWidget(m_body);
    m_body->show();
    if (old != nullptr) {
        old->hide();
        old->deleteLater();
    }
    applyFields();
    if (fieldHadFocus && m_answerField->isVisible()) {
        m_answerField->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace mivor::ui
