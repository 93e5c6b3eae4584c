#pragma once

#include <QString>

namespace tarvo::reports {

// Money on report and statement PDFs: "-" for a negative amount, the absolute value with two decimals
// and a decimal comma, no grouping, then " ₺" ("1250,50 ₺", "-3,00 ₺"). An amount that rounds to
// 0,00 carries no sign.
QString formatPdfLira(double amount);

} // namespace tarvo::reports
