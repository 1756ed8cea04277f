#pragma once

// The period of the statistics screen: the field that shows the chosen
// range of months, and the overlay that edits it with two month pickers
// (From and To), each with year stepping and Clear, and Cancel and Ok.
//
// The overlay is a child of the whole window: a press outside its card
// closes it and reaches nothing beneath, and while it exists an
// application-wide key filter takes Escape to close it. Only Ok hands the
// pending range to the screen. A refused pick (a start after the end, or the
// reverse) keeps the pending value and draws a red border for 1 s on a
// timer the overlay owns, so closing it first leaves nothing to fire.
// Interface thread only.

#include "core/clock.h"
#include "ui/stats/stats_period_edit.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QGridLayout;
class QLabel;
class QPushButton;

class QKeyEvent;

namespace mivor::ui {

class UiTimer;
class UiTimerFactory;

// The field: "<from> — <to>" in a 48 px rounded box with a calendar icon; a
// press anywhere on it runs the tap, and so do Space and Return on it as a
// Tab stop. objectName "stats_period_field".
class StatsPeriodField : public QWidget {
    Q_OBJECT

public:
    explicit StatsPeriodField(std::function<void()> onTap, QWidget* parent = nullptr);

    void setPeriod(const std::optional<std::string>& from, const std::optional<std::string>& to);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onTap;
    QLabel* m_text;
};

// One month picker: title and Clear, the year between "Previous year" and
// "Next year", and the twelve months ("stats_month_btn_Jan" ..), the chosen
// one marked while its own year is shown.
class MonthYearPickerWidget : public QWidget {
    Q_OBJECT

public:
    using OnSelect = std::function<void(const std::optional<std::string>& month)>;

    // `onSelect` gets the picked month, or absent for Clear.
    MonthYearPickerWidget(const QString& title, const std::optional<std::string>& selectedMonth, OnSelect onSelect,
                          bool compact, int currentYear, QWidget* parent = nullptr);

    // A new present month shows its year; an absent one keeps the year.
    void setSelectedMonth(const std::optional<std::string>& month);
    int displayYear() const { return m_displayYear; }
    // The marked month (0..11), if any.
    std::optional<int> markedMonth() const;
    QPushButton* monthButton(int index) const { return m_months[static_cast<std::size_t>(index)]; }

private:
    void showYear(int year);
    void refreshMarks();

    std::optional<std::string> m_selected;
    OnSelect m_onSelect;
    bool m_compact;
    int m_displayYear;
    QLabel* m_year;
    std::array<QPushButton*, 12> m_months{};
};

class StatsPeriodSelectorOverlay : public QWidget {
    Q_OBJECT

public:
    using OnApply = std::function<void(std::optional<std::string> from, std::optional<std::string> to)>;

    // Covers `window` (a top-level widget) at once. `anchorTop` is the
    // window y of the field's bottom edge; the card hangs 8 px below it.
    // `clock` gives the year the pickers show without a month; `timers`
    // (null: real ones) times the red border. Both must outlive the overlay.
    StatsPeriodSelectorOverlay(QWidget* window, StatsPeriod period, OnApply onApply, std::function<void()> onClose,
                               int anchorTop, const core::Clock& clock, UiTimerFactory* timers);
    ~StatsPeriodSelectorOverlay() override;

    const StatsPeriod& pending() const { return m_pending; }
    bool errorFlash() const { return m_errorFlash; }
    QFrame* card() const { return m_card; }
    MonthYearPickerWidget* fromPicker() const { return m_fromPicker; }
    MonthYearPickerWidget* toPicker() const { return m_toPicker; }
    bool compact() const { return m_compact; }

    // The pickers' picks (absent: Clear).
    void setFrom(const std::optional<std::string>& month);
    void setTo(const std::optional<std::string>& month);
    // Ok: applies the pending range, then closes.
    void ok();
    // Stops listening for keys and the border timer and hides; the owner
    // deletes the overlay later.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refused();
    void accepted();
    void place();
    void close();

    StatsPeriod m_pending;
    OnApply m_onApply;
    std::function<void()> m_onClose;
    int m_anchorTop;
    bool m_compact;
    bool m_errorFlash = false;
    bool m_filtering = false;
    // Where the focus was as the overlay opened (the period field): it
    // goes back there as the overlay closes.
    QPointer<QWidget> m_focusBefore;
    std::unique_ptr<UiTimer> m_flashTimer;
    QWidget* m_window;
    QFrame* m_card = nullptr;
    QWidget* m_inner = nullptr;
    MonthYearPickerWidget* m_fromPicker = nullptr;
    MonthYearPickerWidget* m_toPicker = nullptr;
};

}  // namespace mivor::ui
