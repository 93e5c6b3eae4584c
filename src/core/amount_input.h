#pragma once

#include <QString>

#include <optional>

namespace tarvo::core {

// A typed amount: spaces removed, "," read as ".", then a plain decimal number. Empty, unreadable
// and non-finite texts give nothing.
std::optional<double> parseAmountInput(const QString& text);

// What an amount field keeps of an edit: its leading digits with at most one "." or "," and at most
// two decimals ("12,345" keeps "12,34", "a1" keeps "").
QString clipAmountInput(const QString& text);

} // namespace tarvo::core
