#pragma once

#include <QLayout>
#include <QList>

namespace tarvo::core {

// Lays its items out in rows that wrap at the available width; each row is aligned to the start,
// the centre or the end. With equal widths, the items of a row share its whole width in equal parts
// (a row of buttons that stacks on a narrow phone instead of cutting their captions).
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~FlowLayout() override;

    void setRowAlignment(Qt::Alignment alignment) { m_rowAlignment = alignment; invalidate(); }
    void setEqualWidths(bool equal) { m_equalWidths = equal; invalidate(); }
    int rowCount(int width) const; // rows the items take at that width

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int doLayout(const QRect& rect, bool apply, int* rows = nullptr) const;

    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;
    Qt::Alignment m_rowAlignment = Qt::AlignLeft;
    bool m_equalWidths = false;
};

} // namespace tarvo::core
