// tarvo-cloud: the local stand-in for the hosted backend. It serves HTTPS on a loopback address only.
#include "cloud_http.h"
#include "cloud_service.h"
#include "cloud_sql.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

using namespace tarvo::cloudserver;

namespace {

// The text goes to stderr so stdout stays free for results such as a pairing code. The return
// value 2 is the exit status, so callers can return this call directly.
int usage()
{
    std::fputs(
        "Kullanım:\n"
        "  tarvo-cloud serve --data KLASÖR [--pg \"<conninfo>\"] --listen 127.0.0.1:54321 --cert PEM --key PEM --env DOSYA\n"
        "  tarvo-cloud admin --data KLASÖR [--pg \"<conninfo>\"] KOMUT ...\n"
        "Yönetim komutları (şifre standart girdiden okunur):\n"
        "  account E-POSTA [--unconfirmed] [--support]\n"
        "  business KİMLİK AD [--owner E-POSTA] [--primary CİHAZ]\n"
        "  pairing-code İŞLETME [--code KOD] [--minutes N]\n"
        "  member İŞLETME CİHAZ ROL\n"
        "  support-grant E-POSTA CİHAZ\n"
        "  menu-table İŞLETME SLUG MASA JETON\n",
        stderr);
    return 2;
}

// The split command line: words in order, options with their value, and bare switches. A missing
// option reads as the given fallback, or as a null string without one.
struct Arguments {
    QStringList positional;
    QHash<QString, QString> options;
    QSet<QString> flags;
    QString option(const QString& name, const QString& fallback = {}) const { return options.value(name, fallback); }
};

// Sorts the arguments using `valued`, the names that take a value. "admin business b1 Kafe --owner
// o1" gives positional {admin, business, b1, Kafe} and options {owner: o1}. A name outside
// `valued` becomes a flag without an error, and so does a valued name that comes last with nothing
// after it. When an option is repeated, the last value wins.
Arguments parse(const QStringList& args, const QSet<QString>& valued)
{
    Arguments out;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QStringLiteral("--"))) {
            const QString name = a.mid(2);
            if (valued.contains(name) && i + 1 < args.size())
                out.options.insert(name, args[++i]);
            else
                out.flags.insert(name);
        } else {
            out.positional.append(a);
        }
    }
    return out;
}

// Picks the storage for both modes. --pg wins over --data, and then no local folder is created or
// touched.
std::unique_ptr<CloudSql> openStorage(const Arguments& args)
{
    if (args.options.contains(QStringLiteral("pg")))
        return openPostgresStorage(args.option(QStringLiteral("pg")));
    const QString folder = args.option(QStringLiteral("data"),
        QDir::homePath() + QStringLiteral("/.config/tarvo/cloud"));
    // SQLite creates a missing database file but not its folder, so the path has to exist first.
    // The owner-only permissions are set again on each run, also on a folder that was already
    // there.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return openSqliteStorage(folder + QStringLiteral("/cloud.sqlite"));
}

// Reads one KEY=value line from a text file. The loop runs to the end, so the last matching line
// wins; quotes stay part of the value. An unreadable file and an absent key both give an empty
// result, which serve() refuses.
QString envValue(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString value;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // The '=' belongs to the prefix so that a longer key starting with the same letters does
        // not match. For key "PORT", the line "PORT= 80" skips 5 characters and yields "80".
        if (line.startsWith(key + QLatin1Char('=')))
            value = line.mid(key.size() + 1).trimmed();
    }
    return value;
}

// Takes the password from standard input, which keeps it out of the process's argument list. The
// line end is dropped, and input that has already ended gives an empty string.
QString readSecretLine()
{
    std::string line;
    std::getline(std::cin, line);
    return QString::fromStdString(line);
}

// Runs one management command and returns the exit status. positional[0] is "admin", positional[1]
// the command and the rest its arguments. Each branch also checks the argument count, so a known
// command with too few or too many words ends in usage(). Exceptions are left to main().
int admin(const Arguments& args)
{
    if (args.positional.size() < 2)
        return usage();
    std::unique_ptr<CloudSql> sql = openStorage(args);
    CloudService service(*sql, {});
    service.ensureSchema();
    const QString command = args.positional[1];
    const QStringList p = args.positional.mid(2);
    if (command == QStringLiteral("account") && p.size() == 1) {
        std::fputs("Şifre: ", stderr);
        const QString password = readSecretLine();
        // Accounts are confirmed unless --unconfirmed is given, hence the negation; support rights
        // need their own flag.
        service.addAccount({ p[0], password, !args.flags.contains(QStringLiteral("unconfirmed")),
            args.flags.contains(QStringLiteral("support")) });
    } else if (command == QStringLiteral("business") && p.size() == 2) {
        service.addBusiness(p[0], p[1], args.option(QStringLiteral("owner")), args.option(QStringLiteral("primary")));
    } else if (command == QStringLiteral("pairing-code") && p.size() == 1) {
        // Without --minutes the value is 10; text that is not a whole number arrives as 0.
        const QString code = service.addPairingCode(p[0], args.option(QStringLiteral("code")),
            args.option(QStringLiteral("minutes"), QStringLiteral("10")).toInt());
        std::printf("%s\n", qPrintable(code));
    } else if (command == QStringLiteral("member") && p.size() == 3) {
        service.addMember(p[0], p[1], p[2]);
    } else if (command == QStringLiteral("support-grant") && p.size() == 2) {
        service.grantSupport(p[0], p[1]);
    } else if (command == QStringLiteral("menu-table") && p.size() == 4) {
        service.addMenuTable(p[0], p[1], p[2], p[3]);
    } else {
        return usage();
    }
    return 0;
}

// Checks the address, the files and the key texts before it opens the storage, so a refused start
// (status 2) leaves no database behind. Status 1 means the port could not be opened; otherwise the
// event loop's exit code is returned.
int serve(QCoreApplication& app, const Arguments& args)
{
    const QString listen = args.option(QStringLiteral("listen"), QStringLiteral("127.0.0.1:54321"));
    // Splitting at the last colon lets an IPv6 address keep its own: "::1:54321" gives "::1" and
    // 54321.
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    const QHostAddress address(listen.left(colon));
    const quint16 port = quint16(listen.mid(colon + 1).toUInt());
    // A text without a colon gives -1 and one without a host gives 0, so both are refused.
    // QHostAddress parses only numeric addresses, so "localhost" is refused too.
    if (colon <= 0 || !address.isLoopback()) {
        std::fputs("tarvo-cloud yalnızca yerel (loopback) adreste dinler.\n", stderr);
        return 2;
    }
    QFile certFile(args.option(QStringLiteral("cert")));
    QFile keyFile(args.option(QStringLiteral("key")));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        std::fputs("Sertifika veya anahtar dosyası okunamadı.\n", stderr);
        return 2;
    }
    const QSslCertificate certificate(certFile.readAll(), QSsl::Pem);
    // Only RSA keys are read; a PEM key of another kind gives a null key and stops at the check
    // below.
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    const QString anonKey = envValue(args.option(QStringLiteral("env")), QStringLiteral("TARVO_SUPABASE_ANON_KEY"));
    if (certificate.isNull() || key.isNull() || anonKey.isEmpty()) {
        std::fputs("Sertifika, anahtar veya TARVO_SUPABASE_ANON_KEY eksik.\n", stderr);
        return 2;
    }

    // Storage, service and server are declared in the order they depend on each other, so they are
    // destroyed in reverse when serve() returns.
    std::unique_ptr<CloudSql> sql = openStorage(args);
    CloudServiceOptions serviceOptions;
    serviceOptions.anonKey = anonKey;
    CloudService service(*sql, serviceOptions);
    service.ensureSchema();
    CloudHttpOptions options;
    options.log = [](const CloudLogEntry& entry) {
        std::fprintf(stderr, "%s %s %d %s\n", entry.method.constData(), qPrintable(entry.function), entry.status,
            qPrintable(entry.deviceId));
    };
    CloudHttpServer server(service, options);
    if (server.listen(address, port, certificate, key) == 0) {
        std::fprintf(stderr, "%s dinlenemedi.\n", qPrintable(listen));
        return 1;
    }
    std::fprintf(stderr, "tarvo-cloud https://%s adresinde\n", qPrintable(listen));
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // The application object has to exist before arguments() is read and before serve() runs its
    // event loop. mid(1) drops the program name.
    QCoreApplication app(argc, argv);
    const QStringList all = app.arguments().mid(1);
    if (all.isEmpty())
        return usage();
    // An option that takes a value must be listed here; otherwise parse() makes it a flag and its
    // value slips into the positional words, which changes the counts admin() checks.
    const Arguments args = parse(all,
        { QStringLiteral("data"), QStringLiteral("pg"), QStringLiteral("listen"), QStringLiteral("cert"), QStringLiteral("key"),
            QStringLiteral("env"), QStringLiteral("owner"), QStringLiteral("primary"), QStringLiteral("code"),
            QStringLiteral("minutes") });
    // Errors thrown while opening the storage or running a command end here as one line and status
    // 1. value(0) gives an empty string when only options were passed, which leads to usage().
    try {
        if (args.positional.value(0) == QStringLiteral("serve"))
            return serve(app, args);
        if (args.positional.value(0) == QStringLiteral("admin"))
            return admin(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvo-cloud: %s\n", error.what());
        return 1;
    }
    return usage();
}
