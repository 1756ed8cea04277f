#pragma once

// A key that makes a control act does so once however long it is held, and
// its repeats go nowhere else. Qt lets a held Return or Enter click a
// focused default push button and submit a line edit on every auto-repeat,
// and on X11 a held key reaches the focused widget as a release and a fresh
// press again and again when Qt fails to mark the repeats: a history row's
// correctness, a toggle or a dialog's answer would flip or act once a
// repeat, a form would add its phrase and then submit its emptied fields.
// And once a press has opened a menu or a dialog, or moved the focus on,
// its repeats reach whatever has the focus then: a held Space that opened a
// language picker's menu would type spaces into its filter.
//
// This filter, installed once on the application, watches the fresh press
// of each of a button's keys (Space, Select, Return, Enter). When it acts
// (on anything but a text editor that types it, or a button that asks for
// repeats), every repeat of that key is dropped before any widget sees it,
// until the key is let go. Buttons that ask for repeats
// (QAbstractButton::autoRepeat) keep them; so do multi-line editors, where a
// held Return types new lines, a held Space in any text field, and every
// other key (Tab, the arrows, the page keys, letters). The review's and
// practice's typed-answer panels filter their own controls too; all of them
// tell a repeat through the program's one account of held keys
// (HeldKeyWatch). Interface thread.

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <optional>

class QKeyEvent;
class QWidget;

namespace mivor::ui {

class HeldControlKeys final : public QObject {
public:
    explicit HeldControlKeys(QObject* parent = nullptr);

    // Installs one filter on the running QApplication, owned by it; a second
    // call does nothing.
    static void install();

    // Marks `widget` as a control that Space, Select, Return and Enter make
    // act as they make a button act (a picker that opens its menu, a link, a
    // list whose entry they choose), so that holding one of those keys acts
    // once there even should it also edit text.
    static void actsAsButton(QWidget* widget);

    // Whether `widget` takes a held `key` (one of a button's keys) again at
    // every repeat: a text editor that types it (Space in any editable text
    // field, Return and Enter in an editable multi-line one), or a button
    // that asks for repeats. Everywhere else the key acts once.
    static bool takesRepeats(const QWidget& widget, int key);

    // Delivers `made`, a key event the program makes to stand for
    // `original` as `receiver` gets it (Space in place of Return on a
    // button), unless the filter drops `original`. The filter judges the
    // key the user pressed, never the one made, so that the repeats of a
    // held Return that acted are dropped as Return's wherever they go.
    // Answers whether `original` was dropped.
    static bool deliverInPlaceOf(QWidget& receiver, QEvent& original, QKeyEvent& made);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One key event as first seen. A key event that its receiver does not
    // take goes on to the receiver's parent, and so on: the filter sees it
    // once for each, and judges it only at the first.
    struct Seen {
        const QEvent* event;
        QEvent::Type type;
        int key;
        std::uint64_t timestamp;
        bool markedRepeat;
        bool operator==(const Seen&) const = default;
    };

    // Whether the key event first delivered to `receiver` is dropped.
    bool drops(const QWidget& receiver, const QEvent& event);

    // The button's key whose fresh press acted, and whose repeats are
    // dropped until a fresh press of it acts no more.
    std::optional<int> m_acted;
    std::optional<Seen> m_lastSeen;
    bool m_lastDropped = false;
};

}  // namespace mivor::ui
