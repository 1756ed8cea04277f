#pragma once

// One practice phrase as a card: the cue (and, expanded, the content and the
// phrase's metrics) with an eye button for the details and an options menu
// ("I forgot", the copies and, where a search is offered, the searches).
// The menu opens through the navigator as a route, so closing it counts as
// a return to the screen; it closes, choosing nothing, when its card is
// replaced (a new draw). The card keeps nothing of its own beyond what its
// host hands it: the host hands the actions again whenever they change, and
// each control calls the ones it finds then, except that a menu's chosen
// entry runs with the actions the card had when the menu opened. Interface
// thread only.

#include "database/rows/phrase.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

class QToolButton;

namespace mivor::ui {

class AppNavigator;
class PhraseCard;

// What a card's controls call; empty handlers drop their entries (see
// buildMenu).
struct PracticePhraseCardActions {
    std::function<void()> onToggleQuickView;
    // Empty: the "I forgot" entry is shown disabled.
    std::function<void()> onIForgot;
    std::function<void(QWidget* context, const db::Phrase& phrase)> onOpenPhrase;
    // Empty: no search entries.
    std::function<void(AppNavigator* navigator, const std::string& initialQuery)> onOpenSearch;
};

class PracticePhraseCard : public QWidget {
    Q_OBJECT

public:
    PracticePhraseCard(db::Phrase phrase, bool quickView, PracticePhraseCardActions actions,
                       QWidget* parent = nullptr);
    // Closes its menu, if open.
    ~PracticePhraseCard() override;

    const db::Phrase& phrase() const { return m_phrase; }
    const PracticePhraseCardActions& actions() const { return m_actions; }
    // The host's actions now; a menu already open keeps those it opened with.
    void setActions(PracticePhraseCardActions actions);
    PhraseCard* card() const { return m_card; }
    QToolButton* eyeButton() const { return m_eye; }
    QToolButton* optionsButton() const { return m_options; }

    // Fills `menu` with the card's entries, each action's data its value
    // ("i_forgot", "copy_content", "copy_cue", "search_content",
    // "search_cue"); returns the values in order.
    QStringList buildMenu(QMenu& menu) const;
    // Runs the entry of `value` with the card's actions now.
    void runEntry(const QString& value) const;
    // Runs the entry of `value` with `actions`: those of the card when the
    // menu it was chosen from opened. Taken by value: the host may hand the
    // card new actions from inside the one that runs.
    void runEntry(const QString& value, PracticePhraseCardActions actions) const;
    // Opens the menu through the navigator and runs the chosen entry with
    // the actions of this moment: the menu's close is a return to the
    // screen, which may take the card's actions away before the entry runs.
    void openMenu();
    // Closes the menu opened from this card, choosing nothing: the card is
    // being replaced, and what the menu offers belongs to the phrase it
    // showed.
    void closeMenu();

private:
    db::Phrase m_phrase;
    bool m_quickView;
    PracticePhraseCardActions m_actions;
    PhraseCard* m_card = nullptr;
    QToolButton* m_eye = nullptr;
    QToolButton* m_options = nullptr;
    QPointer<QMenu> m_openMenu;
};

}  // namespace mivor::ui
