#pragma once

#include <QString>

#include <exception>

namespace tarvo::platform {

// The one way a caught failure is reported: a Turkish description ending in ": ", the error text, and
// on the following lines the call stack at the point of the report.
void logFailure(const QString& description, const QString& errorText);
void logFailure(const QString& description, const std::exception& error);
// For catch (...) blocks: describes the exception currently being handled.
void logCurrentException(const QString& description);
QString currentExceptionText();
// A plain informational line (no call stack), for facts worth finding later such as a choice made.
void logInfo(const QString& text);

} // namespace tarvo::platform
