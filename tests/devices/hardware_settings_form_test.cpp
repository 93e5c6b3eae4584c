/*
 * Exercises the settings form from loading to saving, testing and media picking, on the shared
 * fixture. A test edits the form's values, awaits an action and then compares four places: the
 * form values, the stored row, the manager's applied settings and the notices. These differ on
 * purpose, since an edit reaches the row and the manager only through a successful save, and a
 * failed one leaves the typed values in the form. Printing, file dialogs and the terminal are
 * fakes whose records show whether an action got that far.
 */
#include "devices/hardware_settings_form.h"

#include "hardware_form_fixture.h"
#include "pdf_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

using namespace tarvo;
using devices::FormNoticeKind;
using devices::HardwareFormValues;
using devices::HardwareSettings;

namespace {

using HardwareForm = test::HardwareFormFixture;

const QString kPortMessage = QStringLiteral("Geçerli bir POS port numarası girin.");
const QString kTimeoutMessage = QStringLiteral("Zaman aşımı 5-300 saniye arasında olmalı.");
const QString kTerminalIdMessage = QStringLiteral("Terminal ID içinde |, ; veya kontrol karakteri olamaz.");
const QString kSaved = QStringLiteral("Donanım ayarları kaydedildi.");

// A file that cannot be opened reads as empty, so a missing copy shows up as a content mismatch in
// the tests.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are created first, because QFile::open does not make them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST_F(HardwareForm, LoadsTheStoredRowAndTheRealPrinters)
{
    HardwareSettings settings;
    settings.paperWidthMm = 58;
    settings.printerName = QStringLiteral("Kasa");
    settings.posHost = QStringLiteral("10.0.0.9");
    settings.posPort = 20007;
    settings.terminalId = QStringLiteral("T7");
    settings.timeoutSeconds = 45;
    settings.terminalBrand = devices::PaymentTerminalBrand::ingenico;
    settings.adMediaPaths = { QStringLiteral("/x/a.png") };
    settings.adsEnabled = true;
    // With the terminal switched off, applying these settings starts no connection to the made-up
    // address.
    settings.okcEnabled = false;
    storeAndApply(settings);
    // The stored printer stands between two virtual ones. The form must leave those out, so the
    // list shrinks from three names to "Kasa" alone.
    recording.printers = { test::RecordingPrintingFacility::printer(QStringLiteral("Microsoft Print to PDF")),
        test::RecordingPrintingFacility::printer(QStringLiteral("Kasa"), true),
        test::RecordingPrintingFacility::printer(QStringLiteral("Fax")) };

    auto form = loadedForm();
    EXPECT_FALSE(form->loading());
    const HardwareFormValues& v = form->values();
    EXPECT_EQ(v.paperWidthMm, 58);
    EXPECT_EQ(v.printerName, QStringLiteral("Kasa"));
    EXPECT_EQ(v.printerNames, QStringList { QStringLiteral("Kasa") });
    EXPECT_EQ(v.hostText, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(v.portText, QStringLiteral("20007"));
    EXPECT_EQ(v.terminalIdText, QStringLiteral("T7"));
    EXPECT_EQ(v.timeoutText, QStringLiteral("45"));
    EXPECT_EQ(v.brand, devices::PaymentTerminalBrand::ingenico);
    EXPECT_EQ(v.adMediaPaths, settings.adMediaPaths);
    EXPECT_TRUE(v.adsEnabled);
    EXPECT_FALSE(v.okcEnabled);

    // Only virtual printers, then a failing listing: the list is empty and nothing is said.
    recording.printers = { test::RecordingPrintingFacility::printer(QStringLiteral("Microsoft Print to PDF")),
        test::RecordingPrintingFacility::printer(QStringLiteral("Fax")) };
    test::await(form->loadHardwareScreen());
    EXPECT_TRUE(form->values().printerNames.isEmpty());
    // A real printer is added back before the listing fails. Otherwise the empty list could still
    // be explained by the virtual printers alone.
    recording.printers.append(test::RecordingPrintingFacility::printer(QStringLiteral("Kasa")));
    recording.failListing = true;
    test::await(form->loadHardwareScreen());
    EXPECT_TRUE(form->values().printerNames.isEmpty());
    EXPECT_FALSE(form->loading());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(HardwareForm, SaveChecksPortTimeLimitAndTerminalIdFirst)
{
    struct Case {
        const char* port;
        const char* timeout;
        QString terminalId;
        QString message; // empty: saved
    };
    // The rows sit on both sides of each limit: ports 0 and 65536 fail while 1 and 65535 pass, and
    // time limits 4 and 301 fail while 5 and 300 pass. Blanks around the port and the terminal ID
    // are allowed and trimmed, and an empty terminal ID is accepted.
    const QList<Case> cases {
        { "0", "60", QStringLiteral("T1"), kPortMessage },
        { "65536", "60", QStringLiteral("T1"), kPortMessage },
        { "abc", "60", QStringLiteral("T1"), kPortMessage },
        { "", "60", QStringLiteral("T1"), kPortMessage },
        { "0", "4", QStringLiteral("A|B"), kPortMessage }, // one message at a time, the port's first
        { "1", "", QStringLiteral("T1"), kTimeoutMessage },
        { "1", "4", QStringLiteral("T1"), kTimeoutMessage },
        { "1", "301", QStringLiteral("T1"), kTimeoutMessage },
        { "9100", "60", QStringLiteral("A|B"), kTerminalIdMessage },
        { "9100", "60", QStringLiteral("A;B"), kTerminalIdMessage },
        { "9100", "60", QStringLiteral("A\nB"), kTerminalIdMessage },
        { "1", "5", QStringLiteral(" T1 "), QString() },
        { " 65535 ", "300", QString(), QString() },
    };
    auto form = loadedForm();
    hardware();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " / " + c.timeout + " / " + c.terminalId.toStdString());
        // The row and the applied settings are taken before each attempt, since earlier rows of
        // the table may have saved something.
        const QVariantMap before = storedRow();
        const HardwareSettings applied = manager->settings();
        notices.clear();
        // Each round sets the same fields again, so no row depends on what the previous one left
        // in the form.
        form->edit([&](HardwareFormValues& v) {
            v.portText = QString::fromLatin1(c.port);
            v.timeoutText = QString::fromLatin1(c.timeout);
            v.terminalIdText = c.terminalId;
            v.hostText = QStringLiteral(" 10.0.0.5 ");
            // An unset printer must be stored as NULL, not as an empty name.
            v.printerName.reset();
            v.okcEnabled = false; // nothing to connect to after the save
        });
        test::await(form->saveHardwareSettingsFromForm());
        // One notice per attempt, even for the row where the port, the time limit and the terminal
        // ID are all wrong.
        ASSERT_EQ(notices.size(), 1);
        EXPECT_FALSE(form->saving());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(notices.first().text, c.message);
            EXPECT_EQ(notices.first().kind, FormNoticeKind::warning);
            EXPECT_EQ(storedRow(), before);
            // A refused form must not reach the manager either, or the devices would run on values
            // that are not stored.
            EXPECT_EQ(manager->settings(), applied);
            EXPECT_EQ(form->values().portText, QString::fromLatin1(c.port)); // the form keeps what was typed
            continue;
        }
        EXPECT_EQ(notices.first().text, kSaved);
        EXPECT_EQ(notices.first().kind, FormNoticeKind::success);
        const QVariantMap row = storedRow();
        EXPECT_EQ(row.value("pos_port").toInt(), QString::fromLatin1(c.port).trimmed().toInt());
        EXPECT_EQ(row.value("pos_timeout_seconds").toInt(), QString::fromLatin1(c.timeout).toInt());
        EXPECT_EQ(row.value("pos_terminal_id").toString(), c.terminalId.trimmed());
        EXPECT_EQ(row.value("pos_host").toString(), QStringLiteral("10.0.0.5"));
        EXPECT_TRUE(row.value("printer_name").isNull());
        // Trimming happens before both the save and the apply. If the manager got the raw text,
        // its host would keep the blanks and differ from the row.
        EXPECT_EQ(manager->settings(), stored()); // applied as stored
    }
    // The eleven refused rows stop at the value checks, before the right is asked for.
    EXPECT_EQ(rightChecks, 2); // asked for the two saves only
}

TEST_F(HardwareForm, AFailedWriteIsReportedAndChangesNothing)
{
    auto form = loadedForm();
    const HardwareSettings applied = hardware().settings();
    // The triggers make SQLite abort an update as well as an insert, so the save fails whichever
    // statement it uses.
    execute(QStringLiteral("CREATE TRIGGER refuse_hw BEFORE UPDATE ON hardware_settings BEGIN SELECT RAISE(ABORT, 'kilitli'); END;"
                           "CREATE TRIGGER refuse_hw_insert BEFORE INSERT ON hardware_settings BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
    form->edit([](HardwareFormValues& v) {
        v.portText = QStringLiteral("20007");
        v.brand = devices::PaymentTerminalBrand::ingenico;
        v.printerEnabled = false;
    });
    test::await(form->saveHardwareSettingsFromForm());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().text, QStringLiteral("Donanım ayarları kaydedilemedi."));
    EXPECT_EQ(notices.first().kind, FormNoticeKind::failure);
    EXPECT_FALSE(form->saving());
    // The typed values stay in the form, so the user can try again without entering them anew.
    EXPECT_EQ(form->values().portText, QStringLiteral("20007"));
    EXPECT_EQ(form->values().brand, devices::PaymentTerminalBrand::ingenico);
    EXPECT_EQ(manager->settings(), applied);
    // The edit switched the printer off. It is still enabled in the manager because the settings
    // are applied only after the write has succeeded.
    EXPECT_TRUE(manager->printer().enabled());
    EXPECT_EQ(stored().posPort, 9100);
}

TEST_F(HardwareForm, WithoutThePageRightNothingIsSavedTestedOrPicked)
{
    auto form = loadedForm();
    // The right is withdrawn after the load, so each action has to ask for it at the moment it
    // runs.
    rightGranted = false;
    form->edit([](HardwareFormValues& v) { v.portText = QStringLiteral("20007"); });
    test::await(form->saveHardwareSettingsFromForm());
    test::await(form->testPaymentTerminal());
    test::await(form->printTestReceipt());
    test::await(form->addAdvertMedia());
    // Four actions give four notices: each refusal is reported once, with the same text.
    ASSERT_EQ(notices.size(), 4);
    for (const auto& notice : notices) {
        EXPECT_EQ(notice.text, QStringLiteral("Bu işlem için yetkiniz yok."));
        EXPECT_EQ(notice.kind, FormNoticeKind::failure);
    }
    EXPECT_EQ(stored().posPort, 9100);
    // Not even the waiting text may appear, which shows that the right is checked before the test
    // payment starts.
    EXPECT_FALSE(form->values().testResult);
    EXPECT_TRUE(recording.jobs.isEmpty());
    EXPECT_TRUE(dialogs.openRequests.isEmpty());
    EXPECT_FALSE(form->saving());
    EXPECT_FALSE(form->pickingMedia());
}

TEST_F(HardwareForm, TestPaymentUsesTheAppliedSettings)
{
    // Saved: simulation on. Switching it off without saving still simulates.
    auto form = loadedForm();
    form->edit([](HardwareFormValues& v) { v.simulationMode = false; });
    // A QCoro task starts running when it is called, so the waiting text is already set when the
    // call returns. Awaiting the task later brings the final text.
    auto testing = form->testPaymentTerminal();
    EXPECT_EQ(form->values().testResult, QStringLiteral("POS testi bekleniyor..."));
    test::await(std::move(testing));
    EXPECT_EQ(form->values().testResult, QStringLiteral("Simülasyon: Ödeme onaylandı"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().kind, FormNoticeKind::success);
    EXPECT_TRUE(devices::isApprovalText(*form->values().testResult));
    // The simulated approval must not come from the fake terminal, so no connection may have been
    // opened.
    EXPECT_EQ(terminal.connectionCount(), 0);

    // Saved: the live generic terminal. An approval, then a refusal.
    form->edit([this](HardwareFormValues& v) {
        // Simulation mode is still off in the form from the first edit. This save therefore stores
        // it together with the port, and the next test goes to the live terminal.
        v.portText = QString::number(terminal.port());
        v.timeoutText = QStringLiteral("300");
    });
    test::await(form->saveHardwareSettingsFromForm());
    ASSERT_EQ(notices.last().text, kSaved);
    // The reply repeats the amount of the test payment, 1.00. A different one would be refused as
    // a mismatch instead of approved.
    terminal.answerNext({ test::TerminalStep::send("TARVO|OK|AUTH=A1|RRN=R1|AMT=1.00\n") });
    test::await(form->testPaymentTerminal());
    ASSERT_EQ(terminal.requests().size(), 1);
    const QByteArray request = terminal.requests().first();
    EXPECT_TRUE(request.contains("AMT=1.00")) << request.toStdString();
    EXPECT_TRUE(request.contains("REF=TEST")) << request.toStdString();
    EXPECT_EQ(form->values().testResult, QStringLiteral("POS onayı alındı"));
    EXPECT_EQ(notices.last().kind, FormNoticeKind::success);

    terminal.answerNext({ test::TerminalStep::send("TARVO|FAIL|CODE=E01|MSG=Kart reddedildi\n") });
    test::await(form->testPaymentTerminal());
    EXPECT_EQ(form->values().testResult, QStringLiteral("E01: Kart reddedildi"));
    // The form text alone has to tell approval from refusal, so the same function that accepted
    // the simulated text must reject this one.
    EXPECT_FALSE(devices::isApprovalText(*form->values().testResult));
    EXPECT_EQ(notices.last().text, QStringLiteral("E01: Kart reddedildi"));
    EXPECT_EQ(notices.last().kind, FormNoticeKind::failure);

    // The switch off in the form, unsaved: refused before anything is sent.
    const int connections = terminal.connectionCount();
    const qsizetype requests = terminal.requests().size();
    // Unlike simulation mode, this switch is taken from the form as it stands. The applied
    // settings still have the terminal enabled.
    form->edit([](HardwareFormValues& v) { v.okcEnabled = false; });
    test::await(form->testPaymentTerminal());
    EXPECT_EQ(notices.last().text, QStringLiteral("ÖKC entegrasyonu kapalı."));
    EXPECT_EQ(notices.last().kind, FormNoticeKind::warning);
    EXPECT_EQ(terminal.connectionCount(), connections);
    EXPECT_EQ(terminal.requests().size(), requests);
}

TEST_F(HardwareForm, TestPrintCarriesTheCompanyRowOrTheDefaultName)
{
    auto form = loadedForm();
    // No company row exists yet, so the receipt has to fall back to the default name.
    test::await(form->printTestReceipt());
    ASSERT_EQ(recording.jobs.size(), 1);
    EXPECT_EQ(recording.jobs.first().name, QStringLiteral("TARVO_Fis_0"));
    test::PdfTools pdf;
    QString text = pdf.text(recording.jobs.first().pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Test Ürün"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Tarvo"))) << text.toStdString();
    EXPECT_EQ(notices.last().text, QStringLiteral("Test fişi yazıcıya gönderildi."));
    EXPECT_EQ(notices.last().kind, FormNoticeKind::success);

    execute(QStringLiteral("INSERT INTO company_info (id, my_company_name, address, phone, tax_no) "
                           "VALUES (1, 'Çınar Büfe', 'Moda Cad. 5', '0216 111 22 33', '1234567890')"));
    // The same form prints again without being reloaded, so the company row must be read at print
    // time.
    test::await(form->printTestReceipt());
    ASSERT_EQ(recording.jobs.size(), 2);
    text = pdf.text(recording.jobs.last().pdf);
    for (const char* expected : { "Çınar Büfe", "Moda Cad. 5", "Tel: 0216 111 22 33", "VKN: 1234567890" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();

    // A failed job, then printing switched off in the form: no job at all.
    recording.failSubmit = true;
    test::await(form->printTestReceipt());
    EXPECT_EQ(notices.last().text, QStringLiteral("Test fişi yazdırılamadı."));
    EXPECT_EQ(notices.last().kind, FormNoticeKind::warning);
    recording.failSubmit = false;
    form->edit([](HardwareFormValues& v) { v.printerEnabled = false; });
    test::await(form->printTestReceipt());
    EXPECT_EQ(notices.last().text, QStringLiteral("Termal yazıcı devre dışı."));
    EXPECT_EQ(notices.last().kind, FormNoticeKind::warning);
    // The count stays at 2: the failed job was not recorded, and with printing switched off
    // nothing was handed over.
    EXPECT_EQ(recording.jobs.size(), 2);
}

TEST(AdMediaNames, StoredNamesKeepOnlyPlainCharacters)
{
    const qint64 ms = 1772890205000;
    // Each character other than a plain letter, digit, dot, dash or underscore becomes one
    // underscore. In the last row "ÇİĞ" and the blank give four, which with the separator after
    // the number makes five in a row. The extension keeps its case, as in ".JPG".
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("/home/k/Kampanya Görseli.png"), QStringLiteral("1772890205000_Kampanya_G_rseli.png") },
        { QStringLiteral("C:\\Users\\Ayşe\\yaz-indirimi_2.JPG"), QStringLiteral("1772890205000_yaz-indirimi_2.JPG") },
        { QStringLiteral("ÇİĞ köfte (1).mp4"), QStringLiteral("1772890205000_____k_fte__1_.mp4") },
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(devices::adMediaStoredName(ms, source), expected) << source.toStdString();
    // Both kinds of slash count as separators, so a path that mixes them is cut after the last
    // one. The shown name keeps its blank, unlike the stored name.
    EXPECT_EQ(devices::adMediaFileName(QStringLiteral("C:\\a\\b/c d.png")), QStringLiteral("c d.png"));
}

TEST_F(HardwareForm, PickedMediaAreCopiedAndListedAfterTheExistingOnes)
{
    HardwareSettings settings;
    settings.adMediaPaths = { QStringLiteral("/eski/reklam.png") };
    storeAndApply(settings);
    auto form = loadedForm();
    QTemporaryDir source;
    const QString campaign = source.filePath(QStringLiteral("Kampanya Görseli.png"));
    const QString clip = source.filePath(QStringLiteral("tanıtım.MOV"));
    writeFile(campaign, "png-bytes");
    writeFile(clip, "mov-bytes");
    // The middle path is never created. It stands between two real files to show that a missing
    // one does not stop the files after it.
    dialogs.openAnswers.enqueue({ campaign, source.filePath(QStringLiteral("silinmiş.png")), clip });

    test::await(form->addAdvertMedia());
    ASSERT_EQ(dialogs.openRequests.size(), 1);
    EXPECT_EQ(dialogs.openRequests.first().title, QStringLiteral("Reklam Medyası Seç (Resim/Video)"));
    EXPECT_EQ(dialogs.openRequests.first().extensions,
        (QStringList { QStringLiteral("mp4"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png") }));
    EXPECT_TRUE(dialogs.openRequests.first().multiple);
    const QString folder = QDir(folders.dataFolder()).filePath(QStringLiteral("ad_media"));
    // The clock does not move during the pick, so both copies get the same number and differ only
    // in the name after it.
    const QString ms = QString::number(clock->nowMsecsSinceEpoch());
    // The missing file is skipped; the others keep the chooser's order after the existing row.
    const QStringList expected { QStringLiteral("/eski/reklam.png"), folder + "/" + ms + "_Kampanya_G_rseli.png",
        folder + "/" + ms + "_tan_t_m.MOV" };
    EXPECT_EQ(form->values().adMediaPaths, expected);
    EXPECT_EQ(readFile(expected.at(1)), "png-bytes");
    EXPECT_EQ(readFile(expected.at(2)), "mov-bytes");
    // The flag must be cleared at the end, or the form would go on showing a pick in progress.
    EXPECT_FALSE(form->pickingMedia());
    EXPECT_TRUE(notices.isEmpty());

    // Nothing is stored before "Ayarları Kaydet"; "Sil" drops the row and keeps the file.
    EXPECT_EQ(stored().adMediaPaths, settings.adMediaPaths);
    // The first copy is removed from the list before the save, so the stored list must go from the
    // old entry straight to the clip.
    form->removeAdMedia(expected.at(1));
    test::await(form->saveHardwareSettingsFromForm());
    EXPECT_EQ(stored().adMediaPaths, (QStringList { expected.at(0), expected.at(2) }));
    EXPECT_TRUE(QFileInfo::exists(expected.at(1)));
}

TEST_F(HardwareForm, RepeatedAndSameNamedPicksNeverOverwrite)
{
    auto form = loadedForm();
    QTemporaryDir source;
    // Two folders hold files of the same name, so their stored names would be equal at one clock
    // value if nothing set them apart.
    const QString first = source.filePath(QStringLiteral("bir/a.png"));
    const QString second = source.filePath(QStringLiteral("iki/a.png"));
    writeFile(first, "birinci");
    writeFile(second, "ikinci");
    // One file in two picks, then two files of one name in one pick, all at one clock value.
    dialogs.openAnswers.enqueue({ first });
    dialogs.openAnswers.enqueue({ first });
    dialogs.openAnswers.enqueue({ first, second });
    // Each round takes one queued answer, and the clock stands still between rounds, so the time
    // in the name cannot tell the copies apart.
    for (int pick = 0; pick < 3; ++pick)
        test::await(form->addAdvertMedia());
    const QStringList paths = form->values().adMediaPaths;
    ASSERT_EQ(paths.size(), 4);
    // A set drops repeated paths, so a size of 4 means that each pick got a path of its own.
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), 4);
    // Distinct paths are not enough, so the contents are read too. The first source was picked
    // three times and the second once, which gives three copies of "birinci" and then "ikinci".
    const QList<QByteArray> contents { readFile(paths.at(0)), readFile(paths.at(1)), readFile(paths.at(2)), readFile(paths.at(3)) };
    EXPECT_EQ(contents, (QList<QByteArray> { "birinci", "birinci", "birinci", "ikinci" }));
}

TEST_F(HardwareForm, AFailedCopyListsNothing)
{
    auto form = loadedForm();
    QTemporaryDir source;
    const QString picture = source.filePath(QStringLiteral("a.png"));
    writeFile(picture, "resim");
    // The media folder cannot be made: a plain file stands where it belongs.
    writeFile(QDir(folders.dataFolder()).filePath(QStringLiteral("ad_media")), "dosya");
    dialogs.openAnswers.enqueue({ picture });
    test::await(form->addAdvertMedia());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().text.startsWith(QStringLiteral("Medya seçilemedi: "))) << notices.first().text.toStdString();
    // The notice must go on after the fixed opening with a reason. Its wording depends on the
    // system, so only the length is checked.
    EXPECT_GT(notices.first().text.size(), QStringLiteral("Medya seçilemedi: ").size());
    EXPECT_EQ(notices.first().kind, FormNoticeKind::failure);
    // A file that could not be copied must not be listed, or a save would store a path that leads
    // nowhere.
    EXPECT_TRUE(form->values().adMediaPaths.isEmpty());
    EXPECT_FALSE(form->pickingMedia());

    // A cancelled pick adds nothing and says nothing.
    notices.clear();
    // The one queued answer has been used up, and the dialog now returns no files, as after a
    // cancel.
    test::await(form->addAdvertMedia());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(form->pickingMedia());
}

TEST_F(HardwareForm, UpdatesEndWithTheForm)
{
    // The page closes while the terminal test waits: nothing reaches the gone form, the sale still ends.
    auto form = loadedForm();
    // The task runs up to its first wait before the call returns, so the form is destroyed in the
    // middle of the test payment.
    auto testing = form->testPaymentTerminal();
    form.reset();
    // The manager belongs to the fixture and outlives the form, so the payment can finish. The
    // await would hang or fail if the task depended on the form to go on.
    test::await(std::move(testing));
    EXPECT_TRUE(notices.isEmpty());
}
