#pragma once

#include <QString>

#include <optional>

namespace tarvo::core {

// A typed amount read as a Turkish user means it, or refused with the message the field shows.
struct AmountTextReading {
    std::optional<double> value;
    QString refusal; // empty when the text was read
    bool ambiguous = false; // refused because either mark could be meant ("1.250")
};

// The one reader of every amount, price, percent or quantity a user types. The trimmed text may
// carry a sign, then digits with "," or "." as the decimal mark and "." (or ",", or a blank) between
// groups of three: "1.250,00", "1250,00", "1250.00", "1 250" and "1,250.00" are 1250, "12,5" and
// "12.5" are 12.5, "1.250.000" is a million. A single "." before exactly three digits ("1.250") could
// be either mark and is refused with a message naming both ways to write it; so is any text that is
// not read for sure (letters, misplaced groups, two decimal marks). Nothing is ever cut off a text.
AmountTextReading readAmountText(const QString& text);

// What a screen says of a typed amount it does not take. An ambiguous text gets the reader's refusal,
// which names both ways to write it; anything else (a blank field, letters, a figure the screen does
// not take, such as 0) gets the screen's own message, or the reader's refusal of an unreadable text
// when the screen has none. Empty when the screen has no message and the text reads.
QString amountRefusalOr(const QString& text, const QString& screenMessage);

// readAmountText's value alone.
std::optional<double> parseAmountInput(const QString& text);

// What an amount field keeps of an edit while it is typed: its leading run of digits, blanks, "." and ",". Once
// the text shows for sure which mark is the decimal one ("1.250," or "1250."), at most two decimals
// follow it ("1.250,005" keeps "1.250,00"); group marks are kept, so "1.250,00" stays whole.
QString clipAmountInput(const QString& text);

} // namespace tarvo::core
