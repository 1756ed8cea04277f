#pragma once

// The speaker button beside a phrase: it reads the text aloud in its
// language through the shared TtsController. Four states: idle (grey
// speaker), loading (disabled, an 18 x 18 grey progress circle, no tooltip),
// playing (stop icon; a press stops) and error (muted speaker, the failure as
// tooltip; a press tries again). With an empty text or a language outside
// the 37 supported codes it is hidden and takes no space.
//
// The button keeps the play token of its own request: when the controller's
// token moves on (another button played, playback stopped or ended) its
// result is dropped and it returns to idle. A change of text or language
// stops what it plays and drops its request's answer. Its end cancels only
// its subscription: playback it started goes on until it ends or the screen
// stops it. Interface thread only.

#include "ui/speech/tts_controller.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QSize>
#include <QToolButton>

#include <optional>
#include <string_view>

namespace mivor::ui {

class BusyIndicator;

enum class TtsState { idle, loading, playing, error };

// How the icon button looks in every state.
struct TtsPlayButtonLook {
    int iconSize = 24;
    // A fixed size of the button; absent: its natural size.
    std::optional<QSize> fixedSize = QSize(40, 40);
};

class TtsPlayButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int kSpinnerSize = 18;
    static constexpr int kSpinnerStroke = 2;

    // Whether `language` is one of the 37 codes speech supports.
    static bool isSupportedLanguage(std::string_view language);

    // `controller` must outlive the button. `tooltip`: what the idle and
    // playing states say (callers pass "Play audio").
    TtsPlayButton(TtsController* controller, QString tooltip, TtsPlayButtonLook look = {},
                  QWidget* parent = nullptr);

    // The text and its language; a change of either is handled as above.
    void setSource(const QString& text, const QString& language);
    const QString& text() const noexcept { return m_text; }
    const QString& language() const noexcept { return m_language; }

    TtsState state() const noexcept { return m_state; }
    // The failure shown in the error state; absent otherwise.
    const std::optional<QString>& errorText() const noexcept { return m_errorText; }
    // Whether the button shows at all (text and language usable).
    bool shown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onPressed();
    QCoro::Task<void> startPlayback();
    void resubscribe();
    void unsubscribe();
    void setState(TtsState state, std::optional<QString> error = std::nullopt);
    void applyState();

    TtsController* m_controller;
    QString m_tooltip;
    TtsPlayButtonLook m_look;
    BusyIndicator* m_spinner;
    QString m_text;
    QString m_language;
    TtsState m_state = TtsState::idle;
    std::optional<QString> m_errorText;
    PlayTokenRef m_waitingFor;
    QMetaObject::Connection m_remoteStop;
};

}  // namespace mivor::ui
