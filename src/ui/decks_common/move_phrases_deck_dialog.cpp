#include "ui/decks_common/move_phrases_deck_dialog.h"

#include "ui/common/busy_indicator.h"
#include "ui/common/focus_ring.h"
#include "ui/common/greyed_control.h"
#include "ui/common/held_control_keys.h"
#include "ui/common/ui_timer.h"
#include "ui/foundation/dialog_content_fit.h"
#include "ui/foundation/dialog_route.h"
#include "ui/foundation/screen_action.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <utility>

namespace mivor::ui {
namespace {

constexpr int kMinListHeight = 150;
constexpr int kMaxListHeight = 400;
constexpr int kDialogMinWidth = 320;
constexpr int kProgressSize = 16;
constexpr double kPageFraction = 0.9;

// The deck list: as high as its rows, up to the dialog's limit, with both
// scroll bars always shown. It is one stop of the keyboard: Up and Down
// select the deck above or below, Space and Enter the one in view when none
// is selected yet; Enter there never moves (only a focused button is the
// default). Page Up/Down and Home/End go on to the dialog, which scrolls the
// list.
class DeckListArea final : public QScrollArea {
public:
    using Step = std::function<void(int rows)>;

    DeckListArea(QWidget* parent, Step step) : QScrollArea(parent), m_step(std::move(step)) {
        setObjectName(QStringLiteral("moveDeckList"));
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setFocusPolicy(Qt::StrongFocus);
        HeldControlKeys::actsAsButton(this);
        showFocusRing(*this);
    }

    QSize sizeHint() const override {
        const QSize base = QScrollArea::sizeHint();
        if (widget() == nullptr) {
            return base;
        }
        const int chrome = 2 * frameWidth() + horizontalScrollBar()->sizeHint().height();
        return {base.width(), std::min(widget()->sizeHint().height() + chrome, maximumHeight())};
    }

    // A scroll area asks for room for its vertical bar's whole length, which
    // would stand as a blank under a list of one or two rows.
    QSize minimumSizeHint() const override {
        const QSize base = QScrollArea::minimumSizeHint();
        return {base.width(), std::min(base.height(), sizeHint().height())};
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            QScrollArea::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
            case Qt::Key_Up:
                m_step(-1);
                return;
            case Qt::Key_Down:
                m_step(1);
                return;
            case Qt::Key_Space:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                m_step(0);
                return;
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                event->ignore();
                return;
            default:
                QScrollArea::keyPressEvent(event);
        }
    }

private:
    Step m_step;
};

// The end of a move the dialog ran, from what it kept: nothing to wait for
// unless the dialog stopped waiting before the move ended.
QCoro::Task<std::optional<bool>> awaitMoveResult(std::optional<MovePhrasesDeckDialog::Outcome> outcome,
                                                 OneShot<bool> moveEnded) {
    using Outcome = MovePhrasesDeckDialog::Outcome;
    if (!outcome) {
        co_return std::nullopt;
    }
    if (*outcome != Outcome::stillMoving) {
        co_return *outcome == Outcome::moved;
    }
    const bool moved = co_await moveEnded;
    co_return moved;
}

}  // namespace

// One deck of the list: its name as plain text, highlighted while selected.
class MoveDeckRow final : public QLabel {
public:
    MoveDeckRow(const db::Deck& deck, MovePhrasesDeckDialog* dialog)
        : QLabel(QString::fromStdString(deck.name)), m_uuid(deck.deckUuid), m_dialog(dialog) {
        setObjectName(QStringLiteral("moveDeckRow"));
        setProperty("deckUuid", QString::fromStdString(deck.deckUuid));
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setContentsMargins(16, 10, 16, 10);
        setAutoFillBackground(true);
        setCursor(Qt::PointingHandCursor);
        setSelected(false);
    }

    const std::string& uuid() const { return m_uuid; }

    void setSelected(bool selected) {
        m_selected = selected;
        setBackgroundRole(selected ? QPalette::Highlight : QPalette::Base);
        setForegroundRole(selected ? QPalette::HighlightedText : QPalette::Text);
    }
    bool isSelected() const { return m_selected; }

protected:
    // no key: a row of the deck list, whose one Tab stop chooses by the arrow
    // keys (DeckListArea).
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton) {
            m_dialog->selectDeck(m_uuid);
        }
    }

private:
    std::string m_uuid;
    MovePhrasesDeckDialog* m_dialog;
    bool m_selected = false;
};

MovePhrasesDeckDialog::MovePhrasesDeckDialog(int count, std::vector<db::Deck> decks, OnMove onMove, QWidget* parent,
                                             UiTimerFactory* timers)
    : QDialog(parent),
      m_decks(std::move(decks)),
      m_onMove(std::move(onMove)),
      m_waitLimit((timers != nullptr ? *timers : systemUiTimerFactory()).createTimer()),
      m_title(new QLabel(titleFor(count), this)),
      m_list(new DeckListArea(this, [this](int rows) { stepSelection(rows); })),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_move(new QPushButton(QStringLiteral("Move"), this)),
      m_progress(new BusyIndicator(m_move)) {
    setObjectName(QStringLiteral("movePhrasesDeckDialog"));
    setWindowTitle(titleFor(count));
    setMinimumWidth(kDialogMinWidth);

    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_title->setFont(titleFont);

    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("moveDeckRows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const db::Deck& deck : m_decks) {
        auto* row = new MoveDeckRow(deck, this);
        m_rows.push_back(row);
        column->addWidget(row);
    }
    column->addStretch();
    m_list->setWidget(rows);
    const int windowHeight = parent != nullptr     ? parent->window()->height()
                             : screen() != nullptr ? screen()->availableGeometry().height()
                                                   : 0;
    m_list->setMaximumHeight(maxListHeight(windowHeight));

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setFlat(true);
    m_move->setObjectName(QStringLiteral("moveButton"));
    // Enter must not move unless "Move" has the focus: neither button is the
    // default but while it has the focus (installReturnKeyRule).
    m_cancel->setAutoDefault(false);
    m_move->setAutoDefault(false);
    m_move->setMinimumWidth(m_move->sizeHint().width());
    m_progress->setObjectName(QStringLiteral("moveProgress"));
    m_progress->setFixedSize(kProgressSize, kProgressSize);
    m_progress->setStrokeWidth(2);
    m_progress->hide();
    auto* moveFace = new QHBoxLayout(m_move);
    moveFace->setContentsMargins(0, 0, 0, 0);
    moveFace->addWidget(m_progress, 0, Qt::AlignCenter);
    connect(m_cancel, &QPushButton::clicked, this, &MovePhrasesDeckDialog::reject);
    connect(m_move, &QPushButton::clicked, this, [this] { onMoveTapped(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_move);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    refresh();
    // The list's limit follows the window, and the dialog its list.
    new DialogContentFit(this, [this] {
        if (parentWidget() != nullptr) {
            m_list->setMaximumHeight(maxListHeight(parentWidget()->window()->height()));
        }
    });
}

MovePhrasesDeckDialog::~MovePhrasesDeckDialog() = default;

QString MovePhrasesDeckDialog::titleFor(int count) {
    return QStringLiteral("Move %1 %2 to another deck")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("phrase") : QStringLiteral("phrases"));
}

int MovePhrasesDeckDialog::maxListHeight(int windowHeight) {
    const double half = 0.5 * windowHeight;
    return static_cast<int>(std::lround(std::clamp(half, double{kMinListHeight}, double{kMaxListHeight})));
}

void MovePhrasesDeckDialog::selectDeck(const std::string& deckUuid) {
    if (m_moving) {
        return;
    }
    const auto listed = std::any_of(m_rows.begin(), m_rows.end(),
                                    [&deckUuid](const MoveDeckRow* row) { return row->uuid() == deckUuid; });
    if (!listed) {
        return;
    }
    m_selectedUuid = deckUuid;
    refresh();
}

void MovePhrasesDeckDialog::stepSelection(int rows) {
    if (m_rows.empty()) {
        return;
    }
    const auto selected = std::find_if(m_rows.begin(), m_rows.end(), [this](const MoveDeckRow* row) {
        return m_selectedUuid == row->uuid();
    });
    const int last = static_cast<int>(m_rows.size()) - 1;
    int index = 0;
    if (selected != m_rows.end()) {
        index = std::clamp(static_cast<int>(selected - m_rows.begin()) + rows, 0, last);
    } else if (rows < 0) {
        index = last;
    }
    MoveDeckRow* row = m_rows[static_cast<std::size_t>(index)];
    selectDeck(row->uuid());
    m_list->ensureWidgetVisible(row);
}

void MovePhrasesDeckDialog::reject() {
    if (m_moving) {
        return;
    }
    m_outcome.reset();
    QDialog::reject();
}

void MovePhrasesDeckDialog::closeEvent(QCloseEvent* event) {
    if (m_moving) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void MovePhrasesDeckDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_PageUp:
            scrollListBy(-kPageFraction);
            return;
        case Qt::Key_PageDown:
            scrollListBy(kPageFraction);
            return;
        case Qt::Key_Home:
            m_list->verticalScrollBar()->setValue(m_list->verticalScrollBar()->minimum());
            return;
        case Qt::Key_End:
            m_list->verticalScrollBar()->setValue(m_list->verticalScrollBar()->maximum());
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void MovePhrasesDeckDialog::scrollListBy(double fractionOfView) {
    QScrollBar* bar = m_list->verticalScrollBar();
    const double step = fractionOfView * m_list->viewport()->height();
    bar->setValue(bar->value() + static_cast<int>(std::lround(step)));
}

void MovePhrasesDeckDialog::refresh() {
    for (MoveDeckRow* row : m_rows) {
        row->setSelected(m_selectedUuid == row->uuid());
    }
    // Greyed, not disabled, while the move runs: the pressed "Move" keeps
    // the keyboard focus; onMoveTapped() and reject() ignore presses meanwhile.
    setGreyed(*m_cancel, m_moving);
    setGreyed(*m_move, m_moving);
    m_move->setEnabled(m_selectedUuid.has_value());
    m_move->setText(m_moving ? QString() : QStringLiteral("Move"));
    m_progress->setVisible(m_moving);
}

QCoro::Task<std::optional<bool>> MovePhrasesDeckDialog::moveResult() const {
    return awaitMoveResult(m_outcome, m_moveEnded);
}

QCoro::Task<void> MovePhrasesDeckDialog::onMoveTapped() {
    if (m_moving || !m_selectedUuid) {
        co_return;
    }
    m_moving = true;
    refresh();
    QPointer<MovePhrasesDeckDialog> self(this);
    const std::string target = *m_selectedUuid;
    const OnMove onMove = m_onMove;
    // A copy: the move's end is told even when the dialog is gone by then.
    OneShot<bool> ended = m_moveEnded;
    m_waitLimit->start(kMoveWaitLimit, [this] { stopWaiting(); });
    bool moved = false;
    try {
        if (onMove) {
            co_await onMove(target);
            moved = true;
        }
    } catch (...) {
        moved = false;
    }
    ended.complete(moved);
    // The dialog may be gone by now; only `self` may be trusted.
    if (self == nullptr) {
        co_return;
    }
    self->m_waitLimit->stop();
    self->m_moving = false;
    self->refresh();
    if (self->isVisible()) {
        self->m_outcome = moved ? Outcome::moved : Outcome::failed;
        self->done(moved ? QDialog::Accepted : QDialog::Rejected);
    }
}

void MovePhrasesDeckDialog::stopWaiting() {
    // An end that has come closes the dialog in its own step.
    if (!m_moving || m_moveEnded.isCompleted() || !isVisible()) {
        return;
    }
    m_outcome = Outcome::stillMoving;
    showActionInfo(kStillMovingText);
    done(QDialog::Accepted);
}

QCoro::Task<std::optional<bool>> showMovePhrasesDeckDialog(QWidget* parent, int count, std::vector<db::Deck> decks,
                                                           MovePhrasesDeckDialog::OnMove onMove,
                                                           UiTimerFactory* timers) {
    QPointer<MovePhrasesDeckDialog> dialog =
        new MovePhrasesDeckDialog(count, std::move(decks), std::move(onMove), parent, timers);
    // True once it finished; false when it was destroyed first.
    OneShot<bool> closed;
    QObject::connect(dialog.data(), &QDialog::finished, dialog.data(), [closed](int) mutable { closed.complete(true); });
    // Closed together with its parent: nothing was decided.
    QObject::connect(dialog.data(), &QObject::destroyed, [closed]() mutable { closed.complete(false); });
    openDialogWindow(dialog, OutsideClick::ignored);
    co_await closed;
    if (dialog == nullptr) {
        co_return std::nullopt;
    }
    auto ending = dialog->moveResult();
    dialog->deleteLater();
    std::optional<bool> moved = co_await ending;
    co_return moved;
}

}  // namespace mivor::ui
