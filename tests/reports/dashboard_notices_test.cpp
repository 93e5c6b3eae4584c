/*
 * Checks which notices the dashboard loader hands to a page, and when. A test sets the pairing in
 * the preferences, builds a loader over sources that answer at once or on demand, and lets a
 * recording page run it. The page counts the lists it receives, so tests wait for a count rather
 * than a delay. The later tests cover the timing: a pairing change while the page is open, two
 * loads that overlap, and a page destroyed before its load has finished.
 */
#include "reports/ui/dashboard_notices.h"

#include "cloud/business_sync_settings.h"
#include "platform/preferences_store.h"
#include "support/waits.h"

#include <QPromise>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::reports::ui {
namespace {

// Stands in for the phone's notifications page: it keeps what the loader writes and reloads on
// every pairing change, as the real page does.
class RecordingNoticesPage : public QWidget, public core::DashboardNoticesPage {
public:
    // With null settings the page reloads only when the test asks, which keeps the update count
    // exact. The counter can be passed in so that a test can still read it after the page is gone.
    RecordingNoticesPage(core::DashboardNoticesLoader loader, cloud::BusinessSyncSettings* settings,
        std::shared_ptr<int> writes = std::make_shared<int>(0))
        : m_writes(std::move(writes))
        , m_loader(std::move(loader))
    {
        if (settings)
            connect(settings, &cloud::BusinessSyncSettings::changed, this, [this] { reload(); });
    }
    void reload() { m_loader(*this); }

    QObject* noticesPageObject() override { return this; }
    void setNoticesLoading() override { loading = true; }
    void setNotices(QList<core::DashboardNotice> list) override
    {
        // Counted outside the object as well, because updates dies with the page.
        ++*m_writes;
        notices = std::move(list);
        loading = false;
        ++updates;
    }

    QStringList titles() const
    {
        QStringList texts;
        for (const core::DashboardNotice& notice : notices)
            texts.append(notice.title);
        return texts;
    }

    bool loading = true;
    QList<core::DashboardNotice> notices;
    int updates = 0;

private:
    std::shared_ptr<int> m_writes;
    core::DashboardNoticesLoader m_loader;
};

// An invalid name leaves the key out altogether, so the row looks like one without a name rather
// than one with an empty name.
QVariantMap noticeProduct(const QVariant& name, int stock)
{
    QVariantMap row { { QStringLiteral("stock"), stock } };
    if (name.isValid())
        row.insert(QStringLiteral("name"), name);
    return row;
}

class DashboardNoticesTest : public ::testing::Test {
protected:
    // An empty id removes the stored key, while blank text such as three spaces is written as it
    // is. That lets a test tell an absent pairing from a blank one.
    void pair(const QString& businessId)
    {
        if (businessId.isEmpty())
            store->remove(QString::fromLatin1(cloud::BusinessSyncKeys::kBusinessId));
        else
            store->writeText(QString::fromLatin1(cloud::BusinessSyncKeys::kBusinessId), businessId);
        // Reading the store again is what makes the settings announce a change, and a page
        // connected to them reloads on it.
        settings.loadFrom(*store);
    }
    // Each read answers when the test says so.
    DashboardNoticeSources gatedSources()
    {
        // Promises are queued in the order the loads ask for them, so pending.at(0) belongs to the
        // first load. A test can then answer them in any order.
        return { [this] {
                    auto promise = std::make_shared<QPromise<QList<QVariantMap>>>();
                    promise->start();
                    pending.append(promise);
                    return promise->future();
                },
            &settings };
    }
    DashboardNoticeSources fixedSources(QList<QVariantMap> critical)
    {
        DashboardNoticeSources sources;
        // The rows are captured by value, so each further load gets the same answer. The pairing
        // test depends on this, since its page loads twice.
        sources.criticalStockProducts = [critical]() -> QFuture<QList<QVariantMap>> { return QtFuture::makeReadyFuture(QList<QVariantMap>(critical)); };
        sources.syncSettings = &settings;
        return sources;
    }
    static void answer(const std::shared_ptr<QPromise<QList<QVariantMap>>>& promise, QList<QVariantMap> rows)
    {
        promise->addResult(rows);
        promise->finish();
    }

    // Must stay declared before store, whose initializer asks it for a path; members are
    // constructed in declaration order.
    QTemporaryDir folder;
    std::shared_ptr<platform::PreferencesStore> store = platform::PreferencesStore::load(folder.filePath("prefs.json"));
    cloud::BusinessSyncSettings settings;
    QList<std::shared_ptr<QPromise<QList<QVariantMap>>>> pending;
};

TEST_F(DashboardNoticesTest, NoticesByPairingAndCriticalStock)
{
    struct Case {
        const char* label;
        QString businessId;
        QList<QVariantMap> critical;
        QStringList titles;
        QString stockMessage;
    };
    const QString kStock = QStringLiteral("Kritik stok");
    const QString kSync = QStringLiteral("Senkron kapalı");
    const Case cases[] = {
        { "paired, nothing critical", QStringLiteral("b1"), {}, {}, {} },
        { "unpaired, three critical", QString(),
            { noticeProduct(QStringLiteral("Süt"), 0), noticeProduct(QStringLiteral("Un"), 1), noticeProduct(QStringLiteral("Tuz"), 2) }, { kStock, kSync },
            QStringLiteral("3 ürün kritik stok seviyesinde. Stok raporundan inceleyebilirsiniz.") },
        { "one by name", QStringLiteral("b1"), { noticeProduct(QStringLiteral("Süt"), 2) }, { kStock }, QStringLiteral("Süt — kalan stok: 2") },
        { "one without a name", QStringLiteral("b1"), { noticeProduct(QVariant(), 2) }, { kStock }, QStringLiteral("Ürün — kalan stok: 2") },
        { "blank pairing is none", QStringLiteral("   "), {}, { kSync }, {} },
    };
    for (const Case& c : cases) {
        pair(c.businessId);
        // A new page for each case starts its count at 0, so a single update proves that this
        // case's load has arrived.
        RecordingNoticesPage page(dashboardNoticesLoader(fixedSources(c.critical)), nullptr);
        page.reload();
        ASSERT_TRUE(test::waitFor([&] { return page.updates == 1; })) << c.label;
        EXPECT_FALSE(page.loading) << c.label;
        // The order counts too: the stock notice, with priority 2, comes before the sync notice,
        // with priority 1.
        EXPECT_EQ(page.titles(), c.titles) << c.label;
        for (const core::DashboardNotice& notice : page.notices) {
            EXPECT_FALSE(notice.onTap) << c.label;
            if (notice.title == kStock) {
                EXPECT_EQ(notice.message, c.stockMessage) << c.label;
                EXPECT_EQ(notice.priority, 2);
            } else {
                // Every title other than the stock one lands here. The title comparison above has
                // already established that it can only be the sync notice.
                EXPECT_EQ(notice.message,
                    QStringLiteral("Mobil cihaz ana kasa ile eşleşmemiş. Profil > Senkron bölümünden eşleştirin."));
                EXPECT_EQ(notice.priority, 1);
            }
        }
    }
}

TEST_F(DashboardNoticesTest, PairingWhileOpenDropsTheSyncNotice)
{
    // Done before the page exists, so this change reaches no page and the first update comes from
    // the explicit reload.
    pair(QString());
    RecordingNoticesPage page(dashboardNoticesLoader(fixedSources({ noticeProduct(QStringLiteral("Süt"), 2) })), &settings);
    page.reload();
    ASSERT_TRUE(test::waitFor([&] { return page.updates == 1; }));
    EXPECT_EQ(page.titles(), (QStringList { "Kritik stok", "Senkron kapalı" }));

    // No reload is called here: the second update can only come from the page's connection to the
    // settings. The stock notice must survive it.
    pair(QStringLiteral("b1"));
    ASSERT_TRUE(test::waitFor([&] { return page.updates == 2; }));
    EXPECT_EQ(page.titles(), (QStringList { "Kritik stok" }));
}

TEST_F(DashboardNoticesTest, TheLoadStartedLastSetsTheList)
{
    pair(QStringLiteral("b1"));
    RecordingNoticesPage page(dashboardNoticesLoader(gatedSources()), nullptr);
    page.reload();
    page.reload();
    // Both loads have asked for their rows and neither has an answer yet.
    ASSERT_EQ(pending.size(), 2);
    EXPECT_TRUE(page.loading);

    // The second load is answered first, with an empty list, which becomes the current state.
    answer(pending.at(1), {});
    ASSERT_TRUE(test::waitFor([&] { return page.updates == 1; }));
    EXPECT_TRUE(page.notices.isEmpty());
    // The first load, finishing last with older figures, changes nothing.
    answer(pending.at(0), { noticeProduct(QStringLiteral("Süt"), 1) });
    // Gives the late answer its chance to be delivered. Without this the checks below could pass
    // merely because nothing had run yet.
    test::drainEvents();
    EXPECT_EQ(page.updates, 1);
    EXPECT_TRUE(page.notices.isEmpty());
}

TEST_F(DashboardNoticesTest, APageClosedMidLoadIsLeftAlone)
{
    // Shared between the test and the page, so the count stays readable after the page is
    // destroyed.
    auto writes = std::make_shared<int>(0);
    auto page = std::make_unique<RecordingNoticesPage>(dashboardNoticesLoader(gatedSources()), nullptr, writes);
    page->reload();
    ASSERT_EQ(pending.size(), 1);
    // The page goes while its read is still open; the answer that follows must find nobody to
    // write to.
    page.reset();
    answer(pending.at(0), { noticeProduct(QStringLiteral("Süt"), 1) });
    test::drainEvents();
    EXPECT_EQ(*writes, 0);
}

} // namespace
} // namespace tarvo::reports::ui
