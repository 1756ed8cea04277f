// The deck dialog's widgets and its state changes. Every change of the
// state (a language chosen, a chip added or removed, the busy flag) goes
// through rebuild(), which hands the pickers their fields, lays the chips
// out again and sets the buttons; typing in the name only sets the buttons
// (updateButtons).
//
// The dialog watches its form's layout requests and the resizes of the
// window below it; each schedules one fit (fitToForm), which fixes the
// dialog's size to the form's height for its width within the window's room.
// The form's scroll bar shows only while the form at the dialog's full width
// is taller than the dialog.

#include "ui/common/whole_text_field.h"
#include "ui/decks/deck_dialog.h"

#include "core/languages.h"
#include "core/white_space.h"
#include "ui/common/guarded_start.h"
#include "ui/common/scroll_controller.h"
#include "ui/decks/custom_language_dialog.h"
#include "ui/decks/language_dropdown.h"
#include "ui/decks/link_text.h"
#include "ui/decks/recalc_results_dialog.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/dialog_route.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/input_history/flow_layout.h"
#include "ui/shell/pop_on_escape.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

constexpr const char* kDeckDialogLogger = "DeckDialog";

QLabel* sectionLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// A chip's delete button: Tab reaches it (the style marks its focus; a
// press does not take it), Space and Enter press it.
class ChipDeleteButton : public QToolButton {
public:
    explicit ChipDeleteButton(QWidget* parent) : QToolButton(parent) { setFocusPolicy(Qt::TabFocus); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            click();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

// One chosen target language: its label and a delete button; a 1 px red
// border while invalid.
class TargetChip : public QWidget {
public:
    TargetChip(const QString& label, bool invalid, std::function<void()> onDelete, QWidget* parent)
        : QWidget(parent), m_invalid(invalid) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 2, 4, 2);
        row->setSpacing(4);
        auto* text = new QLabel(label, this);
        text->setObjectName(QStringLiteral("chip_label"));
        text->setTextFormat(Qt::PlainText);
        row->addWidget(text);
        m_remove = new ChipDeleteButton(this);
        m_remove->setObjectName(QStringLiteral("chip_delete"));
        m_remove->setText(QStringLiteral("\u2715"));
        m_remove->setToolTip(QStringLiteral("Delete"));
        m_remove->setAutoRaise(true);
        row->addWidget(m_remove);
        connect(m_remove, &QToolButton::clicked, this, [onDelete = std::move(onDelete)] {
            callGuarded(onDelete, kDeckDialogLogger, "Removing a language failed");
        });
    }

    bool invalid() const { return m_invalid; }
    QToolButton* removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = appColorScheme();
        painter.setPen(QPen(m_invalid ? scheme.error : scheme.outline, 1.0));
        painter.setBrush(scheme.surfaceContainerLow);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, 8, 8);
    }

private:
    bool m_invalid;
    QToolButton* m_remove = nullptr;
};

}  // namespace

DeckDialog::DeckDialog(DeckDialogOptions options, QWidget* parent) : QDialog(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("deckDialog"));
    setWindowTitle(m_options.title);
    setMaximumWidth(kMaxWidth);

    // Opening: the source is a standard code or the custom one; the targets
    // are sorted once, later ones appended.
    if (core::isStandardLanguage(m_options.initialSourceLanguage)) {
        m_selectedSourceLanguage = m_options.initialSourceLanguage;
    } else {
        m_selectedSourceLanguage = kCustomLanguageChoice;
        m_customSourceCode = m_options.initialSourceLanguage;
    }
    m_targetEntries = initialTargetEntries(m_options.initialTargetLanguages);

    m_scrollController = new ScrollController(this);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("deckDialogScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop: it shows nothing with the focus, and the page keys
    // reach it, and the keyboard scrolling around it, from any control.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(buildBody());
    m_scrollController->attach(m_scroll);

    auto* escape = new PopOnEscape([this] { reject(); }, m_scroll);
    auto* keys = new NavigateOnKeys(m_scrollController, escape, nullptr, QStringLiteral("DeckDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(keys);
    rebuild();

    // A chip, a font or a style that changes the form's height asks its
    // layout again; so does the window below when it is resized.
    m_scroll->widget()->installEventFilter(this);
    if (parentWidget() != nullptr) {
        parentWidget()->window()->installEventFilter(this);
    }
}

DeckDialog::~DeckDialog() = default;

QWidget* DeckDialog::buildBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("deckDialogBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);

    auto* title = new QLabel(m_options.title);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addSpacing(20);

    column->addWidget(sectionLabel(QStringLiteral("Name")));
    column->addSpacing(4);
    m_name = new QLineEdit;
    // The limit first: setText keeps no more than the limit allows.
    takeWholeText(*m_name);
    m_name->setText(QString::fromStdString(m_options.initialName));
    m_name->setObjectName(QStringLiteral("name_field"));
    connect(m_name, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    // The keyboard action moves the focus on.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    column->addWidget(m_name);
    column->addSpacing(16);

    column->addWidget(sectionLabel(QStringLiteral("Language I'm learning")));
    column->addSpacing(4);
    m_source = new LanguageDropdown(QStringLiteral("source"));
    m_source->setObjectName(QStringLiteral("source_language_dropdown"));
    column->addWidget(m_source);
    column->addSpacing(16);

    column->addWidget(sectionLabel(QStringLiteral("Languages for translations")));
    column->addSpacing(4);
    m_target = new LanguageDropdown(QStringLiteral("target"));
    m_target->setObjectName(QStringLiteral("target_language_dropdown"));
    column->addWidget(m_target);
    column->addSpacing(8);

    m_chips = new QWidget;
    m_chips->setObjectName(QStringLiteral("target_languages_chips"));
    new FlowLayout(m_chips, 6, 6);
    column->addWidget(m_chips);

    if (m_options.onRefresh) {
        column->addSpacing(16);
        m_refreshLink = new LinkText(QStringLiteral("Refresh review dates & stats"), [this] {
            startGuarded(refreshScheduleAndStats(), kDeckDialogLogger, "Refreshing review dates and stats failed");
        });
        m_refreshLink->setObjectName(QStringLiteral("refresh_schedule_and_stats"));
        column->addWidget(m_refreshLink, 0, Qt::AlignLeft);
    }

    column->addSpacing(24);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    buttons->addWidget(m_cancel);
    m_confirm = new QPushButton(m_options.confirmLabel);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    column->addStretch(1);
    return body;
}

bool DeckDialog::customSourceInvalid() const {
    return m_selectedSourceLanguage == kCustomLanguageChoice &&
           !isValidCustomLanguage(core::trimWhiteSpace(m_customSourceCode));
}

bool DeckDialog::canSubmit() const {
    return !core::trimWhiteSpace(m_name->text().toStdString()).empty() && !customSourceInvalid() &&
           !m_targetEntries.empty() && allTargetsValid(m_targetEntries);
}

void DeckDialog::rebuild() {
    LanguageDropdownFields source;
    source.selected = m_selectedSourceLanguage;
    source.customCode = m_customSourceCode;
    source.hasError = customSourceInvalid();
    source.onSelected = [this](const std::string& code) {
        m_selectedSourceLanguage = code;
        rebuild();
    };
    source.onCustom = [this]() -> QCoro::Task<void> {
        return showCustomLanguagePopup([this](const std::string& code) {
            m_selectedSourceLanguage = kCustomLanguageChoice;
            m_customSourceCode = code;
            rebuild();
        });
    };
    m_source->setFields(std::move(source));

    LanguageDropdownFields target;
    target.multiSelect = true;
    for (const TargetLanguageEntry& entry : m_targetEntries) {
        target.selectedCodes.insert(entry.code);
    }
    target.hint = QStringLiteral("Select one or more languages");
    target.onToggle = [this](const std::string& code) { setTargets(toggledTargets(m_targetEntries, code)); };
    target.onAddCustom = [this]() -> QCoro::Task<void> {
        return showCustomLanguagePopup([this](const std::string& code) {
            auto entries = m_targetEntries;
            entries.push_back(TargetLanguageEntry{code, true});
            setTargets(std::move(entries));
        });
    };
    m_target->setFields(std::move(target));

    rebuildChips();
    updateButtons();
}

void DeckDialog::updateButtons() {
    if (m_refreshLink != nullptr) {
        m_refreshLink->setActive(!m_busy);
    }
    m_cancel->setEnabled(!m_busy);
    m_confirm->setEnabled(!m_busy && canSubmit());
}

void DeckDialog::rebuildChips() {
    auto* flow = static_cast<FlowLayout*>(m_chips->layout());
    // A delete button that has the focus (pressed from the keyboard) hands
    // it to the chip that takes its place, else to the last chip, else to
    // the target picker, before its chip goes.
    const QWidget* focused = QApplication::focusWidget();
    std::optional<std::size_t> focusedAt;
    std::vector<QWidget*> old;
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            if (focused != nullptr && chip->isAncestorOf(focused)) {
                focusedAt = old.size();
            }
            old.push_back(chip);
        }
        delete item;
    }
    std::vector<QWidget*> buttons;
    for (std::size_t i = 0; i < m_targetEntries.size(); ++i) {
        const TargetLanguageEntry& entry = m_targetEntries[i];
        auto* chip = new TargetChip(targetChipLabel(entry), customTargetIsInvalid(m_targetEntries, i),
                                    [this, i] {
                                        auto entries = m_targetEntries;
                                        if (i < entries.size()) {
                                            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                                            setTargets(std::move(entries));
                                        }
                                    },
                                    m_chips);
        chip->setObjectName(entry.isCustom
                                ? QStringLiteral("target_language_chip_custom_%1").arg(i)
                                : QStringLiteral("target_language_chip_") + QString::fromStdString(entry.code));
        flow->addWidget(chip);
        buttons.push_back(chip->removeButton());
    }
    orderTabStops(buttons);
    if (focusedAt) {
        QWidget* next = buttons.empty() ? static_cast<QWidget*>(m_target)
                                        : buttons[std::min(*focusedAt, buttons.size() - 1)];
        next->setFocus(Qt::OtherFocusReason);
    }
    for (QWidget* chip : old) {
        // It may be running its own delete button's click: it goes later,
        // nameless, so no look-up finds it meanwhile.
        chip->hide();
        chip->setObjectName(QString());
        chip->deleteLater();
    }
    m_chips->updateGeometry();
}

void DeckDialog::orderTabStops(const std::vector<QWidget*>& chipButtons) {
    // New chips join the end of the window's chain: the order is set again.
    std::vector<QWidget*> stops{m_name, m_source, m_target};
    stops.insert(stops.end(), chipButtons.begin(), chipButtons.end());
    if (m_refreshLink != nullptr) {
        stops.push_back(m_refreshLink);
    }
    stops.push_back(m_cancel);
    stops.push_back(m_confirm);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        QWidget::setTabOrder(stops[i - 1], stops[i]);
    }
}

void DeckDialog::setTargets(std::vector<TargetLanguageEntry> entries) {
    m_targetEntries = std::move(entries);
    rebuild();
}

void DeckDialog::submit() {
    if (m_busy || !canSubmit()) {
        return;
    }
    DeckDialogResult result;
    result.name = core::normalizeSearchQuery(m_name->text().toStdString());
    result.sourceLanguage = m_selectedSourceLanguage == kCustomLanguageChoice
                                ? core::trimWhiteSpace(m_customSourceCode)
                                : m_selectedSourceLanguage;
    for (const TargetLanguageEntry& entry : m_targetEntries) {
        result.targetLanguages.push_back(entry.code);
    }
    m_result = std::move(result);
    accept();
}

void DeckDialog::reject() {
    if (m_busy) {
        return;
    }
    QDialog::reject();
}

void DeckDialog::closeEvent(QCloseEvent* event) {
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DeckDialog::setVisible(bool visible) {
    if (visible && !isVisible()) {
        // Sized before its window is made: a window manager may report a
        // window resized just before it maps at the size it was made at.
        ensurePolished();
        fitToForm();
    }
    QDialog::setVisible(visible);
}

bool DeckDialog::eventFilter(QObject* watched, QEvent* event) {
    const bool form = watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest;
    const bool window = parentWidget() != nullptr && watched == parentWidget()->window() &&
                        event->type() == QEvent::Resize;
    if (form || window) {
        m_fit.schedule();
    }
    return QDialog::eventFilter(watched, event);
}

void DeckDialog::fitToForm() {
    m_fit.cancel();
    // Without a window below, the form alone decides the height.
    const QWidget* host = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QSize window =
        host != nullptr ? host->size() : QSize(kMaxWidth + 2 * kDeckDialogSideMargin, QWIDGETSIZE_MAX);
    setFixedSize(deckDialogSize(window, minimumSizeHint().width(), [this](int width) { return formHeight(width); }));
    showScrollBarOnlyIfNeeded();
}

int DeckDialog::formHeight(int width) const {
    const QWidget* body = m_scroll->widget();
    const int frame = 2 * m_scroll->frameWidth();
    const QMargins margins = layout()->contentsMargins();
    const int inner = std::max(0, width - frame - margins.left() - margins.right());
    return (body->hasHeightForWidth() ? body->heightForWidth(inner) : body->sizeHint().height()) + frame +
           margins.top() + margins.bottom();
}

void DeckDialog::showScrollBarOnlyIfNeeded() {
    // The scroll area keeps a bar it showed at a smaller size: the bar
    // narrows the form, the chips wrap onto another row, and the taller
    // form seems to need the bar. So whether the form fits is decided here,
    // at the full width. A form taller than the dialog gets the bar, and
    // then its height at the narrower width decides nothing more: the
    // dialog has no more room to give.
    const bool fits = formHeight(width()) <= height();
    m_scroll->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void DeckDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The window's fit may leave the dialog less room than its own fit gave.
    showScrollBarOnlyIfNeeded();
}

void DeckDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        QPointer<DeckDialog> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible()) {
                self->m_name->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

QWidget* DeckDialog::routeContext() {
    return m_routeContext ? m_routeContext.data() : this;
}

QCoro::Task<void> DeckDialog::showCustomLanguagePopup(std::function<void(const std::string&)> action) {
    QPointer<DeckDialog> self(this);
    QPointer<CustomLanguageDialog> dialog = new CustomLanguageDialog(this);
    co_await showDialogRoute(routeContext(), dialog.data(), OutsideClick::ignored);
    std::optional<std::string> code;
    if (dialog) {
        code = dialog->code();
        dialog->deleteLater();
    }
    if (code && self && self->isVisible()) {
        action(*code);
    }
}

QCoro::Task<void> DeckDialog::refreshScheduleAndStats() {
    if (m_busy || !m_options.onRefresh) {
        co_return;
    }
    QPointer<DeckDialog> self(this);
    m_busy = true;
    rebuild();
    // The jobs keep the dialog open; its fields keep their edits.
    const auto onRefresh = m_options.onRefresh;
    const DeckRefreshResults results = co_await onRefresh();
    if (!self || !self->isVisible()) {
        co_return;
    }
    m_busy = false;
    rebuild();
    QPointer<RecalcResultsDialog> done = new RecalcResultsDialog(results.schedule, results.stats, this);
    co_await showDialogRoute(routeContext(), done.data(), OutsideClick::ignored);
    if (done) {
        done->deleteLater();
    }
    if (self && self->isVisible()) {
        m_name->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<std::optional<DeckDialogResult>> showDeckDialog(QWidget* context, DeckDialogOptions options) {
    QPointer<DeckDialog> dialog = new DeckDialog(std::move(options), context != nullptr ? context->window() : nullptr);
    dialog->setRouteContext(context);
    co_await showDialogRoute(context, dialog.data(), OutsideClick::ignored);
    std::optional<DeckDialogResult> result;
    if (dialog) {
        result = dialog->result();
        dialog->deleteLater();
    }
    co_return result;
}

}  // namespace mivor::ui
