/*
 * A tool button that speaks its text through the shared controller, moving between idle, loading,
 * playing and error states. A press in idle or error runs startPlayback. That method subscribes to
 * remote stops, calls play() and records the controller's new token in m_waitingFor. After each
 * await it checks that the widget still exists and that both tokens still match, so a stale answer
 * changes nothing. A remote stop returns the button to idle only when the controller's token
 * differs from the one it waits for. With empty text or an unlisted language, the button hides and
 * sizes to zero.
 */
#include "ui/speech/tts_play_button.h"

#include "core/errors.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/guarded_start.h"
#include "ui/common/painted_icons.h"

#include <QPointer>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kTtsPlayButtonLogger = "main";
const QColor kSpeechGrey(0x9E, 0x9E, 0x9E);

// isSupportedLanguage accepts exactly these codes, compared case-sensitively; any other language
// hides the button.
constexpr std::array<std::string_view, 37> kSupportedLanguages = {
    "ara", "ben", "cmn", "dan", "deu", "ell", "eng", "fin", "fra", "guj", "hin", "hun", "hye",
    "ind", "ita", "jpn", "kan", "kor", "mal", "mar", "msa", "nld", "nor", "pan", "pol", "por",
    "ron", "rus", "slk", "spa", "swe", "tam", "tel", "tha", "tur", "ukr", "vie"};

// A tooltip shows rich text when Qt guesses it is; this one is always the
// failure's plain text (escaping alone would show "&amp;").
QString plainTooltip(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace

bool TtsPlayButton::isSupportedLanguage(std::string_view language) {
    return std::find(kSupportedLanguages.begin(), kSupportedLanguages.end(), language) != kSupportedLanguages.end();
}

TtsPlayButton::TtsPlayButton(TtsController* controller, QString tooltip, TtsPlayButtonLook look, QWidget* parent)
    : QToolButton(parent),
      m_controller(controller),
      m_tooltip(std::move(tooltip)),
      m_look(look),
      m_spinner(new BusyIndicator(this)) {
    setObjectName(QStringLiteral("ttsPlayButton"));
    setAutoRaise(true);
    // A click leaves the focus where it was (the typed answer); Tab reaches it.
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(m_look.iconSize, m_look.iconSize));
    if (m_look.fixedSize) {
        setFixedSize(*m_look.fixedSize);
    }
    m_spinner->setObjectName(QStringLiteral("ttsSpinner"));
    m_spinner->setStrokeWidth(kSpinnerStroke);
    m_spinner->setFixedSize(kSpinnerSize, kSpinnerSize);
    QPalette grey = m_spinner->palette();
    grey.setColor(QPalette::Highlight, kSpeechGrey);
    m_spinner->setPalette(grey);
    // Clicks pass through the spinner to the button beneath it.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QToolButton::clicked, this,
            [this] { callGuarded([this] { onPressed(); }, kTtsPlayButtonLogger, "Speech"); });
    // With the still empty text, this first applyState hides the button.
    applyState();
}

bool TtsPlayButton::shown() const {
    return !m_text.isEmpty() && isSupportedLanguage(m_language.toStdString());
}

QSize TtsPlayButton::sizeHint() const {
    // A zero hint keeps a hidden button from taking room in a layout.
    return shown() ? QToolButton::sizeHint() : QSize(0, 0);
}

QSize TtsPlayButton::minimumSizeHint() const {
    return shown() ? QToolButton::minimumSizeHint() : QSize(0, 0);
}

void TtsPlayButton::setSource(const QString& text, const QString& language) {
    // An unchanged source does nothing, so repeating the call does not stop a playback in
    // progress.
    if (text == m_text && language == m_language) {
        return;
    }
    m_text = text;
    m_language = language;
    // Only a playing button stops the controller; a loading one disowns its request through the
    // new m_waitingFor and leaves the controller's token as it is.
    if (m_state == TtsState::playing) {
        m_controller->stop();
    }
    unsubscribe();
    // Matches no token of the controller, so an answer on its way is
    // dropped.
    m_waitingFor = std::make_shared<const PlayToken>();
    setState(TtsState::idle);
}

void TtsPlayButton::onPressed() {
    switch (m_state) {
        case TtsState::idle:
        case TtsState::error:
            startGuarded(startPlayback(), kTtsPlayButtonLogger, "Speech playback");
            return;
        case TtsState::playing:
            m_controller->stop();
            return;
        case TtsState::loading:
            return;
    }
}

QCoro::Task<void> TtsPlayButton::startPlayback() {
    QPointer<TtsPlayButton> self(this);
    TtsController* controller = m_controller;
    setState(TtsState::loading);
    // Subscribing before play() is safe because the remote stop that play() emits arrives queued,
    // after m_waitingFor holds the new token, so it is ignored.
    resubscribe();
    QCoro::Task<app::TtsPlayResponse> request = controller->play(m_text.toStdString(), m_language.toStdString());
    // play() takes its token before returning, so this reads the token of this very request.
    m_waitingFor = controller->playToken();
    const PlayTokenRef token = m_waitingFor;

    std::optional<app::TtsPlayResponse> response;
    std::optional<std::string> failure;
    try {
        response = co_await std::move(request);
    } catch (...) {
        failure = core::failureText(std::current_exception());
    }
    // Gone, or another playback (or a stop, or a change of text) came in
    // between: the answer no longer counts.
    if (!self || m_waitingFor != token || controller->playToken() != token) {
        co_return;
    }
    if (failure) {
        unsubscribe();
        setState(TtsState::error, QString::fromStdString(*failure));
        co_return;
    }
    // A success without a file path also counts as a failure; an absent or empty error text
    // becomes "Playback failed".
    if (!response->success || !response->filePath) {
        unsubscribe();
        const std::string error = response->error.value_or("");
        setState(TtsState::error, QString::fromStdString(error.empty() ? "Playback failed" : error));
        co_return;
    }
    // Set before the load so the stop icon shows, and a press during the load stops through the
    // controller.
    setState(TtsState::playing);
    std::optional<std::string> audioFailure;
    try {
        co_await controller->startAudio(*response->filePath, std::move(response->audioBytes));
    } catch (...) {
        audioFailure = core::failureText(std::current_exception());
    }
    // On success the state stays playing until a remote stop, for example after playback completes
    // and the token is cleared, returns it to idle.
    if (audioFailure && self && m_waitingFor == token && controller->playToken() == token) {
        unsubscribe();
        setState(TtsState::error, QString::fromStdString(*audioFailure));
    }
}

void TtsPlayButton::resubscribe() {
    unsubscribe();
    m_remoteStop = m_controller->subscribeRemoteStop(this, [this] {
        // An equal token means the stop came from this button's own play(); a different or null
        // token means its playback is over.
        if (m_controller->playToken() != m_waitingFor) {
            unsubscribe();
            setState(TtsState::idle);
        }
    });
}

void TtsPlayButton::unsubscribe() {
    disconnect(m_remoteStop);
}

void TtsPlayButton::setState(TtsState state, std::optional<QString> error) {
    m_state = state;
    m_errorText = std::move(error);
    applyState();
}

bool TtsPlayButton::event(QEvent* event) {
    const bool handled = QToolButton::event(event);
    // Visibility depends on having a parent widget, so a change of parent re-applies the state.
    if (event->type() == QEvent::ParentChange) {
        applyState();
    }
    return handled;
}

void TtsPlayButton::applyState() {
    // Shown only inside a parent: a parentless widget would open a window.
    if (parentWidget() != nullptr || !shown()) {
        setVisible(shown());
    }
    updateGeometry();
    // Loading, it shows only the spinner and a press does nothing
    // (onPressed), but it stays enabled: a disabled button hands the
    // keyboard focus on, and a keyboard user's next key would land elsewhere.
    m_spinner->setVisible(m_state == TtsState::loading);
    switch (m_state) {
        case TtsState::idle:
            setIcon(speakerIcon(kSpeechGrey, m_look.iconSize));
            setToolTip(m_tooltip);
            setAccessibleName(m_tooltip);
            return;
        case TtsState::loading:
            setIcon(QIcon());
            setToolTip({});
            setAccessibleName(tr("Loading"));
            return;
        case TtsState::playing:
            setIcon(stopIcon(kSpeechGrey, m_look.iconSize));
            setToolTip(m_tooltip);
            setAccessibleName(m_tooltip);
            return;
        case TtsState::error: {
            const QString text = m_errorText.value_or(QStringLiteral("Error"));
            setIcon(speakerOffIcon(kSpeechGrey, m_look.iconSize));
            setToolTip(plainTooltip(text));
            setAccessibleName(text);
            return;
        }
    }
}

void TtsPlayButton::resizeEvent(QResizeEvent* event) {
    QToolButton::resizeEvent(event);
    // Centres the spinner; integer division rounds down, so a 31-pixel width and a 16-pixel
    // spinner put it at x 7.
    m_spinner->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
}

}  // namespace mivor::ui
