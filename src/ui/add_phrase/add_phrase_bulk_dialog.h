#pragma once

// "Add many...": a dialog in which the user types or pastes many phrases,
// one block of one or two lines per phrase, blocks separated by a blank
// line (bulk_input_parser.h). "Add" parses the text; blocks of three or
// more lines open BulkAddOverlongDialog and send nothing; more than 1000
// phrases are refused; otherwise the host's submit runs while the dialog
// cannot be closed, and a success closes it with Accepted.
//
// A click outside and Escape close the dialog only while its text area is
// empty: typed or pasted text is never lost to a stray click or one key;
// Cancel always closes it. Neither answer button is a default one, so
// Return on any other control neither closes nor submits.
//
// Its refusals (too many phrases, a failed creation) show on a red strip
// along its own bottom edge: the window's strip lies under the dialog.
//
// A creation that timed out may still be stored by the worker, so after a
// time-out the dialog remembers the phrases and asks "Add these phrases
// again?" before sending the same phrases once more; the host reloads its
// list (onTimedOut) so what was stored shows. Interface thread only.

#include "application/workers/dto/deck_phrase_dto.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLayout;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace mivor::ui {

class SnackBarHost;
class UiTimerFactory;

class AddPhraseBulkDialog : public QDialog {
    Q_OBJECT

public:
    // Stores the phrases; throws (or fails) when storing failed.
    using OnSubmit = std::function<QCoro::Task<void>(std::vector<app::BulkPhrase> phrases)>;

    static constexpr int kMaxPhrases = 1000;

    // `timers` null: real timers (the error strip's display time);
    // otherwise it must outlive the dialog.
    AddPhraseBulkDialog(OnSubmit onSubmit, std::function<void()> onTimedOut, QWidget* parent = nullptr,
                        UiTimerFactory* timers = nullptr);
    ~AddPhraseBulkDialog() override;

    QPlainTextEdit* textArea() const { return m_text; }
    QScrollArea* body() const { return m_body; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* pasteButton() const { return m_paste; }
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* clearButton() const { return m_clear; }
    // The red strip of the dialog's refusals.
    SnackBarHost* errorBar() const { return m_errorBar; }
    bool isSubmitting() const { return m_submitting; }

    // What "Add", "Paste from clipboard", "Copy to clipboard" and "Clear"
    // run; each returns at once.
    void submit();
    void paste();
    void copy();
    void clear();

    // Whether the text is more than white space.
    bool hasContent() const;

public slots:
    // Closes without an answer, except while submitting.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes only an empty dialog.
    void keyPressEvent(QKeyEvent* event) override;
    // At its first showing the dialog takes the height of all it holds (the
    // text area at least six lines), at most its maximum height.
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> submitTask();
    QCoro::Task<void> pasteTask();
    // Whether the text area holds anything at all, white space included:
    // then no stray click or key closes the dialog.
    bool holdsText() const;
    // Logs `message` and shows it on the dialog's own strip.
    void showRefusal(const std::string& message);
    void updateButtons();
    // The text area as tall as its text (at least six lines), the dialog
    // grown with it up to its maximum height.
    void fitTextArea();
    // Scrolls the body so the text cursor shows.
    void revealCursor();
    // The height that shows everything without scrolling the body.
    int wantedHeight() const;

    OnSubmit m_onSubmit;
    std::function<void()> m_onTimedOut;
    bool m_submitting = false;
    // The phrases of the last attempt that timed out.
    std::optional<std::vector<app::BulkPhrase>> m_timedOut;

    QScrollArea* m_body = nullptr;
    QLayout* m_actions = nullptr;
    bool m_sized = false;
    QPlainTextEdit* m_text = nullptr;
    QToolButton* m_paste = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_clear = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_add = nullptr;
    SnackBarHost* m_errorBar = nullptr;
};

// Opens `dialog` over `context` as a dialog route that a click outside
// closes without an answer while its text area is empty; completes with its
// result code. The caller keeps ownership.
QCoro::Task<int> showAddPhraseBulkDialog(QWidget* context, AddPhraseBulkDialog* dialog);

// "Too many lines": the blocks that hold more than two lines, each block's
// lines on their own lines and a blank line between blocks, selectable and
// scrollable, with "Close".
class BulkAddOverlongDialog : public QDialog {
    Q_OBJECT

public:
    explicit BulkAddOverlongDialog(const std::vector<std::vector<std::string>>& groups, QWidget* parent = nullptr);

    // The groups as shown.
    static QString groupsText(const std::vector<std::vector<std::string>>& groups);

    QPlainTextEdit* groupsView() const { return m_groups; }

private:
    QPlainTextEdit* m_groups;
};

}  // namespace mivor::ui
