#pragma once

// Log files in memory for the log viewer's tests: a listing and texts the
// test sets, either of which can fail or be held until the test lets it go.

#include "core/errors.h"
#include "ui/common/one_shot.h"
#include "ui/settings/log_files.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mivor::test {

class FakeLogFiles final : public ui::LogFiles {
public:
    std::vector<ui::LogDirectoryEntry> entries;
    std::map<std::string, QString> texts;
    // When set, listing fails with PlainException of this message.
    std::optional<std::string> listFailure;
    // Listings wait until releaseLists().
    bool holdLists = false;
    // Reads of these paths wait until releaseRead().
    std::set<std::string> heldPaths;
    int listCount = 0;

    // A log file of the folder "/logs".
    void addFile(const std::string& name, QString text) {
        const std::string path = "/logs/" + name;
        entries.push_back(ui::LogDirectoryEntry{path, name, true});
        texts[path] = std::move(text);
    }

    QCoro::Task<std::vector<ui::LogDirectoryEntry>> list(std::string directory) override {
        ++listCount;
        static_cast<void>(directory);
        if (holdLists) {
            ui::OneShot<bool> gate;
            m_listGates.push_back(gate);
            co_await gate;
        }
        if (listFailure) {
            throw core::PlainException(*listFailure);
        }
        // A copy: QCoro 0.8 moves from an lvalue given to co_return.
        std::vector<ui::LogDirectoryEntry> listed = entries;
        co_return listed;
    }

    QCoro::Task<QString> readText(std::string path) override {
        if (heldPaths.count(path) != 0) {
            ui::OneShot<bool> gate;
            m_readGates.emplace_back(path, gate);
            co_await gate;
        }
        const auto found = texts.find(path);
        if (found == texts.end()) {
            throw core::PlainException("Cannot read " + path + ": No such file or directory");
        }
        QString text = found->second;
        co_return text;
    }

    void releaseLists() {
        holdLists = false;
        for (auto& gate : m_listGates) {
            gate.complete(true);
        }
        m_listGates.clear();
    }

    void releaseRead(const std::string& path) {
        heldPaths.erase(path);
        for (auto& [heldPath, gate] : m_readGates) {
            if (heldPath == path) {
                gate.complete(true);
            }
        }
    }

private:
    std::vector<ui::OneShot<bool>> m_listGates;
    std::vector<std::pair<std::string, ui::OneShot<bool>>> m_readGates;
};

}  // namespace mivor::test
