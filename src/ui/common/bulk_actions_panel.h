#pragma once

// The 40-px bar that replaces a list's normal controls while cards are
// selected: "<count> selected", the host's action buttons and a close button
// "Deselect all". While shown it holds an entry in its route's LocalHistory,
// so the first back navigation deselects everything instead of leaving the
// screen. Interface thread.

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace mivor::ui {

class LocalHistory;

class BulkActionsPanel : public QFrame {
    Q_OBJECT

public:
    // actions become children of the panel, in order. onDeselectAll runs once
    // per back navigation that removes the panel's entry and per press of the
    // close button; never when the panel is destroyed. A host that drops the
    // panel from onDeselectAll must do so with deleteLater: the call comes
    // from inside the panel's own button.
    BulkActionsPanel(std::vector<QWidget*> actions, std::function<void()> onDeselectAll, int count,
                     QWidget* parent = nullptr);
    ~BulkActionsPanel() override;

    void setCount(int count);
    bool hasHistoryEntry() const { return m_entry.has_value(); }

    static constexpr int kHeight = 40;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void registerEntry();
    void dismissFromButton();
    void entryRemoved();

    std::function<void()> m_onDeselectAll;
    QLabel* m_countLabel;
    QPointer<LocalHistory> m_history;
    std::optional<int> m_entry;
    bool m_registered = false;
    bool m_silentRemoval = false;
};

}  // namespace mivor::ui
