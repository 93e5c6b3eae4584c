#pragma once

#include "cloud_http.h"
#include "cloud_service.h"

#include <QMutex>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::test {

// A PostgreSQL 15 server of the test process's own, on a free 127.0.0.1 port with its socket in a
// temporary folder; started on first use and stopped when the process ends. As root it runs as the
// postgres user over a folder that user owns. Each call of newDatabase gives an empty database.
class TestPostgres {
public:
    static TestPostgres& instance();
    // The connection text of a new, empty database; throws std::runtime_error when the server could
    // not be started (the tests that need it then fail).
    QString newDatabase();
    // Shuts the server down at once (its sessions cut, as a restart of the database does) and starts
    // it again on the same port and data; throws std::runtime_error when it does not come back.
    void restart();
    void stop();

private:
    TestPostgres() = default;
    void start();
    // Starts the server on m_port and waits until it answers; false when it ended first (its log in
    // `log`).
    bool startServer(QString& log);
    QString m_folder;
    std::unique_ptr<QProcess> m_postgres; // ends with the test process even when it crashes
    quint16 m_port = 0;
    bool m_started = false;
    bool m_asPostgres = false;
    int m_databases = 0;
};

// The cloud stand-in running in the test process on its own thread, on 127.0.0.1 with a port of the
// system's choice, over a fresh SQLite file or a fresh PostgreSQL database.
class CloudStandIn {
public:
    enum class Storage { Sqlite, Postgres };
    struct Options {
        Options() { }
        Storage storage = Storage::Sqlite;
        QString anonKey = QStringLiteral("stand-in-anon-key");
        QSslCertificate certificate; // the test authority's server certificate when null
        QSslKey key;
        std::function<qint64()> nowSecs; // the system clock when empty
        int pullLimit = 500;
        int tableOrdersPerMinute = 30;
        int backupDevicesPerBusiness = 20;
        qint64 maxBodyBytes = 2 * 1024 * 1024;
        // The connection bounds; the server's own when left as they are.
        cloudserver::CloudHttpOptions connections;
    };

    explicit CloudStandIn(Options options);
    CloudStandIn()
        : CloudStandIn(Options {})
    {
    }
    ~CloudStandIn();
    CloudStandIn(const CloudStandIn&) = delete;
    CloudStandIn& operator=(const CloudStandIn&) = delete;

    quint16 port() const { return m_port; }
    QString baseUrl() const;
    const QString& anonKey() const { return m_options.anonKey; }

    // Runs the work on the server's thread and waits for it (seeding, reading what was stored).
    void onServer(const std::function<void(cloudserver::CloudService&)>& work);

    // What the server did; never bodies or secrets.
    QList<cloudserver::CloudLogEntry> requestLog() const;
    // Decides per request whether it is faulted; called on the server's thread. A Lost fault stands
    // for a server killed between storing a call and answering it.
    void setFault(std::function<std::optional<cloudserver::CloudFault>(const QString&, const QJsonObject&)> fault);

private:
    struct Server;
    Options m_options;
    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives in the server's thread
    std::unique_ptr<Server> m_server;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QList<cloudserver::CloudLogEntry> m_log;
    std::function<std::optional<cloudserver::CloudFault>(const QString&, const QJsonObject&)> m_fault;
};

} // namespace tarvo::test
