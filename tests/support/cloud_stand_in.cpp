#include "support/cloud_stand_in.h"

#include "support/postgres_tools.h"
#include "support/tls_test_certificates.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <stdexcept>

namespace tarvo::test {

namespace {

// Port 0 lets the system pick a port. The probe closes on return, so the number is only a
// candidate and the caller has to cope with losing it.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// The second static registers the post routine once, on the first call. The routine runs as the
// QCoreApplication is destroyed, so the server is stopped before static destructors run, and by
// then both statics are initialised, which lets it call back into this method.
TestPostgres& TestPostgres::instance()
{
    static TestPostgres postgres;
    static const bool stopsWithTheApplication = [] {
        qAddPostRoutine([] { TestPostgres::instance().stop(); });
        return true;
    }();
    (void)stopsWithTheApplication;
    return postgres;
}

// Sets m_started only at the very end. A throw on the way leaves it false, so the next newDatabase
// call begins again with an emptied folder instead of using a half-made server.
void TestPostgres::start()
{
    if (m_started)
        return;
    m_asPostgres = ::geteuid() == 0;
    // As root the server runs as postgres, which needs a folder it owns and can reach.
    const QString base = m_asPostgres ? QStringLiteral("/tmp") : QDir::tempPath();
    // The process id keeps test programs that run at the same time apart. Ids are reused, so a
    // folder left behind under the same one is removed first; initdb refuses a data folder that is
    // not empty.
    m_folder = base + QStringLiteral("/tarvo-pg-") + QString::number(QCoreApplication::applicationPid());
    QDir(m_folder).removeRecursively();
    if (!QDir().mkpath(m_folder + QStringLiteral("/socket")))
        throw std::runtime_error("PostgreSQL klasörü oluşturulamadı");
    // Ownership has to change before initdb, which refuses to run as root and so writes here as
    // postgres.
    if (m_asPostgres && !runTool({ QStringLiteral("chown"), QStringLiteral("-R"), QStringLiteral("postgres:postgres"), m_folder }, false))
        throw std::runtime_error("PostgreSQL klasörü postgres kullanıcısına verilemedi");
    QString output;
    if (!runTool({ kPgBin + QStringLiteral("initdb"), QStringLiteral("-D"), m_folder + QStringLiteral("/data"),
                     QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("tarvo"),
                     QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync") },
            m_asPostgres, &output))
        throw std::runtime_error(("initdb başarısız: " + output).toStdString());
    // The free port is only free when it is probed: another test program may take it before the
    // server binds it. A server that ends at once is started again on another port.
    QString log;
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        if (startServer(log))
            break;
        m_postgres.reset();
    }
    // The loop leaves m_postgres set only when an attempt succeeded, so null means that all five
    // ended early. The log then holds the output of the last attempt.
    if (!m_postgres)
        throw std::runtime_error(("PostgreSQL hazır olmadı: " + log).toStdString());
    m_started = true;
}

// Two kinds of failure are kept apart: a server that ended by itself gives false, which start
// answers with a new port, while one that cannot be launched, or is still silent after two
// minutes, throws, since another port would not help.
bool TestPostgres::startServer(QString& log)
{
    // The server is this process's child (not started by pg_ctl, which detaches it): should the test
    // process die, the parent-death signal ends it too, so no server outlives its tests.
    m_postgres = std::make_unique<QProcess>();
    m_postgres->setProcessChannelMode(QProcess::MergedChannels);
    // The file is truncated on each start, so the log that is read back belongs to this attempt
    // alone.
    m_postgres->setStandardOutputFile(m_folder + QStringLiteral("/log.txt"));
    m_postgres->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    const QStringList server { kPgBin + QStringLiteral("postgres"), QStringLiteral("-D"), m_folder + QStringLiteral("/data"),
        QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-k"), m_folder + QStringLiteral("/socket"),
        QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"), QStringLiteral("-c"), QStringLiteral("fsync=off") };
    if (m_asPostgres)
        m_postgres->start(QStringLiteral("runuser"), QStringList { QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--") } + server);
    else
        m_postgres->start(server.first(), server.mid(1));
    if (!m_postgres->waitForStarted(30000))
        throw std::runtime_error("PostgreSQL başlatılamadı");
    // PQping needs no valid login, it only asks whether connections are accepted. The connect
    // timeout keeps a single ping from using up the whole limit.
    const QByteArray ping = QStringLiteral("host=127.0.0.1 port=%1 user=tarvo dbname=postgres connect_timeout=5").arg(m_port).toUtf8();
    QDeadlineTimer limit(120000);
    while (PQping(ping.constData()) != PQPING_OK) {
        // Waiting on the process (not sleeping) is what notices a server that has ended.
        if (limit.hasExpired() || m_postgres->state() == QProcess::NotRunning || m_postgres->waitForFinished(100)) {
            QFile file(m_folder + QStringLiteral("/log.txt"));
            file.open(QIODevice::ReadOnly);
            log = QString::fromLocal8Bit(file.readAll());
            if (limit.hasExpired())
                throw std::runtime_error(("PostgreSQL hazır olmadı: " + log).toStdString());
            return false;
        }
    }
    return true;
}

// The counter is raised before use, so the first database is tarvo_test_1 and no name repeats
// while the server's data lives. The command itself connects to the postgres database, because the
// new one does not exist yet.
QString TestPostgres::newDatabase()
{
    start();
    const QString name = QStringLiteral("tarvo_test_%1").arg(++m_databases);
    const QString admin = QStringLiteral("host=127.0.0.1 port=%1 user=tarvo dbname=postgres").arg(m_port);
    QString output;
    if (!runTool({ QStringLiteral("/usr/bin/psql"), QStringLiteral("-X"), QStringLiteral("-q"), admin, QStringLiteral("-c"),
                     QStringLiteral("CREATE DATABASE %1").arg(name) },
            false, &output))
        throw std::runtime_error(("CREATE DATABASE başarısız: " + output).toStdString());
    return QStringLiteral("host=127.0.0.1 port=%1 user=tarvo dbname=%2").arg(m_port).arg(name);
}

// Keeps m_port and the data folder, so connection texts handed out earlier work again afterwards.
// There is one attempt only, as moving to another port would break those texts.
void TestPostgres::restart()
{
    start();
    QFile pidFile(m_folder + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("PostgreSQL süreç numarası okunamadı");
    // The first line of postmaster.pid is the server's own process id. The id held by m_postgres
    // would not do when running as root, since that process is runuser.
    const pid_t pid = pid_t(pidFile.readLine().trimmed().toLongLong());
    // SIGINT: the fast shutdown, which ends the sessions instead of waiting for them.
    if (pid <= 0 || ::kill(pid, SIGINT) != 0)
        throw std::runtime_error("PostgreSQL durdurulamadı");
    if (!m_postgres->waitForFinished(60000))
        throw std::runtime_error("PostgreSQL durmadı");
    QString log;
    if (!startServer(log))
        throw std::runtime_error(("PostgreSQL yeniden başlamadı: " + log).toStdString());
}

// Clearing m_started first makes a second call do nothing. The folder goes last, once the server
// has stopped using its data.
void TestPostgres::stop()
{
    if (!m_started)
        return;
    m_started = false;
    if (m_postgres) {
        m_postgres->terminate(); // SIGTERM: runuser hands it on; the server shuts down
        if (!m_postgres->waitForFinished(60000))
            m_postgres->kill();
        m_postgres.reset();
    }
    QDir(m_folder).removeRecursively();
}

// Each member uses the one above it, so the declaration order matters: the folder must outlive the
// SQLite file, and the storage must outlive the service that refers to it.
struct CloudStandIn::Server {
    QTemporaryDir folder;
    std::unique_ptr<cloudserver::CloudSql> sql;
    std::unique_ptr<cloudserver::CloudService> service;
    std::unique_ptr<cloudserver::CloudHttpServer> http;
};

CloudStandIn::CloudStandIn(Options options)
    : m_options(std::move(options))
    , m_server(std::make_unique<Server>())
{
    if (m_options.certificate.isNull()) {
        m_options.certificate = testServerCertificate();
        m_options.key = testServerKey();
    }
    QString conninfo;
    // Done on the constructing thread before the server's thread starts, because TestPostgres has
    // no lock and owns a QProcess tied to the thread that made it.
    if (m_options.storage == Storage::Postgres)
        conninfo = TestPostgres::instance().newDatabase();
    m_thread.setObjectName(QStringLiteral("cloud-stand-in"));
    m_context = std::make_unique<QObject>();
    // The context object has no work of its own. Living in the thread, it makes the calls invoked
    // on it run there, and so the server objects are created in the thread that serves them.
    m_context->moveToThread(&m_thread);
    m_thread.start();
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        m_context.get(),
        [&] {
            // An exception must not escape into the thread's event loop, so it is stored and
            // rethrown on the constructing thread.
            try {
                m_server->sql = m_options.storage == Storage::Postgres
                    ? cloudserver::openPostgresStorage(conninfo)
                    : cloudserver::openSqliteStorage(m_server->folder.filePath(QStringLiteral("cloud.sqlite")));
                cloudserver::CloudServiceOptions serviceOptions;
                serviceOptions.anonKey = m_options.anonKey;
                serviceOptions.nowSecs = m_options.nowSecs;
                serviceOptions.pullLimit = m_options.pullLimit;
                serviceOptions.tableOrdersPerMinute = m_options.tableOrdersPerMinute;
                serviceOptions.backupDevicesPerBusiness = m_options.backupDevicesPerBusiness;
                m_server->service = std::make_unique<cloudserver::CloudService>(*m_server->sql, serviceOptions);
                m_server->service->ensureSchema();
                cloudserver::CloudHttpOptions http = m_options.connections;
                // Set after copying the connection bounds, so Options::maxBodyBytes wins over the
                // value inside Options::connections.
                http.maxBodyBytes = m_options.maxBodyBytes;
                http.log = [this](const cloudserver::CloudLogEntry& entry) {
                    QMutexLocker lock(&m_mutex);
                    m_log.append(entry);
                };
                http.fault = [this](const QString& function, const QJsonObject& body) -> std::optional<cloudserver::CloudFault> {
                    std::function<std::optional<cloudserver::CloudFault>(const QString&, const QJsonObject&)> fault;
                    {
                        // The function is copied under the lock but called without it. It may
                        // therefore call requestLog or setFault itself, which would deadlock on
                        // the non-recursive mutex otherwise.
                        QMutexLocker lock(&m_mutex);
                        fault = m_fault;
                    }
                    return fault ? fault(function, body) : std::nullopt;
                };
                m_server->http = std::make_unique<cloudserver::CloudHttpServer>(*m_server->service, http);
                m_port = m_server->http->listen(QHostAddress::LocalHost, 0, m_options.certificate, m_options.key);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
    if (m_port == 0)
        throw std::runtime_error("bulut yerine geçen sunucu dinleyemedi");
}

CloudStandIn::~CloudStandIn()
{
    // The HTTP layer goes first because it refers to the service, which in turn refers to the
    // storage. The thread must still be running here, or the blocking call would never return.
    QMetaObject::invokeMethod(
            m_context.get(), [this] {
                m_server->http.reset();
                m_server->service.reset();
                m_server->sql.reset();
            },
            Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString CloudStandIn::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

// Must not be called from the server's own thread, for instance inside a fault function: the
// blocking call would wait for itself. Because the caller waits, capturing its locals by reference
// is sound.
void CloudStandIn::onServer(const std::function<void(cloudserver::CloudService&)>& work)
{
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        m_context.get(), [&] {
            try {
                m_server->http->withService(work);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

QList<cloudserver::CloudLogEntry> CloudStandIn::requestLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

// A request that has already copied the previous function may still run it after this returns.
void CloudStandIn::setFault(std::function<std::optional<cloudserver::CloudFault>(const QString&, const QJsonObject&)> fault)
{
    QMutexLocker lock(&m_mutex);
    m_fault = std::move(fault);
}

} // namespace tarvo::test
