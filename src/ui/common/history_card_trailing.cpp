/*
 * Builds one history row's three trailing buttons and its options menu, made only when first asked
 * for, and routes every click or menu entry to a callback in the fields. setFields stores new
 * fields; applyFields repaints only changed icons and marks the menu stale, and menu() rebuilds
 * the entries at its next call. selectKey checks a key against entryKeys before running its
 * callback, so entryKeys and buildMenu must list the same keys under the same conditions. Every
 * callback runs through callGuarded, so none throws out of a Qt slot.
 */
#include "ui/common/history_card_trailing.h"

#include "ui/common/guarded_start.h"
#include "ui/common/icon_button.h"
#include "ui/common/menu_labels.h"
#include "ui/common/painted_icons.h"
#include "ui/common/popup_placement.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

// Icon colours: green and red for the correctness states, blue for details shown, grey for details
// hidden and for the options icon.
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGrey(0x75, 0x75, 0x75);

// An absent text, or one of only white space, counts as blank, and its search entry is left out.
bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// Runs a host callback from a slot, where no exception may escape. Taken by
// value: the callback may give this widget new fields, which would destroy
// the one running.
void runCallbackGuarded(std::function<void()> callback) {
    callGuarded(callback, "HistoryCardTrailing", "callback failed");
}

}  // namespace

HistoryCardTrailing::HistoryCardTrailing(HistoryCardTrailingFields fields, QWidget* parent)
    : QWidget(parent), m_fields(std::move(fields)) {
    setObjectName(QStringLiteral("historyCardTrailing"));
    m_correctness = makeIconButton(QIcon(), QString(), QStringLiteral("toggleCorrect"), this);
    // The lambda reads m_fields at each click, so a click after setFields runs the new callback.
    connect(m_correctness, &QToolButton::clicked, this,
            [this] { runCallbackGuarded(m_fields.onToggleCorrect); });
    m_details = makeIconButton(QIcon(), QString(), QStringLiteral("toggleDetails"), this);
    connect(m_details, &QToolButton::clicked, this,
            [this] { runCallbackGuarded(m_fields.onToggleDetails); });
    m_options = makeIconButton(moreVertIcon(kGrey), QStringLiteral("Options"),
                               QStringLiteral("options"), this);
    connect(m_options, &QToolButton::clicked, this, [this] { openMenu(); });
    // Paints both icons on this first call, because the shown states are still absent and so equal
    // neither bool.
    applyFields();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_correctness);
    row->addWidget(m_details);
    row->addWidget(m_options);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

void HistoryCardTrailing::setFields(HistoryCardTrailingFields fields) {
    m_fields = std::move(fields);
    applyFields();
}

void HistoryCardTrailing::applyFields() {
    // Icons are painted: only a changed state paints anew.
    const bool correct = m_fields.correct;
    if (m_shownCorrect != correct) {
        m_shownCorrect = correct;
        m_correctness->setIcon(correct ? checkCircleIcon(kGreen) : cancelCircleIcon(kRed));
        const QString correctness = correct ? QStringLiteral("Correct") : QStringLiteral("Wrong");
        m_correctness->setToolTip(correctness);
        m_correctness->setAccessibleName(correctness);
    }
    const bool visible = m_fields.detailsVisible;
    if (m_shownDetailsVisible != visible) {
        m_shownDetailsVisible = visible;
        m_details->setIcon(eyeIcon(visible ? kBlue : kGrey));
        const QString details =
            visible ? QStringLiteral("Hide phrase details") : QStringLiteral("Show phrase details");
        m_details->setToolTip(details);
        m_details->setAccessibleName(details);
    }
    // Disabling the button keeps a click from opening the menu during a multi-selection; openMenu
    // repeats the check for direct calls.
    m_options->setEnabled(!m_fields.selectionActive);
    // Marked stale on every apply, even when nothing shown changed: which callbacks are set
    // decides which entries exist.
    m_menuStale = true;
}

QMenu* HistoryCardTrailing::menu() {
    if (m_menuStale) {
        buildMenu();
    }
    return m_menu;
}

void HistoryCardTrailing::openMenu() {
    if (m_fields.selectionActive) {
        return;
    }
    QMenu* shown = menu();
    // The options button's bottom-left corner in global coordinates, so the menu opens just below
    // it.
    const QPoint at = m_options->mapToGlobal(QPoint(0, m_options->height()));
    if (!m_fields.showMenu) {
        popupWithinScreen(*shown, at);
        return;
    }
    // A throwing showMenu is caught by callGuarded, and no plain pop-up follows in its place.
    callGuarded([this, shown, at] { m_fields.showMenu(shown, at); }, "HistoryCardTrailing",
                "showMenu failed");
}

void HistoryCardTrailing::addEntry(const QString& key, QAction* action) {
    action->setObjectName(key);
    // The key is both the action's objectName, as menu() promises, and its data; triggering goes
    // through selectKey, so an entry acts only while the current fields still offer its key.
    action->setData(key);
    connect(action, &QAction::triggered, this, [this, key] { selectKey(key); });
}

// Must match buildMenu's order and conditions, since selectKey rejects any key missing here.
// Example: without onIForgot or the copy callbacks, with content set and the cue blank, the keys
// are select, cancel, unpostpone, toggle_correct and search_content.
std::vector<QString> HistoryCardTrailing::entryKeys() const {
    std::vector<QString> keys{QStringLiteral("select"), QStringLiteral("cancel"),
                              QStringLiteral("unpostpone")};
    if (m_fields.onIForgot) {
        keys.emplace_back(QStringLiteral("i_forgot"));
    }
    keys.emplace_back(QStringLiteral("toggle_correct"));
    if (m_fields.onCopyContent) {
        keys.emplace_back(QStringLiteral("copy_content"));
    }
    if (m_fields.onCopyCue) {
        keys.emplace_back(QStringLiteral("copy_cue"));
    }
    if (!isBlank(m_fields.content)) {
        keys.emplace_back(QStringLiteral("search_content"));
    }
    if (!isBlank(m_fields.cue)) {
        keys.emplace_back(QStringLiteral("search_cue"));
    }
    return keys;
}

void HistoryCardTrailing::buildMenu() {
    // Made at the first opening: a list holds a hundred rows whose menus
    // mostly never open, and a menu is a window of its own to make and to
    // destroy.
    if (m_menu == nullptr) {
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("historyCardMenu"));
        applyMenuStyle(*m_menu);
    }
    // Deletes the actions the menu owns, and their connections with them, before the entries are
    // added again from the current fields.
    m_menu->clear();
    m_menuStale = false;
    addEntry(QStringLiteral("select"), m_menu->addAction(QStringLiteral("Select (Ctrl+Click)")));
    addEntry(QStringLiteral("cancel"), m_menu->addAction(QStringLiteral("Undo answer")));
    addEntry(QStringLiteral("unpostpone"), m_menu->addAction(QStringLiteral("Unpostpone")));
    if (m_fields.onIForgot) {
        addEntry(QStringLiteral("i_forgot"), m_menu->addAction(QStringLiteral("I forgot")));
    }
    // The label names the opposite of the correctness shown when the menu was built.
    addEntry(QStringLiteral("toggle_correct"),
             m_menu->addAction(m_fields.correct ? QStringLiteral("Mark answer as wrong")
                                                : QStringLiteral("Mark answer as correct")));
    if (m_fields.onCopyContent) {
        addEntry(
            QStringLiteral("copy_content"),
            addMenuLabel(*m_menu, copyMenuLabel(m_fields.content, QStringLiteral("Copy content"))));
    }
    if (m_fields.onCopyCue) {
        addEntry(QStringLiteral("copy_cue"),
                 addMenuLabel(*m_menu, copyMenuLabel(m_fields.cue, QStringLiteral("Copy cue"))));
    }
    if (!isBlank(m_fields.content)) {
        addEntry(QStringLiteral("search_content"),
                 addMenuLabel(*m_menu, searchMenuLabel(*m_fields.content)));
    }
    if (!isBlank(m_fields.cue)) {
        addEntry(QStringLiteral("search_cue"),
                 addMenuLabel(*m_menu, searchMenuLabel(*m_fields.cue)));
    }
}

void HistoryCardTrailing::selectKey(const QString& key) {
    // Only keys of offered entries act. Read from the fields, not the menu:
    // rebuilding the menu here would delete the entry being triggered.
    const std::vector<QString> offered = entryKeys();
    if (std::find(offered.begin(), offered.end(), key) == offered.end()) {
        return;
    }
    if (key == QLatin1String("select")) {
        runCallbackGuarded(m_fields.onSelect);
    } else if (key == QLatin1String("cancel")) {
        runCallbackGuarded(m_fields.onCancel);
    } else if (key == QLatin1String("unpostpone")) {
        runCallbackGuarded(m_fields.onUnpostpone);
    } else if (key == QLatin1String("i_forgot")) {
        runCallbackGuarded(m_fields.onIForgot);
    } else if (key == QLatin1String("toggle_correct")) {
        runCallbackGuarded(m_fields.onToggleCorrect);
    } else if (key == QLatin1String("copy_content")) {
        runCallbackGuarded(m_fields.onCopyContent);
    } else if (key == QLatin1String("copy_cue")) {
        runCallbackGuarded(m_fields.onCopyCue);
    } else if (key == QLatin1String("search_content") || key == QLatin1String("search_cue")) {
        // A search key is offered only when its text is not blank, so the optional holds a value
        // here.
        const QString query =
            key == QLatin1String("search_content") ? *m_fields.content : *m_fields.cue;
        // Without onSearch the search entries are still offered, but choosing one does nothing.
        if (m_fields.onSearch) {
            runCallbackGuarded([this, query] { m_fields.onSearch(this, query); });
        }
    }
}

}  // namespace mivor::ui
