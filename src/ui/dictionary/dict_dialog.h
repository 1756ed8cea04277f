#pragma once

// The dictionary dialog the review screen opens when a word of the phrase
// is tapped: the phrase as tappable words, the controls (open in search,
// external sources, speech, copy, word/phrase switch), the dictionary
// buttons and the article area. It looks nothing up itself: the opener
// publishes its lookups in an observable DictLookupState, which the area
// follows on every change, and hears the user's choices through the
// callbacks (called through callGuarded). Opened window-modal as a route of
// the opener's navigator; Escape and "Close" close it. Interface thread
// only.

#include "application/workers/dto/dict_dto.h"
#include "core/word_tokenizer.h"
#include "protocol/messages/dict.pb.h"
#include "ui/dictionary/external_sources.h"
#include "ui/foundation/observable_value.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace mivor::ui {

class AppNavigator;
class BusyIndicator;
class SearchSourceSlider;
class SelectableText;
class TtsController;
class TtsPlayButton;

// What the opener has found so far.
struct DictLookupState {
    // Articles per lookup key (or the whole phrase text); absent while a
    // lookup runs.
    std::optional<app::ArticleMap> articles;
    // No lookup starts until a dictionary button is pressed.
    bool awaitingExplicitRequest = false;
    bool lookupFailed = false;

    // Articles compare by their serialised form (protocol messages have no
    // equality of their own).
    friend bool operator==(const DictLookupState& a, const DictLookupState& b);
};

using DictLookupStateValue = ObservableValue<DictLookupState>;

struct DictDialogConfig {
    // The phrase shown as the title; the key of phrase-mode articles.
    std::string phraseText;
    // The tapped word's key; empty: none.
    std::string initialLookupKey;
    // The opener's lookups; required.
    std::shared_ptr<DictLookupStateValue> lookupState;
    // Repeats the failed lookup for the mode given.
    std::function<void(bool isPhraseMode)> onRetry;
    // The deck's source language (empty: none): speech and external sources.
    std::string deckLanguage;
    std::vector<std::string> targetLanguages;
    // The deck's dictionaries in display order; the first is chosen at start.
    std::vector<dict::v1::Dictionary> dictionaries;
    // Speaks the active query in the deck's language; null: no speech
    // button (the slot stays empty).
    TtsController* ttsController = nullptr;
    // Opens the search screen with the query; not awaited.
    std::function<void(AppNavigator* navigator, std::string initialQuery)> onOpenInSearch;
    std::function<void(const dict::v1::Dictionary& dictionary, const std::string& activeQuery)> onDictionarySelected;
    std::function<void()> onPhraseMode;
    std::function<void()> onWordMode;
    // May be empty.
    std::function<void(const std::string& lookupKey)> onWordSelected;
    // Opens the external sources' links.
    UrlOpener urlOpener = openInBrowser;
};

class DictDialog : public QDialog {
    Q_OBJECT

public:
    // What the article area shows, by the first rule that applies.
    enum class AreaFace { noDictionaries, awaitingRequest, loading, failed, noArticle, article };

    // `navigator` is the opener's (Open in Search pushes on it and the
    // dialog's route leaves from below the new page); may be null.
    DictDialog(DictDialogConfig config, AppNavigator* navigator, QWidget* parent = nullptr);
    ~DictDialog() override;

    // The height the article area asks for in a window `windowHeight` high:
    // 0.6 of it, at least 150.
    static int articleAreaHeightFor(int windowHeight);

    int selectedIndex() const { return m_selectedIndex; }
    bool isPhraseMode() const { return m_phraseMode; }
    const std::optional<std::string>& lastWordKey() const { return m_lastWordKey; }
    const std::optional<std::string>& selectedDictionaryUuid() const { return m_selectedDictionaryUuid; }
    // The selected word's key, or "" when none is selected.
    std::string selectedKey() const;
    // The phrase in phrase mode, the selected key in word mode.
    std::string activeQuery() const;

    AreaFace areaFace() const { return m_face; }
    // The text the area shows for the message faces.
    QString areaText() const;
    int articleAreaHeight() const;
    QPlainTextEdit* articleView() const { return m_article; }
    // The word buttons, in phrase order, and the tokens they stand for.
    const std::vector<QAbstractButton*>& wordButtons() const { return m_wordButtons; }
    SearchSourceSlider* slider() const { return m_slider; }
    QToolButton* openInSearchButton() const { return m_openInSearch; }
    QToolButton* externalSourcesButton() const { return m_externalSources; }
    QToolButton* copyButton() const { return m_copy; }
    QWidget* speechSlot() const { return m_speechSlot; }
    // Null without a speech controller.
    TtsPlayButton* speechButton() const { return m_speech; }
    QAbstractButton* wordSegment() const { return m_wordSegment; }
    QAbstractButton* phraseSegment() const { return m_phraseSegment; }
    QPushButton* retryButton() const { return m_retry; }

    // The user's actions, as the controls run them.
    void tapWord(int tokenIndex);
    void chooseMode(bool phraseMode);
    void chooseDictionary(const dict::v1::Dictionary& dictionary);
    void openInSearch();
    void openExternalSources();
    void copyActiveQuery();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildTitle(QBoxLayout* into);
    QWidget* buildControls();
    QWidget* buildArea();
    void applyWindowSize();
    void resizeToWindow();
    void refresh();
    void refreshTitle();
    // The word buttons in the theme's colours, the chosen ones bold.
    void colourWords();
    void refreshArea();
    void showArticle(const QString& body);
    void rewrapArticle();
    void resetArticleScroll();

    DictDialogConfig m_config;
    QPointer<AppNavigator> m_navigator;
    int m_stateListener = 0;
    std::vector<core::DisplayToken> m_tokens;
    int m_selectedIndex = -1;
    bool m_phraseMode = false;
    std::optional<std::string> m_lastWordKey;
    std::optional<std::string> m_selectedDictionaryUuid;

    QPointer<QWidget> m_window;
    QWidget* m_column = nullptr;
    QWidget* m_buttons = nullptr;
    std::vector<QAbstractButton*> m_wordButtons;
    std::vector<int> m_wordTokenIndex;
    QToolButton* m_openInSearch = nullptr;
    QToolButton* m_externalSources = nullptr;
    QWidget* m_speechSlot = nullptr;
    TtsPlayButton* m_speech = nullptr;
    QToolButton* m_copy = nullptr;
    QAbstractButton* m_wordSegment = nullptr;
    QAbstractButton* m_phraseSegment = nullptr;
    QScrollArea* m_controlsGroup = nullptr;
    QHBoxLayout* m_controlsRow = nullptr;
    QWidget* m_switch = nullptr;
    SearchSourceSlider* m_slider = nullptr;
    QBoxLayout* m_sliderBelow = nullptr;
    bool m_landscape = false;

    QStackedWidget* m_area = nullptr;
    SelectableText* m_message = nullptr;
    QWidget* m_messagePage = nullptr;
    BusyIndicator* m_busy = nullptr;
    QWidget* m_failurePage = nullptr;
    QPushButton* m_retry = nullptr;
    QPlainTextEdit* m_article = nullptr;
    AreaFace m_face = AreaFace::loading;
    QString m_articleBody;
    int m_articleColumns = 0;
};

// Opens the dialog over `context`'s window, as a route of its navigator
// when it has one, and completes when it is closed.
QCoro::Task<void> showDictDialog(QWidget* context, DictDialogConfig config);

}  // namespace mivor::ui
