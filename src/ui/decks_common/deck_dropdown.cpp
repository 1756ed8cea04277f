#include "ui/decks_common/deck_dropdown.h"

#include "ui/common/busy_indicator.h"
#include "ui/common/focus_mark.h"
#include "ui/common/guarded_start.h"
#include "ui/common/popup_placement.h"
#include "ui/common/tap_target.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

// The deck picker: the face (a painted form field), the menu of decks it
// opens, and its states while the decks load, without decks and after a
// failed load. Choosing a deck shows it at once and reports it to the host's
// handler, guarded, since it runs from a menu action. The picker never loads
// decks itself and never shows a load failure's text (the host does).

namespace mivor::ui {
namespace {

constexpr int kFaceHeight = 36;
constexpr int kFacePaddingX = 10;
constexpr int kNamePixelSize = 13;
constexpr int kArrowSize = 20;
constexpr int kIndicatorSize = 20;
const QColor kDropdownGrey(0x9E, 0x9E, 0x9E);
const QColor kDropdownErrorRed(0xF4, 0x43, 0x36);

bool isDarkWindow(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

QString rgba(QColor colour, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(static_cast<int>(alpha * 255));
}

// "&" in a deck's name means itself, not a mnemonic.
QString menuText(const std::string& name) {
    QString text = QString::fromStdString(name);
    text.replace(u'&', QStringLiteral("&&"));
    return text;
}

}  // namespace

// The dense outlined face of the field: the name (or the hint), a drop-down
// arrow, drawn focused while the menu is open. A press opens or closes the
// menu.
class DeckDropdownFace final : public QWidget {
public:
    explicit DeckDropdownFace(DeckDropdown* owner) : QWidget(owner), m_owner(owner) {
        setObjectName(QStringLiteral("deckDropdownFace"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kFaceHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
        markTapTarget(*this);
        setAccessibleName(QStringLiteral("Deck"));
    }

    void setFocusedLook(bool focused) {
        m_focusedLook = focused;
        update();
    }

    // The press that closed the open menu reaches the face too (Qt replays
    // it): it must not open the menu again at once.
    void ignorePressesUntilIdle() {
        m_ignorePress = true;
        QTimer::singleShot(0, this, [this] { m_ignorePress = false; });
    }

    QSize sizeHint() const override {
        QFont font = this->font();
        font.setPixelSize(kNamePixelSize);
        const int text = QFontMetrics(font).horizontalAdvance(m_owner->faceText().isEmpty() ? DeckDropdown::hintText()
                                                                                            : m_owner->faceText());
        // Two pixels over the rounded advance, or the name is elided by a fraction.
        return {std::min(text, 240) + 2 + 2 * kFacePaddingX + kArrowSize, kFaceHeight};
    }
    QSize minimumSizeHint() const override { return {2 * kFacePaddingX + kArrowSize + 24, kFaceHeight}; }

protected:
    // key: keyPressEvent, below.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && !m_ignorePress) {
            m_owner->toggleMenu();
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Down) {
            m_owner->toggleMenu();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        if (m_focusedLook || showsFocusMark(*this)) {
            const QColor window = colours.color(QPalette::Window);
            drawFocusMark(painter, QRectF(rect()), colours, window, window, FocusMarkShape::rounded, 4);
        } else {
            painter.setPen(QPen(colours.color(QPalette::Mid), 1.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }

        QFont font = this->font();
        font.setPixelSize(kNamePixelSize);
        painter.setFont(font);
        const QRect textBox(kFacePaddingX, 0, width() - 2 * kFacePaddingX - kArrowSize, height());
        const QString name = m_owner->faceText();
        if (name.isEmpty()) {
            painter.setPen(kDropdownGrey);
            painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, DeckDropdown::hintText());
        } else {
            painter.setPen(colours.color(QPalette::WindowText));
            const QString shown = QFontMetrics(font).elidedText(name, Qt::ElideRight, std::max(0, textBox.width()));
            painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, shown);
        }

        // The drop-down arrow: a small downward triangle in a 20-px box.
        const QRectF arrowBox(width() - kFacePaddingX / 2.0 - kArrowSize, (height() - kArrowSize) / 2.0, kArrowSize,
                              kArrowSize);
        QPainterPath arrow;
        arrow.moveTo(arrowBox.left() + 0.29 * kArrowSize, arrowBox.top() + 0.42 * kArrowSize);
        arrow.lineTo(arrowBox.left() + 0.71 * kArrowSize, arrowBox.top() + 0.42 * kArrowSize);
        arrow.lineTo(arrowBox.center().x(), arrowBox.top() + 0.63 * kArrowSize);
        arrow.closeSubpath();
        painter.fillPath(arrow, colours.color(QPalette::WindowText));
    }

private:
    DeckDropdown* m_owner;
    bool m_focusedLook = false;
    bool m_ignorePress = false;
};

DeckDropdown::DeckDropdown(std::optional<std::vector<db::Deck>> decks, std::optional<std::string> selectedUuid,
                           OnChanged onChanged, Validator validator, QWidget* parent)
    : QWidget(parent),
      m_decks(std::move(decks)),
      m_selectedUuid(selectedUuid),
      m_value(std::move(selectedUuid)),
      m_onChanged(std::move(onChanged)),
      m_validator(std::move(validator)),
      m_loading(new BusyIndicator(this)),
      m_failed(new QLabel(loadFailedText(), this)),
      m_empty(new QLabel(QStringLiteral("No decks available"), this)),
      m_face(new DeckDropdownFace(this)),
      m_errorLabel(new QLabel(this)),
      m_menu(new QMenu(this)) {
    setObjectName(QStringLiteral("deckDropdown"));
    // The spinner and the one-line texts that stand for the deck list are
    // lower than the face: the dropdown keeps the face's room from the
    // start, so what its host lays out below it does not move under a click
    // aimed at it when the decks arrive.
    setMinimumHeight(kFaceHeight);

    m_loading->setObjectName(QStringLiteral("deckDropdownLoading"));
    m_loading->setFixedSize(kIndicatorSize, kIndicatorSize);
    m_loading->setStrokeWidth(2);

    m_failed->setObjectName(QStringLiteral("deckDropdownFailed"));
    m_failed->setTextFormat(Qt::PlainText);
    QPalette failedColours = m_failed->palette();
    failedColours.setColor(QPalette::WindowText, kDropdownErrorRed);
    m_failed->setPalette(failedColours);

    m_empty->setObjectName(QStringLiteral("deckDropdownEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    QPalette grey = m_empty->palette();
    grey.setColor(QPalette::WindowText, kDropdownGrey);
    m_empty->setPalette(grey);

    m_errorLabel->setObjectName(QStringLiteral("deckDropdownError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    QPalette red = m_errorLabel->palette();
    red.setColor(QPalette::WindowText, kDropdownErrorRed);
    m_errorLabel->setPalette(red);
    QFont small = m_errorLabel->font();
    small.setPixelSize(12);
    m_errorLabel->setFont(small);
    m_errorLabel->hide();

    m_menu->setObjectName(QStringLiteral("deckDropdownMenu"));
    connect(m_menu, &QMenu::aboutToShow, this, [this] { m_face->setFocusedLook(true); });
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        m_face->setFocusedLook(false);
        m_face->ignorePressesUntilIdle();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_loading, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_failed);
    layout->addWidget(m_empty);
    layout->addWidget(m_face);
    layout->addWidget(m_errorLabel);
    refresh();
}

DeckDropdown::~DeckDropdown() = default;

void DeckDropdown::setDecks(std::optional<std::vector<db::Deck>> decks) {
    m_menu->close();
    m_decks = std::move(decks);
    refresh();
}

void DeckDropdown::setLoadFailed(bool failed) {
    if (failed == m_loadFailed) {
        return;
    }
    m_loadFailed = failed;
    refresh();
}

void DeckDropdown::setSelectedUuid(std::optional<std::string> selectedUuid) {
    if (selectedUuid == m_selectedUuid) {
        return;
    }
    m_selectedUuid = selectedUuid;
    m_value = std::move(selectedUuid);
    refresh();
}

bool DeckDropdown::validate() {
    m_error = m_validator ? m_validator(m_value) : std::nullopt;
    refresh();
    return !m_error.has_value();
}

QString DeckDropdown::errorText() const {
    return m_error.value_or(QString());
}

QString DeckDropdown::faceText() const {
    if (!m_decks || !m_value) {
        return {};
    }
    const auto found = std::find_if(m_decks->begin(), m_decks->end(),
                                    [this](const db::Deck& deck) { return deck.deckUuid == *m_value; });
    return found == m_decks->end() ? QString() : QString::fromStdString(found->name);
}

void DeckDropdown::toggleMenu() {
    if (m_menu->isVisible()) {
        m_menu->close();
        return;
    }
    if (!m_decks || m_decks->empty()) {
        return;
    }
    rebuildMenu();
    m_menu->setMinimumWidth(m_face->width());
    popupWithinScreen(*m_menu, m_face->mapToGlobal(QPoint(0, m_face->height())));
    // The chosen deck is the current entry, so that the first Up or Down
    // moves from it; with none current the menu would take the first key
    // to make the first or last entry current.
    for (QAction* action : m_menu->actions()) {
        if (action->isChecked()) {
            m_menu->setActiveAction(action);
            break;
        }
    }
}

bool DeckDropdown::isMenuOpen() const {
    return m_menu->isVisible();
}

void DeckDropdown::choose(const std::string& deckUuid) {
    if (m_value == deckUuid) {
        return;
    }
    m_value = deckUuid;
    refresh();
    emit valueChanged(QString::fromStdString(deckUuid));
    if (!m_onChanged) {
        return;
    }
    // Called from a menu action; no exception may leave it.
    const OnChanged onChanged = m_onChanged;
    callGuarded([&onChanged, &deckUuid] { onChanged(deckUuid); }, "DeckDropdown", "onChanged failed");
}

void DeckDropdown::refresh() {
    const bool failed = !m_decks.has_value() && m_loadFailed;
    const bool loading = !m_decks.has_value() && !m_loadFailed;
    const bool empty = m_decks.has_value() && m_decks->empty();
    m_loading->setVisible(loading);
    m_failed->setVisible(failed);
    m_empty->setVisible(empty);
    m_face->setVisible(m_decks.has_value() && !empty);
    // A tool tip that looks like markup would be drawn as such; the name is
    // the user's text.
    m_face->setToolTip(Qt::convertFromPlainText(faceText()));
    m_face->updateGeometry();
    m_face->update();
    m_errorLabel->setText(errorText());
    m_errorLabel->setVisible(m_decks.has_value() && !empty && m_error.has_value());
}

void DeckDropdown::rebuildMenu() {
    m_menu->clear();
    const QPalette& colours = palette();
    const QColor primary = colours.color(QPalette::Highlight);
    const bool dark = isDarkWindow(colours);
    const QColor surface = dark ? colours.color(QPalette::AlternateBase) : colours.color(QPalette::Base);
    m_menu->setStyleSheet(
        QStringLiteral("QMenu { background-color: %1; border: 1px solid %2; border-radius: 8px; padding: 4px "
                       "0px; }"
                       "QMenu::item { padding: 8px 16px; background-color: transparent; color: %3; }"
                       "QMenu::item:checked { background-color: %4; }"
                       "QMenu::item:selected { background-color: %5; }"
                       "QMenu::indicator { width: 0px; height: 0px; }"
                       "QMenu::separator { height: 1px; background-color: %2; margin: 0px; }")
            .arg(surface.name(), colours.color(QPalette::Mid).name(), colours.color(QPalette::WindowText).name(),
                 rgba(primary, dark ? 0.22 : 0.08), rgba(primary, dark ? 0.32 : 0.16)));

    bool first = true;
    for (const db::Deck& deck : *m_decks) {
        if (!first) {
            m_menu->addSeparator();
        }
        first = false;
        QAction* action = m_menu->addAction(menuText(deck.name));
        action->setData(QString::fromStdString(deck.deckUuid));
        action->setCheckable(true);
        action->setChecked(m_value == deck.deckUuid);
        const std::string uuid = deck.deckUuid;
        connect(action, &QAction::triggered, this, [this, uuid] { choose(uuid); });
    }
}

}  // namespace mivor::ui
