/*
 * Places a test's known folders in a temporary directory and builds a database service from a data
 * folder and schema hooks.
 */
#include "support/temp_data_folder.h"

#include <QDir>

namespace tarvo::test {

// m_dir is declared before m_folders, so its path exists when this initializer reads it.
TempFolders::TempFolders()
    : m_folders(platform::KnownFolders::under(m_dir.path()))
{
}

QString TempFolders::dataFolder() const
{
    return QDir(m_folders.documents).filePath(QString::fromLatin1(data::DatabaseService::kFolderName));
}

std::unique_ptr<data::DatabaseService> makeDatabase(const QString& dataFolder, data::SchemaHooks hooks)
{
    data::DatabaseService::Config config;
    config.dataFolder = dataFolder;
    config.hooks = std::move(hooks);
    return std::make_unique<data::DatabaseService>(std::move(config));
}

} // namespace tarvo::test
