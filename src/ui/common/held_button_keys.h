#pragma once

// A button that a key presses acts once however long the key is held. Qt
// lets a held Return or Enter click a focused default push button on every
// auto-repeat, and on X11 a held Space reaches a button as a release and a
// fresh press again and again when Qt fails to mark the repeats: a history
// row's correctness, a toggle or a dialog's answer would flip or act once a
// repeat. This filter, installed once on the application, drops every
// repeated press of a button's keys before the button sees it. Buttons that
// ask for repeats (QAbstractButton::autoRepeat) keep them. Interface thread.

#include "ui/common/held_keys.h"

#include <QObject>

namespace mivor::ui {

class HeldButtonKeys final : public QObject {
public:
    explicit HeldButtonKeys(QObject* parent = nullptr);

    // Installs one filter on the running QApplication, owned by it; a second
    // call does nothing.
    static void install();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HeldKeyRepeats m_repeats;
};

}  // namespace mivor::ui
