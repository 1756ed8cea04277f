#pragma once

// The strip at the bottom of the window that shows short messages one after
// another: errors on red, information on the theme's inverse surface. Each
// message stays for the usual display time, then the next waiting one shows,
// in the order SnackBarQueue keeps: an error replaces information at once
// and waits before every information bar, an information text that already
// waits is not queued again, and an error that shows or waits is not queued
// again. Interface thread only.

#include "ui/foundation/snack_bar_queue.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

class QLabel;

namespace mivor::ui {

class UiTimer;
class UiTimerFactory;

// How long one message is shown.
inline constexpr std::chrono::milliseconds kSnackBarDisplayTime{4000};

// The background of error messages, under white text: an opaque, slightly
// warm red (red 244, green 67, blue 54).
inline constexpr unsigned kSnackBarErrorColor = 0xFFF44336;

// Where the strip lies.
enum class SnackBarPlacement {
    // Over the bottom edge of its parent, following the parent's size.
    overParentBottom,
    // Where the parent's layout puts it (a dialog that would cover the
    // window's own strip shows its messages on its own bottom edge).
    inLayout,
};

class SnackBarHost : public QWidget {
    Q_OBJECT

public:
    // Lies where `placement` says. `timers` null: real timers; otherwise it
    // must outlive the host.
    explicit SnackBarHost(QWidget* parent, UiTimerFactory* timers = nullptr,
                          SnackBarPlacement placement = SnackBarPlacement::overParentBottom);
    ~SnackBarHost() override;

    // Shows `text` as plain text now, or later in the queue's order; an
    // information text that already waits is dropped.
    void showMessage(const std::string& text, SnackBarKind kind);

    // The shown message's text and kind; empty text when none is shown.
    QString currentText() const;
    SnackBarKind currentKind() const noexcept { return m_currentKind; }
    // How many messages wait to be shown.
    std::size_t queuedCount() const noexcept { return m_queue.waiting().size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Draws the queue's shown message, with its full display time, or hides
    // the strip when none is shown.
    void showCurrent();
    // The colours of the kind shown, the neutral one from the parent's palette.
    void applyColours();
    void placeAtBottom();

    QLabel* m_label;
    std::unique_ptr<UiTimer> m_timer;
    SnackBarQueue m_queue;
    SnackBarPlacement m_placement;
    SnackBarKind m_currentKind = SnackBarKind::info;
    bool m_showing = false;
};

// Names the window's snack-bar host while it exists; notifiers hold the key,
// not the host. Interface thread only.
class SnackBarHostKey {
public:
    void attach(SnackBarHost* host) { m_host = host; }
    // The host, or null when it is gone (or never attached).
    SnackBarHost* host() const { return m_host.data(); }

private:
    QPointer<SnackBarHost> m_host;
};

}  // namespace mivor::ui
