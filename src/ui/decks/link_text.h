#pragma once

// An underlined text in the theme's primary colour with a hand cursor that
// runs its action on a click; while inactive it is drawn in the disabled
// colour with the plain cursor and ignores clicks. Tab reaches it (the focus
// mark shows it has the focus) and Space and Enter do what a click does; while
// inactive it keeps the focus and ignores them too. Interface thread only.

#include <QLabel>

#include <functional>

namespace mivor::ui {

class LinkText : public QLabel {
    Q_OBJECT

public:
    // What `onTap` throws is logged, never passed on.
    LinkText(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);
    ~LinkText() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    void tap();

    std::function<void()> m_onTap;
    bool m_active = true;
    int m_themeListener = 0;
};

}  // namespace mivor::ui
