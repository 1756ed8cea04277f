#pragma once

// A secret store in memory for interface tests. It answers at once, or,
// while `hold` is on, keeps the answers until release(); `failure` makes
// every operation fail with that reply. `log` lists the calls in order
// ("read <key>", "write <key>", "delete <key>").

#include "ui/common/secret_store_backend.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivor::test {

class HoldableSecretStore final : public ui::SecretStoreBackend {
public:
    void readEntry(const QString& key, Reply reply) override {
        log.push_back("read " + key.toStdString());
        answer([this, key, reply] {
            if (failure) {
                return reply(*failure);
            }
            const auto it = entries.find(key);
            if (it == entries.end()) {
                return reply({QKeychain::EntryNotFound, QStringLiteral("Entry not found"), {}});
            }
            reply({QKeychain::NoError, {}, it->second});
        });
    }

    void writeEntry(const QString& key, const QString& value, Reply reply) override {
        log.push_back("write " + key.toStdString());
        answer([this, key, value, reply] {
            if (failure) {
                return reply(*failure);
            }
            entries[key] = value;
            reply({});
        });
    }

    void deleteEntry(const QString& key, Reply reply) override {
        log.push_back("delete " + key.toStdString());
        answer([this, key, reply] {
            if (failure) {
                return reply(*failure);
            }
            if (entries.erase(key) == 0) {
                return reply({QKeychain::EntryNotFound, QStringLiteral("Entry not found"), {}});
            }
            reply({});
        });
    }

    // Runs the held answers, including those they hold in turn.
    void releaseAll() {
        while (!held.empty()) {
            auto next = std::move(held.front());
            held.pop_front();
            next();
        }
    }

    std::map<QString, QString> entries;
    std::optional<ui::SecretStoreReply> failure;
    bool hold = false;
    std::deque<std::function<void()>> held;
    std::vector<std::string> log;

private:
    void answer(std::function<void()> work) {
        if (hold) {
            held.push_back(std::move(work));
        } else {
            work();
        }
    }
};

}  // namespace mivor::test
