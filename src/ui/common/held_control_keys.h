#pragma once

// A key that makes a control act does so once however long it is held. Qt
// lets a held Return or Enter click a focused default push button and
// submit a line edit on every auto-repeat, and on X11 a held key reaches
// the focused widget as a release and a fresh press again and again when Qt
// fails to mark the repeats: a history row's correctness, a toggle or a
// dialog's answer would flip or act once a repeat, a form would add its
// phrase and then submit its emptied fields. This filter, installed once on
// the application, drops every repeated press of a button's keys (Space,
// Select, Return, Enter) and of a single-line field's submit keys (Return,
// Enter) before the control sees it. Buttons that ask for repeats
// (QAbstractButton::autoRepeat) keep them; so do multi-line editors, where
// a held Return types new lines, and every other key in a field. The
// review's and practice's typed-answer panels filter their own controls
// too: what they see of a held key stays the same, as the releases pass
// here and a press dropped here is one they drop. Interface thread.

#include "ui/common/held_keys.h"

#include <QObject>

#include <optional>

class QWidget;

namespace mivor::ui {

class HeldControlKeys final : public QObject {
public:
    // The controls a held key acts on, each with its own acting keys.
    enum class Control { button, singleLineField };

    explicit HeldControlKeys(QObject* parent = nullptr);

    // Installs one filter on the running QApplication, owned by it; a second
    // call does nothing.
    static void install();

    // Marks `widget`, which is no button, as a control that Space, Select,
    // Return and Enter make act as they make a button act (a picker that
    // opens its menu, a link, a list whose entry they choose), so that
    // holding one of those keys acts once there too.
    static void actsAsButton(QWidget* widget);

    // Which control `watched` is, when a held key's repeat would make it
    // act: a button that does not repeat or a widget marked as acting like
    // one, or a widget that edits one line of text (a line edit, a spin
    // box, an editable combo box).
    static std::optional<Control> controlOf(const QObject* watched);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HeldKeyRepeats m_repeats;
};

}  // namespace mivor::ui
