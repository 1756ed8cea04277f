// The panel's controls are made once and moved between two arrangements
// (portrait and landscape) when the window's shape changes: each arrangement
// is a fresh body widget whose layouts adopt the controls, and the old body is
// dropped once it is empty. Moving a widget hides it for a moment, so the
// typed-answer field's focus is put back afterwards; an open dial closes.
//
// Every callback comes from the host's fields and is copied before it runs:
// the host usually calls setFields from inside it, which replaces the
// original.
//
// A new phrase becomes the one grades name when its cue area paints: until
// then the user still sees the cue before it, and a press meant for that cue
// must not grade one they have not seen. The time of that first paint is
// kept, and a press that comes before the cue has been read is refused at
// its press (a button) or its submission (the typed answer).
//
// The panel watches the input of its grading and correcting controls: a
// held key's repeats are dropped before the control sees them, and the
// timestamp of each press is noted while it is delivered, so that the
// control's pressed() (a grading button, the send action's button) or the
// field's returnPressed() finds the time of the press behind it. A click
// comes at the release, later: a button keeps its press's time until then.
// The gesture gate judges the press when it would grade, and learns of each
// grade the host started.

#include "ui/repeat/review_panel.h"

#include "ui/common/decision_button.h"
#include "ui/common/guarded_start.h"
#include "ui/common/held_key_watch.h"
#include "ui/common/monotonic_clock.h"
#include "ui/common/review_panel_button_block.h"
#include "ui/common/review_panel_icons.h"
#include "ui/common/selectable_phrase_text.h"
#include "ui/common/skip_duration_selector.h"
#include "ui/common/ui_timer.h"
#include "ui/common/window_orientation_watch.h"
#include "ui/repeat/review_panel_controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <iterator>
#include <utility>

namespace mivor::ui {
namespace {

constexpr int kCueGap = 14;
constexpr int kAnswerFieldGap = 18;
constexpr int kBlockGap = 20;

// Names the panel in the log when a host callback throws.
constexpr const char* kOwner = "RepeatReviewPanel";

}  // namespace

RepeatReviewPanel::RepeatReviewPanel(QWidget* parent, UiTimerFactory* timers,
                                     const MonotonicClock* clock)
    : QWidget(parent), m_clock(clock != nullptr ? clock : &systemMonotonicClock()) {
    setObjectName(QStringLiteral("repeatReviewPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_answeringTimer = (timers != nullptr ? *timers : systemUiTimerFactory()).createTimer();
    buildControls(timers);
    applyFields();
    m_orientation = std::make_unique<WindowOrientationWatch>(
        this, [this](bool landscape) { arrange(landscape); });
    arrange(m_orientation->landscape());
}

RepeatReviewPanel::~RepeatReviewPanel() = default;

void RepeatReviewPanel::buildControls(UiTimerFactory* timers) {
    m_cueArea = new ReviewPanelCueArea(timers, this);
    m_cueArea->setObjectName(QStringLiteral("cueArea"));
    m_cueArea->installEventFilter(this);
    m_cueArea->cueText()->installEventFilter(this);
    m_lastAnswerArea = new ReviewPanelLastAnswerArea(timers, this);
    m_lastAnswerArea->setObjectName(QStringLiteral("lastAnswerArea"));

    // The field with the gap below it, shown and hidden as one.
    m_answerBox = new QWidget(this);
    m_answerBox->setObjectName(QStringLiteral("answerFieldBox"));
    auto* answerLayout = new QVBoxLayout(m_answerBox);
    answerLayout->setContentsMargins(0, 0, 0, kAnswerFieldGap);
    m_answerField = new QLineEdit(m_answerBox);
    m_answerField->setObjectName(QStringLiteral("answerField"));
    m_answerField->setPlaceholderText(QStringLiteral("Type your answer\u2026"));
    answerLayout->addWidget(m_answerField);
    m_sendAction =
        m_answerField->addAction(sendIcon(palette().color(QPalette::Active, QPalette::WindowText)),
                                 QLineEdit::TrailingPosition);
    m_sendAction->setObjectName(QStringLiteral("sendAnswerAction"));
    styleAnswerField();
    // Watched from now on, so that a key already down when the panel first
    // asks about it is known.
    HeldKeyWatch::instance();
    m_answerField->installEventFilter(this);
    connect(m_answerField, &QLineEdit::returnPressed, this,
            [this] { submitTypedAnswerPressedAt(m_deliveredPress.take()); });
    for (QObject* shown : m_sendAction->associatedObjects()) {
        if (auto* button = qobject_cast<QAbstractButton*>(shown)) {
            m_sendButton = button;
            m_sendButton->installEventFilter(this);
            connect(m_sendButton, &QAbstractButton::pressed, this,
                    [this] { m_sendPressedAt = m_deliveredPress.take(); });
        }
    }
    connect(m_sendAction, &QAction::triggered, this,
            [this] { submitTypedAnswerPressedAt(std::exchange(m_sendPressedAt, 0)); });

    m_startGrades = new ReviewPanelGradeColumn(this);
    m_startGrades->setObjectName(QStringLiteral("startGradeColumn"));
    m_endGrades = new ReviewPanelGradeColumn(this);
    m_endGrades->setObjectName(QStringLiteral("endGradeColumn"));
    for (ReviewPanelGradeColumn* column : {m_startGrades, m_endGrades}) {
        for (DecisionButton* button : {column->correctButton(), column->wrongButton()}) {
            button->installEventFilter(this);
            // A mouse press and a key press alike; the click follows later.
            connect(button, &QAbstractButton::pressed, this, [this] {
                const std::uint64_t pressedAt = m_deliveredPress.take();
                // A press made while an answer runs counts for nothing, even
                // when its release comes after the answer has ended.
                m_buttonPress = cueRead() && !m_fields.answering
                                    ? std::optional(ButtonPress{shownPhrase()->phraseUuid,
                                                                pressedAt})
                                    : std::nullopt;
            });
        }
    }

    // Their handlers come with the fields (applyCorrectingInput).
    m_undoButton = new ReviewPanelIconButton(ReviewPanelIconButton::Glyph::undo, QColor(),
                                             QStringLiteral("Undo previous answer"), this);
    m_undoButton->setObjectName(QStringLiteral("undoButton"));
    m_thumbDownButton =
        new ReviewPanelIconButton(ReviewPanelIconButton::Glyph::thumbDown, reviewPanelRed(),
                                  QStringLiteral("Previous wrong"), this);
    m_thumbDownButton->setObjectName(QStringLiteral("thumbDownButton"));
    m_thumbUpButton =
        new ReviewPanelIconButton(ReviewPanelIconButton::Glyph::thumbUp, reviewPanelGreen(),
                                  QStringLiteral("Previous correct"), this);
    m_thumbUpButton->setObjectName(QStringLiteral("thumbUpButton"));
    for (QWidget* correcting : {m_undoButton, m_thumbDownButton, m_thumbUpButton}) {
        correcting->installEventFilter(this);
    }

    m_skipButton = new ReviewPanelSkipButton(kTapAndHoldTooltip);
    m_skipButton->setObjectName(QStringLiteral("skipButton"));
    m_skipSelector = new SkipDurationSelector(
        m_skipButton,
        [this](double hours) { invokeHost(kOwner, "onSkip", m_fields.onSkip, hours); }, false, 48,
        this);
    m_skipSelector->setObjectName(QStringLiteral("skipSelector"));

    m_undoAndSkipButton = new ReviewPanelIconButton(ReviewPanelIconButton::Glyph::undoAndSkip,
                                                    QColor(), kTapAndHoldTooltip);
    m_undoAndSkipButton->setObjectName(QStringLiteral("undoAndSkipButton"));
    m_undoAndSkipSelector = new SkipDurationSelector(
        m_undoAndSkipButton,
        [this](double hours) {
            invokeHost(kOwner, "onCancelAndSkipLastAnswer", m_fields.onCancelAndSkipLastAnswer,
                       hours);
        },
        true, 48, this);
    m_undoAndSkipSelector->setObjectName(QStringLiteral("undoAndSkipSelector"));
    orderTabStops();
}

void RepeatReviewPanel::orderTabStops() {
    // The dials act only by press and drag: no Tab stop.
    m_undoAndSkipButton->setFocusPolicy(Qt::NoFocus);
    // Both arrangements read in this order; moving a control within the
    // window keeps its place in the chain, so this holds for the panel's
    // life.
    QWidget* const stops[] = {m_answerField,
                              m_startGrades->correctButton(),
                              m_startGrades->wrongButton(),
                              m_undoButton,
                              m_thumbDownButton,
                              m_thumbUpButton,
                              m_endGrades->correctButton(),
                              m_endGrades->wrongButton()};
    for (std::size_t i = 1; i < std::size(stops); ++i) {
        QWidget::setTabOrder(stops[i - 1], stops[i]);
    }
}

void RepeatReviewPanel::setFields(RepeatReviewPanelFields fields) {
    m_fields = std::move(fields);
    applyFields();
}

void RepeatReviewPanel::applyFields() {
    const bool hasPhrase = m_fields.phrase.has_value();
    const bool hasLastAnswer = m_fields.lastAnswer.has_value();

    if (!hasPhrase) {
        m_cueReading.clear();
    } else if (shownPhrase() != m_fields.phrase) {
        // Painted even when the cue reads the same: the paint binds it.
        m_cueArea->update();
    }
    followAnswering();

    // Disabling a dial while it is open closes it without delivering.
    m_skipSelector->setEnabled(hasPhrase);

    m_cueArea->setState(
        hasPhrase ? std::optional(QString::fromStdString(m_fields.phrase->cue)) : std::nullopt,
        m_fields.loadFailure, m_fields.loaded);
    if (m_fields.onEditCurrentPhrase) {
        m_cueArea->setOnTap(
            [this] { invokeHost(kOwner, "onEditCurrentPhrase", m_fields.onEditCurrentPhrase); });
    } else {
        m_cueArea->setOnTap({});
    }

    std::function<void(const QString&, const QString&)> onWord;
    if (m_fields.onLookupWord) {
        onWord = [this](const QString& text, const QString& word) {
            invokeHost(kOwner, "onLookupWord", m_fields.onLookupWord, text, word);
        };
    }
    m_lastAnswerArea->setAnswer(
        hasLastAnswer ? std::optional(m_fields.lastAnswer->correct) : std::nullopt,
        m_fields.lastAnswerContent, std::move(onWord));
    m_lastAnswerArea->offerSpeech(m_fields.ttsController);
    m_lastAnswerArea->setSpeechSource(hasLastAnswer ? m_fields.lastAnswerContent : QString(),
                                      m_fields.language.value_or(QString()));

    m_answerBox->setVisible(m_fields.showInput);
}

void RepeatReviewPanel::followAnswering() {
    if (!m_fields.answering) {
        m_answeringTimer->stop();
        m_answeringLong = false;
    } else if (!m_answeringLong && !m_answeringTimer->isActive()) {
        m_answeringTimer->start(kAnsweringGreyAfter, [this] {
            m_answeringLong = true;
            applyGradingInput();
            applyCorrectingInput();
        });
    }
    applyGradingInput();
    applyCorrectingInput();
}

bool RepeatReviewPanel::gradingOpen() const {
    return m_fields.phrase.has_value() && !m_answeringLong;
}

void RepeatReviewPanel::applyGradingInput() {
    const bool open = gradingOpen();
    const auto grade = [this](bool correct) { return [this, correct] { gradePressed(correct); }; };
    for (ReviewPanelGradeColumn* column : {m_startGrades, m_endGrades}) {
        // Greyed while an answer runs, but not disabled: a disabled button
        // hands its focus on, and the user's next Space would go elsewhere.
        column->setEnabled(m_fields.phrase.has_value());
        if (open) {
            column->setHandlers(grade(true), grade(false));
        } else {
            column->setHandlers({}, {});
        }
    }
    m_sendAction->setEnabled(open);
}

void RepeatReviewPanel::applyCorrectingInput() {
    const bool hasLastAnswer = m_fields.lastAnswer.has_value();
    // The host ignores them while an answer runs; they grey out with the
    // grading buttons, and as those keep their focus (greyed by losing
    // their handler, not disabled).
    const bool open = hasLastAnswer && !m_answeringLong;
    m_undoButton->setEnabled(hasLastAnswer);
    m_thumbDownButton->setEnabled(hasLastAnswer);
    m_thumbUpButton->setEnabled(hasLastAnswer);
    if (open) {
        m_undoButton->setOnTap(
            [this] { invokeHost(kOwner, "onCancelLastAnswer", m_fields.onCancelLastAnswer); });
        m_thumbDownButton->setOnTap(
            [this] { invokeHost(kOwner, "onMarkLastAnswer", m_fields.onMarkLastAnswer, false); });
        m_thumbUpButton->setOnTap(
            [this] { invokeHost(kOwner, "onMarkLastAnswer", m_fields.onMarkLastAnswer, true); });
    } else {
        for (ReviewPanelIconButton* button : {m_undoButton, m_thumbDownButton, m_thumbUpButton}) {
            button->setOnTap({});
        }
    }
    // The dial is no Tab stop, so nothing holds its focus: it is disabled,
    // which draws its button grey and closes it without delivering. It acts
    // by press and drag, and a click on its button does nothing: the
    // button's handler only gives it the ready look.
    m_undoAndSkipSelector->setEnabled(open);
    m_undoAndSkipButton->setOnTap(open ? std::function<void()>([] {}) : std::function<void()>());
}

void RepeatReviewPanel::gradePressed(bool correct) {
    const std::optional<ButtonPress> press = std::exchange(m_buttonPress, std::nullopt);
    if (press) {
        grade(correct, press->phraseUuid, press->pressedAt);
    }
}

bool RepeatReviewPanel::grade(bool correct, const std::string& phraseUuid,
                              std::uint64_t pressedAt) {
    if (!m_gestures.admits(pressedAt, doubleClickInterval()) || !m_fields.onGrade) {
        return false;
    }
    // A copy runs: the host replaces the fields from inside it.
    const auto onGrade = m_fields.onGrade;
    bool started = false;
    const QPointer<RepeatReviewPanel> alive(this);
    callGuarded([&] { started = onGrade(correct, phraseUuid); }, "main",
                std::string(kOwner) + ": onGrade failed");
    if (alive == nullptr) {
        return false;
    }
    if (started) {
        m_gestures.graded(pressedAt);
    }
    return started;
}

std::chrono::milliseconds RepeatReviewPanel::doubleClickInterval() {
    return desktopDoubleClickInterval();
}

bool RepeatReviewPanel::cueRead() const {
    return m_cueReading.read(m_clock->now());
}

bool RepeatReviewPanel::filterControlInput(QObject* watched, QEvent* event) {
    if (HeldKeyWatch::instance().isActingRepeat(*event, *watched, watched == m_answerField)) {
        // Only a fresh press acts: holding the key submits or grades once.
        return true;
    }
    m_deliveredPress.see(*event);
    return false;
}

bool RepeatReviewPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_cueArea && watched != m_cueArea->cueText() &&
        filterControlInput(watched, event)) {
        return true;
    }
    if (event->type() == QEvent::Paint &&
        (watched == m_cueArea || watched == m_cueArea->cueText())) {
        // A repaint of the same phrase does not restart its reading time.
        m_cueReading.painted(m_fields.phrase, m_clock->now());
    }
    return QWidget::eventFilter(watched, event);
}

void RepeatReviewPanel::submitTypedAnswerPressedAt(std::uint64_t pressedAt) {
    // While an answer runs, before the cue has been read, or when the host
    // or the gesture gate takes no grade, the text stays, so the refusal
    // shows and nothing typed is lost.
    if (!cueRead() || m_fields.answering) {
        return;
    }
    const db::Phrase phrase = *shownPhrase();
    const QString typed = m_answerField->text().trimmed().toLower();
    const QString expected = QString::fromStdString(phrase.content).trimmed().toLower();
    const bool correct = !typed.isEmpty() && typed == expected;
    if (!grade(correct, phrase.phraseUuid, pressedAt)) {
        return;
    }
    m_answerField->clear();
    m_answerField->setFocus(Qt::OtherFocusReason);
}

const ReviewPanelButtonBlockLayout* RepeatReviewPanel::buttonBlockLayout() const {
    return m_landscape ? nullptr : m_blockLayout;
}

void RepeatReviewPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        styleAnswerField();
    }
}

void RepeatReviewPanel::styleAnswerField() {
    const QPalette& colours = palette();
    m_answerField->setStyleSheet(
        QStringLiteral(
            "QLineEdit#answerField { border: 1px solid %1; border-radius: 4px; padding: 6px 8px; "
            "background-color: %2; color: %3; }"
            "QLineEdit#answerField:focus { border: 2px solid %4; padding: 5px 7px; }")
            .arg(colours.color(QPalette::Dark).name(), colours.color(QPalette::Base).name(),
                 colours.color(QPalette::Text).name(), colours.color(QPalette::Highlight).name()));
    m_sendAction->setIcon(sendIcon(colours.color(QPalette::Active, QPalette::WindowText)));
}

void RepeatReviewPanel::arrange(bool landscape) {
    const bool fieldHadFocus = m_answerField->hasFocus();
    m_landscape = landscape;
    m_blockLayout = nullptr;

    QWidget* old = m_body;
    m_body = new QWidget(this);
    m_body->setObjectName(landscape ? QStringLiteral("landscapeBody")
                                    : QStringLiteral("portraitBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (landscape) {
        arrangeLandscape(column);
    } else {
        arrangePortrait(column);
    }
    m_lastAnswerArea->setLandscape(landscape);
    layout()->addWidget(m_body);
    m_body->show();
    if (old != nullptr) {
        old->hide();
        old->deleteLater();
    }
    if (fieldHadFocus && m_answerField->isVisible()) {
        m_answerField->setFocus(Qt::OtherFocusReason);
    }
}

void RepeatReviewPanel::arrangePortrait(QVBoxLayout* column) {
    column->addWidget(m_cueArea);
    column->addSpacing(kCueGap);
    column->addWidget(m_answerBox);
    column->addWidget(m_lastAnswerArea);
    column->addSpacing(kBlockGap);

    auto* block = new QWidget(m_body);
    block->setObjectName(QStringLiteral("buttonBlock"));
    m_blockLayout = new ReviewPanelButtonBlockLayout(block);
    const auto scaleColumn = [](ReviewPanelGradeColumn* grades) {
        return [grades](double scale) { grades->setScale(scale); };
    };
    const auto scaleIcon = [](ReviewPanelIconButton* button) {
        return [button](double scale) { button->setScale(scale); };
    };
    m_blockLayout->addRowControl(m_startGrades, scaleColumn(m_startGrades));
    m_blockLayout->addRowControl(m_undoButton, scaleIcon(m_undoButton));
    m_blockLayout->addRowControl(m_thumbDownButton, scaleIcon(m_thumbDownButton));
    m_blockLayout->addRowControl(m_thumbUpButton, scaleIcon(m_thumbUpButton));
    m_blockLayout->addRowControl(m_undoAndSkipSelector, scaleIcon(m_undoAndSkipButton));
    m_blockLayout->addRowControl(m_endGrades, scaleColumn(m_endGrades));
    ReviewPanelSkipButton* skip = m_skipButton;
    m_blockLayout->setBottomControl(m_skipSelector,
                                    [skip](double scale) { skip->setScale(scale); });
    column->addWidget(block);
    column->addStretch(1);
}

void RepeatReviewPanel::arrangeLandscape(QVBoxLayout* column) {
    setControlScale(1);
    // The window turns portrait as it narrows; the landscape row must not stop
    // it from narrowing that far.
    m_body->setMinimumWidth(1);
    column->addWidget(m_answerBox);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(m_startGrades, 0, Qt::AlignVCenter);
    row->addSpacing(kLandscapeColumnGap);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(m_cueArea);
    middle->addWidget(m_lastAnswerArea);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(0);
    controls->addStretch(1);
    for (QWidget* control :
         {static_cast<QWidget*>(m_undoButton), static_cast<QWidget*>(m_thumbDownButton),
          static_cast<QWidget*>(m_skipSelector), static_cast<QWidget*>(m_thumbUpButton),
          static_cast<QWidget*>(m_undoAndSkipSelector)}) {
        controls->addWidget(control, 0, Qt::AlignVCenter);
    }
    controls->addStretch(1);
    middle->addLayout(controls);
    row->addLayout(middle, 1);

    row->addSpacing(kLandscapeColumnGap);
    row->addWidget(m_endGrades, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addStretch(1);
}

void RepeatReviewPanel::setControlScale(double scale) {
    m_startGrades->setScale(scale);
    m_endGrades->setScale(scale);
    m_undoButton->setScale(scale);
    m_thumbDownButton->setScale(scale);
    m_thumbUpButton->setScale(scale);
    m_undoAndSkipButton->setScale(scale);
    m_skipButton->setScale(scale);
}

}  // namespace mivor::ui
