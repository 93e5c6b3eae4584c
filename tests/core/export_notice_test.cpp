/*
 * Shows the "saved" message for an exported file on a page and reads back the bar the user would
 * see. One page takes three exports in turn: an opener that accepts, one that refuses, and none at
 * all. The page shows one bar at a time, so the test ends the current bar's time before it looks
 * for the next.
 */
#include "core/kit_colors.h"
#include "core/ui/export_notice.h"
#include "core/ui/kit_button.h"
#include "core/ui/snack_bar.h"

#include "support/recording_file_opener.h"
#include "support/waits.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

core::SnackBar* barOn(QWidget* page)
{
    // Stays null when no bar turns up before the wait gives up, so callers check the result before
    // using it.
    core::SnackBar* bar = nullptr;
    test::waitFor([&] {
        core::SnackBarHost* host = core::SnackBarHost::existingFor(page);
        return host && (bar = host->visibleBar());
    });
    return bar;
}

// Lets the bar's time run out at once so the next one shows.
void endBar(QWidget* page)
{
    test::fireTimer(core::SnackBarHost::existingFor(page), QString::fromLatin1(core::kSnackBarTimerName));
}

// The bar names what was saved and where, and its "Aç" opens that very file; a desktop that refuses
// says so in red, and without an opener there is nothing to press.
TEST(ExportNotice, SaysWhereTheFileWentAndOpensItOnRequest)
{
    QWidget page;
    page.resize(800, 600);
    page.show();
    test::RecordingFileOpener opener;
    const QString path = QStringLiteral("/home/kasa/Downloads/musteri_listesi_20260310.xlsx");

    core::showExportSaved(&page, QStringLiteral("Müşteri listesi"), path, &opener);
    core::SnackBar* bar = barOn(&page);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), QStringLiteral("Müşteri listesi kaydedildi: ") + path);
    EXPECT_EQ(bar->background(), core::colors::success);
    ASSERT_NE(bar->actionButton(), nullptr);
    EXPECT_EQ(bar->actionButton()->text(), QStringLiteral("Aç"));
    EXPECT_TRUE(opener.openedFiles.isEmpty()) << "nothing opens before the user asks";
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    EXPECT_EQ(opener.openedFiles, QStringList { path });

    endBar(&page);
    opener.answer = false;
    core::showExportSaved(&page, QStringLiteral("Franchise özeti"), path, &opener);
    // barOn returns whichever bar is up, which may still be the previous one, so the wait is for
    // the text and not just for a bar.
    ASSERT_TRUE(test::waitFor([&] {
        core::SnackBar* shown = barOn(&page);
        return shown && shown->text().startsWith(QStringLiteral("Franchise özeti"));
    }));
    QTest::mouseClick(barOn(&page)->actionButton(), Qt::LeftButton);
    // The refusal has a bar of its own; ending the saved bar's time lets it come up.
    endBar(&page);
    ASSERT_TRUE(test::waitFor([&] {
        core::SnackBar* shown = barOn(&page);
        return shown && shown->text() == QStringLiteral("Dosya açılamadı: ") + path;
    }));
    EXPECT_EQ(barOn(&page)->background(), core::colors::error);
    endBar(&page);

    // With a null opener the message still names the file, but the bar has no action button.
    core::showExportSaved(&page, QStringLiteral("Rapor"), path, nullptr);
    ASSERT_TRUE(test::waitFor([&] {
        core::SnackBar* shown = barOn(&page);
        return shown && shown->text() == QStringLiteral("Rapor kaydedildi: ") + path;
    }));
    EXPECT_EQ(barOn(&page)->actionButton(), nullptr);
}

} // namespace
