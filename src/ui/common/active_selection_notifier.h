#pragma once

// Which selection areas of a screen hold a non-empty selection. The screen
// shell makes one notifier per screen and puts its scope around the body;
// the selection areas below report to it, and the shell asks hasActive().
// Interface thread only.

#include <QObject>

#include <set>

class QWidget;

namespace mivor::ui {

class ActiveSelectionNotifier : public QObject {
    Q_OBJECT

public:
    explicit ActiveSelectionNotifier(QObject* parent = nullptr);

    // active: adds the owner and notifies (changed()); otherwise removes it
    // without notifying.
    void update(const QObject* owner, bool active);

    // Forgets the owner (an area that ends), without notifying.
    void remove(const QObject* owner);

    bool hasActive() const { return !m_owners.empty(); }

signals:
    void changed();

private:
    std::set<const QObject*> m_owners;
};

// Carries one notifier down the widget tree: the notifier is a direct child
// of the scope's widget.
class ActiveSelectionScope {
public:
    // Makes `notifier` the scope's notifier for everything below `host`;
    // the host takes ownership. Returns the notifier.
    static ActiveSelectionNotifier* install(QWidget* host, ActiveSelectionNotifier* notifier);

    // The notifier of the nearest scope around `widget` (the widget itself
    // included), or null.
    static ActiveSelectionNotifier* maybeOf(const QWidget* widget);
};

}  // namespace mivor::ui
