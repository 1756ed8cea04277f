#pragma once

// The compact deck picker of the screens' header bar and of the editor's deck
// field: a form field whose face shows the chosen deck's name and opens a
// menu of the decks. While the decks load it shows a progress indicator,
// without decks the grey text "No decks available", and when the host's deck
// list could not be loaded the red text "Decks not loaded" (the host shows
// the failure itself). Its texts are not part
// of any surrounding text selection. Interface thread only.

#include "database/rows/deck.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;

namespace mivor::ui {

class BusyIndicator;
class DeckDropdownFace;

class DeckDropdown : public QWidget {
    Q_OBJECT

public:
    // Receives the uuid of a deck the user chose (never the selected one).
    using OnChanged = std::function<void(const std::string& deckUuid)>;
    // The error message for a value, or absent when it is valid.
    using Validator = std::function<std::optional<QString>(const std::optional<std::string>& deckUuid)>;

    // decks absent: still loading. The field's value starts as selectedUuid.
    // An exception from onChanged is logged, never passed on.
    DeckDropdown(std::optional<std::vector<db::Deck>> decks, std::optional<std::string> selectedUuid,
                 OnChanged onChanged, Validator validator = {}, QWidget* parent = nullptr);
    ~DeckDropdown() override;

    // The host's new deck list, in the order to list them (absent: loading).
    // An open menu closes.
    void setDecks(std::optional<std::vector<db::Deck>> decks);
    // Whether the host's deck list failed to load; only while `decks` is
    // absent does it show, instead of the progress indicator.
    void setLoadFailed(bool failed);
    static QString loadFailedText() { return QStringLiteral("Decks not loaded"); }

    // The host's new selection; when it differs from the one given before,
    // the field's value follows it.
    void setSelectedUuid(std::optional<std::string> selectedUuid);

    // The field's value: the host's selection, or the deck chosen since.
    const std::optional<std::string>& value() const { return m_value; }
    // The decks offered; absent while loading.
    const std::optional<std::vector<db::Deck>>& decks() const { return m_decks; }

    // Runs the validator on the value and shows its message under the face
    // (or removes it). True when valid or without a validator. The field
    // never validates by itself.
    bool validate();
    // The message shown under the face; empty when none.
    QString errorText() const;

    // The deck name on the face; empty when no listed deck has the value
    // (the face then shows the hint "Select").
    QString faceText() const;
    static QString hintText() { return QStringLiteral("Select"); }

    // Opens the menu of the decks below the face, or closes it when open.
    // Nothing while loading or without decks.
    void toggleMenu();
    bool isMenuOpen() const;
    // The menu: one checkable action per deck (data: its uuid; the
    // selected deck's is checked), with separators between them.
    QMenu* menu() const { return m_menu; }

    // Chooses a deck as its menu entry does: nothing for the deck already
    // chosen; otherwise the value becomes it, valueChanged is emitted and
    // onChanged called.
    void choose(const std::string& deckUuid);

signals:
    // The value changed through a choice (the enclosing form listens).
    void valueChanged(const QString& deckUuid);

private:
    void refresh();
    void rebuildMenu();

    std::optional<std::vector<db::Deck>> m_decks;
    std::optional<std::string> m_selectedUuid;
    std::optional<std::string> m_value;
    OnChanged m_onChanged;
    Validator m_validator;
    std::optional<QString> m_error;
    bool m_loadFailed = false;

    BusyIndicator* m_loading;
    QLabel* m_failed;
    QLabel* m_empty;
    DeckDropdownFace* m_face;
    QLabel* m_errorLabel;
    QMenu* m_menu;
};

}  // namespace mivor::ui
