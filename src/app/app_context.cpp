#include "app/app_context.h"

#include "app/modules.h"
#include "platform/keychain_secure_storage.h"

#include <QDir>

namespace tarvo::app {

AppContext::AppContext(Options options)
    : m_folders(std::move(options.folders))
    , m_clock(options.clock ? std::move(options.clock) : std::make_shared<platform::SystemClock>())
    , m_secureStorage(options.secureStorage ? std::move(options.secureStorage)
                                            : std::make_unique<platform::KeychainSecureStorage>())
    , m_schemaHooks(std::move(options.schemaHooks))
{
}

AppContext::~AppContext() = default;

AppContext::Options AppContext::systemOptions()
{
    Options options;
    options.folders = platform::KnownFolders::system();
    return options;
}

QString AppContext::dataFolder() const
{
    return QDir(m_folders.documents).filePath(QString::fromLatin1(data::DatabaseService::kFolderName));
}

data::DatabaseService& AppContext::database()
{
    if (!m_database) {
        data::DatabaseService::Config config = databaseConfig(*this);
        if (m_schemaHooks)
            config.hooks = *m_schemaHooks;
        m_database = std::make_unique<data::DatabaseService>(std::move(config));
    }
    return *m_database;
}

platform::PreferencesLoader& AppContext::preferences()
{
    if (!m_preferences)
        m_preferences = std::make_unique<platform::PreferencesLoader>(
            QDir(m_folders.config).filePath(QStringLiteral("preferences.json")));
    return *m_preferences;
}

data::SecureStore& AppContext::secureStore()
{
    if (!m_secureStore)
        m_secureStore = std::make_unique<data::SecureStore>(*m_secureStorage, preferences());
    return *m_secureStore;
}

} // namespace tarvo::app
