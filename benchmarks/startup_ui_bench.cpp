// The program from its context to the first window, and the memory it holds once an administrator has
// signed in, over a shop's database (50,000 products, 300,000 orders with their lines, fixed seed)
// against the same steps over an empty database, measured in the same run. Each case runs in a fresh
// process of this program, so one case's heap never counts for another:
// (a) start-up: AppContext made, main window started, until the first screen (the start gate) stands;
// (b) after sign-in: the home the sign-in builds (the administrator's dashboard, a cashier's sales
//     screen), shown until its loads have run out and the backup the sign-in starts has ended; the
//     peak resident memory of the process and its private memory at rest.

#include "app/app_context.h"
#include "app/ui/main_window_frame.h"
#include "app/ui/main_window_start.h"
#include "auth/password_hash.h"
#include "backup/backup_service.h"
#include "auth/permission_catalogue.h"
#include "auth/staff_session.h"
#include "core/ui/root_application.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/known_folders.h"
#include "platform/memory_secure_storage.h"
#include "register/shift_service.h"
#include "settings/business_profile.h"
#include "support/bench_targets.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProducts = 50000;
constexpr int kOrders = 300000;
const char* const kCaseFolder = "TARVO_STARTUP_BENCH_FOLDER";
const char* const kCaseUser = "TARVO_STARTUP_BENCH_USER";
const QString kAdminPassword = QStringLiteral("Kurulum-2026!");

template <typename Pred>
void spinUntil(Pred done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename T>
T awaitFuture(QFuture<T> future)
{
    spinUntil([&] { return future.isFinished(); });
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

void spinFor(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// kB of a line of a /proc/self file ("VmHWM:", "Private_Dirty:").
double procKb(const char* file, const QByteArray& key)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

app::AppContext::Options optionsFor(const QString& root)
{
    app::AppContext::Options options;
    options.folders = platform::KnownFolders::under(root);
    options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
    options.initialAdminPassword = [] { return kAdminPassword; };
    return options;
}

// A database made by the program itself, then filled (or not) and marked as set up.
void prepareCase(const QString& root, bool filled)
{
    app::AppContext context(optionsFor(root));
    awaitFuture(context.database().run([filled](data::Sql& sql) {
        sql.transaction([&] {
            data::writeAppSetting(sql, QString::fromLatin1(settings::business_profile_keys::kSetupCompleted), QStringLiteral("1"));
            // A cashier, whose first screen is the sales screen.
            sql.execute(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                                       "permissions, is_active, created_at) VALUES ('Kasiyer', 'kasa', ?, 0, 'USER', ?, 1, "
                                       "'2026-01-01T09:00:00.000')"),
                { auth::hashPassword(kAdminPassword),
                    auth::permissionCatalog(auth::PermissionMatrixRole::cashier).toCompactJsonText() });
            if (!filled)
                return;
            std::mt19937 random(20261218);
            std::uniform_int_distribution<int> price(100, 50000);
            std::uniform_int_distribution<int> pick(1, kProducts);
            const QStringList words { QStringLiteral("Peynir"), QStringLiteral("Ayran"), QStringLiteral("Zeytin"),
                QStringLiteral("Makarna"), QStringLiteral("Deterjan"), QStringLiteral("Çikolata") };
            const QStringList categories { QStringLiteral("Temel Gıda"), QStringLiteral("İçecekler"),
                QStringLiteral("Atıştırmalık"), QStringLiteral("Temizlik Ürünleri") };
            data::Statement product = sql.prepare(QStringLiteral(
                "INSERT INTO products (barcode, name, category, stock, price, buy_price, vat_rate, unit_type, "
                "is_stock_tracked) VALUES (?, ?, ?, 100, ?, 1, 20, 'Adet', 1)"));
            for (int i = 0; i < kProducts; ++i) {
                product.bind(1, QStringLiteral("86%1").arg(i, 11, 10, QLatin1Char('0')));
                product.bind(2, QStringLiteral("%1 %2").arg(words.at(i % words.size())).arg(i));
                product.bind(3, categories.at(i % categories.size()));
                product.bind(4, price(random) / 100.0);
                product.step();
                product.reset();
            }
            data::Statement order = sql.prepare(QStringLiteral(
                "INSERT INTO orders (total_amount, payment_type, created_at) VALUES (?, 'Nakit', ?)"));
            data::Statement item = sql.prepare(QStringLiteral(
                "INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (?, ?, 1, ?)"));
            const QDateTime first(QDate(2025, 12, 1), QTime(9, 0));
            for (int i = 0; i < kOrders; ++i) {
                const double amount = price(random) / 100.0;
                order.bind(1, amount);
                order.bind(2, first.addSecs(qint64(i) * 100).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
                order.step();
                const qint64 id = sql.lastInsertId();
                order.reset();
                item.bind(1, id);
                item.bind(2, pick(random));
                item.bind(3, amount);
                item.step();
                item.reset();
            }
        });
    }));
}

// The case this process was started for: figures as "startup-figure<TAB>name<TAB>value" lines.
void runCase(const QString& folder)
{
    const auto start = Clock::now();
    app::AppContext context(optionsFor(folder));
    app::ui::MainWindowFrame frame;
    frame.resize(1280, 800);
    context.setMainWindow([&frame]() -> QWindow* {
        frame.winId();
        return frame.windowHandle();
    });
    app::ui::startMainWindow(&context, &frame, { QStringLiteral("tarvo") });
    core::RootApplication* root = nullptr;
    spinUntil([&] {
        root = qobject_cast<core::RootApplication*>(frame.page());
        return root && root->startGate() && frame.isVisible();
    });
    const double startupMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    spinFor(3000);
    std::printf("startup-figure\tstarted_peak_mb\t%.3f\n", procKb("/proc/self/status", "VmHWM:") / 1024.0);

    // What a sign-in builds for the administrator, in place of the sign-in page.
    const QString username = qEnvironmentVariable(kCaseUser, QStringLiteral("admin"));
    const QVariantMap user = awaitFuture(context.database().run([username](data::Sql& sql) {
        return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE username = ?"), { username }).value_or(QVariantMap {});
    }));
    auto starting = context.staffSession().startStaffSession(user);
    spinUntil([&] { return starting.isReady(); });
    if (username != QLatin1String("admin")) {
        // The register is open, so the sales screen asks nothing.
        auto opening = context.shiftService().openShift(user.value(QStringLiteral("id")).toLongLong(), 0);
        spinUntil([&] { return opening.isReady(); });
    }
    // The sign-in starts the backups, the first local one at once: its memory counts too.
    bool backupRan = false;
    bool backupEnded = false;
    backup::BackupService& backups = context.backupService();
    QObject::connect(&backups, &backup::BackupService::changed, [&] {
        backupRan = backupRan || backups.isRunning();
        backupEnded = backupEnded || (backupRan && !backups.isRunning());
    });
    std::unique_ptr<QWidget> home(context.signedInRoute()(user, nullptr));
    home->resize(1280, 800);
    home->show();
    // Until its reads have run out: the database idle twice in a row, a while apart, and the first
    // backup over (or a minute gone without it).
    const auto signedIn = Clock::now();
    for (int quiet = 0; quiet < 2;) {
        spinFor(1500);
        auto idle = context.database().run([](data::Sql&) {});
        auto idleRead = context.database().read([](data::Sql&) {});
        const auto asked = Clock::now();
        spinUntil([&] { return idle.isFinished() && idleRead.isFinished(); });
        quiet = Clock::now() - asked < std::chrono::milliseconds(20) ? quiet + 1 : 0;
        if (!backupEnded && Clock::now() - signedIn < std::chrono::minutes(1))
            quiet = 0;
    }
    if (!backupEnded)
        std::fprintf(stderr, "The first backup did not end within a minute of the sign-in.\n");
    const double peakKb = procKb("/proc/self/status", "VmHWM:");
    const double privateKb = procKb("/proc/self/smaps_rollup", "Private_Clean:")
        + procKb("/proc/self/smaps_rollup", "Private_Dirty:");
    std::printf("startup-figure\tstartup_ms\t%.3f\nstartup-figure\tpeak_mb\t%.3f\nstartup-figure\tprivate_mb\t%.3f\n",
        startupMs, peakKb / 1024.0, privateKb / 1024.0);
    std::fflush(stdout);
}

struct CaseFigures {
    double startupMs = 0, peakMb = 0, privateMb = 0, startedPeakMb = 0;
};

CaseFigures measureCase(const QString& root, const QString& user)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kCaseFolder), root);
    environment.insert(QString::fromLatin1(kCaseUser), user);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--benchmark_filter=^BM_OneCase/") });
    child.waitForFinished(-1);
    const QByteArray errors = child.readAllStandardError();
    CaseFigures figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3 || parts.at(0) != "startup-figure")
            continue;
        const double value = parts.at(2).toDouble();
        if (parts.at(1) == "startup_ms")
            figures.startupMs = value;
        else if (parts.at(1) == "peak_mb")
            figures.peakMb = value;
        else if (parts.at(1) == "private_mb")
            figures.privateMb = value;
        else if (parts.at(1) == "started_peak_mb")
            figures.startedPeakMb = value;
    }
    if (figures.startupMs <= 0)
        throw std::runtime_error("the start-up case gave no figures: " + errors.right(2000).toStdString());
    return figures;
}

// Runs only in the child process started by BM_StartupAndSignIn.
void BM_OneCase(benchmark::State& state)
{
    const QString root = qEnvironmentVariable(kCaseFolder);
    for (auto _ : state) {
        if (!root.isEmpty())
            runCase(root);
    }
}
BENCHMARK(BM_OneCase)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StartupAndSignIn(benchmark::State& state)
{
    if (!qEnvironmentVariable(kCaseFolder).isEmpty()) {
        state.SkipWithError("child case process");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir empty;
        QTemporaryDir shop;
        prepareCase(empty.path(), false);
        prepareCase(shop.path(), true);
        const QString admin = QStringLiteral("admin");
        const QString cashier = QStringLiteral("kasa");
        const CaseFigures baseline = measureCase(empty.path(), admin);
        const CaseFigures big = measureCase(shop.path(), admin);
        const CaseFigures cashierBaseline = measureCase(empty.path(), cashier);
        const CaseFigures cashierBig = measureCase(shop.path(), cashier);
        state.counters["empty_startup_ms"] = baseline.startupMs;
        state.counters["startup_ms"] = big.startupMs;
        state.counters["startup_vs_empty"] = big.startupMs / std::max(baseline.startupMs, 1e-6);
        state.counters["started_peak_mb"] = big.startedPeakMb;
        state.counters["empty_started_peak_mb"] = baseline.startedPeakMb;
        // The administrator's home is the dashboard, the cashier's the sales screen.
        state.counters["admin_empty_peak_mb"] = baseline.peakMb;
        state.counters["admin_empty_private_mb"] = baseline.privateMb;
        bench::targetCounter(state, "admin_signed_in_peak_mb", big.peakMb, bench::Bound::atMost, 250);
        bench::targetCounter(state, "admin_signed_in_private_mb", big.privateMb, bench::Bound::atMost, 100);
        state.counters["admin_peak_vs_empty"] = big.peakMb / std::max(baseline.peakMb, 1e-6);
        state.counters["admin_private_vs_empty"] = big.privateMb / std::max(baseline.privateMb, 1e-6);
        state.counters["cashier_empty_peak_mb"] = cashierBaseline.peakMb;
        state.counters["cashier_empty_private_mb"] = cashierBaseline.privateMb;
        bench::targetCounter(state, "cashier_signed_in_peak_mb", cashierBig.peakMb, bench::Bound::atMost, 250);
        bench::targetCounter(state, "cashier_signed_in_private_mb", cashierBig.privateMb, bench::Bound::atMost, 100);
        state.counters["cashier_peak_vs_empty"] = cashierBig.peakMb / std::max(cashierBaseline.peakMb, 1e-6);
        state.counters["cashier_private_vs_empty"] = cashierBig.privateMb / std::max(cashierBaseline.privateMb, 1e-6);
    }
}
BENCHMARK(BM_StartupAndSignIn)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
