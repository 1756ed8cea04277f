#pragma once

// A layout that places its items in reading order, left to right, and starts
// a new line when the next item would not fit the width. Items keep their
// size hints (narrowed to the width when one alone is wider). Interface
// thread only.

#include <QLayout>
#include <QList>

namespace mivor::ui {

class FlowLayout : public QLayout {
public:
    // `lineSpacing`: pixels between lines; `itemSpacing`: pixels between the
    // items of one line.
    explicit FlowLayout(QWidget* parent = nullptr, int lineSpacing = 0, int itemSpacing = 0);
    ~FlowLayout() override;

    FlowLayout(const FlowLayout&) = delete;
    FlowLayout& operator=(const FlowLayout&) = delete;

    int lineSpacing() const { return m_lineSpacing; }
    int itemSpacing() const { return m_itemSpacing; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (only measuring when `apply` is false)
    // and returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_lineSpacing;
    int m_itemSpacing;
};

}  // namespace mivor::ui
