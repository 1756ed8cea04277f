#pragma once

// Declarations handle nothing; the definitions say where the keys are.

class Chip : public QWidget {
protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class ChipDelegate : public QStyledItemDelegate {
public:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
