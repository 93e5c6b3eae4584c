#pragma once

#include <QString>

#include <optional>

namespace tarvo::reports {

// A receipt named inside a text: a sale ("Fiş #15") or a purchase invoice ("Alış #3").
struct ReceiptCodeRef {
    qint64 number = 0;
    bool isPurchase = false;

    bool operator==(const ReceiptCodeRef&) const = default;
};

// The first "Fiş #<digits>" of the text (blanks allowed before "#"), else the first "Alış #<digits>";
// none for an empty text, one without either, or digits too long for a number. A sale reference wins
// over a purchase reference anywhere in the text.
std::optional<ReceiptCodeRef> parseReceiptCode(const QString& text);

} // namespace tarvo::reports
