#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tarvo::test {

// Database files as older versions of the program left them, written from this file's own account
// of which version brought each table, column and index (only products predates version 2), never
// through the program's upgrade code.

// Creates the tables and indexes of version `version` (1..50) in an empty file and records the version.
void writeLegacyDatabase(const QString& path, int version);

// The tables of that version, in the order they came.
QStringList legacyTables(int version);
// The columns a table had at that version (empty when it did not exist yet).
QStringList legacyColumns(const QString& table, int version);
// The column that identifies the one fixture row of a table.
QString legacyKeyColumn(const QString& table);

// Inserts one row into every table of that version, every column given a value of its own, and
// returns them by table. Times lie a few days before 2026-03-05.
QHash<QString, QVariantMap> insertLegacyFixtureRows(const QString& path, int version);

} // namespace tarvo::test
