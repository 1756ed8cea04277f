/*
 * A dialog for entering many phrases at once. A scrolling body holds a title, an instruction,
 * paste, copy and clear tools and a plain-text area that grows with its text, and it sits above
 * the Cancel and Add buttons and an error strip. Add parses the text and then either lists
 * overlong groups in a separate read-only dialog, refuses too many phrases, or awaits the onSubmit
 * callback while m_submitting holds off closing, cancelling and a second submit. A time-out keeps
 * the parsed list, so that submitting the same list again first asks whether to retry, and calls
 * onTimedOut. fitTextArea, wantedHeight and showEvent keep the dialog's height following the text,
 * up to its maximum height.
 */
#include "ui/add_phrase/add_phrase_bulk_dialog.h"

#include "core/errors.h"
#include "core/white_space.h"
#include "ui/add_phrase/add_phrase_texts.h"
#include "ui/add_phrase/bulk_input_parser.h"
#include "ui/common/focus_ring.h"
#include "ui/common/greyed_control.h"
#include "ui/common/guarded_start.h"
#include "ui/common/icon_button.h"
#include "ui/common/painted_icons.h"
#include "ui/common/primary_clipboard.h"
#include "ui/foundation/dialog_route.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/question_dialog.h"
#include "ui/foundation/return_key.h"
#include "ui/foundation/snack_bar_host.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMargins>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

namespace texts = add_phrase_texts;

// Logger name handed to startGuarded and callGuarded for this dialog's tasks.
constexpr const char* kAddPhraseBulkDialogLogger = "main";
// A core::Error whose message begins with this counts as a time-out in isTimeout.
constexpr const char* kTimeoutPrefix = "timeout: ";
// The text area is never shorter than this many lines, however short its text.
constexpr int kMinLines = 6;
// Kept free at the window's left and right edges: the dialog is otherwise
// as wide as the window.
constexpr int kSideMargin = 24;

using texts::text;

// Plain-text format shows any markup in the value literally, and the label wraps and can be
// selected by mouse and keyboard.
QLabel* selectableLabel(const QString& value, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// A worker budget that ran out, or the client's own wait.
bool isTimeout(const std::exception_ptr& failure) {
    // Rethrowing lets the catch clauses test the type. A TimeoutException counts whatever its
    // message, any other core::Error counts only with a message like "timeout: ...", and every
    // other exception is not a time-out.
    try {
        std::rethrow_exception(failure);
    } catch (const core::TimeoutException&) {
        return true;
    } catch (const core::Error& error) {
        return error.message().starts_with(kTimeoutPrefix);
    } catch (...) {
        return false;
    }
}

}  // namespace

AddPhraseBulkDialog::AddPhraseBulkDialog(OnSubmit onSubmit, std::function<void()> onTimedOut, QWidget* parent,
                                         UiTimerFactory* timers)
    : QDialog(parent), m_onSubmit(std::move(onSubmit)), m_onTimedOut(std::move(onTimedOut)) {
    setObjectName(QStringLiteral("addPhraseBulkDialog"));
    setWindowTitle(text(texts::kBulkTitle));
    // The actions and the error strip are added to the outer layout outside the scroll area, so
    // they stay in view while the body scrolls.
    auto* outer = new QVBoxLayout(this);
    // Everything but the actions scrolls: the text area is as tall as its
    // text, and the dialog at most as tall as the window.
    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("bulkBody"));
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setWidgetResizable(true);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its controls are the stops of the keyboard; the body itself, which
    // would show nothing with the focus, is none.
    m_body->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget(m_body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);

    auto* title = selectableLabel(text(texts::kBulkTitle), this);
    title->setObjectName(QStringLiteral("bulkTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    column->addWidget(title);
    auto* instruction = selectableLabel(text(texts::kBulkInstruction), this);
    instruction->setObjectName(QStringLiteral("bulkInstruction"));
    column->addWidget(instruction);

    auto* tools = new QHBoxLayout;
    const QColor grey(0x75, 0x75, 0x75);
    m_paste = makeIconButton(pasteIcon(grey), text(texts::kPasteTooltip),
                         QStringLiteral("bulkPaste"), this);
    m_copy = makeIconButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), text(texts::kCopyTooltip),
                        QStringLiteral("bulkCopy"), this);
    m_clear = makeIconButton(closeIcon(grey), text(texts::kClear), QStringLiteral("bulkClear"), this);
    connect(m_paste, &QToolButton::clicked, this, [this] { paste(); });
    connect(m_copy, &QToolButton::clicked, this, [this] { copy(); });
    connect(m_clear, &QToolButton::clicked, this, [this] { clear(); });
    tools->addWidget(m_paste);
    tools->addWidget(m_copy);
    tools->addWidget(m_clear);
    tools->addStretch(1);
    column->addLayout(tools);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("bulkText"));
    m_text->setPlaceholderText(text(texts::kBulkHint));
    // Tab leaves the area instead of inserting a tab. The area's own scroll bar is off and its
    // height fixed because the surrounding scroll area does the scrolling.
    m_text->setTabChangesFocus(true);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Add is enabled or disabled as the text gains or loses non-blank content.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] { updateButtons(); });
    // A change of the line count (typing, or new wrapping at another width).
    connect(m_text->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitTextArea(); });
    // Keeps the caret inside the visible part of the scrolled body as it moves.
    connect(m_text, &QPlainTextEdit::cursorPositionChanged, this, [this] { revealCursor(); });
    column->addWidget(m_text);
    // Keeps the controls at the top when the body is taller than its content.
    column->addStretch(1);
    m_body->setWidget(body);
    // Stretch factor 1 gives the body all spare height, leaving the actions at their hinted
    // height.
    outer->addWidget(m_body, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(text(texts::kCancel), this);
    m_cancel->setObjectName(QStringLiteral("bulkCancel"));
    m_add = new QPushButton(text(texts::kAdd), this);
    m_add->setObjectName(QStringLiteral("bulkAdd"));
    // No default button: Return on a tool button (or anywhere but the text)
    // would otherwise answer the dialog, Cancel first.
    for (QPushButton* answer : {m_cancel, m_add}) {
        answer->setAutoDefault(false);
        answer->setDefault(false);
    }
    connect(m_cancel, &QPushButton::clicked, this, &AddPhraseBulkDialog::reject);
    connect(m_add, &QPushButton::clicked, this, [this] { submit(); });
    actions->addWidget(m_cancel);
    actions->addWidget(m_add);
    outer->addLayout(actions);
    // Kept for wantedHeight, which adds the actions row's hinted height.
    m_actions = actions;
    // The strip is part of the layout below the actions, and wantedHeight counts its height only
    // while it is shown.
    m_errorBar = new SnackBarHost(this, timers, SnackBarPlacement::inLayout);
    m_errorBar->setObjectName(QStringLiteral("bulkErrorBar"));
    outer->addWidget(m_errorBar);
    // holdsText checks the document, not trimmed text, so even whitespace alone keeps the dialog
    // open on an outside click.
    keepOpenOnOutsideClickWhile(this, [this] { return holdsText(); });

    // Its width follows the window's both ways while it is open, and its
    // height the text's, up to the window's.
    setDialogRoom(this, DialogRoom{.margins = QMargins(kSideMargin, 0, kSideMargin, 0),
                                   .fillsWidth = true,
                                   .wantedHeight = [this] { return wantedHeight(); }});
    // fitTextArea is called once directly so the area starts at its minimum height without waiting
    // for a layout signal, and Add starts disabled for the empty text.
    m_text->setFocus(Qt::OtherFocusReason);
    fitTextArea();
    updateButtons();
}

AddPhraseBulkDialog::~AddPhraseBulkDialog() = default;

bool AddPhraseBulkDialog::holdsText() const {
    return !m_text->document()->isEmpty();
}

// Unlike holdsText, whitespace alone does not count: "  \n" holds text but has no content.
bool AddPhraseBulkDialog::hasContent() const {
    return !core::trimWhiteSpace(m_text->toPlainText().toStdString()).empty();
}

// Sums the heights of the laid-out blocks, takes at least kMinLines lines, then adds the frame,
// the document margin, the contents margins and half a line of slack.
void AddPhraseBulkDialog::fitTextArea() {
    // Plain text in one font: the laid-out blocks' heights add up to the
    // text's height.
    const QTextDocument* document = m_text->document();
    const QAbstractTextDocumentLayout* layout = document->documentLayout();
    double lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        lines += layout->blockBoundingRect(block).height();
    }
    const int lineHeight = QFontMetrics(m_text->font()).lineSpacing();
    const int chrome = 2 * m_text->frameWidth() + 2 * static_cast<int>(document->documentMargin()) +
                       m_text->contentsMargins().top() + m_text->contentsMargins().bottom();
    // For example, with a line spacing of 16 and three laid-out lines of 48 pixels, the height is
    // max(96, 48) + chrome + 8. Only past six lines does the text itself set the height.
    const int height = std::max(lineHeight * kMinLines, static_cast<int>(std::ceil(lines))) + chrome + lineHeight / 2;
    // setFixedHeight sets both minimum and maximum, hence both checks. When neither differs, there
    // is nothing to resize or reveal.
    if (m_text->height() == height && m_text->minimumHeight() == height) {
        return;
    }
    m_text->setFixedHeight(height);
    // The dialog grows with the text until it is as tall as it may be;
    // then the body scrolls.
    if (isVisible()) {
        const int wanted = wantedHeight();
        if (wanted > this->height()) {
            resize(width(), std::min(wanted, maximumHeight()));
        }
    }
    // A new height can move the caret within the body, so it is revealed again.
    revealCursor();
}

int AddPhraseBulkDialog::wantedHeight() const {
    // Not sizeHint(): a scroll area's hint stops at 24 lines of text, which
    // would keep a long text's dialog small in a tall window.
    const QMargins margins = layout()->contentsMargins();
    // isVisibleTo(this) reflects the strip's own shown state even while the dialog itself is
    // hidden.
    const int bar = m_errorBar->isVisibleTo(this) ? layout()->spacing() + m_errorBar->sizeHint().height() : 0;
    return margins.top() + margins.bottom() + 2 * m_body->frameWidth() + m_body->widget()->sizeHint().height() +
           layout()->spacing() + m_actions->sizeHint().height() + bar;
}

void AddPhraseBulkDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Sizes to the wanted height, capped by maximumHeight, on the first show only; later shows
    // keep the current size.
    if (!m_sized) {
        m_sized = true;
        resize(width(), std::min(wantedHeight(), maximumHeight()));
    }
}

void AddPhraseBulkDialog::revealCursor() {
    // The cursor signal is connected before setWidget runs, so the body's widget may still be null
    // here.
    if (m_body->widget() == nullptr) {
        return;
    }
    // Maps the caret's centre from the text's viewport into the body widget's coordinates, the
    // space ensureVisible works in, and asks for a vertical margin of one caret height.
    const QPoint caret = m_text->viewport()->mapTo(m_body->widget(), m_text->cursorRect().center());
    m_body->ensureVisible(caret.x(), caret.y(), 0, m_text->cursorRect().height());
}

void AddPhraseBulkDialog::updateButtons() {
    // Greyed, not disabled, while the add runs: the pressed "Add" keeps the
    // keyboard focus; submit() and reject() ignore presses meanwhile.
    m_add->setEnabled(hasContent() || m_submitting);
    setGreyed(*m_add, m_submitting);
    setGreyed(*m_cancel, m_submitting);
}

void AddPhraseBulkDialog::reject() {
    // Both the Cancel button and Escape end here, so neither closes a dialog whose add is still
    // awaited.
    if (m_submitting) {
        return;
    }
    QDialog::reject();
}

void AddPhraseBulkDialog::keyPressEvent(QKeyEvent* event) {
    // Escape is swallowed while any text is typed, so one key cannot discard it. With an empty
    // area it falls through to QDialog, which rejects.
    if (event->matches(QKeySequence::Cancel) && holdsText()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AddPhraseBulkDialog::showRefusal(const std::string& message) {
    ErrorNotifier::showErrorOn(*m_errorBar, message);
    // The strip takes its room from the body; a dialog that may still grow
    // grows by it instead.
    if (isVisible()) {
        const int wanted = std::min(wantedHeight(), maximumHeight());
        if (wanted > height()) {
            resize(width(), wanted);
        }
    }
}

void AddPhraseBulkDialog::closeEvent(QCloseEvent* event) {
    // A window close during the add is refused, like reject.
    if (m_submitting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void AddPhraseBulkDialog::submit() {
    startGuarded(submitTask(), kAddPhraseBulkDialogLogger, "Bulk add failed");
}

QCoro::Task<void> AddPhraseBulkDialog::submitTask() {
    // Presses during an add and blank text end here; during an add the button stays enabled but
    // greyed.
    if (m_submitting || !hasContent()) {
        co_return;
    }
    // The dialog may be deleted across a co_await. Each resumption that touches the dialog's
    // members checks this pointer first.
    const QPointer<AddPhraseBulkDialog> self(this);
    BulkParseResult parsed = parseBulkInput(m_text->toPlainText().toStdString());
    // Any overlong group stops the add: the groups are listed in their own dialog, nothing is
    // sent, and the text stays for editing.
    if (!parsed.overlongGroups.empty()) {
        const QPointer<BulkAddOverlongDialog> overlong = new BulkAddOverlongDialog(parsed.overlongGroups, this);
        auto showing = showDialogRoute(this, overlong, OutsideClick::ignored);
        co_await showing;
        // The overlong dialog may already be gone with its parent, hence the check before
        // deleteLater.
        if (overlong) {
            overlong->deleteLater();
        }
        co_return;
    }
    const std::size_t count = parsed.phrases.size();
    // Too many phrases are refused in the error strip without calling onSubmit.
    if (count > static_cast<std::size_t>(kMaxPhrases)) {
        showRefusal("Too many phrases (" + std::to_string(count) + "). Maximum is 1000.");
        co_return;
    }
    // Only a list equal, element by element, to the one whose add timed out prompts the retry
    // question. A list that parses differently goes straight on.
    if (m_timedOut && *m_timedOut == parsed.phrases) {
        auto asking = confirmQuestion(this, QStringLiteral("bulkRetryQuestion"), text(texts::kRetryTitle),
                                      text(texts::kRetryMessage), QStringLiteral("questionCancel"),
                                      QuestionAnswer{text(texts::kRetry), QStringLiteral("questionConfirm")});
        const bool again = co_await asking;
        // m_submitting is checked again because another add may have started while the question
        // was open.
        if (!self || !again || m_submitting) {
            co_return;
        }
    }

    // Set before the await so that reject, closeEvent and another submitTask all hold off until
    // onSubmit finishes.
    m_submitting = true;
    updateButtons();
    std::exception_ptr failure;
    // The failure is kept rather than handled inside the catch, so the dialog's liveness is
    // checked before any member is touched.
    try {
        auto storing = m_onSubmit(parsed.phrases);
        co_await storing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    m_submitting = false;
    updateButtons();
    // Success closes the dialog as accepted.
    if (!failure) {
        accept();
        co_return;
    }
    showRefusal(core::failureText(failure));
    // A failure that is not a time-out leaves m_timedOut as an earlier time-out set it.
    if (isTimeout(failure)) {
        m_timedOut = std::move(parsed.phrases);
        callGuarded(m_onTimedOut, kAddPhraseBulkDialogLogger, "Reload after a time-out failed");
    }
}

void AddPhraseBulkDialog::paste() {
    startGuarded(pasteTask(), kAddPhraseBulkDialogLogger, "Paste failed");
}

QCoro::Task<void> AddPhraseBulkDialog::pasteTask() {
    const QPointer<AddPhraseBulkDialog> self(this);
    // The clipboard is read before the question, so the pasted text is the one present when Paste
    // was pressed.
    const QString pasted = QGuiApplication::clipboard()->text();
    // setPlainText replaces everything and clears the undo history. Blank text is replaced without
    // asking.
    if (hasContent()) {
        auto asking = confirmQuestion(this, QStringLiteral("bulkReplaceQuestion"), text(texts::kReplaceTitle),
                                      text(texts::kReplaceMessage), QStringLiteral("questionCancel"),
                                      QuestionAnswer{text(texts::kReplace), QStringLiteral("questionConfirm")});
        const bool replace = co_await asking;
        if (!self || !replace) {
            co_return;
        }
    }
    m_text->setPlainText(pasted);
}

void AddPhraseBulkDialog::copy() {
    // Copies the whole text, whatever is selected.
    startGuarded(PrimaryClipboard::copyToAll(m_text->toPlainText()), kAddPhraseBulkDialogLogger, "Copy failed");
}

void AddPhraseBulkDialog::clear() {
    // Through the text's own editing, one step that its undo (Ctrl+Z) takes
    // back: Space or Return on a focused "Clear" loses nothing for good.
    QTextCursor all(m_text->document());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    all.endEditBlock();
    // Focus goes back to the text rather than staying on the Clear button.
    m_text->setFocus(Qt::OtherFocusReason);
}

BulkAddOverlongDialog::BulkAddOverlongDialog(const std::vector<std::vector<std::string>>& groups, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("bulkAddOverlongDialog"));
    setWindowTitle(text(texts::kOverlongTitle));
    auto* column = new QVBoxLayout(this);
    auto* title = selectableLabel(text(texts::kOverlongTitle), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(selectableLabel(text(texts::kOverlongMessage), this));
    // Read-only text: selectable, scrolls with the keyboard, never markup.
    m_groups = new QPlainTextEdit(groupsText(groups), this);
    m_groups->setObjectName(QStringLiteral("overlongGroups"));
    m_groups->setReadOnly(true);
    showFocusRing(*m_groups);
    column->addWidget(m_groups, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(text(texts::kClose), this);
    close->setObjectName(QStringLiteral("overlongClose"));
    closesDialogAtReturn(*close);
    // Close accepts the dialog.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    column->addLayout(buttons);
}

// Lines within a group are joined by newlines and groups are separated by a blank line, so
// {{"a","b"},{"c"}} gives "a\nb\n\nc".
QString BulkAddOverlongDialog::groupsText(const std::vector<std::vector<std::string>>& groups) {
    QStringList blocks;
    for (const auto& group : groups) {
        QStringList lines;
        for (const std::string& line : group) {
            lines.push_back(QString::fromStdString(line));
        }
        blocks.push_back(lines.join(QLatin1Char('\n')));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QCoro::Task<int> showAddPhraseBulkDialog(QWidget* context, AddPhraseBulkDialog* dialog) {
    // Passes OutsideClick::closes, where the overlong list passes OutsideClick::ignored, and
    // yields the result code that showDialogRoute gives.
    const int code = co_await showDialogRoute(context, dialog, OutsideClick::closes);
    co_return code;
}

}  // namespace mivor::ui
