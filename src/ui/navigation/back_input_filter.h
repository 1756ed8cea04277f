#pragma once

// The mouse's Back button and Alt+Left go back one step, as in a browser:
// AppNavigator::maybePop, so a screen's local history (a selection, an open
// panel) is undone before its page leaves. Only while the navigator's top
// route is a page: a dialog or menu over it keeps these keys. Interface
// thread.

#include <QObject>
#include <QPointer>

namespace mivor::ui {

class AppNavigator;

class BackInputFilter : public QObject {
    Q_OBJECT

public:
    // Watches the whole application's input for `navigator`'s window; does
    // nothing once the navigator is gone.
    explicit BackInputFilter(AppNavigator* navigator, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mayGoBack(QObject* watched) const;

    QPointer<AppNavigator> m_navigator;
};

}  // namespace mivor::ui
