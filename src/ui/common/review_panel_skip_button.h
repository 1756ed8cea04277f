#pragma once

// The raised "SKIP" button of the review panels, drawn at the scale the
// portrait button block chooses. Interface thread only.

#include <QAbstractButton>
#include <QFont>
#include <QString>

namespace mivor::ui {

// Bold text, 18 px horizontal and 12 px vertical inner space, corner radius
// 14. On the review screen it stands inside the skip dial, which takes the
// press, and is no Tab stop (a plain press there does nothing); elsewhere
// its clicked signal is the action and its host makes it a Tab stop, which
// draws the focus mark. Greyed, it looks disabled while staying enabled, so
// that it keeps the keyboard focus (a disabled widget hands it on); its
// host then ignores it.
class ReviewPanelSkipButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHorizontalPadding = 18;
    static constexpr int kVerticalPadding = 12;
    static constexpr int kCornerRadius = 14;
    static constexpr int kFontSize = 14;

    explicit ReviewPanelSkipButton(const QString& tooltip, QWidget* parent = nullptr);

    void setScale(double scale);
    double scale() const { return m_scale; }

    // The disabled look, without disabling (see above).
    void setGreyed(bool greyed);
    bool greyed() const { return m_greyed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    double m_scale = 1;
    bool m_greyed = false;
};

}  // namespace mivor::ui
