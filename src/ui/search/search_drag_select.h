#pragma once

// The drag-select strip of the search screen's phrase results, the same
// strip the added-phrases list has: the items are the result rows in list
// order, the selection is the row actions' one. A row's card exists only
// while the row is in sight, so the card under the pointer is found from
// the rows' measured boxes. The strip lies over the results only while a
// row is selected. Interface thread only.

#include "ui/common/drag_select_mixin.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace mivor::ui {

class DragSelectStrip;
class PhraseSearchResults;
class SearchRowActions;

class SearchDragSelect final : public DragSelectMixin<std::string> {
public:
    // Both must outlive this; the strip is a child of `results`.
    SearchDragSelect(PhraseSearchResults& results, SearchRowActions& actions);

    DragSelectStrip* strip() const { return m_strip; }
    // Shows the strip while a row is selected, hides it otherwise.
    void update();

protected:
    int dragSelectItemCount() const override;
    std::string dragSelectItemAt(int index) const override;
    bool dragSelectIsSelected(int index) const override;
    void dragSelectToggleItem(const std::string& item) override;
    std::vector<QPointer<QWidget>> dragSelectCardKeys() const override;
    Selection dragSelectSelection() const override;
    void setDragSelectSelection(Selection selection) override;
    int dragCardIndexAtY(double y) const override;

private:
    PhraseSearchResults& m_results;
    SearchRowActions& m_actions;
    DragSelectStrip* m_strip;
};

}  // namespace mivor::ui
