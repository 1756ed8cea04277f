// Each fit first lays the dialog out at once (a child's new size reaches the
// dialog's own layout only one level per turn of the event loop, so its
// size hint could still be the old one), then asks the layout for the
// dialog's height at its present width.

#include "ui/foundation/dialog_content_fit.h"

#include "ui/common/layout_now.h"

#include <QDialog>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace mivor::ui {

DialogContentFit::DialogContentFit(QDialog* dialog, std::function<void()> beforeFit)
    : QObject(dialog), m_dialog(dialog), m_beforeFit(std::move(beforeFit)) {
    dialog->installEventFilter(this);
    if (dialog->parentWidget() != nullptr) {
        m_window = dialog->parentWidget()->window();
        m_window->installEventFilter(this);
    }
}

void DialogContentFit::fit() {
    m_queued.cancel();
    if (!m_dialog->isVisible()) {
        return;
    }
    layOutNow(*m_dialog);
    if (m_beforeFit) {
        m_beforeFit();
        layOutNow(*m_dialog);
    }
    const int width = m_dialog->width();
    const int wanted =
        m_dialog->hasHeightForWidth() ? m_dialog->heightForWidth(width) : m_dialog->sizeHint().height();
    const int height = std::min(wanted, m_dialog->maximumHeight());
    // A least height set while the window was small (the route caps it with
    // the greatest) would keep blank space under content that needs less.
    if (m_dialog->minimumHeight() > height) {
        m_dialog->setMinimumHeight(height);
    }
    if (height != m_dialog->height()) {
        m_dialog->resize(width, height);
    }
}

void DialogContentFit::schedule() {
    m_queued.schedule();
}

bool DialogContentFit::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool own = watched == m_dialog && (type == QEvent::Show || type == QEvent::LayoutRequest);
    const bool window =
        m_window != nullptr && watched == m_window && (type == QEvent::Resize || type == QEvent::WindowStateChange);
    if (own || window) {
        schedule();
    }
    return false;
}

}  // namespace mivor::ui
