#pragma once

// The phrase-card slider: a pager with one collapsed card per phrase (a
// scroll bar with two or more), or, while the quick view is open, only the
// phrase at the shown page, expanded, without pager or wheel paging.
// Interface thread only.

#include "database/rows/phrase.h"
#include "ui/practice/practice_phrase_card.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QVBoxLayout;

namespace mivor::ui {

class PracticePageController;
class PracticePager;

struct PracticePhraseCardSliderFields {
    std::vector<db::Phrase> phrases;
    std::shared_ptr<PracticePageController> pageController;
    // The page shown while the quick view is open.
    int page = 0;
    bool quickView = false;
    PracticePhraseCardActions actions;
    std::function<void(int)> onPageChanged;
};

class PracticePhraseCardSlider : public QWidget {
    Q_OBJECT

public:
    explicit PracticePhraseCardSlider(QWidget* parent = nullptr);

    // Rebuilds the cards when the phrases, the quick view or the page shown
    // in it changed, and otherwise hands the kept cards the new actions; a
    // different controller forgets the pending page.
    void setFields(PracticePhraseCardSliderFields fields);

    // Null while the quick view is open.
    PracticePager* pager() const { return m_quickView ? nullptr : m_pager; }
    // The cards shown now, in page order.
    std::vector<PracticePhraseCard*> cards() const;

private:
    // Gives the focus to the eye of the card showing the phrase.
    void focusEyeOf(const std::string& phraseUuid);
    PracticePhraseCard* makeCard(const db::Phrase& phrase, bool quickView);

    PracticePhraseCardSliderFields m_fields;
    bool m_built = false;
    bool m_quickView = false;
    PracticePager* m_pager = nullptr;
    QWidget* m_expanded = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

}  // namespace mivor::ui
