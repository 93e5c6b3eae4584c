/*
 * Fixes the exact form of what an invoice is made of: its number, its ETTN and the UBL payload as
 * compact JSON. The payload tests build a receipt and a buyer and compare the resulting text, so
 * field order and number formatting count as well as the values. The last test runs the service
 * with a gate in place of real waiting, from the held send to its result, then tries the settings
 * check and an adapter without credentials.
 */
#include "einvoice/einvoice_service.h"
#include "einvoice/ubl_invoice_payload.h"

#include "einvoice_fixture.h"

namespace tarvo::test {
namespace {

using einvoice::IntegratorType;

// A number is the first letter of the integrator's display name, the year, and the document number
// padded with zeros to nine digits. Document 42 in 2026 gives U2026000000042 for Uyumsoft; the ten
// digits of 1234567890 are kept whole, which makes the number one character longer.
TEST(InvoiceNumbers, NumbersAndEttns)
{
    struct NumberCase {
        IntegratorType integrator;
        qint64 document;
        const char* number;
    };
    const NumberCase numbers[] = {
        { IntegratorType::uyumsoft, 42, "U2026000000042" },
        { IntegratorType::qnb, 42, "Q2026000000042" },
        { IntegratorType::izibiz, 42, "İ2026000000042" },
        { IntegratorType::logo, 42, "L2026000000042" },
        { IntegratorType::uyumsoft, 1234567890, "U20261234567890" },
        { IntegratorType::uyumsoft, 0, "U2026000000000" },
    };
    for (const NumberCase& c : numbers)
        EXPECT_EQ(einvoice::invoiceNumberFor(einvoice::integratorDisplayName(c.integrator), 2026, c.document),
            QString::fromUtf8(c.number));

    // The value is written in hexadecimal, padded to twelve digits and split after the eighth:
    // abcde9876 becomes 000abcde9876, then 000abcde-9876. A thirteenth digit is not cut off but
    // lengthens the second part, as in 12345678-90abc.
    EXPECT_EQ(einvoice::mockEttnFor(0xabcde9876LL), QStringLiteral("000abcde-9876-mock-ettn"));
    EXPECT_EQ(einvoice::mockEttnFor(0x1234567890abcLL), QStringLiteral("12345678-90abc-mock-ettn"));
}

// Shared by the payload and service tests. The lines add up to 2 * 45.25 + 3 * 10 = 120.5, which
// differs from the total on purpose: a payload that summed the lines would not give the expected
// 117.5.
devices::ReceiptData corporateReceipt()
{
    devices::ReceiptData receipt;
    receipt.receiptNo = 42;
    receipt.total = 117.5; // a discount and a service charge are not in the lines
    receipt.businessName = QStringLiteral("Kaya Market");
    receipt.phone = QStringLiteral("0212 555 01 02");
    receipt.date = QDateTime(QDate(2026, 12, 14), QTime(10, 6, 25, 250));
    receipt.lines = { { QStringLiteral("Çay 500 g"), 2, 45.25 }, { QStringLiteral("Şeker"), 3, 10 } };
    return receipt;
}

TEST(UblInvoicePayload, CorporateBuyerWithTaxIdAndNoAddress)
{
    sales::InvoiceBuyer buyer;
    buyer.name = QStringLiteral("Deniz Ltd. Şti.");
    buyer.taxId = QStringLiteral("1234567890");
    buyer.taxOffice = QStringLiteral("Kadıköy");
    buyer.corporate = true;
    const QString text
        = einvoice::buildUblInvoicePayload(buyer, QStringLiteral("QNB eSolutions"), QStringLiteral("Q2026000000042"), corporateReceipt())
              .toCompactJsonText();
    // A corporate buyer selects the profile TICARIFATURA. The receipt has no address, yet
    // PostalAddress is still written, as an empty string, and whole amounts appear without
    // decimals (30, not 30.00).
    EXPECT_EQ(text,
        QStringLiteral(R"({"Integrator":"QNB eSolutions","Invoice":{"UBLVersionID":"2.1","CustomizationID":"TR1.2",)"
                       R"("ProfileID":"TICARIFATURA","ID":"Q2026000000042","IssueDate":"2026-12-14","IssueTime":"10:06:25.250",)"
                       R"("InvoiceTypeCode":"SATIS","DocumentCurrencyCode":"TRY","AccountingSupplierParty":{"PartyName":"Kaya Market",)"
                       R"("PostalAddress":"","Telephone":"0212 555 01 02"},"AccountingCustomerParty":{"PartyName":"Deniz Ltd. Şti.",)"
                       R"("PartyIdentification":"1234567890","PartyTaxScheme":{"TaxOffice":"Kadıköy"}},"InvoiceLines":[)"
                       R"({"ItemName":"Çay 500 g","Quantity":2,"PriceAmount":45.25,"LineExtensionAmount":90.5},)"
                       R"({"ItemName":"Şeker","Quantity":3,"PriceAmount":10,"LineExtensionAmount":30}],)"
                       R"("LegalMonetaryTotal":{"PayableAmount":117.5}}})"));
}

// Covers the fallbacks: the default buyer gets the profile EARSIVFATURA, a receipt without a
// business name is issued under "Tarvo", and no lines give an empty array. Midnight is still
// written in full with milliseconds, as 00:00:00.000.
TEST(UblInvoicePayload, DefaultBuyerAtMidnightWithoutLines)
{
    devices::ReceiptData receipt;
    receipt.paymentType = QStringLiteral("E-Fatura");
    receipt.total = 17.5;
    receipt.address = QStringLiteral("Moda Cad. 5");
    receipt.date = QDateTime(QDate(2026, 1, 5), QTime(0, 0));
    const QString text = einvoice::buildUblInvoicePayload(einvoice::defaultInvoiceBuyer(), QStringLiteral("Uyumsoft"),
        QStringLiteral("U2026000000000"), receipt)
                             .toCompactJsonText();
    EXPECT_EQ(text,
        QStringLiteral(R"({"Integrator":"Uyumsoft","Invoice":{"UBLVersionID":"2.1","CustomizationID":"TR1.2",)"
                       R"("ProfileID":"EARSIVFATURA","ID":"U2026000000000","IssueDate":"2026-01-05","IssueTime":"00:00:00.000",)"
                       R"("InvoiceTypeCode":"SATIS","DocumentCurrencyCode":"TRY","AccountingSupplierParty":{"PartyName":"Tarvo",)"
                       R"("PostalAddress":"Moda Cad. 5","Telephone":""},"AccountingCustomerParty":{"PartyName":"Nihai Tüketici",)"
                       R"("PartyIdentification":"11111111111","PartyTaxScheme":{"TaxOffice":""}},"InvoiceLines":[],)"
                       R"("LegalMonetaryTotal":{"PayableAmount":17.5}}})"));

    // An empty tax id is a tax id: it is sent as it is.
    sales::InvoiceBuyer blank = einvoice::defaultInvoiceBuyer();
    // Only the tax id is cleared on the otherwise default buyer, so the default number 11111111111
    // would show up here if an empty id were replaced.
    blank.taxId = QString();
    const core::OrderedJson payload = einvoice::buildUblInvoicePayload(blank, QStringLiteral("Uyumsoft"), QString(), receipt);
    const core::OrderedJson* customer = payload.find(QStringLiteral("Invoice"))->find(QStringLiteral("AccountingCustomerParty"));
    EXPECT_EQ(customer->find(QStringLiteral("PartyIdentification"))->toString(QStringLiteral("?")), QString());

    // The second argument supplies the three digits below the millisecond: 250 ms followed by 731
    // gives .250731.
    EXPECT_EQ(einvoice::ublIsoDateTimeText(QDateTime(QDate(2026, 12, 14), QTime(10, 6, 25, 250)), 731),
        QStringLiteral("2026-12-14T10:06:25.250731"));
}

TEST(UblInvoicePayload, EveryAmountIsAKurusAmount)
{
    devices::ReceiptData receipt;
    // The sum is about 33.6349 and has to come out as 33.63. In the first line below, 3 * 0.1 is
    // not exactly 0.3 in binary floating point, yet the payload must say 0.3.
    receipt.total = 0.1 + 0.2 + 33.3349; // a float's tail on the total too
    receipt.date = QDateTime(QDate(2026, 12, 14), QTime(10, 6));
    receipt.lines = { { QStringLiteral("Poşet"), 3, 0.1 }, { QStringLiteral("Simit"), 7, 4.7649 } };
    const QString text = einvoice::buildUblInvoicePayload(einvoice::defaultInvoiceBuyer(), QStringLiteral("Uyumsoft"),
        QStringLiteral("U2026000000001"), receipt)
                             .toCompactJsonText();
    EXPECT_TRUE(text.contains(QStringLiteral(
        R"("InvoiceLines":[{"ItemName":"Poşet","Quantity":3,"PriceAmount":0.1,"LineExtensionAmount":0.3},)"
        R"({"ItemName":"Simit","Quantity":7,"PriceAmount":4.76,"LineExtensionAmount":33.32}],)"
        R"("LegalMonetaryTotal":{"PayableAmount":33.63}}})")))
        << qPrintable(text);
}

class EInvoiceServiceTest : public EInvoiceFixture { };

TEST_F(EInvoiceServiceTest, IssuesAfterTheWaitAndRefusesWithoutAnAdapter)
{
    storeWorkingSettings(QStringLiteral("izibiz"));
    // With the gate closed the send stops at its wait, so the test can see that it asked for
    // exactly one wait, of kSendWait, before any result exists.
    gate.open = false;
    devices::ReceiptData receipt = corporateReceipt();
    auto issuing = service->issueEInvoice(receipt, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return gate.pending() == 1; }));
    ASSERT_EQ(gate.asked, std::vector<std::chrono::milliseconds> { einvoice::kSendWait });
    gate.releaseAll();
    const einvoice::InvoiceSendResult result = await(std::move(issuing));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.documentKind, QStringLiteral("e-Arşiv Fatura"));
    EXPECT_EQ(result.invoiceNumber, QStringLiteral("İ2026000000042"));
    // The ETTN comes from the clock in milliseconds times 1000. It is worked out again here after
    // the send, so it matches only while the test clock stands still.
    EXPECT_EQ(result.ettn, einvoice::mockEttnFor(clock->nowMsecsSinceEpoch() * 1000));
    EXPECT_EQ(result.status, QStringLiteral("Kesildi"));
    EXPECT_EQ(result.errorMessage, std::nullopt);
    EXPECT_EQ(result.integratorName, QStringLiteral("İzibiz"));

    // An open gate lets waits through without a release but still records them, which is why the
    // last one asked for can be checked below.
    gate.open = true;
    EXPECT_TRUE(await(service->testIntegratorSettings({ IntegratorType::qnb, QStringLiteral("u"), QStringLiteral("p"), {} })));
    EXPECT_EQ(gate.asked.back(), einvoice::kConnectionTestWait);
    // Turns the expected exception into its message. If nothing is thrown, the text returned
    // instead matches neither refusal, so the comparison fails; exceptions of another type pass
    // through and fail the test.
    const auto refusal = [&](einvoice::IntegratorSettings settings) {
        try {
            await(service->testIntegratorSettings(settings));
        } catch (const einvoice::EInvoiceError& error) {
            return error.message();
        }
        return QStringLiteral("(geçti)");
    };
    EXPECT_EQ(refusal({ std::nullopt, QStringLiteral("u"), QStringLiteral("p"), {} }), einvoice::kNoIntegratorText);
    // A password of one blank counts as missing, and a chosen integrator gets a different message
    // from no integrator at all.
    EXPECT_EQ(refusal({ IntegratorType::logo, QStringLiteral("u"), QStringLiteral(" "), {} }), einvoice::kMissingCredentialsText);

    // An adapter whose own settings lack the credentials reports a failed send.
    const einvoice::EInvoiceTiming timing = gate.timing(clock);
    // Used directly, the adapter does not throw as the settings check does: missing credentials
    // come back as an ordinary result with success false, a dash as document kind and no number.
    einvoice::IntegratorAdapter bare(IntegratorType::logo, {}, timing);
    const einvoice::InvoiceSendResult failed = await(bare.sendEInvoiceSimulated(receipt, einvoice::defaultInvoiceBuyer()));
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.documentKind, QStringLiteral("—"));
    EXPECT_EQ(failed.invoiceNumber, QString());
    EXPECT_EQ(failed.status, QStringLiteral("Hata"));
    EXPECT_EQ(failed.errorMessage, QStringLiteral("Entegratör API bilgileri eksik."));
    EXPECT_EQ(failed.integratorName, QStringLiteral("Logo e-Fatura"));
}

} // namespace
} // namespace tarvo::test
