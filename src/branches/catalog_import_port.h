#pragma once

#include <QCoroTask>
#include <QJsonObject>

namespace tarvo::branches {

// Writes a catalogue package of the head office into the local database: in one transaction every
// catalogue table, branch table and branch price table for which the package brings a non-empty list
// is emptied and refilled, and settings rows are inserted or replaced. The backup subsystem owns it.
class CatalogImportPort {
public:
    virtual ~CatalogImportPort() = default;
    // True once everything was written; a failure leaves every table as it was. Never throws.
    virtual QCoro::Task<bool> importCatalogFromMap(QJsonObject catalog) = 0;
};

} // namespace tarvo::branches
