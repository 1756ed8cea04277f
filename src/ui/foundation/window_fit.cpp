// WindowFit keeps every dialog within its window. It fits the dialog again
// at its showing, at every change of its size (its own code's, or the
// window manager's answer), at every move or resize of the window right
// below it and of the main window, and when the window manager has framed
// it (which Qt tells no widget; the dialog's window is exposed then). Its
// limits carry the cap apart from the dialog's own, so the cap follows the
// window both ways; the size the dialog's own code gave it is kept apart
// from the size the cap cut it to, so it gets it back as the window grows.
// It tells the user's moves from the window system's late answers by the
// places Qt asked for (Qt sends one with every size too), and puts a dialog
// back where a late answer to an older request left it. Every drag of the
// user's is handled as the first, however often it ends on the same pixel
// (as it does against the screen's edge). A window manager that keeps
// answering with another size or place than asked, or that keeps putting
// the dialog back where the user dropped it, wins after a few tries; its
// putting back is told from the user's next drop by time, since a window
// manager answers within moments of the fit's move and a drag takes far
// longer.

#include "ui/foundation/window_fit.h"

#include "ui/common/monotonic_clock.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

// Room for the title bar's icon and buttons beside the title.
constexpr int kTitleBarChrome = 128;

// The application's main window under a stack of dialogs: the last window
// reached going down from `dialog`; null for a dialog without a parent.
QWidget* mainWindowBelow(const QDialog& dialog) {
    QWidget* main = windowOver(dialog);
    for (QWidget* next = main != nullptr ? windowOver(*main) : nullptr; next != nullptr; next = windowOver(*next)) {
        main = next;
    }
    return main;
}

QMargins frameMarginsOf(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

// The frame's rectangle as the window system has it (QWidget's own copy of
// the frame's margins is only brought up to date when the window moves).
QRect frameOf(const QWidget& window) {
    return window.geometry().marginsAdded(frameMarginsOf(window));
}

QSize extent(const QMargins& margins) {
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

// The top-left corner that puts `size` as near to `wanted` as `area` allows:
// inside it, or at its top-left corner when larger.
QPoint keptInside(QPoint wanted, QSize size, const QRect& area) {
    return {std::max(area.left(), std::min(wanted.x(), area.right() + 1 - size.width())),
            std::max(area.top(), std::min(wanted.y(), area.bottom() + 1 - size.height()))};
}

// Wayland, for one, places every window itself.
bool programPlacesWindows() {
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

class WindowFit final : public QObject {
public:
    explicit WindowFit(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {
        setObjectName(QStringLiteral("windowFit"));
        dialog->installEventFilter(this);
    }

    void setRoom(DialogRoom room) { m_room = std::move(room); }
    void setClock(const MonotonicClock& clock) { m_clock = &clock; }

    // Sizes the dialog by the rule before its window is made, as showing it
    // would: a window manager may report a window resized just before it
    // maps at the size it was made at.
    void sizeBeforeShowing() {
        Fitting fitting(*this);
        fitSize();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == m_dialog) {
            dialogEvent(*event);
        } else if (watched == m_dialog->windowHandle()) {
            // The frame is known once the window manager has framed the
            // window; it says so with no event of the widget's own.
            if (type == QEvent::Expose && m_dialog->isVisible()) {
                m_exposed = m_exposed || m_dialog->windowHandle()->isExposed();
                fitWhenFrameChanged();
            }
        } else if (type == QEvent::Resize || type == QEvent::Move) {
            // A window below: its room or its place changed.
            m_corrections = 0;
            fit();
        }
        return false;
    }

private:
    static constexpr int kMaxCorrections = 3;
    // Longer than a window manager takes to answer a move, even on a busy
    // machine; shorter than a user takes to drag the dialog again.
    static constexpr std::chrono::milliseconds kAnswerTime{250};
    static constexpr std::size_t kRequestsKept = 16;

    // Marks the dialog's own changes made by fit() apart from everyone
    // else's.
    class Fitting {
    public:
        explicit Fitting(WindowFit& fit) : m_fit(fit), m_was(fit.m_fitting) { m_fit.m_fitting = true; }
        ~Fitting() { m_fit.m_fitting = m_was; }
        Fitting(const Fitting&) = delete;
        Fitting& operator=(const Fitting&) = delete;

    private:
        WindowFit& m_fit;
        bool m_was;
    };

    void dialogEvent(const QEvent& event) {
        switch (event.type()) {
            case QEvent::Show:
                m_corrections = 0;
                m_putBack = 0;
                m_droppedAt.reset();
                m_byHand = false;
                m_sizedByHand = false;
                m_exposed = false;
                watchWindows();
                fit();
                // The dialog's own show handling may still size it.
                QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
                break;
            case QEvent::Resize:
                resized(event);
                break;
            case QEvent::Move:
                moved(event);
                break;
            case QEvent::WindowActivate:
                fitWhenFrameChanged();
                break;
            default:
                break;
        }
    }

    void resized(const QEvent& event) {
        if (!event.spontaneous()) {
            // Qt asks the window system for the place along with every size.
            noteRequested();
        }
        if (m_fitting) {
            return;
        }
        if (!event.spontaneous()) {
            // The dialog's own code sized it: that is the size it wants,
            // unless the cap cut it, in which case it wants at least that.
            noteNaturalSize();
        }
        if (!m_dialog->isVisible()) {
            return;
        }
        if (event.spontaneous()) {
            const QSize size = m_dialog->size();
            const bool asked = std::any_of(m_requested.begin(), m_requested.end(),
                                           [size](const QRect& request) { return request.size() == size; });
            const bool within = bounded(size) == size;
            if (!asked && within) {
                // A size Qt never asked for: the user's, through the window
                // manager's frame, or the window manager's own. It stands.
                m_sizedByHand = true;
            }
            // A size outside the dialog's limits comes from the window
            // manager (an answer to an older request); it is put right, a
            // few times in a row at most, so a window manager that insists
            // wins rather than being fought for ever.
            m_corrections = within ? 0 : m_corrections + 1;
            if (m_corrections > kMaxCorrections) {
                return;
            }
        }
        fit();
    }

    void moved(const QEvent& event) {
        const QPoint at = m_dialog->geometry().topLeft();
        if (!event.spontaneous()) {
            noteRequested();
            if (!m_fitting && m_dialog->isVisible()) {
                // Moved by the program, not by the fit: as by the user.
                m_byHand = true;
                fit();
            }
            return;
        }
        if (m_fitting || !m_dialog->isVisible()) {
            return;
        }
        if (std::any_of(m_requested.begin(), m_requested.end(),
                        [at](const QRect& request) { return request.topLeft() == at; })) {
            // The window system carrying out a request of Qt's, maybe an
            // older one than the fit's last (Qt sends the place it knew
            // with each size): put back where the fit wants it and at the
            // size the dialog has, a few times in a row at most.
            if (at == m_placedAt && !sizeDiffers()) {
                m_corrections = 0;
                fitWhenFrameChanged();
            } else if (++m_corrections <= kMaxCorrections) {
                fit();
            } else {
                takeWindowSystemsSize();
            }
            return;
        }
        if (decoration() == m_placedWith) {
            // Neither a request of Qt's nor a newly known frame: the user
            // dragged it (or the window manager moved it, which counts the
            // same), and every drag is handled as the first. Back at the
            // place the user dropped it, after the fit moved it from there
            // and within moments of that move, it is the window manager
            // keeping it where the user put it: it wins after a few tries
            // rather than being fought for ever. Later, it is the user
            // dropping it there again.
            m_byHand = true;
            const bool answer = m_clock->now() - m_movedAt < kAnswerTime;
            if (answer && m_droppedAt == at && m_placedAt != at) {
                if (++m_putBack > kMaxCorrections) {
                    return;
                }
            } else {
                m_droppedAt = at;
                m_putBack = 0;
            }
        }
        fit();
    }

    // Whether the window system holds the dialog at another size than the
    // widget has. Qt 6.4 tells the widget nothing when the window system
    // answers with the size it reported before, whatever was asked since.
    bool sizeDiffers() const {
        const QWindow* handle = m_dialog->windowHandle();
        return handle != nullptr && handle->geometry().size() != m_dialog->size();
    }

    // The window manager insists on its size: the widget takes it.
    void takeWindowSystemsSize() {
        if (sizeDiffers()) {
            Fitting fitting(*this);
            m_dialog->resize(m_dialog->windowHandle()->geometry().size());
        }
    }

    // Qt 6.4 moves a window at the size the window system last reported
    // rather than at the widget's, so a move soon after a resize would ask
    // for the old size again: the window is asked for the widget's whole
    // geometry.
    void askWholeGeometry() {
        QWindow* handle = m_dialog->windowHandle();
        if (handle != nullptr && handle->geometry() != m_dialog->geometry()) {
            handle->setGeometry(m_dialog->geometry());
            noteRequested();
            m_movedAt = m_clock->now();
        }
    }

    // The client geometry of every request Qt sends for the dialog, which
    // is all the window system answers with unless it decides otherwise;
    // the last few are enough.
    void noteRequested() {
        m_requested.push_back(m_dialog->geometry());
        if (m_requested.size() > kRequestsKept) {
            m_requested.erase(m_requested.begin());
        }
    }

    void fitWhenFrameChanged() {
        if (m_dialog->isVisible() && decoration() != m_placedWith) {
            fit();
        }
    }

    void watchWindows() {
        for (QWidget* window : {windowOver(*m_dialog), mainWindowBelow(*m_dialog)}) {
            if (window != nullptr && std::find(m_watched.begin(), m_watched.end(), window) == m_watched.end()) {
                m_watched.push_back(window);
                window->installEventFilter(this);
            }
        }
        if (QWindow* handle = m_dialog->windowHandle(); handle != nullptr && handle != m_watchedHandle) {
            m_watchedHandle = handle;
            handle->installEventFilter(this);
        }
    }

    bool titled() const {
        return m_dialog->windowType() == Qt::Dialog && !m_dialog->windowFlags().testFlag(Qt::FramelessWindowHint);
    }

    // The room the window manager's frame takes around the dialog. Until it
    // has framed the dialog (the frame measures nothing), the frame of the
    // window below stands in for it: the same window manager frames both
    // alike, and a dialog placed by its client area alone would stand half
    // a title bar off centre, or over the screen's top edge.
    QMargins decoration() const {
        const QMargins own = frameMarginsOf(*m_dialog);
        if (!own.isNull() || m_exposed || !titled()) {
            return own;
        }
        const QWidget* below = windowOver(*m_dialog);
        return below != nullptr ? frameMarginsOf(*below) : own;
    }

    QRect screenArea() const {
        const QWidget* main = mainWindowBelow(*m_dialog);
        const QScreen* screen = main != nullptr ? main->screen() : m_dialog->screen();
        return screen != nullptr ? screen->availableGeometry() : QRect();
    }

    // The largest client area the rule gives the dialog.
    QSize room() const {
        const QSize frame = extent(decoration());
        const QRect screen = screenArea();
        QSize most(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (screen.isValid()) {
            most = screen.size() - frame;
        }
        if (const QWidget* main = mainWindowBelow(*m_dialog)) {
            most = most.boundedTo(main->size() - extent(m_room.margins));
        } else if (screen.isValid()) {
            most -= extent(m_room.margins);
        }
        return most.expandedTo(QSize(1, 1));
    }

    QSize bounded(QSize size) const {
        return size.boundedTo(m_dialog->maximumSize()).expandedTo(m_dialog->minimumSize());
    }

    void noteNaturalSize() {
        const QSize size = m_dialog->size();
        // A side the cap holds shorter than the dialog's own limit may want
        // more than it got.
        const bool widthCut = m_capped.width() < m_ownMaximum.width() && size.width() >= m_capped.width();
        const bool heightCut = m_capped.height() < m_ownMaximum.height() && size.height() >= m_capped.height();
        m_natural = QSize(widthCut ? std::max(m_natural.width(), size.width()) : size.width(),
                          heightCut ? std::max(m_natural.height(), size.height()) : size.height());
    }

    // Keeps the dialog's own limits apart from the cap, so the cap follows
    // the window both ways.
    void applyLimits(QSize most) {
        if (m_dialog->maximumSize() != m_capped) {
            m_ownMaximum = m_dialog->maximumSize();
        }
        if (m_dialog->minimumSize() != m_cappedMinimum) {
            m_ownMinimum = m_dialog->minimumSize();
        }
        m_capped = m_ownMaximum.boundedTo(most);
        m_cappedMinimum = m_ownMinimum.boundedTo(m_capped);
        if (m_dialog->minimumSize() != m_cappedMinimum) {
            m_dialog->setMinimumSize(m_cappedMinimum);
        }
        if (m_dialog->maximumSize() != m_capped) {
            m_dialog->setMaximumSize(m_capped);
        }
    }

    void fitSize() {
        if (!m_natural.isValid()) {
            m_natural = m_dialog->size();
        }
        applyLimits(room());
        // Only a window with a title bar shows its title.
        const int titleWidth = titled() ? QFontMetrics(m_dialog->font()).horizontalAdvance(m_dialog->windowTitle()) +
                                              kTitleBarChrome
                                        : 0;
        int width = m_room.fillsWidth ? m_capped.width() : std::max(m_natural.width(), titleWidth);
        int height = m_room.wantedHeight ? m_room.wantedHeight() : m_natural.height();
        if (m_sizedByHand) {
            // Within the cap, the size the user gave it stands.
            width = m_dialog->width();
            height = m_dialog->height();
        }
        const QSize size = bounded(QSize(width, height));
        if (size != m_dialog->size()) {
            m_dialog->resize(size);
        }
    }

    // Where the dialog's frame goes: centred on the frame of the window
    // right below it, or where the user put it as long as it lies inside
    // the main window; and inside the screen's free area.
    QPoint framePlace(QSize frame) const {
        const QRect screen = screenArea();
        const QWidget* below = windowOver(*m_dialog);
        const QWidget* main = mainWindowBelow(*m_dialog);
        QPoint place;
        if (m_byHand) {
            place = m_dialog->geometry().topLeft() - QPoint(m_placedWith.left(), m_placedWith.top());
            if (main != nullptr) {
                place = keptInside(place, frame, frameOf(*main));
            }
        } else {
            const QRect over = below != nullptr ? frameOf(*below) : screen;
            place = over.center() - QPoint((frame.width() - 1) / 2, (frame.height() - 1) / 2);
        }
        return screen.isValid() ? keptInside(place, frame, screen) : place;
    }

    void fit() {
        if (m_fitting || !m_dialog->isVisible()) {
            return;
        }
        Fitting fitting(*this);
        watchWindows();
        fitSize();
        if (!programPlacesWindows()) {
            return;
        }
        const QMargins frame = decoration();
        if (m_byHand) {
            // Measured by the frame the dialog stood in when it was moved.
            m_placedWith = frame;
        }
        const QPoint client = framePlace(m_dialog->size() + extent(frame)) + QPoint(frame.left(), frame.top());
        m_placedWith = frame;
        m_placedAt = client;
        if (client != m_dialog->geometry().topLeft()) {
            // move() takes the frame's corner and works the client's out
            // from the frame Qt knows, which may differ from the one used
            // here.
            m_dialog->move(client - (m_dialog->geometry().topLeft() - m_dialog->pos()));
            m_movedAt = m_clock->now();
        }
        askWholeGeometry();
    }

    QDialog* m_dialog;
    DialogRoom m_room;
    bool m_fitting = false;
    // Whether the window system has shown the dialog since it opened, so
    // its frame (nothing, without a window manager) is known.
    bool m_exposed = false;
    // Moved, or sized, by the user (or the window manager) since it opened.
    bool m_byHand = false;
    bool m_sizedByHand = false;
    int m_corrections = 0;
    // Where the user last dropped the dialog, and how often since the
    // window manager put it back there after the fit moved it.
    std::optional<QPoint> m_droppedAt;
    int m_putBack = 0;
    const MonotonicClock* m_clock = &systemMonotonicClock();
    // When the fit last moved the dialog.
    std::chrono::milliseconds m_movedAt{0};
    // The size the dialog's own code gave it, which the cap may cut.
    QSize m_natural;
    // The dialog's own limits, and the ones this last set.
    QSize m_ownMaximum{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    QSize m_ownMinimum{0, 0};
    QSize m_capped{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    QSize m_cappedMinimum{0, 0};
    // The frame the last placement counted with, and where it put the
    // client area.
    QMargins m_placedWith;
    QPoint m_placedAt;
    // The client geometries Qt last asked the window system for, oldest
    // first.
    std::vector<QRect> m_requested;
    std::vector<QPointer<QWidget>> m_watched;
    QPointer<QWindow> m_watchedHandle;
};

WindowFit* windowFit(QDialog* dialog) {
    auto* fit = dialog->findChild<WindowFit*>(QStringLiteral("windowFit"), Qt::FindDirectChildrenOnly);
    return fit != nullptr ? fit : new WindowFit(dialog);
}

}  // namespace

QWidget* windowOver(const QWidget& window) {
    return window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
}

void keepWithinWindow(QDialog* dialog) {
    windowFit(dialog);
}

void setDialogRoom(QDialog* dialog, DialogRoom room) {
    windowFit(dialog)->setRoom(std::move(room));
}

void setWindowFitClock(QDialog* dialog, const MonotonicClock& clock) {
    windowFit(dialog)->setClock(clock);
}

void sizeBeforeShowing(QDialog* dialog) {
    windowFit(dialog)->sizeBeforeShowing();
}

}  // namespace mivor::ui

