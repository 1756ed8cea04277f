#pragma once

// The X11 primary selection: what the user selected last, pasted with a
// middle click. The system keeps that convention: selections go to the
// primary selection (primary_clipboard_auto_copy.h, selection areas), copy
// commands fill both the ordinary clipboard and the primary selection, and a
// middle click pastes into the text field under the pointer, else into the
// focused one. Interface thread only.

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace mivor::ui {

// The channel to the primary selection, named "mivor/primary_clipboard" with
// the methods "setText" and "getText".
class PrimarySelectionChannel {
public:
    virtual ~PrimarySelectionChannel() = default;

    // The primary selection holds the text afterwards. Throws on failure.
    virtual QCoro::Task<void> setText(QString text) = 0;

    // The current primary-selection text; absent or empty when there is
    // none. Throws on failure.
    virtual QCoro::Task<std::optional<QString>> getText() = 0;
};

// The production channel: QClipboard's Selection mode. Where the platform
// has no primary selection (Wayland without the protocol, offscreen) both
// methods throw StateError "Primary selection is not supported on this
// platform".
class QtPrimarySelectionChannel final : public PrimarySelectionChannel {
public:
    QCoro::Task<void> setText(QString text) override;
    QCoro::Task<std::optional<QString>> getText() override;
};

class PrimaryClipboard {
public:
    static constexpr const char* kChannelName = "mivor/primary_clipboard";

    // Replaces the channel (tests); null restores the production channel.
    static void setChannel(std::shared_ptr<PrimarySelectionChannel> channel);
    static PrimarySelectionChannel& channel();

    // The channel's "setText"; failures pass to the caller.
    static QCoro::Task<void> setText(QString text);

    // The channel's "getText".
    static QCoro::Task<std::optional<QString>> getText();

    // Puts the text on the ordinary clipboard, then on the primary selection
    // without waiting; a failure of the primary selection is ignored. Every
    // copy command of the screens uses it.
    static QCoro::Task<void> copyToAll(QString text);

    // For a pointer press: when the pressed buttons are exactly the middle
    // button, starts the paste of the primary selection at the global
    // position without waiting (target: the text field under the pointer,
    // else `focusedAtPress`, else the field focused when the text arrives);
    // otherwise does nothing. Never throws; a failing paste is logged as a
    // warning on "PrimaryClipboard".
    static void maybeHandleMiddleClickPaste(Qt::MouseButtons buttons, QPointF globalPosition,
                                            QWidget* focusedAtPress = nullptr);

    // The paste itself, for callers that want to await it. Read-only,
    // disabled and password fields are never pasted into.
    static QCoro::Task<void> readPrimaryAndInsert(QPointF globalPosition, QWidget* focusedAtPress);
};

// For screens whose selection areas report their selection changes: a
// present, non-empty plain text goes to the primary selection without
// waiting (a failure is logged as a warning on "PrimaryClipboard").
class PrimaryClipboardMixin {
public:
    static void onPrimaryClipboardSelectionChanged(const std::optional<QString>& plainText);
};

// The text field a widget belongs to: the widget itself or its nearest
// ancestor that is a QLineEdit, QTextEdit or QPlainTextEdit, or the line edit
// of an editable QComboBox or a spin box on the way. Null when there is none.
QWidget* editableTextOf(QWidget* widget);

}  // namespace mivor::ui
