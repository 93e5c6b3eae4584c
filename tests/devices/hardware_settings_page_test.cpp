/*
 * Drives the settings page the way a user would, by clicking, typing and scrolling its widgets,
 * then checks what the screen shows, what the unsaved form holds, what went to the printer and
 * what the database stores. The fixture wires the page to a database, a recorder for print jobs
 * and a recorder for opened links, so nothing leaves the process. A test first sets up stored
 * settings, printers or a loader, then calls open(), which builds and shows the page and normally
 * waits for its first load. Results that arrive later are awaited by polling, either on a widget's
 * state or on the message bar through takeBar().
 */
#include "settings/ui/operational_status_card.h"
#include "settings/ui/settings_page.h"

#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"
#include "devices/ui/hardware_form_cards.h"
#include "devices/ui/receipt_header_card.h"
#include "devices/ui/terminal_integration_card.h"
#include "sales/sale_receipt_builder.h"

#include "hardware_form_fixture.h"
#include "pdf_tools.h"
#include "support/recording_file_opener.h"
#include "support/waits.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace tarvo;
using devices::HardwareFormValues;

namespace {

// Spaced as people read it. The copy button must keep the spaces, while the call link drops them:
// "0850 555 01 26" becomes "tel:08505550126".
const QString kSupportPhone = QStringLiteral("0850 555 01 26");

// The page holds raw pointers to the opener, the database and the printer. Members are destroyed
// in reverse order and the base class last, so keeping the page below the opener lets it go before
// what it points to.
struct HardwarePage : test::HardwareFormFixture {
    test::RecordingFileOpener opener;
    std::unique_ptr<settings::ui::SettingsPage> page;
    // Set it before open(), which copies it into the services. Setting it also turns off the wait
    // for loading there.
    std::function<QFuture<devices::HardwareSettings>()> loadSettings; // the stored row when empty

    // The reference stays valid until the next open() or the end of the test, because the page
    // belongs to the fixture.
    settings::ui::SettingsPage& open(QSize size = { 1024, 700 })
    {
        settings::ui::SettingsPageServices services;
        settings::ui::SettingsHardwareServices& hw = services.hardware;
        hw.form = formServices();
        if (loadSettings)
            hw.form.loadSettings = loadSettings;
        hw.header.database = db.get();
        // The header card reads the company row through the same function as the form, so both
        // start from the same data.
        hw.header.readCompanyInfo = hw.form.readCompanyInfo;
        hw.header.printer = &hardware().printer();
        hw.header.checkRight = rightCheck();
        hw.opener = &opener;
        hw.supportPhone = kSupportPhone;
        page = std::make_unique<settings::ui::SettingsPage>(std::move(services));
        page->resize(size);
        page->show();
        // With its own loader the test decides when loading ends, so waiting here would run into
        // the 10 second limit. EXPECT is used because ASSERT cannot return from a function that
        // has a result.
        if (!loadSettings) {
            EXPECT_TRUE(QTest::qWaitFor([&] {
                // Cards, receipt header and status card finish loading separately. Waiting for
                // just the cards would let a test type into the header before its stored values
                // arrive.
                return page->showsCards() && !page->receiptHeaderCard()->loading() && page->statusCard()->summary()
                    && !page->statusCard()->isLoading();
            }, 10000));
        }
        return *page;
    }

    // The message bar on the page, taken away so the next one can show.
    QString takeBar(int waitMs = 10000)
    {
        core::SnackBar* bar = nullptr;
        (void)QTest::qWaitFor([&] {
            // Looked up again on each poll, since the host may not exist until the first message
            // is shown.
            auto* host = core::SnackBarHost::existingFor(page.get());
            bar = host ? host->visibleBar() : nullptr;
            return bar != nullptr;
        }, waitMs);
        // After a timeout the empty text makes the caller's comparison fail, and lastBarColor
        // keeps the colour of the bar before.
        if (!bar)
            return QString();
        // Text and colour are copied out first because the bar is gone after the delete.
        const QString text = bar->text();
        lastBarColor = bar->background().rgb();
        delete bar;
        return text;
    }
    QRgb lastBarColor = 0; // of the bar takeBar took

    // Jobs count from 0: in the header sample test, 0 is the sample and 1 the receipt printed
    // after saving. The index must exist, so make sure the job was recorded before calling.
    QStringList printedText(int job)
    {
        test::PdfTools pdf;
        return pdf.text(recording.jobs.at(job).pdf).split('\n');
    }
};

// Picks an entry as a user would. A missing text gives index -1 and fails, but the ASSERT leaves
// only this helper and the calling test goes on.
void chooseItem(QComboBox* list, const QString& text)
{
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
    // Qt sends activated() only for a choice made by the user, not for setCurrentIndex(), so it is
    // raised by hand for code that listens to it.
    emit list->activated(index);
}

QStringList itemTexts(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->itemText(i));
    return texts;
}

} // namespace

TEST_F(HardwarePage, ShowsAProgressIndicatorUntilLoadedThenTheCardsInOrder)
{
    // Shared because std::function must be copyable and a QPromise can only be moved. The test
    // keeps its own hold to finish the load later.
    auto promise = std::make_shared<QPromise<devices::HardwareSettings>>();
    promise->start();
    loadSettings = [promise] { return promise->future(); };
    settings::ui::SettingsPage& p = open();
    // Lets queued work run first, so the check below shows that the page is really waiting for the
    // load and not just for the event loop.
    test::drainEvents();
    EXPECT_FALSE(p.showsCards());
    // No terminal card on screen yet: the jump does nothing.
    p.scrollToTerminalCard();
    EXPECT_NE(p.scrollAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_FALSE(p.buttons()->reloadButton()->isEnabled());

    // The result goes in before finish(); a finished promise takes no more results.
    promise->addResult(devices::HardwareSettings());
    promise->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.showsCards(); }, tarvo::test::kWaitLimitMs));
    const QList<QWidget*> cards = p.cards();
    const QList<QWidget*> expected { p.statusCard(), p.integrationCard(), p.liveStatusCard(), p.receiptHeaderCard(), p.printerCard(),
        p.terminalCard(), p.protocolCard(), p.adsCard(), p.buttons() };
    ASSERT_EQ(cards, expected);
    // The list could be in the right order while the layout is not, so the positions on screen are
    // compared too, each card with the one above it.
    for (int i = 1; i < cards.size(); ++i)
        EXPECT_GT(cards.at(i)->y(), cards.at(i - 1)->y()) << i;
    EXPECT_TRUE(p.buttons()->reloadButton()->isEnabled());
}

TEST_F(HardwarePage, PrinterListOffersTheSystemDefaultThenRealPrinters)
{
    // Neither of these two reaches the list, which is why it holds a single entry after opening.
    recording.printers = { test::RecordingPrintingFacility::printer(QStringLiteral("Microsoft Print to PDF")),
        test::RecordingPrintingFacility::printer(QStringLiteral("Fax")) };
    settings::ui::SettingsPage& p = open();
    QComboBox* printers = p.printerCard()->printerList();
    EXPECT_EQ(itemTexts(printers), QStringList { QStringLiteral("Sistem varsayılanı") });

    recording.printers.append(test::RecordingPrintingFacility::printer(QStringLiteral("Kasa Yazıcısı"), true));
    // The list does not watch the system for printers. Loading the screen again is what brings in
    // the new one.
    test::await(p.form().loadHardwareScreen());
    EXPECT_EQ(itemTexts(printers), (QStringList { QStringLiteral("Sistem varsayılanı"), QStringLiteral("Kasa Yazıcısı") }));
    chooseItem(printers, QStringLiteral("Kasa Yazıcısı"));
    EXPECT_EQ(p.form().values().printerName, QStringLiteral("Kasa Yazıcısı"));
    chooseItem(printers, QStringLiteral("Sistem varsayılanı"));
    // The system default is held as no name at all, not as the text shown in the list.
    EXPECT_FALSE(p.form().values().printerName);

    // Scrolling the page past the list changes nothing; once the list has focus the wheel chooses.
    const auto wheel = [printers] {
        // An angle of -120 is one notch downwards, which would move the list from entry 0 to entry
        // 1. The event goes straight to the list, wherever the mouse pointer is.
        QWheelEvent event(QPointF(5, 5), printers->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(printers, &event);
    };
    printers->clearFocus();
    wheel();
    EXPECT_EQ(printers->currentText(), QStringLiteral("Sistem varsayılanı"));
    EXPECT_FALSE(p.form().values().printerName);
    p.window()->show();
    printers->setFocus();
    // A widget has focus only while its window is active, which some platforms do not grant to a
    // test, so this half runs only where focus was obtained.
    if (printers->hasFocus()) {
        wheel();
        EXPECT_EQ(printers->currentText(), QStringLiteral("Kasa Yazıcısı"));
    }

    // Printing off: the rest of the card stays visible and takes no input.
    p.printerCard()->printingSwitch()->toggle()->click();
    EXPECT_FALSE(p.form().values().printerEnabled);
    EXPECT_FALSE(p.printerCard()->details()->isEnabled());
    EXPECT_TRUE(p.printerCard()->details()->isVisible());
    EXPECT_EQ(p.printerCard()->printingSwitch()->line()->text(),
        QStringLiteral("Kapalıyken fiş yazdırılmaz; ödeme doğrudan onaylanır."));
}

TEST_F(HardwarePage, TerminalCardAndProtocolReferenceFollowTheUnsavedForm)
{
    settings::ui::SettingsPage& p = open();
    devices::PaymentTerminalCard* card = p.terminalCard();
    devices::TerminalProtocolCard* protocol = p.protocolCard();
    EXPECT_EQ(itemTexts(card->brandList()),
        (QStringList { QStringLiteral("Genel (TARVO)"), QStringLiteral("Ingenico"), QStringLiteral("Beko ÖKC"),
            QStringLiteral("inPOS"), QStringLiteral("Ödeal"), QStringLiteral("Pavo") }));

    // A brand change alone keeps the port; the default-port button sets it.
    chooseItem(card->brandList(), QStringLiteral("Pavo"));
    // 9100 is the port the form opened with. Choosing Pavo changes the button's offer to 5000 but
    // must not overwrite a port somebody may have set on purpose.
    EXPECT_EQ(card->portField()->text(), QStringLiteral("9100"));
    EXPECT_EQ(card->defaultPortButton()->text(), QStringLiteral("Pavo varsayılan portunu kullan (5000)"));
    card->defaultPortButton()->click();
    EXPECT_EQ(card->portField()->text(), QStringLiteral("5000"));
    EXPECT_EQ(p.form().values().portText, QStringLiteral("5000"));

    chooseItem(card->brandList(), QStringLiteral("Beko ÖKC"));
    EXPECT_EQ(protocol->title(), QStringLiteral("Beko ÖKC Adaptörü"));
    EXPECT_TRUE(protocol->adapterText().endsWith(QStringLiteral("Varsayılan port: 10001."))) << protocol->adapterText().toStdString();
    // A brand with its own adapter shows a description in place of message samples; the samples
    // return with the generic brand below.
    EXPECT_TRUE(protocol->samples().isEmpty());

    chooseItem(card->brandList(), QStringLiteral("Genel (TARVO)"));
    EXPECT_EQ(protocol->title(), QStringLiteral("TARVO Protokol Referansı"));
    // REF may be any five digits, while TS is matched exactly, so the page has to take its time
    // from the fixture and not from the system clock.
    const QRegularExpression request(
        QStringLiteral(R"(^TARVO\|SALE\|TERM=TERM01\|AMT=125\.50\|CUR=TRY\|REF=\d{5}\|TS=20260307T143005$)"));
    // A terminal id of spaces counts as none, and the sample falls back to TERM01. The space stays
    // in the field, so the next typing makes " KASA2 ", which the sample shows trimmed as KASA2.
    card->terminalIdField()->clear();
    QTest::keyClicks(card->terminalIdField(), QStringLiteral(" "));
    // Request, approval and refusal, in that order. It must stop here on another count because
    // entries 1 and 2 are read below.
    ASSERT_EQ(protocol->samples().size(), 3);
    EXPECT_TRUE(request.match(protocol->samples().first()).hasMatch()) << protocol->samples().first().toStdString();
    QTest::keyClicks(card->terminalIdField(), QStringLiteral("KASA2 "));
    EXPECT_TRUE(protocol->samples().first().contains(QStringLiteral("|TERM=KASA2|"))) << protocol->samples().first().toStdString();
    EXPECT_EQ(protocol->samples().at(1), QStringLiteral("TARVO|OK|AUTH=ABC123|RRN=987654|AMT=125.50"));
    EXPECT_EQ(protocol->samples().at(2), QStringLiteral("TARVO|FAIL|CODE=E01|MSG=Kart reddedildi"));

    // Digits only in the port field.
    card->portField()->clear();
    // The letters are dropped one by one and the digits around them stay: "9a1b0" leaves 9, 1 and
    // 0.
    QTest::keyClicks(card->portField(), QStringLiteral("9a1b0"));
    EXPECT_EQ(card->portField()->text(), QStringLiteral("910"));
}

TEST_F(HardwarePage, TestResultIsGreenOnlyForAnApproval)
{
    settings::ui::SettingsPage& p = open();
    devices::PaymentTerminalCard* card = p.terminalCard();
    EXPECT_FALSE(card->testResult()->isVisibleTo(card));
    card->testButton()->click();
    // The test payment ends asynchronously, so the text is polled. With the settings the page
    // opened with, the answer comes from the simulation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->testResult()->text() == QStringLiteral("Simülasyon: Ödeme onaylandı"); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(card->testResult()->style().color, core::colors::success);
    // Also clears the bar, so that the takeBar() further down reads the refusal and not this
    // approval.
    EXPECT_EQ(takeBar(), QStringLiteral("Simülasyon: Ödeme onaylandı"));

    storeAndApply(liveTerminal());
    // The answer is scripted before the click so that it is ready when the request comes in. Its
    // CODE and MSG are shown joined as "E01: Kart reddedildi".
    terminal.answerNext({ test::TerminalStep::send("TARVO|FAIL|CODE=E01|MSG=Kart reddedildi\n") });
    card->testButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->testResult()->text() == QStringLiteral("E01: Kart reddedildi"); }, tarvo::test::kWaitLimitMs));
    EXPECT_NE(card->testResult()->style().color, core::colors::success);
    EXPECT_EQ(takeBar(), QStringLiteral("E01: Kart reddedildi"));
}

TEST_F(HardwarePage, IntegrationCardCopiesCallsAndJumpsToTheTerminalCard)
{
    settings::ui::SettingsPage& p = open();
    devices::TerminalIntegrationCard* card = p.integrationCard();
    // The generic brand is left out here, although the terminal card offers it as its first
    // choice.
    EXPECT_EQ(card->brandChips(), (QStringList { QStringLiteral("Ingenico"), QStringLiteral("Beko ÖKC"), QStringLiteral("inPOS"),
                                      QStringLiteral("Ödeal"), QStringLiteral("Pavo") }));

    card->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kSupportPhone);
    auto* host = core::SnackBarHost::existingFor(p.window());
    ASSERT_TRUE(host && host->visibleBar());
    EXPECT_EQ(host->visibleBar()->text(), QStringLiteral("Telefon numarası kopyalandı"));
    EXPECT_TRUE(host->visibleBar()->isFloating());

    card->callButton()->click();
    EXPECT_EQ(opener.openedUrls, QList<QUrl> { QUrl(QStringLiteral("tel:08505550126")) });

    QScrollBar* bar = p.scrollArea()->verticalScrollBar();
    // Starting at the very top is what lets the last check of this test prove that the page moved.
    ASSERT_EQ(bar->value(), 0);
    // The wrapped texts of the cards settle over a few turns of the event loop; the jump starts after.
    int lastHeight = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const int height = p.scrollArea()->widget()->height();
        const bool settled = height == lastHeight;
        lastHeight = height;
        return settled;
    }, 10000));
    card->scrollButton()->click();
    EXPECT_EQ(p.scrollAnimation()->duration(), 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.scrollAnimation()->state() == QAbstractAnimation::Stopped; }, tarvo::test::kWaitLimitMs));
    // Measured from the top of the visible area, so the value shrinks as the page scrolls down.
    const int top = p.terminalCard()->mapTo(p.scrollArea()->viewport(), QPoint(0, 0)).y();
    // The jump aims to leave a tenth of the visible height above the card: 60 pixels in a view 600
    // high.
    const int wanted = qRound(p.scrollArea()->viewport()->height() * 0.1);
    if (bar->value() < bar->maximum())
        EXPECT_NEAR(top, wanted, 1);
    else
        EXPECT_LE(top, wanted); // the end of the page stops it early
    EXPECT_GT(bar->value(), 0);
}

TEST_F(HardwarePage, AdvertListShowsFileNamesIconsAndDeletes)
{
    settings::ui::SettingsPage& p = open();
    devices::CustomerDisplayAdsCard* ads = p.adsCard();
    EXPECT_TRUE(ads->showsEmptyText());
    EXPECT_FALSE(ads->showsSaveNote());
    p.form().edit([](HardwareFormValues& v) {
        // One path with slashes and one with backslashes and a capital extension. The name is what
        // follows the last separator of either kind, and .MOV must count as video just like .mov.
        v.adMediaPaths = { QStringLiteral("/d/ad_media/1_a.png"), QStringLiteral("C:\\d\\ad_media\\2_tanitim.MOV") };
    });
    EXPECT_EQ(ads->listedNames(), (QStringList { QStringLiteral("1_a.png"), QStringLiteral("2_tanitim.MOV") }));
    EXPECT_EQ(ads->rowIconName(0), QStringLiteral("image"));
    EXPECT_EQ(ads->rowIconName(1), QStringLiteral("videocam"));
    EXPECT_FALSE(ads->showsEmptyText());
    // The edit changed the form but stored nothing, and the note tells the user so.
    EXPECT_TRUE(ads->showsSaveNote());
    ASSERT_TRUE(ads->deleteButton(0));
    EXPECT_EQ(ads->deleteButton(0)->toolTip(), QStringLiteral("Sil"));
    ads->deleteButton(0)->click();
    // The remaining path is kept exactly as it was entered, backslashes included; only the list
    // shortens it to a name.
    EXPECT_EQ(p.form().values().adMediaPaths, QStringList { QStringLiteral("C:\\d\\ad_media\\2_tanitim.MOV") });

    ads->adsSwitch()->toggle()->click();
    EXPECT_TRUE(p.form().values().adsEnabled);
    EXPECT_EQ(ads->adsSwitch()->line()->text(), QStringLiteral("Müşteri ekranında hoş geldiniz yerine eklenen medya gösterilir."));
}

// --- receipt header ---

TEST_F(HardwarePage, HeaderPreviewFollowsEveryKeystroke)
{
    settings::ui::SettingsPage& p = open();
    devices::ReceiptHeaderCard* header = p.receiptHeaderCard();
    // Stands in for the name while that field is empty.
    EXPECT_EQ(header->previewLines(), QStringList { QStringLiteral("İşletme Adı") });
    QTest::keyClicks(header->nameField(), QStringLiteral("  Cinar"));
    EXPECT_EQ(header->previewLines(), QStringList { QStringLiteral("Cinar") });
    QTest::keyClicks(header->phoneField(), QStringLiteral("0216"));
    QTest::keyClicks(header->taxNoField(), QStringLiteral("12"));
    // Empty fields take no line, so without an address the phone comes right after the name.
    EXPECT_EQ(header->previewLines(),
        (QStringList { QStringLiteral("Cinar"), QStringLiteral("Tel: 0216"), QStringLiteral("VKN: 12") }));
    // setText() does not raise textEdited(), so the preview has to follow changes made by code as
    // well as typing.
    header->nameField()->setText(QStringLiteral("Çınar"));
    EXPECT_EQ(header->previewLines().first(), QStringLiteral("Çınar"));
    header->addressField()->setPlainText(QStringLiteral("Moda"));
    // The address goes between name and phone and pushes the phone one line down.
    EXPECT_EQ(header->previewLines().at(1), QStringLiteral("Moda"));
}

// An address that wraps on the narrow paper keeps every line of the preview in sight.
TEST_F(HardwarePage, HeaderPreviewShowsAWrappedAddressWhole)
{
    settings::ui::SettingsPage& p = open();
    devices::ReceiptHeaderCard* header = p.receiptHeaderCard();
    header->nameField()->setText(QStringLiteral("Çınar Kafe"));
    header->addressField()->setPlainText(QStringLiteral("Caferağa Mahallesi Moda Caddesi No: 112 Kadıköy İstanbul"));
    // New sizes are worked out in the event loop, so heights read before this would still be the
    // old ones.
    test::drainEvents();
    auto* paper = header->findChild<QWidget*>(QStringLiteral("receiptHeaderPreview"));
    ASSERT_NE(paper, nullptr);
    const QList<core::KitLabel*> labels = paper->findChildren<core::KitLabel*>();
    // Name and address only, as the empty phone and tax number add no label. Index 1 is the
    // address.
    ASSERT_EQ(labels.size(), 2);
    // Without a real wrap the height checks below would pass and prove nothing.
    EXPECT_GT(labels.at(1)->visibleLines(labels.at(1)->width()).size(), 1); // it does wrap
    for (const core::KitLabel* label : labels) {
        // A label lower than the height its text needs at its present width would cut off the last
        // lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        // The label's rectangle is moved into the paper's coordinates, so one that sticks out on
        // any side fails.
        EXPECT_TRUE(paper->rect().contains(QRect(label->mapTo(paper, QPoint(0, 0)), label->size())))
            << label->text().toStdString();
    }
}

TEST_F(HardwarePage, HeaderNeedsABusinessNameForBothButtons)
{
    settings::ui::SettingsPage& p = open();
    devices::ReceiptHeaderCard* header = p.receiptHeaderCard();
    // Spaces alone do not count as a name.
    QTest::keyClicks(header->nameField(), QStringLiteral("   "));
    header->saveButton()->click();
    header->printButton()->click();
    // Lets any write that was wrongly started finish first; otherwise the count of 0 could simply
    // be too early.
    ASSERT_TRUE(test::drainDatabase(*db));
    EXPECT_TRUE(header->nameError()->isVisible());
    EXPECT_EQ(header->nameError()->text(), QStringLiteral("İşletme adı zorunludur"));
    EXPECT_TRUE(recording.jobs.isEmpty());
    EXPECT_EQ(db->run([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM company_info")); })
                  .result()
                  .toInt(),
        0);
}

TEST_F(HardwarePage, HeaderSamplePrintsTypedValuesAndTheNextReceiptTheSavedRow)
{
    settings::ui::SettingsPage& p = open();
    devices::ReceiptHeaderCard* header = p.receiptHeaderCard();
    EXPECT_TRUE(header->nameField()->text().isEmpty()); // no row yet
    // The space at the end must not reach the stored name, which is compared without it below.
    header->nameField()->setText(QStringLiteral("Çınar Büfe "));
    header->addressField()->setPlainText(QStringLiteral("Moda Cad. 5"));
    QTest::keyClicks(header->phoneField(), QStringLiteral("0216 111 22 33"));
    header->printButton()->click();
    EXPECT_EQ(takeBar(), QStringLiteral("Örnek fiş yazıcıya gönderildi."));
    ASSERT_EQ(recording.jobs.size(), 1);
    const QString printed = printedText(0).join('\n');
    for (const char* expected : { "Çınar Büfe", "Moda Cad. 5", "Tel: 0216 111 22 33", "Test Ürün" })
        EXPECT_TRUE(printed.contains(QString::fromUtf8(expected))) << expected << "\n" << printed.toStdString();
    // No tax number was typed, so its label must not be printed either.
    EXPECT_FALSE(printed.contains(QStringLiteral("VKN")));
    EXPECT_EQ(db->run([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM company_info")); })
                  .result()
                  .toInt(),
        0); // printed, not saved

    // Saved: the first row is id 1, and the next receipt takes it; a cleared address is stored as NULL.
    header->saveButton()->click();
    EXPECT_EQ(takeBar(), QStringLiteral("Fiş başlığı kaydedildi."));
    // Queries the table again on each call, so the checks see the state after the latest save.
    auto row = [this] {
        return db->run([](data::Sql& sql) { return sql.queryOne(QStringLiteral("SELECT * FROM company_info")); }).result();
    };
    ASSERT_TRUE(row());
    EXPECT_EQ(row()->value("id").toInt(), 1);
    EXPECT_EQ(row()->value("my_company_name").toString(), QStringLiteral("Çınar Büfe"));
    // A field left empty is stored as NULL, not as an empty text.
    EXPECT_TRUE(row()->value("tax_no").isNull());

    header->addressField()->clear();
    header->saveButton()->click();
    EXPECT_EQ(takeBar(), QStringLiteral("Fiş başlığı kaydedildi."));
    EXPECT_TRUE(row()->value("address").isNull());
    sales::ReceiptContext context;
    // Read after the second save, so the row has a name but no address, and the receipt must carry
    // none.
    context.companyInfo = row();
    context.now = clock->now();
    const devices::ReceiptData receipt = sales::buildReceiptModel(
        context, std::nullopt, { { QStringLiteral("Çay"), 1, 10 } }, 5, QStringLiteral("Nakit"), 0, 10);
    EXPECT_EQ(receipt.businessName, QStringLiteral("Çınar Büfe"));
    EXPECT_FALSE(receipt.address);
    // Waiting for the print to succeed ensures that job 1 exists before its text is read.
    ASSERT_TRUE(test::await(hardware().printer().printReceipt(receipt)));
    const QStringList lines = printedText(1);
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Moda"))) << lines.join('\n').toStdString();
}

TEST_F(HardwarePage, HeaderFailuresAreSaid)
{
    devices::HardwareSettings off;
    off.printerEnabled = false;
    // Stored before open(), so the page starts with printing already off.
    storeAndApply(off);
    settings::ui::SettingsPage& p = open();
    devices::ReceiptHeaderCard* header = p.receiptHeaderCard();
    QTest::keyClicks(header->nameField(), QStringLiteral("Ada"));
    header->printButton()->click();
    EXPECT_EQ(takeBar(), QStringLiteral("Örnek fiş yazdırılamadı."));
    EXPECT_EQ(lastBarColor, core::colors::warning.rgb());
    // A failed print must end the busy state too, or the card would stay stuck in it.
    EXPECT_FALSE(header->printing());
    EXPECT_TRUE(recording.jobs.isEmpty());

    // The table is empty, so saving has to insert, and the trigger makes that fail. The bar shows
    // the page's own message, not the database's 'dolu'.
    execute(QStringLiteral("CREATE TRIGGER refuse_company BEFORE INSERT ON company_info BEGIN SELECT RAISE(ABORT, 'dolu'); END"));
    header->saveButton()->click();
    EXPECT_EQ(takeBar(), QStringLiteral("Fiş başlığı kaydedilemedi."));
    EXPECT_EQ(lastBarColor, core::colors::error.rgb());
    EXPECT_FALSE(header->saving());

    // Withdrawn while the page is open, so the right has to be checked at the click. The trigger
    // is still in place, and the message about the missing right shows that this check comes
    // before the write.
    rightGranted = false;
    header->saveButton()->click();
    EXPECT_EQ(takeBar(), QStringLiteral("Bu işlem için yetkiniz yok."));
}
