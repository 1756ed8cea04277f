/*
 * Merges many requests into one queued call: m_pending blocks further posts until the queued
 * lambda clears it, and cancel() clearing it first makes that lambda do nothing.
 */
#include "ui/common/queued_once.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace mivor::ui {

QueuedOnce::QueuedOnce(QObject* context, std::function<void()> run) : m_context(context), m_run(std::move(run)) {}

void QueuedOnce::schedule() {
    if (m_pending) {
        return;
    }
    m_pending = true;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            if (std::exchange(m_pending, false)) {
                m_run();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace mivor::ui
