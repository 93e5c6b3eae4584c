#include "platform/ui/qt_print_hand_off.h"

#include "core/ui/dialog_wait.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDir>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QtConcurrent>

#include <memory>

namespace tarvo::platform {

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
