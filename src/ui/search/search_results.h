#pragma once

// The common base of the search screen's result views (the article of a
// lookup, the grep views, the phrase list): while loading it shows a
// centred progress indicator and nothing else; otherwise the content that
// its subclass builds. Content is built when loading ends and whenever the
// subclass asks, and dropped while loading. Interface thread only.

#include <QWidget>

class QVBoxLayout;

namespace mivor::ui {

class BusyIndicator;

class SearchResults : public QWidget {
    Q_OBJECT

public:
    ~SearchResults() override;

    bool isLoading() const { return m_loading; }
    // Switches between the indicator and the content; the content is built
    // anew when loading ends.
    void setLoading(bool loading);

    // Null while not loading.
    BusyIndicator* busyIndicator() const { return m_busy; }
    // The widget holding the content; null while loading.
    QWidget* content() const { return m_content; }

protected:
    explicit SearchResults(QWidget* parent = nullptr);

    // Builds the view's content into `host` (empty, with no layout). Called
    // only while not loading.
    virtual void buildContent(QWidget* host) = 0;

    // Drops the content and builds it again (nothing while loading).
    // Subclasses call it once constructed, and when their values change in
    // a way they do not follow in place.
    void rebuildContent();

private:
    void clear();

    QVBoxLayout* m_layout;
    bool m_loading = false;
    BusyIndicator* m_busy = nullptr;
    QWidget* m_content = nullptr;
};

}  // namespace mivor::ui
