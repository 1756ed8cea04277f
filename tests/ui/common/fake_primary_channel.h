#pragma once

// A primary-selection channel for interface tests (the offscreen platform
// has no primary selection): records every "setText", answers "getText"
// with a scripted text, and can fail.

#include "core/errors.h"
#include "ui/common/primary_clipboard.h"

#include <memory>
#include <optional>
#include <vector>

namespace mivor::test {

class FakePrimaryChannel final : public ui::PrimarySelectionChannel {
public:
    QCoro::Task<void> setText(QString text) override {
        if (failing) {
            throw core::PlainException("channel not answered");
        }
        sent.push_back(text);
        primary = text;
        co_return;
    }

    QCoro::Task<std::optional<QString>> getText() override {
        ++reads;
        if (failing) {
            throw core::PlainException("channel not answered");
        }
        co_return primary;
    }

    std::vector<QString> sent;
    std::optional<QString> primary;
    bool failing = false;
    int reads = 0;
};

// Installs a fresh fake channel for a test's lifetime.
class ScopedFakePrimaryChannel {
public:
    ScopedFakePrimaryChannel() : m_channel(std::make_shared<FakePrimaryChannel>()) {
        ui::PrimaryClipboard::setChannel(m_channel);
    }
    ~ScopedFakePrimaryChannel() { ui::PrimaryClipboard::setChannel(nullptr); }
    ScopedFakePrimaryChannel(const ScopedFakePrimaryChannel&) = delete;
    ScopedFakePrimaryChannel& operator=(const ScopedFakePrimaryChannel&) = delete;

    FakePrimaryChannel& operator*() const { return *m_channel; }
    FakePrimaryChannel* operator->() const { return m_channel.get(); }

private:
    std::shared_ptr<FakePrimaryChannel> m_channel;
};

}  // namespace mivor::test
