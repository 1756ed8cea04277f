/*
 * Builds a phrase card: a PhraseCard with a trailing row holding the eye and options buttons, plus
 * the phrase's metrics below it in the quick view. Each handler is read from m_actions when it
 * runs, copied, and called through callGuarded with a message naming the action. The options menu
 * is built into a fresh QMenu and shown through the navigator by a coroutine. The chosen action's
 * data string is then dispatched by runEntry with the actions copied when the menu opened.
 * m_openMenu tracks that menu so closeMenu and the destructor can hide it.
 */
#include "ui/practice/practice_phrase_card.h"

#include "core/white_space.h"
#include "ui/common/decode_phrase_answers.h"
#include "ui/common/guarded_start.h"
#include "ui/common/menu_labels.h"
#include "ui/common/painted_icons.h"
#include "ui/common/phrase_card.h"
#include "ui/common/phrase_metrics_section.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/opener_button.h"
#include "ui/foundation/phrase_copy_actions.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <memory>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kPracticePhraseCardLogger = "main";
const QColor kPhraseCardBlue(0x21, 0x96, 0xF3);
const QColor kPhraseCardGrey(0x75, 0x75, 0x75);

// Text of white space only counts as blank, so a cue of spaces gets no copy or search entry.
bool isBlankPhraseText(const std::string& text) {
    return core::trimWhiteSpace(text).empty();
}

// The tooltip also serves as the accessible name, since the button shows only an icon.
QToolButton* iconButton(const QIcon& icon, const QString& tooltip, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    // A click leaves the focus where it was; Tab reaches it.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The metrics of an expanded card; a history that cannot be read gives the
// grey line in its place.
QWidget* buildMetrics(const db::Phrase& phrase) {
    DecodedAnswers decoded = decodePhraseAnswers(phrase);
    if (decoded.failure) {
        return makeUnreadableHistoryLine(*decoded.failure);
    }
    return new PhraseMetricsSection(phrase, std::move(decoded.answers));
}

// card is read before the await without a check, so it must be alive when the coroutine starts.
// After the await it is checked again, since the card may go away while the menu is open. The
// coroutine owns the menu, which is destroyed when the coroutine returns.
QCoro::Task<void> showCardMenu(QPointer<PracticePhraseCard> card, QPointer<AppNavigator> navigator,
                               std::unique_ptr<QMenu> menu, QPoint where) {
    // The entries offered are the ones that run: the menu's close reaches
    // the host before the chosen entry does.
    const PracticePhraseCardActions offered = card->actions();
    QAction* chosen = co_await navigator->showMenu(menu.get(), where);
    if (chosen != nullptr && card) {
        card->runEntry(chosen->data().toString(), offered);
    }
}

}  // namespace

// The eye's colour and tooltip, and whether metrics are built, are fixed here from quickView;
// showing the other state takes a new card.
PracticePhraseCard::PracticePhraseCard(db::Phrase phrase, bool quickView, PracticePhraseCardActions actions,
                                       QWidget* parent)
    : QWidget(parent), m_phrase(std::move(phrase)), m_quickView(quickView), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("practicePhraseCard"));
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_eye = iconButton(eyeIcon(m_quickView ? kPhraseCardBlue : kPhraseCardGrey),
                       m_quickView ? tr("Hide phrase details") : tr("Show phrase details"),
                       QStringLiteral("practiceQuickViewButton"), trailing);
    // The handlers run as copies: the host may hand the card new actions
    // from inside one.
    connect(m_eye, &QToolButton::clicked, this, [this] {
        const std::function<void()> toggle = m_actions.onToggleQuickView;
        callGuarded(toggle, kPracticePhraseCardLogger, "Toggling the details failed");
    });
    m_options =
        iconButton(moreVertIcon(kPhraseCardGrey), tr("Options"), QStringLiteral("practiceCardOptions"), trailing);
    markOpensOnly(*m_options);
    connect(m_options, &QToolButton::clicked, this, [this] { openMenu(); });
    row->addWidget(m_eye);
    row->addWidget(m_options);

    PhraseCardFields fields;
    fields.phrase = m_phrase;
    fields.trailing = trailing;
    fields.margin = QMargins(0, 6, 0, 6);
    fields.borderRadius = 16;
    fields.showContent = m_quickView;
    // The open handler is read again on each tap, and the tap does nothing while it is empty. The
    // copy keeps the handler alive if it replaces the card's actions.
    fields.onTap = [this] {
        if (m_actions.onOpenPhrase) {
            const auto open = m_actions.onOpenPhrase;
            callGuarded([this, &open] { open(this, m_phrase); }, kPracticePhraseCardLogger,
                        "Opening the phrase failed");
        }
    };
    if (m_quickView) {
        fields.children.push_back(buildMetrics(m_phrase));
    }
    m_card = new PhraseCard(std::move(fields), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_card);
}

QStringList PracticePhraseCard::buildMenu(QMenu& menu) const {
    QStringList values;
    const auto add = [&menu, &values](QAction* action, const QString& value) {
        action->setData(value);
        action->setObjectName(value);
        values.push_back(value);
    };
    QAction* forgot = menu.addAction(tr("I forgot"));
    forgot->setEnabled(static_cast<bool>(m_actions.onIForgot));
    add(forgot, QStringLiteral("i_forgot"));
    const QString content = QString::fromStdString(m_phrase.content);
    const QString cue = QString::fromStdString(m_phrase.cue);
    if (!isBlankPhraseText(m_phrase.content)) {
        add(addMenuLabel(menu, copyMenuLabel(content, QStringLiteral("Copy content"))),
            QStringLiteral("copy_content"));
    }
    if (!isBlankPhraseText(m_phrase.cue)) {
        add(addMenuLabel(menu, copyMenuLabel(cue, QStringLiteral("Copy cue"))), QStringLiteral("copy_cue"));
    }
    if (m_actions.onOpenSearch && !isBlankPhraseText(m_phrase.content)) {
        add(addMenuLabel(menu, searchMenuLabel(content)), QStringLiteral("search_content"));
    }
    if (m_actions.onOpenSearch && !isBlankPhraseText(m_phrase.cue)) {
        add(addMenuLabel(menu, searchMenuLabel(cue)), QStringLiteral("search_cue"));
    }
    return values;
}

void PracticePhraseCard::setActions(PracticePhraseCardActions actions) {
    m_actions = std::move(actions);
}

void PracticePhraseCard::runEntry(const QString& value) const {
    runEntry(value, m_actions);
}

// An unknown value does nothing, and the copy entries need no handler. The search query is the
// stored text as it is, untrimmed.
void PracticePhraseCard::runEntry(const QString& value, PracticePhraseCardActions actions) const {
    if (value == QStringLiteral("i_forgot")) {
        callGuarded(actions.onIForgot, kPracticePhraseCardLogger, "I forgot failed");
    } else if (value == QStringLiteral("copy_content")) {
        copyPhraseContent(m_phrase);
    } else if (value == QStringLiteral("copy_cue")) {
        copyPhraseCue(m_phrase);
    } else if (value == QStringLiteral("search_content") || value == QStringLiteral("search_cue")) {
        if (!actions.onOpenSearch) {
            return;
        }
        const std::string query = value == QStringLiteral("search_content") ? m_phrase.content : m_phrase.cue;
        AppNavigator* navigator = AppNavigator::of(this);
        callGuarded([&actions, navigator, query] { actions.onOpenSearch(navigator, query); },
                    kPracticePhraseCardLogger, "Opening the search failed");
    }
}

// Without a navigator for this widget no menu opens. The menu appears at the bottom-left corner of
// the options button, in global coordinates.
void PracticePhraseCard::openMenu() {
    AppNavigator* navigator = AppNavigator::of(this);
    if (navigator == nullptr) {
        return;
    }
    const QPoint where = m_options->mapToGlobal(QPoint(0, m_options->height()));
    auto menu = std::make_unique<QMenu>();
    applyMenuStyle(*menu);
    menu->setObjectName(QStringLiteral("practicePhraseCardMenu"));
    buildMenu(*menu);
    // The QPointer goes null when the coroutine destroys the menu, so closeMenu never touches a
    // freed menu.
    m_openMenu = menu.get();
    startGuarded(showCardMenu(QPointer<PracticePhraseCard>(this), QPointer<AppNavigator>(navigator),
                              std::move(menu), where),
                 kPracticePhraseCardLogger, "The phrase menu failed");
}

void PracticePhraseCard::closeMenu() {
    if (m_openMenu) {
        m_openMenu->hide();
    }
}

// Hiding the menu leaves nothing of this card on screen, and the coroutine's check of its card
// pointer keeps any chosen entry from running.
PracticePhraseCard::~PracticePhraseCard() {
    closeMenu();
}

}  // namespace mivor::ui
