#pragma once

// The language picker of the deck dialog: an outlined field showing the
// current choice; a press opens a pop-up under it with a filter field, the
// entry "Custom..." and every language of the table whose code or English
// name holds the filter text. Single mode (the source language) reports the
// language tapped; multiple mode (the target languages) reports each tap as
// a toggle and highlights the chosen ones. It keeps no choice of its own: the
// dialog holds it and hands the picker new fields.
//
// Opening takes the focus from the focused control and scrolls the nearest
// enclosing scroll view so the field stands at its top; the filter then has
// the focus. Closing through an entry or "Custom..." leaves the focus where
// it is, which was in the closed menu: it comes to the picker, so Tab goes
// on from there and a dialog "Custom..." opens gives the focus back to it;
// so does Escape, as no key leaves the focus nowhere. A close by the
// pointer (a press outside or on the field) takes it from the focused
// control. The filter text survives closing.
//
// From the keyboard: the field is a Tab stop; Space and Enter open the menu
// as a press does. In the menu, Tab and Down go from the filter to the list
// (one stop), where Up and Down move and Space and Enter choose.
//
// Touch devices reopen the pop-up after an edge back gesture that only
// dismissed the soft keyboard; the desktop has neither, so that step is
// left out. Interface thread only.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLineEdit;

namespace mivor::ui {

class LanguageList;
class LanguageMenu;
class LanguageOptionRow;

struct LanguageDropdownFields {
    bool multiSelect = false;
    // Single mode: the chosen code, or kCustomLanguageChoice.
    std::optional<std::string> selected;
    // Single mode: the custom code.
    std::string customCode;
    // Draws the border in the error colour.
    bool hasError = false;
    // Multiple mode: the chosen codes, highlighted in the menu.
    std::set<std::string> selectedCodes;
    // Multiple mode: the field's text; absent: "Select one or more languages".
    std::optional<QString> hint;
    // Single mode: a language was tapped.
    std::function<void(const std::string&)> onSelected;
    // Single mode: "Custom..." was tapped; awaited.
    std::function<QCoro::Task<void>()> onCustom;
    // Multiple mode: a language was tapped.
    std::function<void(const std::string&)> onToggle;
    // Multiple mode: "Custom..." was tapped; awaited; may be empty.
    std::function<QCoro::Task<void>()> onAddCustom;
};

class LanguageDropdown : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDefaultMenuWidth = 300;
    static constexpr int kListHeight = 300;

    // `keyPrefix` names the menu's controls: "<prefix>_language_filter",
    // "<prefix>_language_option_custom", "<prefix>_language_option_<code>".
    explicit LanguageDropdown(QString keyPrefix, LanguageDropdownFields fields = {}, QWidget* parent = nullptr);
    ~LanguageDropdown() override;

    void setFields(LanguageDropdownFields fields);
    const LanguageDropdownFields& fields() const { return m_fields; }

    // What the field shows.
    static QString displayLabel(const LanguageDropdownFields& fields);
    QString displayLabel() const { return displayLabel(m_fields); }

    bool isMenuOpen() const;
    // Null until the menu was first opened.
    QWidget* menu() const;
    QLineEdit* filterField() const;
    int menuWidth() const { return m_menuWidth; }
    // The keys of the menu's entries the filter keeps, in order; empty until
    // the menu was first opened.
    QStringList visibleOptionKeys() const;

    void openMenu();
    // Closes the menu as a press outside it does.
    void closeMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Space and Enter (and Alt+Down) open the menu as a press does.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LanguageMenu;

    void buildMenu();
    // Sizes and moves the open menu to stay inside the screen.
    void placeMenu();
    void refreshMenu();
    void scrollAnchorToTop();
    void onMenuClosed();
    // Escape in the menu: closes it and gives the focus to the picker.
    void closeMenuByKey();
    void onOptionTapped(const std::string& code);
    void onCustomTapped();

    QString m_keyPrefix;
    LanguageDropdownFields m_fields;
    int m_menuWidth = kDefaultMenuWidth;
    // Set while the menu closes with the focus coming to the picker.
    bool m_focusComesBack = false;
    LanguageMenu* m_menu = nullptr;
    QLineEdit* m_filter = nullptr;
    LanguageList* m_list = nullptr;
    LanguageOptionRow* m_customRow = nullptr;
    std::vector<LanguageOptionRow*> m_rows;
};

}  // namespace mivor::ui
