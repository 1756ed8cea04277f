/*
 * An application-wide event filter sees every paint event. look climbs from the painted widget to
 * the direct child of a RepeatHistoryList and checks only children that are PhraseCards. It
 * compares the row's height with what its layout asks at its width, its width with the list's, and
 * each visible SelectableText's height with what that text asks. note counts every fault but keeps
 * the texts of the first kFaultsKept only.
 */
#include "history_row_paints.h"

#include "ui/common/phrase_card.h"
#include "ui/common/selectable_text.h"
#include "ui/repeat/repeat_history_list.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QWidget>

namespace mivor::test {
namespace {

constexpr std::size_t kFaultsKept = 8;

}  // namespace

HistoryRowPaints::HistoryRowPaints() {
    // Filtering on the application instance catches paints in any window. The destructor removes
    // the filter again.
    QCoreApplication::instance()->installEventFilter(this);
}

HistoryRowPaints::~HistoryRowPaints() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool HistoryRowPaints::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        look(static_cast<QWidget&>(*watched));
    }
    // Returning false never blocks the paint being watched.
    return false;
}

void HistoryRowPaints::look(QWidget& painted) {
    // The row is the list's child the painted widget stands in.
    QWidget* row = &painted;
    // The climb stops at the list's direct child, or at a top-level widget when no list encloses
    // the painted one.
    while (row->parentWidget() != nullptr && qobject_cast<ui::RepeatHistoryList*>(row->parentWidget()) == nullptr) {
        row = row->parentWidget();
    }
    const auto* list = qobject_cast<ui::RepeatHistoryList*>(row->parentWidget());
    // Paints outside a list, or of list children that are not cards, are not counted.
    if (list == nullptr || qobject_cast<ui::PhraseCard*>(row) == nullptr) {
        return;
    }
    // A paint of any widget inside a row counts, so one repaint of a row can add several.
    ++m_paints;
    // A row 300 x 40 whose layout asks 56 at width 300, for example, is noted as squashed.
    const int asks = row->heightForWidth(row->width());
    if (row->height() < asks || row->width() != list->width()) {
        note(QStringLiteral("paint %1: row %2 is %3 x %4, its layout asks %5 at that width; the list is %6 wide")
                 .arg(m_paints)
                 .arg(row->objectName())
                 .arg(row->width())
                 .arg(row->height())
                 .arg(asks)
                 .arg(list->width())
                 .toStdString());
    }
    for (const ui::SelectableText* text : row->findChildren<ui::SelectableText*>()) {
        const int textAsks = text->heightForWidth(text->width());
        // Hidden texts are skipped, since a user cannot see them cut off.
        if (text->isVisible() && text->height() < textAsks) {
            note(QStringLiteral("paint %1: row %2's %3 is %4 high, it asks %5 at its width %6")
                     .arg(m_paints)
                     .arg(row->objectName(), text->objectName())
                     .arg(text->height())
                     .arg(textAsks)
                     .arg(text->width())
                     .toStdString());
        }
    }
}

void HistoryRowPaints::note(const std::string& fault) {
    ++m_faultCount;
    // After eight faults only the count grows.
    if (m_faults.size() < kFaultsKept) {
        m_faults.push_back(fault);
    }
}

}  // namespace mivor::test
