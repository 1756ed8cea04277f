#include "ui/practice/practice_phrase_card_slider.h"

#include "ui/practice/practice_pager.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace mivor::ui {
namespace {

bool samePhrases(const std::vector<db::Phrase>& a, const std::vector<db::Phrase>& b) {
    return a == b;
}

// A card in its own vertical scroll view that stops at its ends.
QScrollArea* scrolling(QWidget* card) {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("practiceCardScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(card);
    // No stop of its own: the card's frame is the stop, drawing the same
    // ring, and the arrow keys it leaves go up to this area and scroll it.
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

}  // namespace

PracticePhraseCardSlider::PracticePhraseCardSlider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("practicePhraseCardSlider"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_pager = new PracticePager(this);
    m_layout->addWidget(m_pager);
}

std::vector<PracticePhraseCard*> PracticePhraseCardSlider::cards() const {
    std::vector<PracticePhraseCard*> found;
    if (m_quickView) {
        if (m_expanded != nullptr) {
            found.push_back(m_expanded->findChild<PracticePhraseCard*>());
        }
        return found;
    }
    for (int index = 0; index < m_pager->pageCount(); ++index) {
        found.push_back(m_pager->pageAt(index)->findChild<PracticePhraseCard*>());
    }
    return found;
}

PracticePhraseCard* PracticePhraseCardSlider::makeCard(const db::Phrase& phrase, bool quickView) {
    return new PracticePhraseCard(phrase, quickView, m_fields.actions);
}

void PracticePhraseCardSlider::focusEyeOf(const std::string& phraseUuid) {
    for (PracticePhraseCard* card : cards()) {
        if (card == nullptr || card->phrase().phraseUuid != phraseUuid) {
            continue;
        }
        card->eyeButton()->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void PracticePhraseCardSlider::setFields(PracticePhraseCardSliderFields fields) {
    const bool rebuild = !m_built || fields.quickView != m_fields.quickView ||
                         !samePhrases(fields.phrases, m_fields.phrases) ||
                         (fields.quickView && fields.page != m_fields.page);
    m_fields = std::move(fields);
    m_built = true;
    m_pager->setOnPageChanged(m_fields.onPageChanged);
    if (rebuild) {
        // A menu open on a card going away would offer the phrase it showed.
        // An eye with the focus (its press opened or closed the details)
        // hands it to the eye of its card made anew.
        std::optional<std::string> focusedEye;
        for (PracticePhraseCard* card : cards()) {
            if (card != nullptr) {
                card->closeMenu();
                if (card->eyeButton()->hasFocus()) {
                    focusedEye = card->phrase().phraseUuid;
                }
            }
        }
        m_quickView = m_fields.quickView;
        if (m_expanded != nullptr) {
            m_expanded->deleteLater();
            m_expanded->hide();
            m_expanded = nullptr;
        }
        if (m_quickView) {
            m_pager->hide();
            m_pager->setPages({});
            if (!m_fields.phrases.empty()) {
                const int page = std::clamp(m_fields.page, 0, static_cast<int>(m_fields.phrases.size()) - 1);
                auto* card = makeCard(m_fields.phrases[static_cast<std::size_t>(page)], true);
                m_expanded = new QWidget(this);
                auto* column = new QVBoxLayout(m_expanded);
                column->setContentsMargins(0, 0, 0, 0);
                column->addWidget(card);
                m_layout->addWidget(m_expanded);
            }
        } else {
            std::vector<QWidget*> pages;
            for (const db::Phrase& phrase : m_fields.phrases) {
                pages.push_back(scrolling(makeCard(phrase, false)));
            }
            m_pager->setPages(std::move(pages));
            m_pager->show();
        }
        if (focusedEye) {
            focusEyeOf(*focusedEye);
        }
    } else {
        // The cards stay, but what they offer follows the host: "I forgot"
        // comes and goes with whether the screen can act.
        for (PracticePhraseCard* card : cards()) {
            if (card != nullptr) {
                card->setActions(m_fields.actions);
            }
        }
    }
    m_pager->setScrollBarShown(!m_quickView && m_fields.phrases.size() >= 2);
    if (!m_quickView) {
        m_pager->setController(m_fields.pageController);
    }
}

}  // namespace mivor::ui
