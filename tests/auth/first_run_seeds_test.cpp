/*
 * Checks what a new database contains after its first opening, and where the first administrator's
 * password comes from. The FirstRunSeeds tests install the seeds as schema hooks, open a database
 * file and compare the rows, either through the service or by reading the file by its path. A hook
 * can be set to null so that a test can prepare the tables and then call that seed function
 * itself. The InitialAdminPassword tests cover the password file alone and then together with an
 * AppContext that seeds from it.
 */
#include "app/app_context.h"
#include "auth/first_run_seeds.h"
#include "auth/initial_admin_password.h"
#include "auth/password_hash.h"
#include "auth/permission_catalogue.h"
#include "core/date_time_text.h"
#include "data/database_service.h"
#include "platform/memory_secure_storage.h"

#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>

using namespace tarvo;
using data::Sql;

namespace {

// The blanks at both ends are deliberate, as they reveal whether the password is trimmed before it
// is hashed.
const QString kInitialPassword = QStringLiteral(" Kurulum şifresi 7 ");

// The database is opened by each test and not by the fixture, because the hooks have to be chosen
// before the first opening.
class FirstRunSeeds : public testing::Test {
protected:
    // Seeds as the program installs them; `skip` leaves one out, as an old file upgraded later has it.
    data::SchemaHooks seeds(std::function<QString()> password = {})
    {
        // Only the default supplier counts its calls in passwordRequests. A supplier passed in by
        // the test is used as it is and leaves the counter alone.
        data::SchemaHooks hooks;
        auth::installFirstRunSeeds(hooks,
            password ? std::move(password) : std::function<QString()>([this] {
                ++passwordRequests;
                return kInitialPassword;
            }),
            clock);
        return hooks;
    }

    // Waiting on the future also rethrows an exception from the opening, so a failed seed stops
    // the test here.
    std::unique_ptr<data::DatabaseService> openWith(data::SchemaHooks hooks)
    {
        auto db = test::makeDatabase(folders.dataFolder(), std::move(hooks));
        db->open().waitForFinished();
        return db;
    }

    // Runs f as a database job and blocks until it is done. A job without a result is only waited
    // for, any other hands back its value, and in both cases an exception from the job reaches the
    // caller.
    template <typename F>
    static auto job(data::DatabaseService& db, F f)
    {
        auto future = db.run(std::move(f));
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Sql&>>)
            future.waitForFinished();
        else
            return future.result();
    }

    // SQL cannot bind a table name as a parameter, so it is joined into the text. Only fixed names
    // may be passed.
    static qint64 count(data::DatabaseService& db, const QString& table)
    {
        return job(db, [table](Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong(); });
    }

    // The helpers that read the file directly need this path, so the name has to match the one the
    // database service uses.
    QString dbPath() const { return QDir(folders.dataFolder()).filePath(QStringLiteral("tarvo_local.db")); }

    test::TempFolders folders;
    // A manual clock stands still, so timestamps written by the seeds can be compared exactly with
    // clock->now().
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3, 120)));
    // Atomic because the supplier is called from inside a database job, which may run on another
    // thread than the test.
    std::atomic<int> passwordRequests { 0 };
};

} // namespace

TEST_F(FirstRunSeeds, FreshDatabaseHoldsWhatTheFirstStartNeeds)
{
    auto db = openWith(seeds());

    const QVariantMap admin = job(*db, [](Sql& sql) { return *sql.queryOne(QStringLiteral("SELECT * FROM users")); });
    EXPECT_EQ(count(*db, QStringLiteral("users")), 1);
    EXPECT_EQ(admin.value("username").toString(), QStringLiteral("admin"));
    EXPECT_EQ(admin.value("full_name").toString(), QStringLiteral("Sistem Yöneticisi"));
    EXPECT_EQ(admin.value("role").toString(), QStringLiteral("ADMIN"));
    // The seeded password is meant for the first sign-in only, so the account starts with the duty
    // to change it.
    EXPECT_EQ(admin.value("must_change_password").toInt(), 1);
    EXPECT_EQ(admin.value("is_active").toInt(), 1);
    EXPECT_EQ(admin.value("totp_enabled").toInt(), 0);
    EXPECT_TRUE(admin.value("totp_secret").isNull());
    EXPECT_TRUE(admin.value("branch_id").isNull());
    EXPECT_EQ(admin.value("created_at").toString(), core::isoLocalText(clock->now()));
    // Hashed exactly as given, blanks included.
    EXPECT_TRUE(auth::verifyPasswordHash(kInitialPassword, admin.value("password").toString()));
    // Together with the check above this shows that the blanks are part of the password: the
    // trimmed form must not match.
    EXPECT_FALSE(auth::verifyPasswordHash(kInitialPassword.trimmed(), admin.value("password").toString()));
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(admin.value("permissions").toString(), auth::fullAccessPermissions().toCompactJsonText());
    EXPECT_TRUE(admin.value("permissions").toString().startsWith(QLatin1String(R"({"satis":{"satis_yapabilir":true,)")));
    // Collects the module names in stored order. The pattern needs an opening brace after the
    // colon, so "satis":{ is taken while a single permission such as "satis_yapabilir":true is
    // passed over.
    const QStringList moduleOrder = [&] {
        QStringList found;
        static const QRegularExpression module(QStringLiteral(R"re("(\w+)":\{)re"));
        for (const auto& match : module.globalMatch(admin.value("permissions").toString()))
            found.append(match.captured(1));
        return found;
    }();
    EXPECT_EQ(moduleOrder,
        QStringList({ "satis", "urunler", "musteriler", "firmalar", "raporlar", "muhasebe", "hesap", "restoran",
            "mobil" }));
    EXPECT_EQ(admin.value("personal_info").toString(),
        QStringLiteral(R"({"phone":"","tc_kimlik":"","iban":"","address":"","blood_type":"","salary":"","position":"Yönetici"})"));

    // quote() writes NULL as a word and puts text in quotation marks, so NULL, an empty text, the
    // number 80 and the text '80' all look different. Without it a single NULL would turn the
    // whole joined string into NULL.
    const QString hardware = job(*db, [](Sql& sql) {
        return sql
            .scalar(QStringLiteral("SELECT quote(id)||','||quote(paper_width_mm)||','||quote(printer_name)||','||"
                                   "quote(pos_host)||','||quote(pos_port)||','||quote(pos_terminal_id)||','||"
                                   "quote(simulation_mode)||','||quote(pos_timeout_seconds)||','||"
                                   "quote(terminal_brand)||','||quote(ad_media_paths)||','||quote(ads_enabled)||','||"
                                   "quote(printer_enabled)||','||quote(okc_enabled) FROM hardware_settings"))
            .toString();
    });
    EXPECT_EQ(hardware, QStringLiteral("1,80,NULL,'127.0.0.1',9100,'TERM01',1,60,'generic','[]',0,1,1"));
    EXPECT_EQ(count(*db, QStringLiteral("hardware_settings")), 1);

    // Each category becomes one line. A missing subtitle shows as "-", and the closing "11" is
    // is_active followed by is_system, both 1.
    const QStringList categories = test::columnOnFile(dbPath(),
        QStringLiteral("SELECT sort_order||'|'||slug||'|'||name||'|'||coalesce(subtitle,'-')||'|'||is_active||is_system "
                       "FROM product_categories ORDER BY id"));
    EXPECT_EQ(categories,
        QStringList({ "0|temel_gida|Temel Gıda|Sıvı yağ, şeker, un, çay, bakliyat|11", "1|atistirmalik|Atıştırmalık|-|11",
            "2|icecekler|İçecekler|-|11", "3|sut|Süt ve Süt Ürünleri|-|11",
            "4|kahvaltilik|Kahvaltılık & Şarküteri|-|11", "5|temizlik|Temizlik Ürünleri|-|11",
            "6|kisisel_bakim|Kişisel Bakım|-|11", "7|tutun|Tütün Mamulleri|-|11", "8|manav|Manav|-|11",
            "9|muhtelif|Muhtelif / Diğer|-|11" }));

    // The run of bars in the expected line means that phone, e-mail and authorized person are
    // empty texts and not NULL, since joining a NULL would give no line at all. The last 1 says
    // that created_at equals updated_at.
    EXPECT_EQ(test::columnOnFile(dbPath(),
                  QStringLiteral("SELECT id||'|'||name||'|'||is_main||'|'||phone||'|'||manager_email||'|'||"
                                 "authorized_person||'|'||sort_order||'|'||(created_at = updated_at) "
                                 "FROM business_branches")),
        QStringList({ "1|Ana Hesap|1||||0|1" }));
    // The setting holds the branch id as text, here the id 1 of the branch checked above.
    EXPECT_EQ(test::scalarOnFile(dbPath(), QStringLiteral("SELECT value FROM app_settings WHERE key = 'active_branch_id'")),
        QStringLiteral("1"));
}

TEST_F(FirstRunSeeds, RunningTheSeedsAgainAddsNothing)
{
    auto db = openWith(seeds());
    // The opening itself asked once. The same number at the end then proves that the second run
    // did not ask.
    ASSERT_EQ(passwordRequests.load(), 1);
    job(*db, [this](Sql& sql) {
        // These two edits mark the rows, so a seed that overwrote or recreated them would be
        // noticed even though the row counts stayed the same.
        sql.execute(QStringLiteral("UPDATE users SET full_name = 'Değişti'"));
        sql.execute(QStringLiteral("UPDATE hardware_settings SET paper_width_mm = 58"));
        // Freshly made hooks still share this fixture's counter, so a request from the second run
        // would be counted too.
        data::SchemaHooks hooks = seeds();
        sql.transaction([&] {
            hooks.seedFirstAdministrator(sql);
            hooks.seedHardwareSettingsRow(sql);
            hooks.seedSystemCategories(sql);
            hooks.seedMainBranch(sql);
        });
    });
    EXPECT_EQ(count(*db, QStringLiteral("users")), 1);
    EXPECT_EQ(count(*db, QStringLiteral("hardware_settings")), 1);
    // Ten is the full list from the first opening. A repeated insert would raise the number.
    EXPECT_EQ(count(*db, QStringLiteral("product_categories")), 10);
    EXPECT_EQ(count(*db, QStringLiteral("business_branches")), 1);
    EXPECT_EQ(test::scalarOnFile(dbPath(), QStringLiteral("SELECT full_name FROM users")), QStringLiteral("Değişti"));
    EXPECT_EQ(test::scalarOnFile(dbPath(), QStringLiteral("SELECT paper_width_mm FROM hardware_settings")),
        QStringLiteral("58"));
    // The password is not even asked for when staff exist, so no password file is made for them.
    EXPECT_EQ(passwordRequests.load(), 1);
}

TEST_F(FirstRunSeeds, ExistingStaffGetNoAdministrator)
{
    data::SchemaHooks hooks = seeds();
    // With this hook empty the opening leaves the users table without rows, so the cashier can be
    // inserted before the seed gets its turn.
    hooks.seedFirstAdministrator = nullptr;
    auto db = openWith(hooks);
    job(*db, [this](Sql& sql) {
        sql.execute(QStringLiteral("INSERT INTO users (full_name, username, password, created_at) "
                                   "VALUES ('Kasiyer', 'kasa1', 'x', '2020-01-01T00:00:00.000000')"));
        // Called directly, with a supplier that counts, to show that one existing user of any name
        // is enough to stop the seed.
        auth::seedFirstAdministrator(sql, [this] {
            ++passwordRequests;
            return kInitialPassword;
        }, clock->now());
    });
    EXPECT_EQ(test::columnOnFile(dbPath(), QStringLiteral("SELECT username FROM users")), QStringList({ "kasa1" }));
    EXPECT_EQ(passwordRequests.load(), 0);
}

// A name made only of blanks counts as missing and gives "Ana Hesap", while "  Kafe  " keeps its
// blanks. The phone is taken separately from the name: in the "empty name" case the name falls
// back but the phone "05" is still copied.
TEST_F(FirstRunSeeds, MainBranchTakesTheCompanyNameAsEntered)
{
    // QVariant() and QVariant::fromValue(nullptr) are different cases here. The first is invalid,
    // so no company row is inserted, and the second is valid and stores a row whose name is NULL.
    struct Case {
        const char* name;
        QVariant companyName; // invalid: no company_info row
        QVariant phone;
        const char* expectedName;
        const char* expectedPhone;
    };
    const Case cases[] = {
        { "no company row", QVariant(), QVariant(), "Ana Hesap", "" },
        { "blanks kept", QStringLiteral("  Kafe  "), QStringLiteral("0212 555 00 00"), "  Kafe  ", "0212 555 00 00" },
        { "blanks only", QStringLiteral(" \t "), QString(QLatin1String("")), "Ana Hesap", "" },
        { "empty name", QStringLiteral(""), QStringLiteral("05"), "Ana Hesap", "05" },
        { "null name", QVariant::fromValue(nullptr), QVariant(), "Ana Hesap", "" },
    };
    data::SchemaHooks hooks = seeds();
    // The branch seed is held back at the opening because each case below calls it with its own
    // company data.
    hooks.seedMainBranch = nullptr;
    auto db = openWith(hooks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap branch = job(*db, [this, c](Sql& sql) {
            // The three deletions put every case back to a state without branch, company or active
            // branch. Otherwise the branch of the previous case would still be there when the seed
            // runs.
            sql.execute(QStringLiteral("DELETE FROM business_branches"));
            sql.execute(QStringLiteral("DELETE FROM company_info"));
            sql.execute(QStringLiteral("DELETE FROM app_settings"));
            if (c.companyName.isValid())
                sql.execute(QStringLiteral("INSERT INTO company_info (id, my_company_name, phone) VALUES (1, ?, ?)"),
                    { c.companyName, c.phone });
            auth::seedMainBranch(sql, clock->now());
            QVariantMap row = *sql.queryOne(QStringLiteral("SELECT * FROM business_branches"));
            // The setting is added to the branch row under the extra key "active", so one job
            // returns both for comparison.
            row.insert(QStringLiteral("active"), sql.scalar(QStringLiteral(
                                                     "SELECT value FROM app_settings WHERE key = 'active_branch_id'")));
            return row;
        });
        EXPECT_EQ(branch.value("name").toString(), QString::fromUtf8(c.expectedName));
        EXPECT_EQ(branch.value("phone").toString(), QString::fromUtf8(c.expectedPhone));
        EXPECT_EQ(branch.value("is_main").toInt(), 1);
        EXPECT_EQ(branch.value("created_at").toString(), core::isoLocalText(clock->now()));
        // Compared with the branch's own id and not with 1, because branches are deleted and
        // inserted again from case to case.
        EXPECT_EQ(branch.value("active").toString(), branch.value("id").toString());
    }
    // One row remains, from the last case, as every earlier branch was deleted before the next was
    // made.
    EXPECT_EQ(count(*db, QStringLiteral("business_branches")), 1);
}

// The tables and the seeds have to stand or fall together. Otherwise a half-made file would pass
// for a finished one at the next start and remain without an administrator.
TEST_F(FirstRunSeeds, AFailingSeedRollsTheCreationBack)
{
    // The two failures arise at different points: the first supplier throws before there is a
    // password, and the second returns one that is refused only when it is hashed.
    const std::function<QString()> failing[] = {
        [] () -> QString { throw auth::InitialPasswordError(QStringLiteral("dosya okunamadı")); },
        [] { return QString(); }, // hashing refuses an empty password
    };
    // An empty file, as an interrupted first start leaves it.
    QDir().mkpath(folders.dataFolder());
    test::execOnFile(dbPath(), QStringLiteral("PRAGMA user_version = 0"));
    for (const auto& password : failing) {
        {
            // The inner block destroys the database object before the file is inspected.
            // makeDatabase is used in place of openWith so that only the opening itself stands
            // inside the throw check.
            auto db = test::makeDatabase(folders.dataFolder(), seeds(password));
            EXPECT_ANY_THROW(db->open().waitForFinished());
        }
        ASSERT_TRUE(QFile::exists(dbPath()));
        // An empty sqlite_master means that not even a table is left. The version is still 0 as
        // well, so the next opening treats the file as new, and the second supplier starts from
        // the same state as the first.
        EXPECT_EQ(test::scalarOnFile(dbPath(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master")), QStringLiteral("0"));
        EXPECT_EQ(test::scalarOnFile(dbPath(), QStringLiteral("PRAGMA user_version")), QStringLiteral("0"));
    }
    // The next opening creates everything.
    auto db = openWith(seeds());
    EXPECT_EQ(count(*db, QStringLiteral("users")), 1);
    EXPECT_EQ(count(*db, QStringLiteral("product_categories")), 10);
}

TEST(InitialAdminPassword, MissingFileIsCreatedPrivatelyAndAnnouncedOnce)
{
    test::TempFolders folders;
    QStringList announced;
    test::LogCapture log;
    // The callback records each announced path, so both the number of announcements and their
    // target can be checked.
    auth::InitialAdminPasswordFile file(folders.folders().config, [&](const QString& path) { announced.append(path); });

    const QString password = file.password();
    // Sixteen letters and digits, with no blank or line break that could be lost when the password
    // is read from the file or typed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{16}$")).match(password).hasMatch()) << password.toStdString();
    // Asking again must return the same password, and the single announcement checked next shows
    // that no second file was made.
    EXPECT_EQ(file.password(), password);
    EXPECT_EQ(announced, QStringList({ file.path() }));
    EXPECT_EQ(QFileInfo(file.path()).dir().absolutePath(), QDir(folders.folders().config).absolutePath());
    // Only the owner may read and write. Qt reports the rights of the current user separately from
    // those of the owner, so both pairs appear although the file has just one set.
    EXPECT_EQ(QFileInfo(file.path()).permissions(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(auth::readInitialAdminPasswordFile(file.path()), password);
    // Only the file's own entry is left in the folder.
    EXPECT_EQ(QDir(folders.folders().config).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QString::fromLatin1(auth::kInitialAdminPasswordFileName) }));
    // The password must not leak into the log, even though creating the file may be reported
    // there.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(password));

    // A file that holds nothing is replaced like a missing one; a second instance does not announce again.
    QFile::remove(file.path());
    QFile empty(file.path());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // A lone line break is not empty by size, but nothing is left once it is stripped, so the file
    // counts as having no password.
    empty.write("\n");
    empty.close();
    auth::InitialAdminPasswordFile again(folders.folders().config, [&](const QString& path) { announced.append(path); });
    // A length of 16 shows that a new password was generated in place of the blank content.
    EXPECT_EQ(again.password().size(), 16);
    // One entry comes from the first creation and one from this replacement, so each newly written
    // password is announced.
    EXPECT_EQ(announced.size(), 2);
}

// One line break is removed, written as \n or as \r\n, and nothing else. "abc\n\n" therefore
// becomes "abc\n", and the blanks around "  şifre  " stay because they may belong to the password.
TEST(InitialAdminPassword, OneTrailingLineBreakIsStripped)
{
    test::TempFolders folders;
    // Opening a file for writing does not create its folder, so the folder is made first.
    QDir().mkpath(folders.folders().config);
    const QString path = QDir(folders.folders().config).filePath(QStringLiteral("initialAdminPassword"));
    const std::pair<QByteArray, QString> cases[] = {
        { "abc", "abc" },
        { "abc\n", "abc" },
        { "abc\r\n", "abc" },
        { "abc\n\n", "abc\n" },
        { "  şifre  \n", QStringLiteral("  şifre  ") },
    };
    for (const auto& [content, expected] : cases) {
        SCOPED_TRACE(content.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing writes the buffered bytes to disk, so the source created below sees the full
        // content.
        file.close();
        int announcements = 0;
        // Each case gets a new instance, so its answer comes from the content just written and not
        // from an earlier case.
        auth::InitialAdminPasswordFile source(folders.folders().config, [&](const QString&) { ++announcements; });
        EXPECT_EQ(source.password(), expected);
        EXPECT_EQ(test::fileBytes(path), content); // an existing password is never replaced
        EXPECT_EQ(announcements, 0);
    }
}

// The program's own wiring: a context without an injected password makes the file on first need and
// seeds the administrator with it.
TEST(InitialAdminPassword, ProgramSeedsTheAdministratorFromTheConfigFile)
{
    test::TempFolders folders;
    // initialAdminPassword is left unset on purpose, as this test is about what the context does
    // without it.
    app::AppContext::Options options;
    options.folders = folders.folders();
    options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
    app::AppContext context(std::move(options));
    // Opening a new database runs the seeds, and the administrator's seed is what first needs the
    // password, so the file exists only after this line.
    context.database().open().waitForFinished();

    const QString path = QDir(folders.folders().config).filePath(QStringLiteral("initialAdminPassword"));
    // Read by path and not through the context, as someone setting up the program would find it.
    // No value means that the file is missing or unusable, and the test stops there.
    const std::optional<QString> password = auth::readInitialAdminPasswordFile(path);
    ASSERT_TRUE(password);
    const QString hash = context.database()
                             .run([](Sql& sql) {
                                 return sql.scalar(QStringLiteral("SELECT password FROM users WHERE username = 'admin'"))
                                     .toString();
                             })
                             .result();
    // Ties both ends together: the password in the file has to be the one behind the stored hash,
    // or the first sign-in with it would fail.
    EXPECT_TRUE(auth::verifyPasswordHash(*password, hash));
}
