#pragma once

// Back-navigation entries local to one route. A back navigation on the route
// first removes the route's newest entry, which undoes some state of the
// screen (a selection, say), and leaves the route only once none is left.
// The route's widget owns its LocalHistory; parts of the screen find it by
// walking up their parents. Interface thread.

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

namespace mivor::ui {

class LocalHistory : public QObject {
    Q_OBJECT

public:
    // Becomes a child of route.
    explicit LocalHistory(QWidget* route);

    // The history of the nearest route at or above widget, or null.
    static LocalHistory* of(const QWidget* widget);

    // Adds an entry; onRemove runs when the entry is removed, by a back
    // navigation or by removeEntry. Returns the entry's id.
    int addEntry(std::function<void()> onRemove);
    // Removes the entry (running its onRemove); an unknown id does nothing.
    void removeEntry(int id);
    // The back navigation: removes the newest entry and returns true, or
    // returns false when there is none and the route may be left.
    bool popEntry();
    bool isEmpty() const { return m_entries.empty(); }

private:
    struct Entry {
        int id;
        std::function<void()> onRemove;
    };

    std::vector<Entry> m_entries;
    int m_nextId = 1;
};

}  // namespace mivor::ui
