/*
 * Builds the small painted widgets the review panel is made of: a two-button grading column, round
 * glyph buttons, a cue area and a last-answer area. The panel drives each one from outside through
 * setters for handlers, scale, texts and orientation. Each widget works out its own size, layout
 * and painting from those values and keeps no review state. An empty handler turns a control grey
 * and inert without disabling it, so keyboard focus stays where it is.
 */
#include "ui/repeat/review_panel_controls.h"

#include "ui/common/decision_button.h"
#include "ui/common/fitted_text.h"
#include "ui/common/focus_mark.h"
#include "ui/common/focus_ring.h"
#include "ui/common/guarded_start.h"
#include "ui/common/selectable_phrase_text.h"
#include "ui/common/review_panel_icons.h"
#include "ui/common/tap_target.h"
#include "ui/speech/tts_play_button.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <utility>

// The review panel's building blocks, each a small painted widget: the
// grading column, the round icon buttons, the cue area and the last-answer
// area. They keep no review state of their own: the panel sets texts,
// colours, scale and handlers; a button without a handler is drawn grey and
// does nothing when pressed.

namespace mivor::ui {
namespace {

// Shared grey for handlerless or disabled icon buttons and for the empty-cue text.
const QColor kControlsGrey(0x9E, 0x9E, 0x9E);

int scaledLength(double length, double scale) {
    return static_cast<int>(std::lround(length * scale));
}

}  // namespace

QColor reviewPanelGreen() {
    return {0x4C, 0xAF, 0x50};
}

QColor reviewPanelRed() {
    return {0xF4, 0x43, 0x36};
}

// --- ReviewPanelGradeColumn ---

ReviewPanelGradeColumn::ReviewPanelGradeColumn(QWidget* parent)
    : QWidget(parent),
      m_correct(new DecisionButton(DecisionButton::Icon::check, reviewPanelGreen(), {},
                                   QStringLiteral("Correct"), this)),
      m_wrong(new DecisionButton(DecisionButton::Icon::cross, reviewPanelRed(), {},
                                 QStringLiteral("Wrong"), this)) {
    m_correct->setObjectName(QStringLiteral("correctButton"));
    m_wrong->setObjectName(QStringLiteral("wrongButton"));
    // Fixing the size to the hint keeps the column exactly as large as its two buttons plus the
    // gap; setScale repeats this whenever the buttons change size.
    setFixedSize(sizeHint());
}

void ReviewPanelGradeColumn::setHandlers(std::function<void()> onCorrect,
                                         std::function<void()> onWrong) {
    m_correct->setOnTap(std::move(onCorrect));
    m_wrong->setOnTap(std::move(onWrong));
}

void ReviewPanelGradeColumn::setScale(double scale) {
    // The exact comparison lets repeated calls with the same scale skip resizing both buttons and
    // the column.
    if (scale == m_scale) {
        return;
    }
    m_scale = scale;
    m_correct->setScale(scale);
    m_wrong->setScale(scale);
    setFixedSize(sizeHint());
}

QSize ReviewPanelGradeColumn::sizeHint() const {
    const int side = m_correct->sizeHint().width();
    // Height is two button sides plus the scaled gap; with buttons S wide at scale 0.5 the column
    // is S by 2S + 6.
    return {side, 2 * side + scaledLength(kGap, m_scale)};
}

void ReviewPanelGradeColumn::resizeEvent(QResizeEvent* /*event*/) {
    // Both buttons are centred across the width; Correct sits at the top and Wrong flush with the
    // bottom, so the gap is whatever height is left between them.
    const int side = m_correct->width();
    m_correct->move((width() - side) / 2, 0);
    m_wrong->move((width() - side) / 2, height() - m_wrong->height());
}

// --- ReviewPanelIconButton ---

ReviewPanelIconButton::ReviewPanelIconButton(Glyph glyph, QColor colour, const QString& tooltip,
                                             QWidget* parent)
    : TapButton("ReviewPanelIconButton", parent), m_glyph(glyph), m_colour(colour) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // A click must not take the focus from the answer field.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

void ReviewPanelIconButton::setScale(double scale) {
    if (scale == m_scale) {
        return;
    }
    m_scale = scale;
    setFixedSize(sizeHint());
    update();
}

QColor ReviewPanelIconButton::effectiveColour() const {
    // Grey whenever the button cannot act, either disabled or without a handler, which matches the
    // condition paintEvent uses for the hover highlight.
    if (!isEnabled() || !hasOnTap()) {
        return kControlsGrey;
    }
    return m_colour.isValid() ? m_colour : palette().color(QPalette::WindowText);
}

QSize ReviewPanelIconButton::sizeHint() const {
    // Square box of kBoxSize scaled; the icon size is scaled separately in paintEvent.
    const int side = scaledLength(kBoxSize, m_scale);
    return {side, side};
}

void ReviewPanelIconButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = effectiveColour();
    // The round highlight appears only on a button that can act: alpha 0.16 while pressed and 0.08
    // while hovered, filling the whole box.
    if (isEnabled() && hasOnTap() && (underMouse() || isDown())) {
        QColor highlight = colour;
        highlight.setAlphaF(isDown() ? 0.16F : 0.08F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlight);
        painter.drawEllipse(QRectF(rect()));
    }
    // The icon is a square kIconSize times scale on a side, centred in the box; at scale 1 that is
    // 24 inside 48.
    const double icon = kIconSize * m_scale;
    // The focus mark is painted before the glyph so the glyph stays on top of it.
    if (showsFocusMark(*this)) {
        const QColor window = palette().color(QPalette::Window);
        drawFocusMark(painter, QRectF(rect()), palette(), window, window, FocusMarkShape::round);
    }
    const QPointF centre = QRectF(rect()).center();
    const QRectF box(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon);
    switch (m_glyph) {
        case Glyph::undo:
            drawUndoGlyph(painter, box, colour);
            break;
        case Glyph::thumbDown:
            drawThumbGlyph(painter, box, colour, false);
            break;
        case Glyph::thumbUp:
            drawThumbGlyph(painter, box, colour, true);
            break;
        case Glyph::undoAndSkip: {
            // An 18-px undo with an 11-px fast-forward at the box's lower right.
            const double unit = icon / kIconSize;
            drawUndoGlyph(painter, QRectF(box.topLeft(), QSizeF(18 * unit, 18 * unit)), colour);
            const QRectF corner(box.right() - 11 * unit, box.bottom() - 11 * unit, 11 * unit,
                                11 * unit);
            drawFastForwardGlyph(painter, corner, colour);
            break;
        }
    }
}

// --- ReviewPanelCueArea ---

ReviewPanelCueArea::ReviewPanelCueArea(UiTimerFactory* timers, QWidget* parent)
    : QWidget(parent),
      m_emptyText(new FittedText(kEmptyText, 18, this, timers)),
      m_cueText(new SelectablePhraseText(QString(), 28, std::nullopt, false, {}, this, timers)),
      m_failureText(new QLabel(this)) {
    setFixedHeight(kHeight);
    // Takes no focus until setOnTap installs a handler.
    setFocusPolicy(Qt::NoFocus);
    showFocusRing(*this);
    m_failureText->setObjectName(QStringLiteral("cueFailureText"));
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignCenter);
    // Only the failure label gets the red text colour; the other two children keep their own
    // colours.
    QPalette red = m_failureText->palette();
    red.setColor(QPalette::WindowText, reviewPanelRed());
    m_failureText->setPalette(red);
    m_emptyText->setObjectName(QStringLiteral("emptyCueText"));
    m_emptyText->setTextColour(kControlsGrey);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_cueText->setObjectName(QStringLiteral("cueText"));
    m_cueText->setFontWeight(QFont::Bold);
    m_cueText->setAlignment(Qt::AlignCenter);
    m_cueText->setCursor(Qt::PointingHandCursor);

    // The three texts are stacked, but setState makes at most one of them visible at a time.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_emptyText);
    layout->addWidget(m_cueText);
    layout->addWidget(m_failureText);
    // Starts in the loaded, cue-less state, so the empty text shows until the panel sets
    // otherwise.
    setCue(std::nullopt);
}

void ReviewPanelCueArea::setCue(const std::optional<QString>& cue) {
    setState(cue, std::nullopt, true);
}

void ReviewPanelCueArea::setState(const std::optional<QString>& cue, const std::optional<QString>& failure,
                                  bool loaded) {
    // A failure is shown only when there is no cue. For example, no cue, failure "x" and loaded
    // false shows the failure, while no cue, no failure and loaded false shows nothing.
    const bool showFailure = !cue && failure.has_value();
    m_emptyText->setVisible(!cue && !showFailure && loaded);
    m_cueText->setVisible(cue.has_value());
    m_failureText->setVisible(showFailure);
    // setText is skipped when the cue is unchanged. A hidden cue keeps its last text.
    if (cue && m_cueText->text() != *cue) {
        m_cueText->setText(*cue);
    }
    if (showFailure) {
        // The label reads the failure, a line break, then kRetryHint; it is rebuilt only while it
        // is shown.
        m_failureText->setText(*failure + QLatin1Char('\n') + kRetryHint);
    }
}

void ReviewPanelCueArea::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    // Clearing the handler drops a pending press, so a later release cannot complete a tap.
    if (!m_onTap) {
        m_pressed = false;
    }
    // One that holds the focus as it loses its tap keeps it.
    setFocusPolicy(m_onTap ? Qt::TabFocus : Qt::NoFocus);
    // The tap-target marking follows whether a handler is present.
    markTapTarget(*this, static_cast<bool>(m_onTap));
}

void ReviewPanelCueArea::keyPressEvent(QKeyEvent* event) {
    // With no handler, or a key isTapKey rejects, the key goes to QWidget's default handling.
    if (!m_onTap || !isTapKey(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A copy of the handler is passed to callGuarded, so the call keeps its own function object
    // even if m_onTap is replaced meanwhile.
    callGuarded(std::function<void()>(m_onTap), "ReviewPanelCueArea", "onTap failed");
}

// key: keyPressEvent, above (isTapKey).
void ReviewPanelCueArea::mousePressEvent(QMouseEvent* event) {
    // Without a handler the press goes on to an enclosing selection area.
    if (!m_onTap || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Remembers a left press inside the area; only mouseReleaseEvent turns it into a tap.
    m_pressed = true;
    event->accept();
}

// key: keyPressEvent, above (isTapKey).
void ReviewPanelCueArea::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs a recorded press, the left button and a release inside the area; pressing,
    // dragging out and releasing outside calls nothing.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton &&
                        rect().contains(event->position().toPoint());
    // Cleared on every release, whether or not it was a tap.
    m_pressed = false;
    if (!tapped || !m_onTap) {
        event->ignore();
        return;
    }
    event->accept();
    callGuarded(std::function<void()>(m_onTap), "ReviewPanelCueArea", "onTap failed");
}

// --- ReviewPanelLastAnswerArea ---

ReviewPanelLastAnswerArea::ReviewPanelLastAnswerArea(UiTimerFactory* timers, QWidget* parent)
    : QWidget(parent),
      m_row(new QWidget(this)),
      m_leadingSpacer(new QWidget(m_row)),
      m_text(new SelectablePhraseText(QString(), 20, std::nullopt, true, {}, m_row, timers)),
      m_speechSlot(new QWidget(m_row)) {
    // Fixed height kHeight, 60 px, whether or not an answer is shown.
    setFixedHeight(kHeight);
    m_text->setObjectName(QStringLiteral("lastAnswerText"));
    m_text->setFontWeight(QFont::Bold);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setCursor(Qt::PointingHandCursor);
    // The spacer is as wide as the landscape slot, so in landscape the text has 48 px on each side
    // and stays centred.
    m_leadingSpacer->setFixedWidth(kLandscapeSlot);
    // The speech button's place; the button itself sits on the row, centred
    // on the slot, so it may be wider than the slot.
    m_speechSlot->setObjectName(QStringLiteral("speechSlot"));

    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_leadingSpacer);
    // Stretch 1 gives the text all the row width the spacer and slot leave.
    row->addWidget(m_text, 1);
    row->addWidget(m_speechSlot);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    // Starts in portrait with the spacer hidden and a 24-px slot, and with no answer, so the row
    // is hidden.
    setLandscape(false);
    setAnswer(std::nullopt, QString(), {});
}

void ReviewPanelLastAnswerArea::setAnswer(
    std::optional<bool> correct, const QString& content,
    std::function<void(const QString& text, const QString& word)> onLookupWord) {
    // Without a verdict only the row is hidden; the previous text, colour and look-up handler stay
    // as they were.
    m_row->setVisible(correct.has_value());
    if (!correct) {
        return;
    }
    if (m_text->text() != content) {
        m_text->setText(content);
    }
    // Green for a correct answer, red for a wrong one.
    m_text->setTextColour(*correct ? reviewPanelGreen() : reviewPanelRed());
    m_text->setOnWord(std::move(onLookupWord));
}

void ReviewPanelLastAnswerArea::setLandscape(bool landscape) {
    m_landscape = landscape;
    m_leadingSpacer->setVisible(landscape);
    // The slot width changes here; the eventFilter on the slot then re-centres any speech button.
    m_speechSlot->setFixedWidth(landscape ? kLandscapeSlot : kPortraitSpeechSlot);
}

void ReviewPanelLastAnswerArea::offerSpeech(TtsController* controller) {
    // At most one button is ever created, and a null controller creates none.
    if (m_speechButton != nullptr || controller == nullptr) {
        return;
    }
    // The button is a child of the row, not of the slot, so it can be wider than the slot; the
    // filter on the slot keeps it centred as the slot moves or resizes.
    m_speechButton = new TtsPlayButton(controller, tr("Play audio"), {}, m_row);
    m_speechSlot->installEventFilter(this);
    placeSpeechButton();
}

void ReviewPanelLastAnswerArea::setSpeechSource(const QString& text, const QString& language) {
    if (m_speechButton != nullptr) {
        m_speechButton->setSource(text, language);
        // Re-centred after every source change.
        placeSpeechButton();
    }
}

bool ReviewPanelLastAnswerArea::eventFilter(QObject* watched, QEvent* event) {
    // Only the slot's moves and resizes matter; every event still goes on to the default filter.
    if (watched == m_speechSlot && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeSpeechButton();
    }
    return QWidget::eventFilter(watched, event);
}

void ReviewPanelLastAnswerArea::placeSpeechButton() {
    if (m_speechButton == nullptr) {
        return;
    }
    const QSize size = m_speechButton->size();
    // The slot's geometry is in row coordinates, the same ones the button, as a row child, is
    // moved in.
    const QPoint centre = m_speechSlot->geometry().center();
    m_speechButton->move(centre.x() - size.width() / 2 + 1, centre.y() - size.height() / 2 + 1);
    // Raised so the text and slot widgets, which share the row, never cover it.
    m_speechButton->raise();
}

}  // namespace mivor::ui
