#pragma once

// The application's one window and its three faces: a centred progress
// indicator while the application starts, a centred failure text when the
// start failed, and the application's frame once it is ready. The window
// does not decide which to show; the application state does.
// Interface thread only.

#include <QMainWindow>

#include <functional>

class QLabel;
class QStackedWidget;

namespace mivor::ui {

class AppWindow : public QMainWindow {
    Q_OBJECT

public:
    // Titled "Mivor", in US English, showing the progress indicator.
    explicit AppWindow(QWidget* parent = nullptr);
    ~AppWindow() override;

    // The size the window opens with: 900 × 640, narrower or lower where
    // the screen's `available` area is smaller.
    static QSize firstSize(const QRect& available);
    // Gives the window its first size within `available` and moves it
    // inside; at its first showing the frame is fitted in as well. The
    // constructor does it for the window's screen.
    void fitInto(const QRect& available);

    void showBusy();
    // Shows "Failed to start app: <error>" as plain text, centred.
    void showFailure(const QString& error);
    // Shows `frame`, which the window takes over (an earlier frame is
    // deleted).
    void showFrame(QWidget* frame);

    // What is shown now: the indicator, the failure text or the frame.
    QWidget* currentPage() const;
    QWidget* busyPage() const { return m_busyPage; }
    QLabel* failureLabel() const { return m_failureLabel; }
    QWidget* frame() const { return m_frame; }

    // When set, closing the window (by the user or close()) calls `handler`
    // instead of closing; the handler decides when the window goes. Empty
    // restores the plain close.
    void setCloseHandler(std::function<void()> handler);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStackedWidget* m_pages;
    QWidget* m_busyPage;
    QLabel* m_failureLabel;
    QWidget* m_frame = nullptr;
    std::function<void()> m_closeHandler;
    // The area fitInto() was given, until the window system has first shown
    // the window and its frame was fitted into it too: a window manager
    // frames a window only after it is shown, and says so by no event of the
    // widget's own (its native window is exposed then).
    QRect m_room;

    void fitFrameIntoRoom();
};

}  // namespace mivor::ui
