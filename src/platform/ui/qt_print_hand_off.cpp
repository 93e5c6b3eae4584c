#include "platform/ui/qt_print_hand_off.h"

#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"

#include <QApplication>
#include <QBoxLayout>
#include <QChildEvent>
#include <QComboBox>
#include <QCoroFuture>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QtConcurrent>

#include <algorithm>
#include <memory>

namespace tarvo::platform {

namespace {

// Space left between the dialog and the edge of the screen's available area.
constexpr int kScreenMargin = 8;
const QString kFitName = QStringLiteral("print-dialog-fit");

// Qt's print dialog is laid out for a desktop: the printer's type and location on one line each, the
// printer list as wide as its longest name, the copies and output panels side by side. On a screen
// narrower than that (a phone) it is narrowed once: long texts wrap, the list gives up its width and
// side-by-side panels stack. From then on it keeps inside the available area, centred over the window
// it was opened from, as high as its wrapped texts need; should it still be too wide, its right side,
// where its buttons are, stays on the screen. That is the case of a printer's properties, whose job
// options Qt lays out wider than a phone. On a screen it fits, a dialog is left as Qt lays it out.
class PrintDialogFit final : public QObject {
public:
    explicit PrintDialogFit(QDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        setObjectName(kFitName);
        dialog->installEventFilter(this);
        // The dialogs it opens itself (a printer's properties) are made on the spot, over one of its
        // widgets; each is kept the same way from the moment it is about to show.
        for (QWidget* part : dialog->findChildren<QWidget*>())
            part->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_dialog && (type == QEvent::Show || type == QEvent::LayoutRequest || type == QEvent::Resize))
            schedule();
        else if (type == QEvent::ChildPolished) {
            auto* inner = qobject_cast<QDialog*>(static_cast<QChildEvent*>(event)->child());
            if (inner && !inner->findChild<QObject*>(kFitName, Qt::FindDirectChildrenOnly))
                new PrintDialogFit(inner);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // After the dialog's own handling of the event: its layout has settled by then.
    void schedule()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_pending = false;
                fit();
            },
            Qt::QueuedConnection);
    }

    QSize room() const
    {
        const QRect area = core::availableGeometryFor(m_dialog);
        const QSize frame = m_dialog->frameGeometry().size() - m_dialog->size();
        return area.size() - frame - QSize(2 * kScreenMargin, 2 * kScreenMargin);
    }

    void narrow(int roomWidth)
    {
        for (QComboBox* list : m_dialog->findChildren<QComboBox*>()) {
            list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            list->setMinimumContentsLength(8);
            // Its least width counts the icon's room as well; a third of the screen shows the name.
            list->setMinimumWidth(std::min(list->minimumSizeHint().width(), roomWidth / 3));
        }
        // Captions stay on their line; what is long (a printer's type or location) wraps.
        for (QLabel* label : m_dialog->findChildren<QLabel*>()) {
            if (!label->text().isEmpty() && label->minimumSizeHint().width() > roomWidth / 3)
                label->setWordWrap(true);
        }
        for (QBoxLayout* row : m_dialog->findChildren<QBoxLayout*>()) {
            if (row->direction() != QBoxLayout::LeftToRight)
                continue;
            int panels = 0;
            bool onlyPanels = true;
            for (int i = 0; i < row->count(); ++i) {
                QLayoutItem* item = row->itemAt(i);
                if (qobject_cast<QGroupBox*>(item->widget()))
                    ++panels;
                else if (!item->spacerItem())
                    onlyPanels = false;
            }
            // Panels side by side go under one another, and so does a row of a panel that alone takes
            // nearly the whole width (the page range of the longer Turkish texts).
            const bool wideInPanel = qobject_cast<QGroupBox*>(row->parentWidget())
                && row->totalMinimumSize().width() > roomWidth * 3 / 4;
            if ((onlyPanels && panels >= 2) || wideInPanel)
                row->setDirection(QBoxLayout::TopToBottom);
        }
        if (QLayout* layout = m_dialog->layout())
            layout->activate();
    }

    void fit()
    {
        QLayout* layout = m_dialog->layout();
        if (!m_dialog->isVisible() || !layout || m_dialog->isMaximized() || m_dialog->isFullScreen())
            return;
        const QSize space = room();
        if (!m_narrowed) {
            if (m_dialog->minimumSizeHint().width() <= space.width() && m_dialog->minimumSizeHint().height() <= space.height())
                return;
            m_narrowed = true;
            narrow(space.width());
        }
        const int leastWidth = layout->totalMinimumSize().width();
        const int width = std::max(leastWidth, std::min(m_dialog->sizeHint().width(), space.width()));
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
        const int height = std::max(layout->totalMinimumSize().height(), needed);
        if (m_dialog->minimumHeight() != height)
            m_dialog->setMinimumHeight(height); // wrapped lines need the height the bare layout does not ask
        if (leastWidth <= space.width())
            m_dialog->setMaximumWidth(space.width());
        if (m_dialog->size() != QSize(width, height))
            m_dialog->resize(width, height);
        place();
    }

    // Along one side of the area: within its margins when the dialog leaves room for them, else
    // centred, and one too long for the area keeps its far end (where the buttons are) on it.
    static int along(int wanted, int length, int areaStart, int areaLength)
    {
        if (length + 2 * kScreenMargin <= areaLength)
            return std::clamp(wanted, areaStart + kScreenMargin, areaStart + areaLength - kScreenMargin - length);
        if (length <= areaLength)
            return areaStart + (areaLength - length) / 2;
        return areaStart + areaLength - length;
    }

    void place()
    {
        const QRect area = core::availableGeometryFor(m_dialog);
        const QSize frame = m_dialog->frameGeometry().size();
        QPoint centre = area.center();
        if (const QWidget* opener = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr) {
            if (opener->isVisible() && area.intersects(opener->frameGeometry()))
                centre = opener->frameGeometry().center();
        }
        QRect wanted(QPoint(), frame);
        wanted.moveCenter(centre);
        const QPoint corner(along(wanted.left(), frame.width(), area.left(), area.width()),
            along(wanted.top(), frame.height(), area.top(), area.height()));
        if (m_dialog->pos() != corner)
            m_dialog->move(corner);
    }

    QDialog* m_dialog;
    bool m_pending = false;
    bool m_narrowed = false;
};

} // namespace

QtPrintHandOff::QtPrintHandOff(PrintingFacility& printing)
    : m_printing(printing)
{
}

QCoro::Task<PrintHandOffResult> QtPrintHandOff::handOffPdf(PdfHandOffRequest request)
{
    // The printer outlives the dialog: the answer is read from it after the dialog has finished.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(request.jobName);
    const double margin = request.format.marginPoints;
    printer->setPageLayout(QPageLayout(QPageSize(request.format.sizePoints, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
        QPageLayout::Portrait, QMarginsF(margin, margin, margin, margin), QPageLayout::Point));
    // Offered when the user picks printing into a file.
    printer->setOutputFileName(QString());

    auto* dialog = new QPrintDialog(printer.get(), QApplication::activeWindow());
    dialog->setWindowTitle(QStringLiteral("Yazdır"));
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    new PrintDialogFit(dialog);
    auto asking = core::openDialogForResult<PrintTarget>(dialog, [dialog, printer] {
        PrintTarget target;
        if (dialog->result() != QDialog::Accepted)
            return target;
        if (!printer->outputFileName().isEmpty()) {
            target.kind = PrintTarget::Kind::file;
            target.filePath = printer->outputFileName();
        } else {
            target.kind = PrintTarget::Kind::queue;
            target.queueName = printer->printerName();
        }
        return target;
    });
    const PrintTarget target = co_await asking;
    if (target.kind == PrintTarget::Kind::cancelled)
        co_return PrintHandOffResult {};
    PrintingFacility* printing = &m_printing;
    // The worker hands the error over as text: an exception leaving a concurrent run loses its message.
    struct Delivery {
        PrintHandOffResult result;
        QString error;
    };
    auto delivering = QtConcurrent::run([target, request, printing] {
        try {
            return Delivery { deliverPdf(target, request, *printing), QString() };
        } catch (const std::exception& error) {
            return Delivery { {}, QString::fromUtf8(error.what()) };
        }
    });
    const Delivery delivery = co_await delivering;
    if (!delivery.error.isEmpty())
        throw PrintingError(delivery.error.toStdString());
    co_return delivery.result;
}

} // namespace tarvo::platform
