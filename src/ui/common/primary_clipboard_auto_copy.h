#pragma once

// Application-wide primary-selection behaviour of text fields:
// - auto-copy: the selection of the focused text field goes to the primary
//   selection as it changes (the same text again only after the selection
//   collapsed or the focus moved to another field);
// - middle-click paste: a press with exactly the middle button pastes the
//   primary selection (PrimaryClipboard::maybeHandleMiddleClickPaste). The
//   hook sees presses before any widget and consumes none. Qt's own paste on
//   a middle release in QLineEdit, QTextEdit and QPlainTextEdit is
//   suppressed, or the text would land twice.
// Password fields are never copied from. Interface thread only.

#include <QPointer>
#include <QString>

class QWidget;

namespace mivor::ui {

class PrimaryClipboardAutoCopy {
public:
    // Installs both behaviours on the application; a second call does
    // nothing. Called once at start-up before the first screen.
    static void install();

    // Removes them again (tests, shutdown).
    static void uninstall();

    static bool isInstalled();

    // The field whose selection is followed, or null.
    static QWidget* trackedField();
};

}  // namespace mivor::ui
