#pragma once

// The pieces the review panel is assembled from: the grade column, the round
// icon buttons, the raised "SKIP" button, the cue area and the last-answer
// area. Each can be drawn at a scale (the portrait button block shrinks them)
// and is updated in place when the host's state changes. Interface thread
// only.

#include "ui/common/review_panel_skip_button.h"
#include "ui/common/tap_button.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace mivor::ui {

class DecisionButton;
class FittedText;
class SelectablePhraseText;
class TtsController;
class TtsPlayButton;
class UiTimerFactory;

// The panel's green (right) and red (wrong).
QColor reviewPanelGreen();
QColor reviewPanelRed();

// Two large grading buttons, "Correct" (green) above "Wrong" (red), 12 px
// apart. Without a handler a button is grey and inert but stays enabled, so
// a button focused by Tab keeps the focus; only disabling the column (no
// phrase to grade) gives it away.
class ReviewPanelGradeColumn : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGap = 12;

    explicit ReviewPanelGradeColumn(QWidget* parent = nullptr);

    // Empty handlers grey the buttons and make them take no press.
    void setHandlers(std::function<void()> onCorrect, std::function<void()> onWrong);
    void setScale(double scale);

    DecisionButton* correctButton() const { return m_correct; }
    DecisionButton* wrongButton() const { return m_wrong; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DecisionButton* m_correct;
    DecisionButton* m_wrong;
    double m_scale = 1;
};

// A round icon button in a 48-px box with a 24-px icon, drawn in its colour
// while enabled and in grey while disabled. A click calls the handler.
// Without a handler it is grey too and takes no press, but stays enabled
// and keeps the keyboard focus (TapButton).
class ReviewPanelIconButton : public TapButton {
    Q_OBJECT

public:
    enum class Glyph { undo, thumbDown, thumbUp, undoAndSkip };

    static constexpr int kBoxSize = 48;
    static constexpr int kIconSize = 24;

    // An invalid colour draws in the palette's text colour.
    ReviewPanelIconButton(Glyph glyph, QColor colour, const QString& tooltip,
                          QWidget* parent = nullptr);

    void setScale(double scale);
    double scale() const { return m_scale; }
    // The colour drawn now.
    QColor effectiveColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_glyph;
    QColor m_colour;
    double m_scale = 1;
};

// The 80-px cue area: the phrase's cue, bold, centred and fitted up to 28 px;
// without a phrase, the failure of the last load in red (plain text, with how
// to try again), else "No phrases to repeat" in grey once a load has
// answered, else nothing. With a tap handler a click anywhere in it calls
// that handler, and it is a Tab stop on which Space and Return do the same.
class ReviewPanelCueArea : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 80;
    static inline const QString kEmptyText = QStringLiteral("No phrases to repeat");
    // The line under a load's failure.
    static inline const QString kRetryHint = QStringLiteral("Refresh (F5) to try again.");

    explicit ReviewPanelCueArea(UiTimerFactory* timers = nullptr, QWidget* parent = nullptr);

    // Absent: the empty text.
    void setCue(const std::optional<QString>& cue);
    // What the area shows: the cue when present, else the failure when
    // present, else the empty text when `loaded`, else nothing.
    void setState(const std::optional<QString>& cue, const std::optional<QString>& failure, bool loaded);
    void setOnTap(std::function<void()> onTap);

    FittedText* emptyText() const { return m_emptyText; }
    SelectablePhraseText* cueText() const { return m_cueText; }
    // The failure with the retry hint (objectName "cueFailureText").
    QLabel* failureText() const { return m_failureText; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    FittedText* m_emptyText;
    SelectablePhraseText* m_cueText;
    QLabel* m_failureText;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// The 60-px last-answer area: empty without a last answer; otherwise the
// content of its phrase, bold, fitted up to 20 px, green for a correct and
// red for a wrong answer, with word look-up, and a slot for the speech
// button (24 px in portrait, 48 px in landscape, where a 48-px spacer on the
// left keeps the text centred).
class ReviewPanelLastAnswerArea : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 60;
    static constexpr int kPortraitSpeechSlot = 24;
    static constexpr int kLandscapeSlot = 48;

    explicit ReviewPanelLastAnswerArea(UiTimerFactory* timers = nullptr, QWidget* parent = nullptr);

    // correct absent: no last answer, the area is empty.
    void setAnswer(std::optional<bool> correct, const QString& content,
                   std::function<void(const QString& text, const QString& word)> onLookupWord);
    void setLandscape(bool landscape);
    // Puts one lasting speech button ("Play audio") in the slot, centred on
    // it and free to overflow it; later calls do nothing. `controller` must
    // outlive the area.
    void offerSpeech(TtsController* controller);
    // What the speech button reads: a change is a change of its text.
    void setSpeechSource(const QString& text, const QString& language);

    SelectablePhraseText* text() const { return m_text; }
    // Null until offerSpeech.
    TtsPlayButton* speechButton() const { return m_speechButton; }
    bool isLandscape() const { return m_landscape; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeSpeechButton();

    QWidget* m_row;
    QWidget* m_leadingSpacer;
    SelectablePhraseText* m_text;
    QWidget* m_speechSlot;
    TtsPlayButton* m_speechButton = nullptr;
    bool m_landscape = false;
};

}  // namespace mivor::ui
