#include "core/branch_summary_source.h"
#include "core/pos_preferences.h"
#include "core/ui/branch_management_card.h"
#include "core/ui/business_logo_view.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/online_lookup_overlay.h"
#include "core/ui/page_header.h"
#include "core/ui/screen_tiles.h"

#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::core;

namespace {

// The buttons are created without a parent and handed over in the fields; the header takes them
// into its own widget tree. The caller owns the returned header, through a unique_ptr or by adding
// it to a page's layout.
PageHeader* makeHeader(int actions)
{
    PageHeader::Fields fields;
    fields.title = QStringLiteral("Satış Raporları");
    fields.subtitle = QStringLiteral("Dönem ve şube seçin");
    fields.icon = KitIcon::named(QStringLiteral("insights"));
    for (int i = 0; i < actions; ++i)
        fields.actions.append(new QPushButton(QStringLiteral("Eylem %1").arg(i + 1)));
    return new PageHeader(std::move(fields));
}

// Branch source whose answers the test sets by hand. It starts without an active branch and with a
// count of 0, and it records who asked for the management page instead of opening one.
class FakeBranches : public core::BranchSummarySource {
public:
    std::optional<QString> activeBranchName() const override { return active; }
    int branchCount() const override { return count; }
    void openBranchManagement(QObject* origin) override { openedFrom = origin; }

    void set(std::optional<QString> name, int branches)
    {
        // Both values are stored before the signal goes out, because a listener reads them back
        // from inside its slot and would otherwise show the old name or count.
        active = std::move(name);
        count = branches;
        emit changed();
    }

    std::optional<QString> active;
    int count = 0;
    QObject* openedFrom = nullptr;
};

} // namespace

TEST(PageHeader, TurnsCompactBelow640)
{
    // The rows sit on both sides of the limit: 640 is still wide, 639 is compact. The compact form
    // also shrinks the icon box from 52 to 44 pixels and lets the title run to 4 lines instead of
    // 2.
    const struct {
        int width;
        int actions;
        bool compact;
        bool wrappedRowShown;
        int iconBox;
        int titleLines;
    } cases[] = {
        { 640, 2, false, false, 52, 2 },
        { 639, 2, true, true, 44, 4 },
        { 639, 0, true, false, 44, 4 }, // no empty action row
        { 1200, 0, false, false, 52, 2 },
    };
    for (const auto& c : cases) {
        std::unique_ptr<PageHeader> header(makeHeader(c.actions));
        header->resize(c.width, 200);
        header->show();
        EXPECT_EQ(header->isCompact(), c.compact) << c.width;
        EXPECT_EQ(header->wrappedActions()->isVisible(), c.wrappedRowShown) << c.width;
        EXPECT_EQ(header->iconBox()->width(), c.iconBox) << c.width;
        EXPECT_EQ(header->titleLabel()->maxLines(), c.titleLines) << c.width;
        // The search covers all descendants, so it finds the buttons in whichever row holds them,
        // and the size check shows that none was lost or doubled in the move.
        const QList<QPushButton*> actions = header->findChildren<QPushButton*>();
        EXPECT_EQ(actions.size(), c.actions) << c.width;
        for (QPushButton* action : actions) {
            EXPECT_TRUE(action->isVisible());
            // One comparison covers both forms: in the compact one the parent must be the wrapped
            // row, in the wide one it must be something else.
            EXPECT_EQ(action->parentWidget() == header->wrappedActions(), c.compact) << c.width;
        }
    }

    // Compact without actions: nothing below the title row but the 14 pixels of inner spacing.
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    PageHeader* bare = makeHeader(0);
    layout->addWidget(bare);
    layout->addStretch(1);
    page.resize(639, 400);
    page.show();
    tarvo::test::drainEvents(); // the switch to the compact form lays the header out again
    ASSERT_TRUE(bare->isCompact());
    // The row ends with the lower of the icon box and the subtitle. QRect::bottom() is the last
    // pixel inside, top + height - 1, so the label's height and the header's height below are also
    // reduced by 1 to count alike.
    const int rowBottom = qMax(bare->iconBox()->geometry().bottom(),
        bare->subtitleLabel()->mapTo(bare, QPoint(0, bare->subtitleLabel()->height() - 1)).y());
    EXPECT_EQ(bare->height() - 1 - rowBottom, 14);
    // The row begins with the higher of the icon box and the title, which must leave 16 pixels
    // above it.
    const int rowTop = qMin(bare->iconBox()->geometry().top(), bare->titleLabel()->mapTo(bare, QPoint(0, 0)).y());
    EXPECT_EQ(rowTop, 16);
}

// The header casts a shadow and so does its icon box: the box must still be painted where it stands,
// with or without a leading widget before it (a shadow inside a shadow was drawn twice as far in), and
// the box, smaller than its blurred corners, still casts its shadow.
TEST(PageHeader, IconBoxIsPaintedWhereItStands)
{
    for (const bool leading : { false, true }) {
        PageHeader::Fields fields;
        fields.title = QStringLiteral("Muhasebe / Kasa");
        fields.subtitle = QStringLiteral("Günlük kasa, Z raporu ve gelir/gider takibi");
        fields.icon = KitIcon::named(QStringLiteral("wallet"));
        if (leading)
            fields.leading = new QPushButton(QStringLiteral("Geri"));
        QWidget page;
        // The grey page sets itself off from the white header, so a sampled pixel tells which
        // surface it came from.
        page.setStyleSheet(QStringLiteral("background: #EEEEEE;"));
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(24, 20, 24, 20);
        auto* header = new PageHeader(std::move(fields));
        layout->addWidget(header);
        layout->addStretch(1);
        page.resize(1024, 300);
        page.show();
        tarvo::test::drainEvents();

        const QImage picture = page.grab().toImage();
        // Both bounds are needed: white and the page's grey have plenty of blue too, but their red
        // of 255 and 238 rules them out.
        const auto boxBlue = [](const QColor& c) { return c.blue() > 150 && c.red() < 120; };
        // The picture shows the page, so the box is mapped into page coordinates before any pixel
        // is picked.
        const QRect box(header->iconBox()->mapTo(&page, QPoint(0, 0)), header->iconBox()->size());
        // Left of the white glyph, in the box's blue.
        EXPECT_TRUE(boxBlue(picture.pixelColor(box.left() + 8, box.center().y()))) << leading;
        // Its tinted shadow just under it, on the header's white.
        const QColor below = picture.pixelColor(box.center().x(), box.bottom() + 4);
        // Bare white has red 255 and the page's grey 238, so red under 235 means something darker
        // lies there, and blue above red means it is tinted rather than grey.
        EXPECT_LT(below.red(), 235) << leading;
        EXPECT_GT(below.blue(), below.red()) << leading;
        // Near the far corner of where the box lands with its place in the header counted twice.
        const QPoint twice = box.bottomRight() + header->iconBox()->pos() - QPoint(10, 10);
        EXPECT_FALSE(boxBlue(picture.pixelColor(twice))) << leading;
    }
}

// Wide but with actions that leave the texts too little room, the header keeps its wide form and puts
// the actions under the title row, so the title is not cut; an action the page hides stays hidden
// there, and with fewer actions shown they go back beside the title.
TEST(PageHeader, PutsTheActionsBelowWhenTheTextsWouldBeCutBesideThem)
{
    PageHeader::Fields fields;
    fields.title = QStringLiteral("Ürün Yönetimi");
    fields.subtitle = QStringLiteral("Stok, fiyat ve kategori bilgilerini yönetin");
    fields.icon = KitIcon::named(QStringLiteral("inventory"));
    // The fields are moved into the header below, so the test keeps its own pointers to reach the
    // buttons afterwards.
    QList<QPushButton*> buttons;
    for (const QString& text : { QStringLiteral("Kategoriler ve Ürün Grupları"), QStringLiteral("Reçete Yönetimi Ekranı"),
             QStringLiteral("Excel Dosyasına Aktar") }) {
        buttons.append(new QPushButton(text));
        // Three buttons of at least 190 pixels take 570 of the 800, before any spacing, and leave
        // at most 230 for the icon and the texts.
        buttons.last()->setMinimumWidth(190);
        fields.actions.append(buttons.last());
    }
    std::unique_ptr<PageHeader> header(new PageHeader(std::move(fields)));
    header->resize(800, 200);
    header->show();
    tarvo::test::drainEvents();
    // 800 is above the compact limit, so having the actions below does not by itself mean the
    // compact form.
    EXPECT_FALSE(header->isCompact());
    EXPECT_TRUE(header->actionsWrapped());
    EXPECT_TRUE(header->wrappedActions()->isVisible());
    EXPECT_EQ(header->titleLabel()->visibleLines(), QStringList { QStringLiteral("Ürün Yönetimi") });
    for (QPushButton* button : buttons) {
        EXPECT_EQ(button->parentWidget(), header->wrappedActions());
        EXPECT_TRUE(button->isVisible());
    }

    buttons[1]->hide();
    buttons[2]->hide();
    tarvo::test::drainEvents();
    // With one button left the texts have room again, so hiding an action must trigger a new
    // decision although the header's width did not change.
    EXPECT_FALSE(header->actionsWrapped());
    EXPECT_FALSE(header->wrappedActions()->isVisible());
    EXPECT_TRUE(buttons[0]->isVisible());
    EXPECT_NE(buttons[0]->parentWidget(), header->wrappedActions());
    // isHidden() tells whether the button itself was hidden, whereas isVisible() is also false
    // when only its parent row is hidden. The move between rows must not show what the page hid.
    EXPECT_TRUE(buttons[1]->isHidden());
    EXPECT_TRUE(buttons[2]->isHidden());

    // At 2000 pixels all three fit beside the title, so showing them again must not bring the
    // wrapped row back.
    header->resize(2000, 200);
    buttons[1]->show();
    buttons[2]->show();
    tarvo::test::drainEvents();
    EXPECT_FALSE(header->actionsWrapped());
    for (QPushButton* button : buttons)
        EXPECT_TRUE(button->isVisible());
}

TEST(PageHeader, GoesBackToTheWideRowWhenWidened)
{
    std::unique_ptr<PageHeader> header(makeHeader(1));
    header->resize(500, 200);
    header->show();
    ASSERT_TRUE(header->isCompact());
    // A resize of a shown widget delivers its event at once. No events are drained before the
    // checks, so the switch back has to happen within this call.
    header->resize(900, 200);
    EXPECT_FALSE(header->isCompact());
    EXPECT_FALSE(header->wrappedActions()->isVisible());
    EXPECT_NE(header->findChild<QPushButton*>()->parentWidget(), header->wrappedActions());
}

TEST(OnlineLookupOverlay, CoversTheScreenWhileVisible)
{
    QWidget screen;
    screen.resize(800, 600);
    // The overlay is a child of the screen, which deletes it, and it stays hidden until a lookup
    // is announced.
    auto* overlay = new OnlineLookupOverlay(&screen);
    screen.show();
    EXPECT_FALSE(overlay->isVisible());
    overlay->setLookupVisible(true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), screen.rect());
    EXPECT_EQ(overlay->messageLabel()->text(), QStringLiteral("Ürün aranıyor...\nİnternet kataloğu kontrol ediliyor"));
    EXPECT_EQ(overlay->messageLabel()->visibleLines().size(), 2);
    // No layout holds the overlay, so it has to follow the size of its parent by itself; otherwise
    // the new right and lower edges of the screen would stay uncovered.
    screen.resize(1024, 700);
    EXPECT_EQ(overlay->geometry(), screen.rect());
    overlay->setLookupVisible(false);
    EXPECT_FALSE(overlay->isVisible());
}

TEST(BranchManagementCard, SummaryFollowsTheBranchService)
{
    FakeBranches branches;
    // The card is given the source by reference, so the source is declared first and is destroyed
    // after it. Before any signal the card already shows a summary, with "Ana Hesap" in place of
    // the missing branch name.
    BranchManagementCard card(branches);
    EXPECT_EQ(card.summaryLabel()->text(),
        QStringLiteral("Aktif şube: Ana Hesap · 0 şube tanımlı. Şube bilgilerini masaüstü ve mobil uygulamadan "
                       "yönetebilirsiniz."));
    branches.set(QStringLiteral("Kadıköy"), 3);
    EXPECT_TRUE(card.summaryLabel()->text().startsWith(QStringLiteral("Aktif şube: Kadıköy · 3 şube tanımlı.")));
    card.show();
    QTest::mouseClick(card.manageButton(), Qt::LeftButton);
    // The card passes itself as the origin, not the button that was clicked.
    EXPECT_EQ(branches.openedFrom, &card);
}

TEST(ProductPickerRow, NameAndPriceTexts)
{
    // The price may arrive as a number or as text and is shown with two decimals, so the text "7"
    // gives "7.00 ₺". A missing name falls back to "Ürün" and a missing price to zero.
    const struct {
        QVariantMap product;
        const char* name;
        const char* price;
    } cases[] = {
        { { { QStringLiteral("name"), QStringLiteral("Çay") }, { QStringLiteral("price"), 12.5 } }, "Çay", "12.50 ₺" },
        { { { QStringLiteral("price"), QStringLiteral("7") } }, "Ürün", "7.00 ₺" },
        { { { QStringLiteral("name"), QStringLiteral("Su") } }, "Su", "0.00 ₺" },
    };
    for (const auto& c : cases) {
        int taps = 0;
        ProductPickerRow row(c.product, [&] { ++taps; });
        row.resize(360, 60);
        row.show();
        EXPECT_EQ(row.nameLabel()->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(row.priceLabel()->text(), QString::fromUtf8(c.price));
        QTest::mouseClick(&row, Qt::LeftButton);
        EXPECT_EQ(taps, 1);
    }
}

TEST(SectorProfileTile, SelectedTileShowsTheCheckMark)
{
    const core::SectorProfileInfo market { QStringLiteral("Market"), QStringLiteral("Günlük ürün satışı"),
        QStringLiteral("storefront") };
    int taps = 0;
    SectorProfileTile selected(market, true, [&] { ++taps; });
    SectorProfileTile plain(market, false, [&] { ++taps; });
    // An unselected tile has no check mark object at all, so callers must expect a null pointer
    // rather than a hidden widget.
    EXPECT_NE(selected.checkMark(), nullptr);
    EXPECT_EQ(plain.checkMark(), nullptr);
    EXPECT_EQ(selected.decoration().borderWidth, 2);
    EXPECT_EQ(plain.decoration().borderWidth, 1);
    plain.show();
    QTest::mouseClick(&plain, Qt::LeftButton);
    // Both tiles count into the same variable, but only the plain one is clicked, so exactly one
    // tap is expected.
    EXPECT_EQ(taps, 1);
}

// Gives each logo test its own data folder, database and preferences. Members are built in the
// order of their declaration, and that order matters: the database needs the folder's path and the
// preferences need the database. They are destroyed in reverse, so nothing outlives what it refers
// to.
class BusinessLogo : public ::testing::Test {
protected:
    BusinessLogo()
        : database(test::makeDatabase(folders.dataFolder()))
        , preferences(*database)
    {
        // The tests save images straight into this folder, and saving a file does not create
        // missing directories.
        QDir().mkpath(folders.dataFolder());
    }

    void setLogoPath(const QString& path)
    {
        // assign() replaces the whole set, so the current values are copied first and only the
        // logo path is changed.
        PosPreferenceValues values = preferences.values();
        values.companyLogoPath = path;
        preferences.assign(values);
    }

    QString dataFile(const QString& name) const { return QDir(folders.dataFolder()).filePath(name); }

    test::TempFolders folders;
    std::unique_ptr<data::DatabaseService> database;
    PosPreferences preferences;
};

TEST_F(BusinessLogo, ShowsTheLogoOrTheFallback)
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dataFile(QStringLiteral("company_logo.png"))));
    // This file exists inside the data folder under an image name but holds plain text, so only
    // decoding can reject it.
    QFile junk(dataFile(QStringLiteral("company_logo.jpg")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("bu bir resim degil");
    junk.close();
    const QString outside = QDir(folders.root()).filePath(QStringLiteral("outside.png"));
    // The very same image that is accepted inside the folder is saved outside it, so its location
    // is the only reason left to refuse it.
    ASSERT_TRUE(image.save(outside));

    BusinessLogoView view(preferences, {});
    EXPECT_FALSE(view.showsLogo()); // no path loaded yet
    setLogoPath(dataFile(QStringLiteral("company_logo.png")));
    EXPECT_TRUE(view.showsLogo());
    QFile::remove(dataFile(QStringLiteral("company_logo.png")));
    // Preferences signal only real changes, so assigning the same path again would not make the
    // view look at the disk. The added space makes the path differ, and the first case below
    // changes it back, which causes another look.
    setLogoPath(dataFile(QStringLiteral("company_logo.png")) + QStringLiteral(" "));
    EXPECT_FALSE(view.showsLogo());

    const struct {
        QString path;
        bool shown;
    } cases[] = {
        { dataFile(QStringLiteral("company_logo.png")), false }, // deleted
        { dataFile(QStringLiteral("company_logo.jpg")), false }, // undecodable
        { QString(), false },
        { outside, false }, // outside the data folder
        { QStringLiteral("../outside.png"), false },
    };
    for (const auto& c : cases) {
        setLogoPath(c.path);
        EXPECT_EQ(view.showsLogo(), c.shown) << c.path.toStdString();
    }
    // After a run of refused paths the view must still pick up a good one, here given as a bare
    // file name that is resolved against the data folder.
    ASSERT_TRUE(image.save(dataFile(QStringLiteral("logo2.png"))));
    setLogoPath(QStringLiteral("logo2.png"));
    EXPECT_TRUE(view.showsLogo());
}

TEST(BusinessLogoPath, ConfinedToTheDataFolder)
{
    // Nothing is created on disk here: the decision rests on the two paths alone. A relative name
    // is joined to the data folder, and a refusal is an empty string.
    const QString data = QStringLiteral("/home/ayse/Documents/TARVO_Data");
    EXPECT_EQ(BusinessLogoView::logoFileFor(data + QStringLiteral("/company_logo.png"), data),
        data + QStringLiteral("/company_logo.png"));
    EXPECT_EQ(BusinessLogoView::logoFileFor(QStringLiteral("company_logo.png"), data), data + QStringLiteral("/company_logo.png"));
    // As text this path does begin with the data folder, so a plain prefix comparison would let it
    // through. Once ".." is resolved it lies beside the folder.
    EXPECT_EQ(BusinessLogoView::logoFileFor(data + QStringLiteral("/../secret.png"), data), QString());
    EXPECT_EQ(BusinessLogoView::logoFileFor(QStringLiteral("/etc/passwd"), data), QString());
    // The folder itself is not a file within it, so it is refused just like an empty path.
    EXPECT_EQ(BusinessLogoView::logoFileFor(data, data), QString());
    EXPECT_EQ(BusinessLogoView::logoFileFor(QString(), data), QString());
}

TEST(KitLabel, LineLimitsEllipsisAndShrinking)
{
    KitLabel title(QStringLiteral("Şube bazlı ciro ve kârlılık karşılaştırması, aylık dağılım ile birlikte"), { 16, 700, Qt::black });
    title.setMaxLines(2);
    const QStringList lines = title.visibleLines(120);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    EXPECT_EQ(title.heightForWidth(120), title.heightForWidth(60)); // never more than two lines
    // A limit of 0 means no limit, so the text wraps into as many lines as it needs.
    title.setMaxLines(0);
    EXPECT_GT(title.visibleLines(120).size(), 2);

    KitLabel twoLines(QStringLiteral("Ürün aranıyor...\nİnternet kataloğu kontrol ediliyor"), { 14, 400, Qt::black });
    EXPECT_EQ(twoLines.visibleLines(1000),
        (QStringList { QStringLiteral("Ürün aranıyor..."), QStringLiteral("İnternet kataloğu kontrol ediliyor") }));
    twoLines.setMaxLines(1);
    // The first line fits easily into 1000 pixels, yet it gets an ellipsis because the line after
    // the break was dropped.
    EXPECT_EQ(twoLines.visibleLines(1000), QStringList { QStringLiteral("Ürün aranıyor...") + QChar(0x2026) });

    KitLabel amount(QStringLiteral("₺12.345.678,90"), { 24, 800, Qt::black });
    amount.setShrinkToFit(true);
    // With shrinking on, the amount stays whole at 60 pixels, without a wrap or an ellipsis. The
    // smaller letters show in the lower height checked next.
    EXPECT_EQ(amount.visibleLines(60), QStringList { QStringLiteral("₺12.345.678,90") });
    EXPECT_LT(amount.heightForWidth(60), amount.heightForWidth(1000));
}

// The lines a label measured once follow each later change of its text, its style and the font it
// inherits, at the widths already asked.
TEST(KitLabel, MeasuresFollowTextStyleAndInheritedFont)
{
    QWidget parent;
    auto* label = new KitLabel(QStringLiteral("Günlük kasa"), { 14, 400, Qt::black }, &parent);
    // Asking for these widths before any change matters: if the label keeps measures per width, a
    // stale one would come back when the same width is asked again below.
    const int shortWidth = label->sizeHint().width();
    const int shortNarrow = label->heightForWidth(60);
    const int shortWide = label->heightForWidth(1000);
    EXPECT_EQ(label->visibleLines(1000), QStringList { QStringLiteral("Günlük kasa") });

    label->setText(QStringLiteral("Günlük kasa ve banka hareketleri raporu"));
    EXPECT_EQ(label->visibleLines(1000), QStringList { QStringLiteral("Günlük kasa ve banka hareketleri raporu") });
    EXPECT_GT(label->sizeHint().width(), shortWidth);
    EXPECT_GT(label->heightForWidth(60), shortNarrow);

    const int smallWide = label->heightForWidth(1000);
    // Both texts fit on one line at 1000 pixels, so the longer one must not change the height
    // there.
    EXPECT_EQ(smallWide, shortWide);
    label->setStyle({ 28, 400, Qt::black });
    EXPECT_GT(label->heightForWidth(1000), smallWide);

    const int before = label->sizeHint().width();
    // This change reaches the label only through its parent, without a call on the label itself.
    // Letter spacing is no part of the label's style, so the wider hint proves that the inherited
    // font is taken into account.
    QFont spaced = parent.font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    parent.setFont(spaced);
    EXPECT_GT(label->sizeHint().width(), before);
}

// A list cleared from inside one of its rows' own click: the rows leave the page at once, nested rows
// included, the closing stretch stays, and nothing is deleted under the running handler.
TEST(ClearLayout, RowsLeaveAtOnceAndGoAfterTheHandler)
{
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* first = new QPushButton(QStringLiteral("Sil"));
    column->addWidget(first);
    auto* nested = new QHBoxLayout;
    auto* inner = new QPushButton(QStringLiteral("İç"));
    nested->addWidget(inner);
    column->addLayout(nested);
    column->addStretch();
    // A QPointer turns null when its object is deleted, so the test can ask whether the buttons
    // still exist without touching freed memory.
    QPointer<QPushButton> firstAlive(first), innerAlive(inner);

    bool handlerFinished = false;
    QObject::connect(first, &QPushButton::clicked, &page, [&] {
        // Of the three items, the button, the nested row and the stretch, the argument 1 leaves
        // just the one at the end.
        clearLayout(column, 1);
        // Still safe to touch: the button whose click runs here is not gone yet.
        first->setText(QStringLiteral("Silindi"));
        handlerFinished = true;
    });
    first->click();

    EXPECT_TRUE(handlerFinished);
    EXPECT_EQ(column->count(), 1);
    EXPECT_NE(column->itemAt(0)->spacerItem(), nullptr);
    // The buttons are no longer children of the page, so a page refilled in the same handler would
    // not find the old rows among the new ones.
    EXPECT_TRUE(page.findChildren<QPushButton*>().isEmpty());
    ASSERT_TRUE(firstAlive && innerAlive);
    EXPECT_TRUE(firstAlive->isHidden());
    EXPECT_TRUE(innerAlive->isHidden());
    // Deletion waits for the event loop, so both buttons are gone only after events have been
    // drained.
    test::drainEvents();
    EXPECT_TRUE(!firstAlive && !innerAlive);
}
