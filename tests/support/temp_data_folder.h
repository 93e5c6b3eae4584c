#pragma once

#include "data/database_service.h"
#include "platform/known_folders.h"

#include <QTemporaryDir>

#include <memory>

namespace tarvo::test {

// A private set of known folders under a temporary directory, removed when the fixture goes.
class TempFolders {
public:
    TempFolders();
    const platform::KnownFolders& folders() const { return m_folders; }
    QString root() const { return m_dir.path(); }
    QString dataFolder() const; // <Documents>/TARVO_Data

private:
    QTemporaryDir m_dir;
    platform::KnownFolders m_folders;
};

// A database service over a temporary data folder.
std::unique_ptr<data::DatabaseService> makeDatabase(const QString& dataFolder, data::SchemaHooks hooks = {});

} // namespace tarvo::test
