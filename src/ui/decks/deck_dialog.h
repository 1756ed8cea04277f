#pragma once

// The dialog that creates or edits a deck: its name, the language being
// learned (one standard language or a custom code) and the languages for
// translations (one or more, standard or custom), checked as they change;
// it returns them and sends nothing itself. In edit mode the link "Refresh
// review dates & stats" runs the host's two recalculation jobs while the
// dialog stays open (and busy: nothing closes or confirms it meanwhile),
// then reports them in "Done".
//
// Invalid input is never refused with a message: an invalid custom target
// or custom source gets a red border and the confirm button stays off.
//
// Its size follows its form: as wide as the frame allows and exactly as tall
// as the form needs, up to the room the window leaves it (then the form
// scrolls). The size is set before its window is made, and again whenever
// the form's layout changes (a chip, a font, a style) or the window it
// stands over is resized; the dialog keeps it fixed, so a window manager
// offers no other. Interface thread only.

#include "ui/common/queued_once.h"
#include "ui/controllers/decks_controller.h"
#include "ui/decks/deck_dialog_rules.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QScrollArea;

namespace mivor::ui {

class LanguageDropdown;
class LinkText;
class ScrollController;

// The two recalculation jobs' outcomes.
struct DeckRefreshResults {
    RecalculationResult schedule;
    RecalculationResult stats;
};

// What the dialog returns when confirmed.
struct DeckDialogResult {
    std::string name;
    std::string sourceLanguage;
    std::vector<std::string> targetLanguages;

    friend bool operator==(const DeckDialogResult&, const DeckDialogResult&) = default;
};

struct DeckDialogOptions {
    // "New deck" or "Edit deck".
    QString title;
    // "Create" or "Save".
    QString confirmLabel;
    std::string initialName;
    std::string initialSourceLanguage = "eng";
    std::vector<std::string> initialTargetLanguages = {"eng"};
    // Edit mode only: runs both jobs and answers both outcomes; must not
    // throw.
    std::function<QCoro::Task<DeckRefreshResults>()> onRefresh;
};

class DeckDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = kDeckDialogMaxWidth;

    explicit DeckDialog(DeckDialogOptions options, QWidget* parent = nullptr);
    ~DeckDialog() override;

    // Set once the confirm button closed the dialog.
    const std::optional<DeckDialogResult>& result() const { return m_result; }

    bool busy() const { return m_busy; }
    bool canSubmit() const;
    const std::string& selectedSourceLanguage() const { return m_selectedSourceLanguage; }
    const std::string& customSourceCode() const { return m_customSourceCode; }
    const std::vector<TargetLanguageEntry>& targetEntries() const { return m_targetEntries; }

    QLineEdit* nameField() const { return m_name; }
    LanguageDropdown* sourceDropdown() const { return m_source; }
    LanguageDropdown* targetDropdown() const { return m_target; }
    QWidget* chipsArea() const { return m_chips; }
    // Null outside edit mode.
    LinkText* refreshLink() const { return m_refreshLink; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // The widget whose navigator opens the dialogs this one opens (the
    // dialog stands outside the navigator's widgets); default: none.
    void setRouteContext(QWidget* context) { m_routeContext = context; }

    void setVisible(bool visible) override;

public slots:
    // Closes without a result, except while busy.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* routeContext();
    QWidget* buildBody();
    // Sizes the dialog to its form within the window's room, at once or
    // (m_fit) once the events now due have run.
    void fitToForm();
    // The dialog's height that shows the whole form at `width`, without a
    // scroll bar.
    int formHeight(int width) const;
    // The vertical scroll bar only when the whole form does not fit at the
    // dialog's present size.
    void showScrollBarOnlyIfNeeded();
    void rebuild();
    void rebuildChips();
    // Tab goes through the form in reading order: name, source picker,
    // target picker, each chip's delete button, the link, the buttons.
    void orderTabStops(const std::vector<QWidget*>& chipButtons);
    void updateButtons();
    void setTargets(std::vector<TargetLanguageEntry> entries);
    bool customSourceInvalid() const;
    void submit();
    QCoro::Task<void> showCustomLanguagePopup(std::function<void(const std::string&)> action);
    QCoro::Task<void> refreshScheduleAndStats();

    DeckDialogOptions m_options;
    bool m_busy = false;
    std::string m_selectedSourceLanguage;
    std::string m_customSourceCode;
    std::vector<TargetLanguageEntry> m_targetEntries;
    std::optional<DeckDialogResult> m_result;
    bool m_focusedOnce = false;
    QueuedOnce m_fit{this, [this] { fitToForm(); }};
    QPointer<QWidget> m_routeContext;

    ScrollController* m_scrollController = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLineEdit* m_name = nullptr;
    LanguageDropdown* m_source = nullptr;
    LanguageDropdown* m_target = nullptr;
    QWidget* m_chips = nullptr;
    LinkText* m_refreshLink = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

// Opens the deck dialog over `context` (through the navigator when there is
// one) and completes with its result, or absent when it closed without
// confirming. Never throws.
QCoro::Task<std::optional<DeckDialogResult>> showDeckDialog(QWidget* context, DeckDialogOptions options);

}  // namespace mivor::ui
