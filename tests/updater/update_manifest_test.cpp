/*
 * Exercises the manifest code in the order the data passes through it: signature checks on raw
 * bytes, the canonical text that gets signed, verification of a whole JSON document, parsing into
 * a record, and the helpers for addresses, version order and body decoding. The document tests
 * start from sampleManifest(), let a TestReleaseSigner sign its canonical text, and then alter the
 * document or the key to see the verdict change. The tests share constants but no mutable state,
 * so they can run alone and in any order.
 */
#include "manifest_signing.h"

#include "updater/update_manifest.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace tarvo::updater {
namespace {

using test::TestReleaseSigner;

// Already in normal form, lower case and without colons, so signing leaves it as it is. It starts
// with "a", which the tampering test needs when it replaces the first digit with "b".
const QString kHash = QStringLiteral("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");

// Valid once signed. It has no mobile package address, so no mobile hash is required, and no
// signature, so tests can add one in the form they need. The Turkish letters and the line break in
// the notes make the signature depend on the UTF-8 encoding and on a value that spans two lines.
QJsonObject sampleManifest()
{
    return QJsonObject {
        { "latest_version", "1.2.10" },
        { "download_url", "https://releases.example.test/1.2.10/tarvo_windows.zip" },
        { "download_sha256", kHash },
        { "release_notes", "Düzeltmeler\nyeni rapor" },
        { "is_mandatory", false },
    };
}

// All three fields are hex text that the loop decodes; an empty message is a valid case.
struct Rfc8032Vector {
    const char* publicKey;
    const char* message;
    const char* signature;
};

TEST(ManifestSignature, VerifiesThePublishedVectorsAndRefusesAnyChange)
{
    const Rfc8032Vector vectors[] = {
        { "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b" },
        { "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
            "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00" },
        { "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
            "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a" },
    };
    for (const Rfc8032Vector& v : vectors) {
        SCOPED_TRACE(v.publicKey);
        const QByteArray key = QByteArray::fromHex(v.publicKey);
        const QByteArray message = QByteArray::fromHex(v.message);
        const QByteArray signature = QByteArray::fromHex(v.signature);
        EXPECT_TRUE(verifyManifestSignature(message, signature, key));
        // With the empty message of the first vector this checks the text "x" against a signature
        // made for no bytes at all.
        EXPECT_FALSE(verifyManifestSignature(message + "x", signature, key));
        QByteArray flipped = signature;
        // Byte 10 lies in the first 32 bytes, the half that holds the point R; the scalar S in the
        // second half has its own test below. The cast is needed because the XOR promotes to int.
        flipped[10] = char(flipped[10] ^ 1);
        EXPECT_FALSE(verifyManifestSignature(message, flipped, key));
        // An Ed25519 signature has 64 bytes and a public key 32. One byte less of either has to
        // end in a refusal, not in a read past the end of the buffer.
        EXPECT_FALSE(verifyManifestSignature(message, signature.left(63), key));
        EXPECT_FALSE(verifyManifestSignature(message, signature, key.left(31)));
    }
}

// S + L is the same number modulo the group order: only the S < L rule refuses it.
TEST(ManifestSignature, RefusesASecondHalfAtOrAboveTheGroupOrder)
{
    // The first vector again, with its empty message, so the addition below is all that separates
    // this signature from an accepted one.
    const QByteArray key = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    QByteArray signature = QByteArray::fromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    // The group order L as 32 little-endian bytes, the byte order in which the signature stores S,
    // so both can be added index by index.
    const QByteArray order = QByteArray::fromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    int carry = 0;
    // Adds L to S from the least significant byte up. The first step is 0x5f + 0xed = 0x14c: 0x4c
    // is stored and 1 is carried. The quint8 conversions matter where char is signed, as bytes
    // above 0x7f would otherwise count as negative numbers.
    for (int i = 0; i < 32; ++i) {
        const int sum = quint8(signature[32 + i]) + quint8(order[i]) + carry;
        signature[32 + i] = char(sum & 0xff);
        carry = sum >> 8;
    }
    // The sum has to fit in 32 bytes. With a carry left over, the signature would no longer hold S
    // + L and its refusal would prove nothing.
    ASSERT_EQ(carry, 0);
    EXPECT_FALSE(verifyManifestSignature(QByteArray(), signature, key));
}

TEST(ManifestCanonicalText, NormalisesTheSignedValues)
{
    const QJsonObject document {
        { "latest_version", " 2.4.0 " },
        { "download_url", "U" },
        { "download_sha256", "AB:CD:EF:01" },
        { "is_mandatory", "TRUE" },
        { "extra", "ignored" },
    };
    // The lines have a fixed order that cannot come from the document, since QJsonObject keeps its
    // keys sorted. Absent fields still get a line with an empty value, unknown keys are left out,
    // and no line break follows the last value. Changing one character of this layout would make
    // signatures over the old text stop matching.
    EXPECT_EQ(canonicalManifestText(document),
        QStringLiteral("latest_version=2.4.0\ndownload_url=U\ndownload_sha256=abcdef01\nmobile_apk_url=\n"
                       "mobile_apk_sha256=\nrelease_notes=\nis_mandatory=true"));
}

TEST(ManifestCanonicalText, ReadsMandatoryOnlyFromTrueOrTheWordTrue)
{
    // Text counts as true if it reads "true" after trimming and without regard to case. The number
    // 1 and the texts "1" and "yes" make the update optional.
    const std::pair<QJsonValue, bool> cases[] = {
        { QJsonValue(true), true },
        { QJsonValue(QStringLiteral(" true ")), true },
        { QJsonValue(QStringLiteral("TRUE")), true },
        { QJsonValue(QStringLiteral("1")), false },
        { QJsonValue(QStringLiteral("yes")), false },
        { QJsonValue(1), false },
        { QJsonValue(false), false },
        { QJsonValue(QJsonValue::Null), false },
    };
    for (const auto& [value, expected] : cases) {
        QJsonObject document { { "is_mandatory", value } };
        EXPECT_EQ(manifestMandatory(document), expected) << QJsonDocument(document).toJson().constData();
    }
}

TEST(ManifestVerification, AcceptsEverySpellingOfTheSignature)
{
    TestReleaseSigner signer;
    const QJsonObject manifest = sampleManifest();
    // The signature covers the UTF-8 bytes of the canonical text. The signature field is no part
    // of that text, so it can be inserted afterwards without changing what was signed.
    const QByteArray sig = signer.signature(canonicalManifestText(manifest).toUtf8());
    // 64 bytes give 86 Base64 characters, or 88 with the two padding signs. The URL alphabet has
    // "-" and "_" where the standard one has "+" and "/", so the three strings can differ and
    // still decode to the same bytes.
    const QString forms[] = {
        QString::fromLatin1(sig.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
        QString::fromLatin1(sig.toBase64(QByteArray::Base64UrlEncoding)),
        QString::fromLatin1(sig.toBase64()),
    };
    for (const QString& form : forms) {
        QJsonObject document = manifest;
        document.insert(QStringLiteral("manifest_signature"), form);
        EXPECT_TRUE(verifyUpdateManifest(document, signer.publicKey)) << form.toStdString();
    }
    QJsonObject garbled = manifest;
    // An asterisk belongs to neither Base64 alphabet, so no signature can come out of this text.
    garbled.insert(QStringLiteral("manifest_signature"), QStringLiteral("***"));
    EXPECT_FALSE(verifyUpdateManifest(garbled, signer.publicKey));
}

TEST(ManifestVerification, RefusesEveryChangeToASignedValue)
{
    TestReleaseSigner signer;
    const QJsonObject signedDocument = signer.signedManifest(sampleManifest());
    // The untouched document has to pass first; otherwise the refusals below could have another
    // cause than the change.
    ASSERT_TRUE(verifyUpdateManifest(signedDocument, signer.publicKey));

    // The mobile address is absent from the sample, yet adding it changes the signed text, because
    // its line is there with an empty value. It also leaves a mobile address without a hash, which
    // is a reason for refusal of its own.
    const std::pair<const char*, QJsonValue> changes[] = {
        { "latest_version", QStringLiteral("1.2.11") },
        { "download_url", QStringLiteral("https://evil.example.test/tarvo_windows.zip") },
        { "download_sha256", QString(kHash).replace(0, 1, QStringLiteral("b")) },
        { "release_notes", QStringLiteral("Düzeltmeler") },
        { "is_mandatory", true },
        { "mobile_apk_url", QStringLiteral("https://releases.example.test/a.apk") },
    };
    for (const auto& [key, value] : changes) {
        // A fresh copy for each change keeps the changes from adding up.
        QJsonObject tampered = signedDocument;
        tampered.insert(QString::fromLatin1(key), value);
        EXPECT_FALSE(verifyUpdateManifest(tampered, signer.publicKey)) << key;
    }
    // An unknown key is outside the signed text and does not disturb the signature. Code that
    // reads such a key must not treat its value as signed.
    QJsonObject extended = signedDocument;
    extended.insert(QStringLiteral("channel"), QStringLiteral("stable"));
    EXPECT_TRUE(verifyUpdateManifest(extended, signer.publicKey));

    TestReleaseSigner other;
    EXPECT_FALSE(verifyUpdateManifest(signedDocument, other.publicKey));
    EXPECT_FALSE(verifyUpdateManifest(signedDocument, QByteArray()));
}

TEST(ManifestVerification, RefusesMissingRequiredFieldsEvenWhenSigned)
{
    TestReleaseSigner signer;
    QJsonObject withoutMobileHash = sampleManifest();
    withoutMobileHash.insert(QStringLiteral("mobile_apk_url"), QStringLiteral("https://releases.example.test/a.apk"));
    QJsonObject withoutHash = sampleManifest();
    // Not empty as written, but nothing is left once the colons are removed, so it counts as a
    // missing hash.
    withoutHash.insert(QStringLiteral("download_sha256"), QStringLiteral("::"));
    EXPECT_FALSE(verifyUpdateManifest(signer.signedManifest(withoutMobileHash), signer.publicKey));
    EXPECT_FALSE(verifyUpdateManifest(signer.signedManifest(withoutHash), signer.publicKey));
    // Supplying the hash turns the same document from refused to accepted, which shows that the
    // missing hash was the reason above.
    withoutMobileHash.insert(QStringLiteral("mobile_apk_sha256"), kHash);
    EXPECT_TRUE(verifyUpdateManifest(signer.signedManifest(withoutMobileHash), signer.publicKey));
    EXPECT_FALSE(verifyUpdateManifest(sampleManifest(), signer.publicKey));
}

TEST(ManifestRecord, FillsDefaultsAndNormalisedHashes)
{
    QJsonObject document = sampleManifest();
    document.remove(QStringLiteral("release_notes"));
    document.insert(QStringLiteral("download_sha256"), QStringLiteral(" AB:CD "));
    // Parsing does not ask for a signature: this document has none, and its hash has four digits.
    // Verification is a separate step for the caller.
    const std::optional<UpdateManifest> manifest = parseUpdateManifest(document);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->releaseNotes, QStringLiteral("Yeni sürüm mevcut."));
    EXPECT_EQ(manifest->downloadSha256, QStringLiteral("abcd"));
    EXPECT_FALSE(manifest->mobilePackageSha256);

    // The default notes stand in for a missing key; notes that are present but empty stay empty.
    document.insert(QStringLiteral("release_notes"), QString());
    EXPECT_EQ(parseUpdateManifest(document)->releaseNotes, QString());
    // A version of blanks is empty after trimming, and without a version there is no record.
    document.insert(QStringLiteral("latest_version"), QStringLiteral("  "));
    EXPECT_FALSE(parseUpdateManifest(document));
}

TEST(ManifestAddresses, TellsPackagesFromRepositoryPagesAndDerivesTheMobilePackage)
{
    const std::pair<const char*, bool> notDirect[] = {
        { "https://github.com/acme/tarvo", true },
        { "https://github.com/acme/tarvo.GIT", true },
        { "https://git.example.test/acme/tarvo.git", true },
        { "https://github.com/acme/tarvo/releases/download/v2/tarvo_windows.zip", false },
        { "https://releases.example.test/tarvo_windows.zip", false },
    };
    for (const auto& [address, expected] : notDirect)
        EXPECT_EQ(isNotDirectAssetUrl(QString::fromLatin1(address)), expected) << address;

    // The last path segment is replaced whatever its name or case, and the query is kept. The
    // addresses below without a file name give no result.
    EXPECT_EQ(deriveMobilePackageUrl(QStringLiteral("https://h.test/v2/Tarvo_Windows.ZIP?x=1")),
        QStringLiteral("https://h.test/v2/tarvo_android.apk?x=1"));
    EXPECT_EQ(deriveMobilePackageUrl(QStringLiteral("https://h.test/v2/setup.exe?x=1")),
        QStringLiteral("https://h.test/v2/tarvo_android.apk?x=1"));
    EXPECT_FALSE(deriveMobilePackageUrl(QStringLiteral("https://h.test")));
    EXPECT_FALSE(deriveMobilePackageUrl(QString()));
}

TEST(VersionComparison, OrdersVersionsByTheirNumbers)
{
    struct Case {
        const char* latest;
        const char* current;
        bool newer;
    };
    // A part that is not a plain number counts as 0, as does a missing one. So "1.2.3-beta"
    // compares as 1.2.0 and is older than 1.2.1, "v2.0" compares as 0.0 and is not newer than 1.9,
    // and 1.2 equals 1.2.0. "1.08" is newer than "1.7" because 8 > 7. Equal versions are not
    // newer.
    const Case cases[] = {
        { "1.2.10", "1.2.9", true },
        { "1.2.9", "1.2.10", false },
        { "1.2", "1.2.0", false },
        { "1.2.0", "1.2", false },
        { "1.3.0+7", "1.3.0+2", false },
        { "1.2.3-beta", "1.2.0", false },
        { "1.2.1", "1.2.3-beta", true },
        { "v2.0", "1.9", false },
        { "2.0", "1.9.9", true },
        { "", "0", false },
        { "1.08", "1.7", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.latest), QString::fromLatin1(c.current)), c.newer)
            << c.latest << " vs " << c.current;
}

TEST(ManifestBody, DecodesByCharsetAndDropsEitherByteOrderMark)
{
    const QByteArray json = "{\"a\":1}";
    EXPECT_EQ(decodeManifestBody("\xEF\xBB\xBF" + json, "application/json"), QString::fromLatin1(json));
    // Without a charset, text/plain is read as Latin-1, where the three bytes of the mark would
    // become three characters. They have to go in that reading too.
    EXPECT_EQ(decodeManifestBody("\xEF\xBB\xBF" + json, "text/plain"), QString::fromLatin1(json));
    // The byte 0xFC is "ü" in Latin-1 and invalid in UTF-8, so the right text shows which decoder
    // ran. The hex escape ends before "z", which is no hex digit.
    EXPECT_EQ(decodeManifestBody("D\xFCzeltmeler", "application/json; charset=ISO-8859-1"), QStringLiteral("Düzeltmeler"));
    EXPECT_EQ(decodeManifestBody("D\xFCzeltmeler", "text/plain"), QStringLiteral("Düzeltmeler"));
    EXPECT_EQ(decodeManifestBody("D\xC3\xBCzeltmeler", "application/json"), QStringLiteral("Düzeltmeler"));
}

} // namespace
} // namespace tarvo::updater
