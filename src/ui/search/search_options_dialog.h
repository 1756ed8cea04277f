#pragma once

// The "Search options" dialog: how the deck search matches and sorts, and
// the deck's dictionaries in the order the screen offers them. Every change
// is told at once: a segment replaces one option, a drag (by a row's handle
// only) gives the whole new order, "Reset to default" shows the default
// order. The screen may push the really saved order back after a failed
// save. Page Up/Down scroll it and Home/End jump to its ends, from any of
// its controls. Closes with "Close", Escape or a click outside. Interface
// thread.

#include "database/rows/search_options.h"
#include "protocol/messages/dict.pb.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QListWidget>

#include <functional>
#include <map>
#include <vector>

class QAbstractButton;
class QPushButton;
class QScrollArea;

namespace mivor::ui {

struct SearchOptionsDialogHandlers {
    std::function<void(const db::SearchOptions&)> onOptionsChanged;
    // The full new order after a drag.
    std::function<void(const std::vector<dict::v1::Dictionary>&)> onOrderChanged;
    std::function<void()> onResetOrder;
};

// The dictionary rows: a drag starts only on a row's handle (its left
// kHandleWidth pixels).
class DictionaryOrderList : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kHandleWidth = 28;
    explicit DictionaryOrderList(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class SearchOptionsDialog : public QDialog {
    Q_OBJECT

public:
    SearchOptionsDialog(db::SearchOptions options, std::vector<dict::v1::Dictionary> dictionaries,
                        SearchOptionsDialogHandlers handlers, QWidget* parent = nullptr);

    const db::SearchOptions& options() const { return m_options; }
    const std::vector<dict::v1::Dictionary>& dictionaries() const { return m_dictionaries; }

    // The segment of that name ("case_insensitive", "case_sensitive",
    // "mode_fuzzy", "mode_substr", "mode_regex", "mode_exact", "field_both",
    // "field_content", "field_cue", "sort_created", "sort_lastAnswer",
    // "sort_content", "sort_cue", "direction_desc", "direction_asc"), or null.
    QAbstractButton* segment(const QString& name) const;
    // Null when the deck has no dictionaries.
    DictionaryOrderList* dictionaryList() const { return m_list; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* closeButton() const { return m_close; }

    // Shows `dictionaries` (the order the worker holds) in place of the list.
    void revertDictionaries(std::vector<dict::v1::Dictionary> dictionaries);
    // "Reset to default".
    void resetOrder();

private:
    void addSegments(QWidget* host, const QString& heading, const QString& tooltip,
                     const std::vector<std::pair<QString, QString>>& labelsAndNames,
                     const std::function<void(int)>& choose, int selected);
    void choose(const db::SearchOptionsChanges& changes);
    void syncSegments();
    void fillList();
    void onRowsMoved(int from, int destination);

    db::SearchOptions m_options;
    std::vector<dict::v1::Dictionary> m_dictionaries;
    SearchOptionsDialogHandlers m_handlers;
    std::map<QString, QAbstractButton*> m_segments;
    DictionaryOrderList* m_list = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_close = nullptr;
    bool m_filling = false;
};

// Opens `dialog` over `context` as a dialog route that a click outside
// closes; completes when it has closed. The caller keeps ownership.
QCoro::Task<void> showSearchOptionsDialog(QWidget* context, SearchOptionsDialog* dialog);

}  // namespace mivor::ui
