/*
 * Keeps at most one anchor-capture function together with the owner pointer that registered it,
 * and answers capture() through it.
 */
#include "ui/search/article_anchor.h"

#include <utility>

namespace mivor::ui {

void ArticleAnchorController::registerCapture(const void* owner, Capture capture) {
    m_owner = owner;
    m_capture = std::move(capture);
}

void ArticleAnchorController::unregisterCapture(const void* owner) {
    // Only the registering owner can clear it.
    if (owner == m_owner) {
        unregisterCapture();
    }
}

void ArticleAnchorController::unregisterCapture() {
    m_owner = nullptr;
    m_capture = nullptr;
}

std::optional<ArticleAnchor> ArticleAnchorController::capture() const {
    return m_capture ? m_capture() : std::nullopt;
}

}  // namespace mivor::ui
