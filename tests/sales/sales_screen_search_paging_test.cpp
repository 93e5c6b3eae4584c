#include "sales_screen_state_fixture.h"

#include "support/sqlite_file.h"

using tarvo::test::SalesStateTest;

namespace {

class GridSearch : public SalesStateTest {
protected:
    QStringList names() const
    {
        QStringList list;
        for (const auto& product : state->visibleProducts())
            list.append(product.name);
        return list;
    }
    void search(const QString& text)
    {
        state->setSearchText(text);
        ASSERT_TRUE(tarvo::test::waitFor([this] { return !state->searchRunning(); }));
    }
    // Every page the grid would ask for, until there is none left.
    QList<qint64> loadAll()
    {
        QList<qint64> ids;
        for (int pages = 0; state->visibleHasMore() && pages < 100; ++pages) {
            state->loadMoreVisible();
            EXPECT_TRUE(tarvo::test::waitFor([this] { return !state->searchRunning(); }));
        }
        for (const auto& product : state->visibleProducts())
            ids.append(product.id);
        return ids;
    }
};

struct CaseFold {
    const char* typed;
    QStringList found;
};

} // namespace

// The search table narrows down, the held names decide: plain lower case as before, where "I" is "i",
// "ı" stays "ı" and "İ" lowers to "i" with a combining dot, so "İÇE" finds "İçecek" and "içe" does not.
TEST_F(GridSearch, TurkishLettersMatchAsPlainLowerCase)
{
    addCategory(QStringLiteral("Market"));
    addCategory(QStringLiteral("Kapalı"), false);
    for (const char* name : { "İçecek Kutusu", "ışık Lamba", "IŞIK Ampul", "PEYNİR Beyaz", "Dağ Çileği", "Şeker Küp" })
        addProduct(QString::fromUtf8(name), QStringLiteral("Market"), 10);
    addProduct(QStringLiteral("Kapalı Peynir"), QStringLiteral("Kapalı"), 10);
    start();

    const CaseFold cases[] = {
        { "İÇE", { "İçecek Kutusu" } },
        { "içe", {} },
        { "çecek", { "İçecek Kutusu" } },
        { "ışı", { "ışık Lamba" } },
        { "işi", { "IŞIK Ampul" } },
        { "IŞI", { "IŞIK Ampul" } },
        { "peyni", { "PEYNİR Beyaz" } }, // the "i" of a lowered "İ"
        { "DAĞ ÇİL", {} },
        { "dağ çil", { "Dağ Çileği" } },
        { "şEKER", { "Şeker Küp" } },
        { "ğ", { "Dağ Çileği" } }, // one or two letters: the held list is searched
        { "ı", { "ışık Lamba" } },
        { "i", { "İçecek Kutusu", "IŞIK Ampul", "PEYNİR Beyaz", "Dağ Çileği" } },
    };
    for (const CaseFold& c : cases) {
        SCOPED_TRACE(c.typed);
        search(QString::fromUtf8(c.typed));
        EXPECT_EQ(names(), c.found);
    }
}

// A long result comes a page at a time, in catalogue order, for the chip and for a search alike, and a
// page asked for after the text changed belongs to the new text.
TEST_F(GridSearch, PagesFollowCatalogueOrder)
{
    addCategory(QStringLiteral("Market"));
    addCategory(QStringLiteral("Manav"));
    QList<qint64> market;
    QList<qint64> marketSearch;
    exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 600; ++i) {
        const bool inMarket = i % 3 != 0;
        const qint64 id = addProduct(QStringLiteral("Ürün %1 %2").arg(i).arg(inMarket ? QStringLiteral("kutu") : QStringLiteral("kasa")),
            inMarket ? QStringLiteral("Market") : QStringLiteral("Manav"), 1);
        if (inMarket) {
            market.append(id);
            marketSearch.append(id);
        }
    }
    exec(QStringLiteral("COMMIT"));
    start();
    state->selectCategory(QStringLiteral("Market"));
    EXPECT_EQ(state->visibleProducts().size(), tarvo::sales::SalesScreenState::kGridPage);
    EXPECT_TRUE(state->visibleHasMore());
    EXPECT_EQ(loadAll(), market);

    search(QStringLiteral("KUTU"));
    EXPECT_EQ(state->visibleProducts().size(), tarvo::sales::SalesScreenState::kGridPage);
    EXPECT_EQ(loadAll(), marketSearch);

    search(QStringLiteral("kutu"));
    const quint64 generation = state->visibleGeneration();
    state->loadMoreVisible();
    state->setSearchText(QStringLiteral("kasa"));
    ASSERT_TRUE(tarvo::test::waitFor([this] { return !state->searchRunning(); }));
    EXPECT_NE(state->visibleGeneration(), generation);
    for (const auto& product : state->visibleProducts())
        EXPECT_TRUE(product.name.endsWith(QStringLiteral("kasa"))) << product.name.toStdString();
}

// Products added, renamed or removed behind the screen's back are found as they are after a reload;
// when the search table is gone the held list is searched instead, with one log line.
TEST_F(GridSearch, ChangedProductsAreFoundAfterAReload)
{
    addCategory(QStringLiteral("İçecek"));
    addProduct(QStringLiteral("Ayran"), QStringLiteral("İçecek"), 10);
    start();
    search(QStringLiteral("gazoz"));
    EXPECT_TRUE(names().isEmpty());

    const qint64 gazoz = addProduct(QStringLiteral("Limonlu Gazoz"), QStringLiteral("İçecek"), 15);
    reload();
    search(QStringLiteral("GAZOZ"));
    EXPECT_EQ(names(), QStringList { QStringLiteral("Limonlu Gazoz") });

    exec(QStringLiteral("UPDATE products SET name = 'Portakallı Soda' WHERE id = ?"), { gazoz });
    reload();
    search(QStringLiteral("gazoz"));
    EXPECT_TRUE(names().isEmpty());
    search(QStringLiteral("lı so"));
    EXPECT_EQ(names(), QStringList { QStringLiteral("Portakallı Soda") });

    exec(QStringLiteral("DELETE FROM products WHERE id = ?"), { gazoz });
    exec(QStringLiteral("DROP TABLE product_search"));
    exec(QStringLiteral("CREATE TABLE product_search (name_key, barcode_key)")); // no longer searchable
    state->clearProductSearch();
    reload();
    tarvo::test::LogCapture log;
    search(QStringLiteral("ayr"));
    EXPECT_EQ(names(), QStringList { QStringLiteral("Ayran") });
    EXPECT_EQ(log.count(QStringLiteral("Ürün araması sırasında hata: ")), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    search(QStringLiteral("soda"));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(state->gridEmptyText(), QStringLiteral("Arama sonucu bulunamadı."));
}
