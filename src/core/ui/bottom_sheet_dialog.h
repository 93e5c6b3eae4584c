#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QPixmap>

class QVBoxLayout;

namespace tarvo::core {

// A modal sheet rising from the bottom of its parent's window: the window is dimmed, the white sheet
// (top corners rounded) starts at 75 % of the window height and its handle drags it between 45 % and
// 95 %. A tap on the dimmed part or Escape rejects it. The dimmed window is drawn from a picture of it
// taken as the sheet opens, so it shows the same on a desktop that does not blend translucent windows
// (where the see-through shade alone would come out black).
class BottomSheetDialog : public QDialog {
    Q_OBJECT
public:
    explicit BottomSheetDialog(QWidget* parent = nullptr);

    QWidget* sheet() const { return m_sheet; }
    // The sheet's content goes here, under the drag handle.
    QVBoxLayout* sheetLayout() const { return m_content; }

    double heightFraction() const { return m_fraction; }
    void setHeightFraction(double fraction); // kept within 0.45..0.95

protected:
    // Adds the sheet's header to its content: the title (object "productName") over the given second
    // line, and a "✕" button (object "closeButton") that rejects the sheet. Returns that button.
    QAbstractButton* addTitleHeader(const QString& title, QWidget* secondLine);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void coverParentWindow();
    void placeSheet();

    QWidget* m_sheet;
    QWidget* m_handle;
    QPixmap m_behind; // the parent's window as the sheet opened over it; empty without a parent
    QVBoxLayout* m_content;
    double m_fraction = 0.75;
    int m_dragStartY = 0;
    double m_dragStartFraction = 0;
};

// One tappable row of a sheet; its content (labels, an indicator) is laid out inside it and lets the
// taps through to the row.
class SheetRowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SheetRowButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarvo::core
