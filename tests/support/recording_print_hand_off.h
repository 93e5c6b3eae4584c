#pragma once

#include "platform/print_hand_off.h"

#include <QList>

namespace tarvo::test {

// The print dialog in memory: keeps every document it was offered and answers with the chosen
// target, or fails as a refusing printer would. A real dialog would wait for a click that an
// offscreen test never gives.
class RecordingPrintHandOff final : public platform::PrintHandOff {
public:
    QList<platform::PdfHandOffRequest> requests;
    platform::PrintTarget answer { platform::PrintTarget::Kind::queue, QStringLiteral("TestYazici"), {} };
    QString failure; // thrown as a PrintingError when not empty

    QCoro::Task<platform::PrintHandOffResult> handOffPdf(platform::PdfHandOffRequest request) override
    {
        requests.append(request);
        if (!failure.isEmpty())
            throw platform::PrintingError(failure.toStdString());
        co_return platform::PrintHandOffResult { answer, answer.kind == platform::PrintTarget::Kind::queue ? 1 : 0 };
    }
};

} // namespace tarvo::test
