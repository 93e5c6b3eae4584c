/*
 * Shows a modal dialog that covers its parent's window, paints a dimmed picture of it and places a
 * white panel at the bottom. The panel's height is a fraction of the dialog's height: showing,
 * resizing and dragging all end in placeSheet, which turns the fraction into a geometry. One event
 * filter serves both the drag handle and the parent's window, so the dialog changes with the drag
 * and follows the window as it moves. Subclasses and callers put their content into sheetLayout().
 */
#include "core/ui/bottom_sheet_dialog.h"

#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo::core {

namespace {

constexpr double kMinFraction = 0.45;
constexpr double kMaxFraction = 0.95;
constexpr int kCornerRadius = 20;

// The white panel with its top corners rounded.
class SheetPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // Only the top corners are rounded: the bottom ones lie below the clip.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kCornerRadius), kCornerRadius, kCornerRadius);
    }
};

// The grey handle; dragging it changes the sheet's height.
class DragHandle : public QWidget {
public:
    // Only draws the handle and sets the cursor; the drag itself is handled in
    // BottomSheetDialog::eventFilter.
    explicit DragHandle(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(20);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xBD, 0xBD, 0xBD));
        // A bar of 40 by 4 in the middle: at width 400 it starts at x 180, and 8 pixels stay free
        // above and below it.
        painter.drawRoundedRect(QRectF((width() - 40) / 2.0, 8, 40, 4), 2, 2);
    }
};

} // namespace

BottomSheetDialog::BottomSheetDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // Belongs to no layout of the dialog, which leaves its geometry to placeSheet.
    m_sheet = new SheetPanel(this);
    auto* column = new QVBoxLayout(m_sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_handle = new DragHandle(m_sheet);
    m_handle->setObjectName(QStringLiteral("dragHandle"));
    m_handle->installEventFilter(this);
    column->addWidget(m_handle);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(20, 4, 20, 20);
    m_content->setSpacing(12);
    column->addLayout(m_content, 1);
    // Lets the sheet follow its parent's window; see eventFilter.
    if (parent)
        parent->window()->installEventFilter(this);
}

// Appends to the content layout, so call it before adding anything that should stand below the
// header. The second line becomes a child of the sheet through the layouts.
QAbstractButton* BottomSheetDialog::addTitleHeader(const QString& title, QWidget* secondLine)
{
    auto* header = core::makeRow(8);
    auto* titles = core::makeColumn(2);
    auto* name = core::makeLabel(title, 18, 700, core::colors::headingInk, 2, m_sheet);
    name->setObjectName(QStringLiteral("productName"));
    titles->addWidget(name);
    titles->addWidget(secondLine);
    header->addLayout(titles, 1);
    auto* close = new core::KitButton(QStringLiteral("✕"), core::KitButtonStyle::text(core::colors::slateText), {}, m_sheet);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(QStringLiteral("Kapat"));
    // Keeps the keyboard focus for the sheet's content.
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    m_content->addLayout(header);
    return close;
}

void BottomSheetDialog::setHeightFraction(double fraction)
{
    // Values outside the range are clamped, not refused: 0.2 becomes 0.45.
    m_fraction = std::clamp(fraction, kMinFraction, kMaxFraction);
    placeSheet();
}

void BottomSheetDialog::showEvent(QShowEvent* event)
{
    coverParentWindow();
    QDialog::showEvent(event);
}

void BottomSheetDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeSheet();
}

// The picture goes first and the shade over it. 0x66 of 255 is 40 % black, so a white pixel comes
// out as 153.
void BottomSheetDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_behind.isNull())
        painter.drawPixmap(rect(), m_behind);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x66));
}

void BottomSheetDialog::mousePressEvent(QMouseEvent* event)
{
    // A press that the sheet's widgets ignore travels up to the dialog as well, so the position
    // has to be checked before closing.
    if (!m_sheet->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

bool BottomSheetDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_handle) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Global coordinates, because the handle moves with the sheet during the drag and
            // positions relative to it would shift along.
            m_dragStartY = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y();
            m_dragStartFraction = m_fraction;
            return true;
        }
        if (event->type() == QEvent::MouseMove && height() > 0) {
            const int moved = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y() - m_dragStartY;
            // Measured from the start of the drag, not from the last move, so overshooting a limit
            // adds up no error. Moving up makes the difference negative: at height 800, from 0.75
            // and 80 pixels up, the fraction becomes 0.75 + 0.1 = 0.85.
            setHeightFraction(m_dragStartFraction - double(moved) / height());
            return true;
        }
    } else if (parentWidget() && watched == parentWidget()->window()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible()) {
        // Skipped while hidden, since showEvent covers the window anyway.
        coverParentWindow();
    }
    return QDialog::eventFilter(watched, event);
}

void BottomSheetDialog::coverParentWindow()
{
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
        // A grabbed picture is sized in device pixels, so the window size is scaled before
        // comparing: 400 x 800 at a ratio of 2 matches 800 x 1600.
        if (!isVisible() || m_behind.size() != owner->size() * m_behind.devicePixelRatio())
            m_behind = owner->grab();
        // Maps the corner of the window's inner area, so the title bar stays uncovered. A changed
        // size leads to resizeEvent, which places the sheet anew.
        setGeometry(QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()));
        return;
    }
    // Without a parent the dialog is centred on the primary screen at no more than 600 x 800; a
    // missing screen counts as 480 x 800.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 480, 800);
    const QSize size(std::min(area.width(), 600), std::min(area.height(), 800));
    setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void BottomSheetDialog::placeSheet()
{
    // Rounded down once and used for both top and height, so the sheet meets the bottom edge
    // exactly: height 801 at 0.75 gives 600, starting at y 201.
    const int sheetHeight = int(height() * m_fraction);
    m_sheet->setGeometry(0, height() - sheetHeight, width(), sheetHeight);
}

SheetRowButton::SheetRowButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

// QAbstractButton leaves painting to its subclasses. Only the background is drawn here, darker
// while pressed; a text set on the button would not show.
void SheetRowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xE3, 0xF2, 0xFD), 1));
    painter.setBrush(isDown() ? QColor(0xE3, 0xF2, 0xFD) : QColor(0xF5, 0xF9, 0xFD));
    // The half-pixel inset puts the one-pixel line fully inside the widget, where it stays sharp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace tarvo::core
