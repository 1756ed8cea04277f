// The dictionary dialog. Its own state is the chosen word or phrase mode,
// the last chosen word and the chosen dictionary; everything it shows in
// the article area is derived from that and the opener's lookup state at
// every change of either.

#include "ui/dictionary/dict_dialog.h"

#include "core/app_logger.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/guarded_start.h"
#include "ui/common/palette_follower.h"
#include "ui/common/primary_clipboard.h"
#include "ui/common/primary_clipboard_selection_area.h"
#include "ui/common/scroll_controller.h"
#include "ui/common/selectable_text.h"
#include "ui/dictionary/article_wrap.h"
#include "ui/dictionary/dictionary_icons.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/dialog_route.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/return_key.h"
#include "ui/input_history/flow_layout.h"
#include "ui/navigation/navigation_icons.h"
#include "ui/speech/tts_play_button.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

// Names the logger under which callGuarded and startGuarded report any callback or task of this
// dialog that fails.
constexpr const char* kDictDialogLogger = "mivor_dict_dialog";
// The article area asks for this share of the window's height, never less than kAreaMinHeight; see
// articleAreaHeightFor.
constexpr double kAreaShare = 0.6;
constexpr int kAreaMinHeight = 150;
// kSliderGap is the space above the slider when it sits below the controls row; kAreaGap is added
// above the article area only when a slider exists.
constexpr int kSliderGap = 8;
constexpr int kAreaGap = 13;
constexpr int kControlIconSize = 22;

// Chosen in refreshArea when the dialog has no dictionaries: this text when the deck lacks a
// source or target language, the next one when both are set.
constexpr const char* kNoDictionaries =
    "Dictionaries become available once you set source and target languages for this deck.";
constexpr const char* kNoDictionariesForDeck = "No dictionaries available for this deck.";
constexpr const char* kPressADictionary = "Press a dictionary button to look up this phrase.";
constexpr const char* kLookupFailed = "Lookup failed. Please try again.";
constexpr const char* kNoArticle = "No article found for this word.";

// Compares entry by entry in order, so equal contents in a different order count as different;
// each entry's message part is compared by its serialized bytes rather than field by field.
bool articlesEqual(const app::ArticleMap& a, const app::ArticleMap& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || a[i].second.SerializeAsString() != b[i].second.SerializeAsString()) {
            return false;
        }
    }
    return true;
}

// The article area: asks for its height, yields when the dialog has less
// room.
class ArticleArea final : public QStackedWidget {
public:
    // updateGeometry makes the enclosing layouts ask again for sizeHint, which reports the new
    // height.
    void setHeightHint(int height) {
        m_height = height;
        setMaximumHeight(height);
        updateGeometry();
    }
    int heightHint() const { return m_height; }
    QSize sizeHint() const override { return QSize(QStackedWidget::sizeHint().width(), m_height); }
    QSize minimumSizeHint() const override { return QSize(QStackedWidget::minimumSizeHint().width(), 0); }
    // Its height is its own, not that of a wrapping message inside.
    bool hasHeightForWidth() const override { return false; }

private:
    // Holds the height last set through setHeightHint; it starts at kAreaMinHeight until
    // applyWindowSize runs.
    int m_height = kAreaMinHeight;
};

// Each control is a fixed 40 by 40 square, the same size as the speech slot, so the controls row
// keeps an even rhythm; the tip doubles as the accessible name.
QToolButton* controlButton(const QString& objectName, const QString& tip, const QIcon& icon) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(icon);
    button->setIconSize(QSize(kControlIconSize, kControlIconSize));
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    return button;
}

// The text is taken by value so that the coroutine frame holds its own copy while it waits on the
// clipboard; the notice is shown only after the copy has completed.
QCoro::Task<void> copyAndTell(QString text, bool phraseMode) {
    co_await PrimaryClipboard::copyToAll(std::move(text));
    InfoNotifier::showInfo(phraseMode ? "Phrase copied." : "Word copied.");
}

}  // namespace

// Two states without articles are equal once their flags agree; when both hold articles, the lists
// are compared with articlesEqual.
bool operator==(const DictLookupState& a, const DictLookupState& b) {
    if (a.awaitingExplicitRequest != b.awaitingExplicitRequest || a.lookupFailed != b.lookupFailed ||
        a.articles.has_value() != b.articles.has_value()) {
        return false;
    }
    return !a.articles || articlesEqual(*a.articles, *b.articles);
}

// For example, an 800 pixel window gives 480, while a 200 pixel window gives 120, which is raised
// to 150.
int DictDialog::articleAreaHeightFor(int windowHeight) {
    return std::max(static_cast<int>(kAreaShare * windowHeight), kAreaMinHeight);
}

DictDialog::DictDialog(DictDialogConfig config, AppNavigator* navigator, QWidget* parent)
    : QDialog(parent), m_config(std::move(config)), m_navigator(navigator) {
    setObjectName(QStringLiteral("dictDialog"));
    setWindowTitle(QString::fromStdString(m_config.phraseText));
    setModal(true);
    // Its resizes drive applyWindowSize through the event filter; when there is no parent, fixed
    // fallback sizes are used instead.
    m_window = parent != nullptr ? parent->window() : nullptr;

    // Start: the tapped word, else the first word; the first dictionary.
    m_tokens = core::tokenizePhraseForDisplay(m_config.phraseText);
    const auto isWord = [](const core::DisplayToken& token) { return std::holds_alternative<core::WordToken>(token); };
    // When the tapped key matches no word token, m_selectedIndex stays negative and m_lastWordKey
    // stays empty, so the fallback below picks the first word instead.
    if (!m_config.initialLookupKey.empty()) {
        for (std::size_t i = 0; i < m_tokens.size(); ++i) {
            const auto* word = std::get_if<core::WordToken>(&m_tokens[i]);
            if (word != nullptr && word->lookupKey == m_config.initialLookupKey) {
                m_selectedIndex = static_cast<int>(i);
                m_lastWordKey = m_config.initialLookupKey;
                break;
            }
        }
    }
    if (m_selectedIndex < 0) {
        const auto first = std::find_if(m_tokens.begin(), m_tokens.end(), isWord);
        // A phrase with no word tokens leaves the index at -1, and selectedKey then returns an
        // empty key.
        m_selectedIndex = first == m_tokens.end() ? -1 : static_cast<int>(first - m_tokens.begin());
    }
    if (!m_config.dictionaries.empty()) {
        m_selectedDictionaryUuid = m_config.dictionaries.front().dictionary_uuid();
    }

    auto* column = new QWidget;
    m_column = column;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    buildTitle(columnLayout);
    columnLayout->addSpacing(12);
    columnLayout->addWidget(buildControls());
    m_sliderBelow = new QVBoxLayout;
    m_sliderBelow->setContentsMargins(0, 0, 0, 0);
    m_sliderBelow->setSpacing(0);
    columnLayout->addLayout(m_sliderBelow);
    // m_slider is created inside buildControls, so this test only works after that call has run.
    if (m_slider != nullptr) {
        columnLayout->addSpacing(kAreaGap);
    }
    columnLayout->addWidget(buildArea(), 1);

    // Keyboard scrolling acts on the article text; the selection area wraps the whole column,
    // which is what the key handler passes on.
    auto* scrollController = new ScrollController(this);
    scrollController->attach(m_article);
    auto* keys = new NavigateOnKeys(scrollController, new PrimaryClipboardSelectionArea(column), nullptr,
                                    QStringLiteral("DictDialog"));

    auto* buttons = new QDialogButtonBox;
    m_buttons = buttons;
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    closesDialogAtReturn(*close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 12);
    layout->setSpacing(8);
    layout->addWidget(keys, 1);
    layout->addWidget(buttons);

    // Two resize sources are watched: the window, for the area height and the layout of the
    // controls, and the article viewport, for rewrapping; eventFilter tells them apart.
    if (m_window) {
        m_window->installEventFilter(this);
    }
    m_article->viewport()->installEventFilter(this);
    // Must run before refresh: it fills the controls row and sets the area's height before any
    // content is shown.
    applyWindowSize();
    if (m_config.lookupState) {
        // Any change of the opener's lookup state redraws only the area; the title depends on the
        // dialog's own state alone.
        m_stateListener = m_config.lookupState->addListener([this](const DictLookupState&) { refreshArea(); });
    }
    refresh();
}

// The listener captures this, so it has to be removed before the dialog goes away while the lookup
// state lives on.
DictDialog::~DictDialog() {
    if (m_config.lookupState) {
        m_config.lookupState->removeListener(m_stateListener);
    }
}

void DictDialog::buildTitle(QBoxLayout* into) {
    auto* title = new QWidget;
    title->setObjectName(QStringLiteral("dictDialogTitle"));
    auto* flow = new FlowLayout(title, 4, 0);
    QFont font = title->font();
    font.setPixelSize(22);
    // m_wordButtons and m_wordTokenIndex are filled in step, so entry i of the first belongs to
    // token index i of the second; colourWords relies on this pairing.
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        if (const auto* word = std::get_if<core::WordToken>(&m_tokens[i])) {
            auto* button = new QPushButton(QString::fromStdString(word->displayText));
            button->setObjectName(QStringLiteral("dictDialogWord"));
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            // Reached by Tab; a click on a word leaves the focus where it is.
            button->setFocusPolicy(Qt::TabFocus);
            button->setFont(font);
            const int index = static_cast<int>(i);
            connect(button, &QPushButton::clicked, this, [this, index] { tapWord(index); });
            flow->addWidget(button);
            m_wordButtons.push_back(button);
            m_wordTokenIndex.push_back(index);
        } else {
            // Each token that is not a word is treated as a gap token and shown as plain text, so
            // its characters are never read as markup.
            auto* gap = new QLabel(QString::fromStdString(std::get<core::GapToken>(m_tokens[i]).text));
            gap->setTextFormat(Qt::PlainText);
            gap->setFont(font);
            flow->addWidget(gap);
        }
    }
    into->addWidget(title);
}

QWidget* DictDialog::buildControls() {
    auto* group = new QWidget;
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(4);
    m_openInSearch = controlButton(QStringLiteral("dictOpenInSearch"), QStringLiteral("Open in Search"),
                                   navigationIcon(NavigationGlyph::search));
    connect(m_openInSearch, &QToolButton::clicked, this, [this] { openInSearch(); });
    m_externalSources = controlButton(QStringLiteral("dictExternalSources"),
                                      QStringLiteral("Open in external sources"), QIcon());
    followPaletteIcon(*m_externalSources, QPalette::ButtonText,
                      [](const QColor& colour) { return globeIcon(colour); });
    connect(m_externalSources, &QToolButton::clicked, this, [this] { openExternalSources(); });
    // The speech button for the active query in the deck's language; it
    // hides itself for an empty query or an unsupported language.
    m_speechSlot = new QWidget;
    m_speechSlot->setObjectName(QStringLiteral("dictSpeechSlot"));
    auto* speechLayout = new QHBoxLayout(m_speechSlot);
    speechLayout->setContentsMargins(0, 0, 0, 0);
    if (m_config.ttsController != nullptr) {
        m_speech = new TtsPlayButton(m_config.ttsController, QStringLiteral("Play audio"));
        m_speech->setObjectName(QStringLiteral("dictSpeech"));
        speechLayout->addWidget(m_speech);
        // The slot keeps its place while the button hides itself, so the
        // row does not jump between words.
        m_speechSlot->setFixedSize(40, 40);
    } else {
        m_speechSlot->setFixedSize(0, 0);
    }
    m_copy = controlButton(QStringLiteral("dictCopy"), QStringLiteral("Copy"), QIcon());
    followPaletteIcon(*m_copy, QPalette::ButtonText,
                      [](const QColor& colour) { return copyIcon(colour); });
    connect(m_copy, &QToolButton::clicked, this, [this] { copyActiveQuery(); });
    for (QWidget* control : {static_cast<QWidget*>(m_openInSearch), static_cast<QWidget*>(m_externalSources),
                             m_speechSlot, static_cast<QWidget*>(m_copy)}) {
        groupLayout->addWidget(control);
    }
    // Fixing the group at its natural size lets the scroll area around it scroll sideways when the
    // row is too narrow, rather than squeezing the buttons.
    group->setFixedSize(group->sizeHint());

    m_controlsGroup = new QScrollArea;
    m_controlsGroup->setObjectName(QStringLiteral("dictControlsGroup"));
    m_controlsGroup->setFrameShape(QFrame::NoFrame);
    // Its buttons are the stops of the keyboard, the view none.
    m_controlsGroup->setFocusPolicy(Qt::NoFocus);
    m_controlsGroup->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_controlsGroup->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_controlsGroup->setWidget(group);
    m_controlsGroup->setMinimumWidth(40);
    // Room for the horizontal scroll bar is reserved up front, so the bar showing up in a narrow
    // window does not cover the buttons.
    m_controlsGroup->setFixedHeight(group->height() + m_controlsGroup->horizontalScrollBar()->sizeHint().height());

    m_switch = new QWidget;
    m_switch->setObjectName(QStringLiteral("dictModeSwitch"));
    m_switch->setToolTip(QStringLiteral("Look up a single word or the whole phrase"));
    auto* switchLayout = new QHBoxLayout(m_switch);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->setSpacing(0);
    auto* segments = new QButtonGroup(m_switch);
    segments->setExclusive(true);
    // The lambda captures segments and switchLayout by reference; it is only called within this
    // method, while both of them still exist.
    const auto segment = [&](const QString& label, bool phrase) {
        auto* button = new QToolButton;
        button->setObjectName(phrase ? QStringLiteral("dictPhraseSegment") : QStringLiteral("dictWordSegment"));
        button->setText(label);
        button->setCheckable(true);
        button->setToolTip(m_switch->toolTip());
        button->setFixedHeight(32);
        button->setMinimumWidth(56);
        segments->addButton(button);
        switchLayout->addWidget(button);
        // A click on the segment already checked also reaches chooseMode, which then just restores
        // the check marks through refreshTitle.
        connect(button, &QToolButton::clicked, this, [this, phrase] { chooseMode(phrase); });
        return button;
    };
    m_wordSegment = segment(QStringLiteral("word"), false);
    m_phraseSegment = segment(QStringLiteral("phrase"), true);

    if (!m_config.dictionaries.empty()) {
        SearchSourceSliderConfig slider;
        slider.dictionaries = m_config.dictionaries;
        slider.activeLookupUuid = m_selectedDictionaryUuid;
        slider.onLookupSelected = [this](const dict::v1::Dictionary& dictionary) { chooseDictionary(dictionary); };
        slider.hideDeckButton = true;
        slider.lookupOnly = true;
        // Without dictionaries no slider exists; everything that places or orders it has to handle
        // a null pointer.
        m_slider = new SearchSourceSlider(std::move(slider));
    }

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("dictControlsRow"));
    m_controlsRow = new QHBoxLayout(row);
    m_controlsRow->setContentsMargins(0, 0, 0, 0);
    m_controlsRow->setSpacing(8);
    // The controls join the keyboard's chain here, below the title, before
    // "Close" and its button box join it; laid out only once the window's
    // shape is known, they would join after both, and Tab from the title,
    // passing the box, would go straight to "Close".
    for (QWidget* control : {static_cast<QWidget*>(m_controlsGroup), static_cast<QWidget*>(m_slider), m_switch}) {
        if (control != nullptr) {
            control->setParent(row);
        }
    }
    return row;
}

QWidget* DictDialog::buildArea() {
    auto* area = new ArticleArea;
    area->setObjectName(QStringLiteral("dictArticleArea"));
    m_area = area;

    m_messagePage = new QWidget;
    auto* messageLayout = new QVBoxLayout(m_messagePage);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    m_message = new SelectableText;
    m_message->setObjectName(QStringLiteral("dictAreaMessage"));
    messageLayout->addWidget(m_message);
    messageLayout->addStretch(1);

    auto* busyPage = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyPage);
    m_busy = new BusyIndicator;
    m_busy->setObjectName(QStringLiteral("dictAreaBusy"));
    busyLayout->addWidget(m_busy, 0, Qt::AlignCenter);

    m_failurePage = new QWidget;
    auto* failureLayout = new QVBoxLayout(m_failurePage);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->setSpacing(0);
    auto* failure = new SelectableText(QString::fromLatin1(kLookupFailed));
    failure->setObjectName(QStringLiteral("dictAreaFailure"));
    failureLayout->addWidget(failure);
    failureLayout->addSpacing(8);
    m_retry = new QPushButton(QStringLiteral("Retry"));
    m_retry->setObjectName(QStringLiteral("dictRetry"));
    m_retry->setFlat(true);
    m_retry->setAutoDefault(false);
    // The mode is read at the moment of the click, so the retry asks again for whatever mode the
    // dialog shows when Retry is pressed.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_config.onRetry) {
            const bool phrase = m_phraseMode;
            callGuarded([this, phrase] { m_config.onRetry(phrase); }, kDictDialogLogger, "Retry failed");
        }
    });
    failureLayout->addWidget(m_retry, 0, Qt::AlignLeft);
    failureLayout->addStretch(1);

    m_article = new QPlainTextEdit;
    m_article->setObjectName(QStringLiteral("dictArticleText"));
    m_article->setReadOnly(true);
    m_article->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_article->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_article->setFrameShape(QFrame::NoFrame);
    m_article->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_article->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_article->document()->setDocumentMargin(0);

    for (QWidget* page : {m_messagePage, busyPage, m_failurePage, static_cast<QWidget*>(m_article)}) {
        m_area->addWidget(page);
    }
    return m_area;
}

// The event is always passed on to QDialog's filter, so watching it never swallows the resize.
bool DictDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == m_window.data()) {
            applyWindowSize();
        } else if (m_article != nullptr && watched == m_article->viewport()) {
            rewrapArticle();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DictDialog::applyWindowSize() {
    // With no window the dialog assumes 1280 by 800, which is landscape.
    const QSize window = m_window ? m_window->size() : QSize(1280, 800);
    static_cast<ArticleArea*>(m_area)->setHeightHint(articleAreaHeightFor(window.height()));
    const bool landscape = window.width() > window.height();
    // The row is rebuilt only on the first call, when it is still empty, or when the orientation
    // flips; any other resize only changes the size.
    if (m_controlsRow->count() > 0 && landscape == m_landscape) {
        resizeToWindow();
        return;
    }
    m_landscape = landscape;
    while (m_controlsRow->count() > 0) {
        // takeAt hands back layout items; deleting them removes the items and spacers, while the
        // widgets stay alive under their parent and are added again below.
        delete m_controlsRow->takeAt(0);
    }
    if (m_slider != nullptr) {
        // The slider is detached first so that deleting what is left in the layout removes only
        // the gap spacing.
        m_sliderBelow->removeWidget(m_slider);
        while (m_sliderBelow->count() > 0) {
            delete m_sliderBelow->takeAt(0);
        }
    }
    if (m_landscape && m_slider != nullptr) {
        m_controlsGroup->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // In a wide window the buttons keep their full width and the slider takes whatever is left
        // through its stretch.
        m_controlsGroup->setMaximumWidth(m_controlsGroup->widget()->width());
        m_controlsRow->addWidget(m_controlsGroup);
        m_controlsRow->addWidget(m_slider, 1);
    } else {
        // In a tall window the button strip spreads across the row and scrolls if needed, and the
        // slider moves to its own line below, after the gap.
        m_controlsGroup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_controlsGroup->setMaximumWidth(QWIDGETSIZE_MAX);
        m_controlsRow->addWidget(m_controlsGroup, 1);
        if (m_slider != nullptr) {
            m_sliderBelow->addSpacing(kSliderGap);
            m_sliderBelow->addWidget(m_slider);
        }
    }
    m_controlsRow->addWidget(m_switch, 0, Qt::AlignVCenter);
    // Tab follows the reading order: the sources beside the switch in a
    // wide window, below it in a tall one.
    std::vector<QWidget*> order{m_copy};
    // The slider's source buttons are found by looking up its child buttons, in the order that
    // findChildren reports them.
    const QList<QAbstractButton*> sources =
        m_slider != nullptr ? m_slider->findChildren<QAbstractButton*>() : QList<QAbstractButton*>();
    if (m_landscape) {
        order.insert(order.end(), sources.begin(), sources.end());
    }
    order.push_back(m_wordSegment);
    order.push_back(m_phraseSegment);
    if (!m_landscape) {
        order.insert(order.end(), sources.begin(), sources.end());
    }
    // Each pair of neighbours is chained in turn, starting from the copy button, so Tab moves
    // through the list in order.
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    resizeToWindow();
}

void DictDialog::resizeToWindow() {
    // The area's new hint must reach the column's cached one.
    m_column->layout()->invalidate();
    // The width is the window's minus 48, capped at 960, and never below 320: a 1280 window gives
    // 960, a 600 window gives 552, and a 300 window gives 252, which is raised to 320.
    const int width = m_window ? std::min(m_window->width() - 48, 960) : 720;
    // The selection area and the key anchor around the column give no size
    // hint of their own: the column's, with the dialog's margins and the
    // buttons, is the height wanted.
    const QMargins margins = layout() != nullptr ? layout()->contentsMargins() : QMargins();
    const int wanted = m_column->sizeHint().height() + m_buttons->sizeHint().height() + margins.top() +
                       margins.bottom() + (layout() != nullptr ? layout()->spacing() : 0);
    // The height is never more than the window's own; whatever does not fit is taken from the
    // article area, whose minimum height is 0.
    const int height = m_window ? std::min(wanted, m_window->height()) : wanted;
    resize(std::max(width, 320), height);
}

std::string DictDialog::selectedKey() const {
    // Returns an empty key when there are no words or the chosen token is not a word.
    if (m_selectedIndex < 0 || m_selectedIndex >= static_cast<int>(m_tokens.size())) {
        return {};
    }
    const auto* word = std::get_if<core::WordToken>(&m_tokens[static_cast<std::size_t>(m_selectedIndex)]);
    return word != nullptr ? word->lookupKey : std::string();
}

std::string DictDialog::activeQuery() const {
    return m_phraseMode ? m_config.phraseText : selectedKey();
}

void DictDialog::tapWord(int tokenIndex) {
    // at() throws for an index outside the tokens; the indices used here come from the word
    // buttons built in buildTitle.
    const auto* word = std::get_if<core::WordToken>(&m_tokens.at(static_cast<std::size_t>(tokenIndex)));
    if (word == nullptr) {
        return;
    }
    const bool wasPhrase = m_phraseMode;
    m_phraseMode = false;
    m_selectedIndex = tokenIndex;
    m_lastWordKey = word->lookupKey;
    // The scroll bars are reset before refresh because rewrapArticle keeps their current values;
    // resetting after would be undone by the new text.
    resetArticleScroll();
    refresh();
    const std::string key = word->lookupKey;
    if (m_config.onWordSelected) {
        callGuarded([this, &key] { m_config.onWordSelected(key); }, kDictDialogLogger, "Word choice failed");
    }
    // The opener hears about word mode only when the tap actually left phrase mode; the word
    // choice itself is reported on every tap.
    if (wasPhrase && m_config.onWordMode) {
        callGuarded(m_config.onWordMode, kDictDialogLogger, "Word mode failed");
    }
}

void DictDialog::chooseMode(bool phraseMode) {
    // Choosing the mode that is already on changes nothing but re-checks the segments.
    if (phraseMode == m_phraseMode) {
        refreshTitle();
        return;
    }
    if (phraseMode) {
        m_phraseMode = true;
        resetArticleScroll();
        refresh();
        if (m_config.onPhraseMode) {
            callGuarded(m_config.onPhraseMode, kDictDialogLogger, "Phrase mode failed");
        }
        return;
    }
    // The word to come back to is the last chosen word when it is still among the tokens, and
    // otherwise the first word.
    int found = -1;
    int firstWord = -1;
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        const auto* word = std::get_if<core::WordToken>(&m_tokens[i]);
        if (word == nullptr) {
            continue;
        }
        if (firstWord < 0) {
            firstWord = static_cast<int>(i);
        }
        if (m_lastWordKey && word->lookupKey == *m_lastWordKey) {
            found = static_cast<int>(i);
            break;
        }
    }
    const int index = found >= 0 ? found : firstWord;
    if (index < 0) {
        // No word to return to: phrase mode stays.
        refreshTitle();
        return;
    }
    m_phraseMode = false;
    m_selectedIndex = index;
    // Taken again from the token so that m_lastWordKey is set even when no earlier word was known.
    m_lastWordKey = selectedKey();
    refresh();
    const std::string key = *m_lastWordKey;
    if (m_config.onWordSelected) {
        callGuarded([this, &key] { m_config.onWordSelected(key); }, kDictDialogLogger, "Word choice failed");
    }
    if (m_config.onWordMode) {
        callGuarded(m_config.onWordMode, kDictDialogLogger, "Word mode failed");
    }
}

void DictDialog::chooseDictionary(const dict::v1::Dictionary& dictionary) {
    // The slider gets a copy of its configuration with the new active dictionary, so the pressed
    // button is shown as active.
    m_selectedDictionaryUuid = dictionary.dictionary_uuid();
    if (m_slider != nullptr) {
        SearchSourceSliderConfig slider = m_slider->config();
        slider.activeLookupUuid = m_selectedDictionaryUuid;
        m_slider->setConfig(std::move(slider));
    }
    // The query is taken when the button is pressed, which is the word or the phrase depending on
    // the current mode.
    const std::string query = activeQuery();
    if (m_config.onDictionarySelected) {
        callGuarded([&] { m_config.onDictionarySelected(dictionary, query); }, kDictDialogLogger,
                    "Dictionary choice failed");
    }
}

void DictDialog::openInSearch() {
    const std::string query = activeQuery();
    if (m_config.onOpenInSearch) {
        callGuarded([&] { m_config.onOpenInSearch(m_navigator.data(), query); }, kDictDialogLogger,
                    "Open in Search failed");
    }
    // The new page is on top by now; the dialog's route leaves from below
    // it.
    done(QDialog::Accepted);
}

void DictDialog::openExternalSources() {
    // It runs as a guarded task, so a failure is logged and not thrown into the click handler.
    startGuarded(showExternalSourcesDialog(this, QString::fromStdString(activeQuery()), m_config.deckLanguage,
                                           m_config.targetLanguages, m_config.urlOpener),
                 kDictDialogLogger, "External sources failed");
}

void DictDialog::copyActiveQuery() {
    startGuarded(copyAndTell(QString::fromStdString(activeQuery()), m_phraseMode), kDictDialogLogger, "Copy failed");
}

void DictDialog::refresh() {
    refreshTitle();
    refreshArea();
}

void DictDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The colours are read from appColorScheme, not from the palette, so they are applied again on
    // each palette change.
    if (event->type() == QEvent::PaletteChange) {
        // A change of theme reaches the dialog as a change of palette, by
        // which time the theme mode is the new one.
        colourWords();
    }
}

void DictDialog::colourWords() {
    const ColorScheme colours = appColorScheme();
    for (std::size_t i = 0; i < m_wordButtons.size(); ++i) {
        // In phrase mode every word is marked as chosen; in word mode only the selected one is.
        const bool chosen = m_phraseMode || m_wordTokenIndex[i] == m_selectedIndex;
        m_wordButtons[i]->setStyleSheet(
            QStringLiteral("QPushButton { border: none; padding: 0; color: %1; font-weight: %2; }")
                .arg((chosen ? colours.primary : colours.secondary).name(), chosen ? QStringLiteral("bold")
                                                                                    : QStringLiteral("normal")));
        // The flag is also kept as a dynamic property, next to the inline style.
        m_wordButtons[i]->setProperty("chosen", chosen);
    }
}

void DictDialog::refreshTitle() {
    colourWords();
    m_wordSegment->setChecked(!m_phraseMode);
    m_phraseSegment->setChecked(m_phraseMode);
    if (m_speech != nullptr) {
        // The speech button follows the active query, so it speaks the whole phrase in phrase mode
        // and the chosen word otherwise.
        m_speech->setSource(QString::fromStdString(activeQuery()), QString::fromStdString(m_config.deckLanguage));
    }
}

QString DictDialog::areaText() const {
    // Returns an empty string for the busy, failure and article pages, even though the failure
    // page shows text too.
    return m_area->currentWidget() == m_messagePage ? m_message->text() : QString();
}

int DictDialog::articleAreaHeight() const {
    return static_cast<const ArticleArea*>(m_area)->heightHint();
}

// The cases are checked in a fixed order: no dictionaries, waiting for an explicit request, still
// loading, failed, and then the article itself.
void DictDialog::refreshArea() {
    static const DictLookupState kNoLookup;
    const DictLookupState& state = m_config.lookupState ? m_config.lookupState->value() : kNoLookup;
    // Each message face sets m_face before it switches page; rewrapArticle reads m_face to skip
    // work while no article is shown.
    const auto showMessage = [this](const char* text, bool italic, AreaFace face) {
        m_face = face;
        m_message->setText(QString::fromUtf8(text));
        QFont font = m_message->font();
        font.setItalic(italic);
        m_message->setFont(font);
        m_area->setCurrentWidget(m_messagePage);
    };
    if (m_config.dictionaries.empty()) {
        // A deck with both languages needs nothing more from the user: the
        // service offers none for them, or the list could not be fetched
        // (which the list does not tell apart).
        const bool languagesSet = !m_config.deckLanguage.empty() && !m_config.targetLanguages.empty();
        showMessage(languagesSet ? kNoDictionariesForDeck : kNoDictionaries, true, AreaFace::noDictionaries);
        return;
    }
    if (state.awaitingExplicitRequest) {
        showMessage(kPressADictionary, true, AreaFace::awaitingRequest);
        return;
    }
    if (!state.articles && !state.lookupFailed) {
        m_face = AreaFace::loading;
        // The busy indicator's parent is the busy page, which has no member of its own.
        m_area->setCurrentWidget(m_busy->parentWidget());
        return;
    }
    if (state.lookupFailed) {
        m_face = AreaFace::failed;
        m_area->setCurrentWidget(m_failurePage);
        return;
    }
    // Articles are keyed by the query: the whole phrase text in phrase mode, otherwise the chosen
    // word's lookup key.
    const std::string key = m_phraseMode ? m_config.phraseText : selectedKey();
    const auto found = std::find_if(state.articles->begin(), state.articles->end(),
                                    [&key](const auto& entry) { return entry.first == key; });
    // A missing entry, an entry without articles and a body of only white space all lead to the
    // no-article message; only the first article of an entry is shown.
    const QString body = found != state.articles->end() && found->second.articles_size() > 0
                             ? QString::fromStdString(found->second.articles(0).body())
                             : QString();
    if (isArticleBlank(body)) {
        showMessage(kNoArticle, false, AreaFace::noArticle);
        return;
    }
    m_face = AreaFace::article;
    showArticle(body);
}

void DictDialog::showArticle(const QString& body) {
    m_area->setCurrentWidget(m_article);
    // A new body clears the remembered column count, so the next rewrap cannot skip it even when
    // the width gives the same count as before.
    if (body != m_articleBody) {
        m_articleBody = body;
        m_articleColumns = 0;
    }
    rewrapArticle();
}

void DictDialog::rewrapArticle() {
    // A viewport resize while a message, the busy page or the failure page is up costs nothing
    // here; the wrap is done again when showArticle runs.
    if (m_face != AreaFace::article || m_articleBody.isEmpty()) {
        return;
    }
    // The column count comes from the viewport's pixel width and the measured width of letters
    // sampled from this body in the article's font.
    const int columns = computeMaxCols(m_article->font(), m_articleBody, m_article->viewport()->width());
    // When the new width still yields the same column count the text is left as it is, so a small
    // resize keeps the selection and the scroll.
    if (columns == m_articleColumns) {
        return;
    }
    m_articleColumns = columns;
    const WrappedArticle wrapped = wrapArticleBody(m_articleBody, columns);
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(wrapped.lines.size()));
    for (const WrappedLine& line : wrapped.lines) {
        lines << line.text;
    }
    // setPlainText would move the view back to the start, so both scroll positions are saved here
    // and put back afterwards.
    const int horizontal = m_article->horizontalScrollBar()->value();
    const int vertical = m_article->verticalScrollBar()->value();
    m_article->setPlainText(lines.join(QLatin1Char('\n')));
    m_article->horizontalScrollBar()->setValue(horizontal);
    m_article->verticalScrollBar()->setValue(vertical);
}

void DictDialog::resetArticleScroll() {
    m_article->horizontalScrollBar()->setValue(0);
    m_article->verticalScrollBar()->setValue(0);
}

QCoro::Task<void> showDictDialog(QWidget* context, DictDialogConfig config) {
    QPointer<AppNavigator> navigator = AppNavigator::of(context);
    // QPointer notes if the dialog is destroyed while the route runs, so deleteLater is only
    // called on a dialog that still exists.
    QPointer<DictDialog> dialog =
        new DictDialog(std::move(config), navigator.data(), context != nullptr ? context->window() : nullptr);
    co_await showDialogRoute(context, dialog.data(), OutsideClick::ignored);
    if (dialog) {
        dialog->deleteLater();
    }
}

}  // namespace mivor::ui
