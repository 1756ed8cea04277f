#pragma once

// A screen title in the decorative script typeface Dancing Script (a
// cursive fallback when it is not installed), centred in its box. In a
// window taller than wide (or square) it is scaled down to fit its box; in
// a wider window it keeps its normal size. Plain text. Interface thread
// only.

#include <QWidget>

namespace mivor::ui {

// The family asked for first.
inline constexpr const char* kTitleFontFamily = "Dancing Script";

// The title font at `pixelSize`, with fallbacks when the family is missing.
QFont scriptTitleFont(int pixelSize);

class ScriptTitle : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPixelSize = 28;

    explicit ScriptTitle(const QString& text, QWidget* parent = nullptr);

    const QString& text() const noexcept { return m_text; }
    // The scale it draws at now: 1, or less to fit in a portrait window.
    double drawScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

}  // namespace mivor::ui
