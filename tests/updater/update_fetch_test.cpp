/*
 * Runs fetchUpdateManifest against an HTTPS host inside the test and checks which answers become a
 * manifest. The fixture signs a manifest with a fresh key, the host serves it, and the fetch reads
 * it and then probes the package address it names. Cases are set up by changing the host's answers
 * or the config before the fetch; the requests the host has seen then show how far it went.
 */
#include "updater_fixture.h"
#include "support/sqlite_file.h"

#include "support/await.h"
#include "updater/update_fetch.h"

#include <gtest/gtest.h>

namespace tarvo::updater {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::FakeReleaseHost;
using test::UpdateFakeAnswer;

// Sixty-four hexadecimal digits, the length of a SHA-256. It is not the hash of the served body
// "P", and the manifest is still accepted, so the fetch does not compare the two.
const QString kPackageHash = QStringLiteral("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");

class ManifestFetch : public ::testing::Test {
protected:
    // The signature covers the fields as they stand here; one changed afterwards no longer matches
    // it. The default notes hold a ü, which the charset cases depend on.
    QJsonObject manifestFor(const QString& downloadUrl, const QString& notes = QStringLiteral("Düzeltmeler")) const
    {
        return signer.signedManifest(QJsonObject {
            { "latest_version", "1.2.10" },
            { "download_url", downloadUrl },
            { "download_sha256", kPackageHash },
            { "release_notes", notes },
            { "is_mandatory", false },
        });
    }
    UpdaterConfig config() const
    {
        UpdaterConfig c;
        c.manifestUrl = host.manifestUrl();
        c.releaseSigningKey = signer.publicKey;
        return c;
    }
    // The fixed time comes back as the query item t of the manifest request.
    FetchedManifest fetchWhole(UpdaterConfig c) { return await(fetchUpdateManifest(&client, std::move(c), 1700000000123)); }
    std::optional<UpdateManifest> fetch(UpdaterConfig c) { return fetchWhole(std::move(c)).manifest; }
    std::optional<UpdateManifest> fetch() { return fetch(config()); }
    // Status 206 with one byte is the normal answer to a request for bytes=0-0. A second call
    // replaces the answer for the same path.
    void servePackage(int status = 206) { host.files.insert(QStringLiteral("/dl/tarvo_windows.zip"), { status, "P", "application/zip" }); }

    test::TestReleaseSigner signer;
    FakeReleaseHost host;
    cloud::CloudClient client { QString(), QString(), { test::testCaCertificate() } };
};

TEST_F(ManifestFetch, AcceptsASignedManifestWhosePackageAnswersTheProbe)
{
    servePackage();
    host.serveManifest(manifestFor(host.fileUrl(QStringLiteral("/dl/tarvo_windows.zip"))));
    const std::optional<UpdateManifest> manifest = fetch();
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->latestVersion, QStringLiteral("1.2.10"));
    EXPECT_EQ(manifest->releaseNotes, QStringLiteral("Düzeltmeler"));
    // The manifest has no field for this address. It is expected in the folder of download_url:
    // /dl/tarvo_windows.zip gives /dl/tarvo_android.apk.
    EXPECT_EQ(manifest->mobilePackageUrl, host.fileUrl(QStringLiteral("/dl/tarvo_android.apk")));
    ASSERT_GE(host.seen.size(), 2u);
    EXPECT_EQ(host.seen.front().query.queryItemValue(QStringLiteral("t")), QStringLiteral("1700000000123"));
    // The probe comes last and asks for the first byte only, so the package is not downloaded
    // here.
    EXPECT_EQ(host.seen.back().header("Range"), QByteArray("bytes=0-0"));
}

TEST_F(ManifestFetch, GivesNothingForAnyAnswerButAFullOne)
{
    servePackage();
    host.serveManifest(manifestFor(host.fileUrl(QStringLiteral("/dl/tarvo_windows.zip"))));
    // The body stays a correctly signed manifest, so only the status can refuse it. 206 is enough
    // for the package probe but not for the manifest.
    for (const int status : { 206, 304, 500 }) {
        host.manifest.status = status;
        EXPECT_FALSE(fetch()) << status;
    }
    host.manifest = { 200, "[1,2]", "application/json", false };
    EXPECT_FALSE(fetch());
    host.manifest = { 200, "{not json", "application/json", false };
    EXPECT_FALSE(fetch());
    // A well-formed object whose version alone is 70 * 1024 = 71680 bytes long.
    host.manifest = { 200, "{\"latest_version\":\"" + QByteArray(70 * 1024, '9') + "\"}", "application/json", false };
    EXPECT_FALSE(fetch());
    // None of these reached the package.
    EXPECT_EQ(host.requestsTo(QStringLiteral("/dl/tarvo_windows.zip")), 0);
}

// The server answered, but with a manifest whose signature does not hold: nothing is taken from it,
// and it is told apart from a server that could not be reached, and logged.
TEST_F(ManifestFetch, AManifestWithOneChangedByteIsUnverifiedAndLogged)
{
    servePackage();
    host.serveManifest(manifestFor(host.fileUrl(QStringLiteral("/dl/tarvo_windows.zip"))));
    QByteArray& body = host.manifest.body;
    // The searched text is 18 characters long, so this is the first character of the version. If
    // the text were absent, indexOf would give -1 and the sum 17, which the next line stops.
    const qsizetype at = body.indexOf("\"latest_version\":\"") + 18;
    ASSERT_GT(at, 18);
    // Turns 1.2.10 into 9.2.10: still valid JSON of the same length, so only the signature can
    // tell.
    body[at] = body[at] == '9' ? '8' : '9';
    test::LogCapture log;
    const FetchedManifest changed = fetchWhole(config());
    EXPECT_FALSE(changed.manifest);
    EXPECT_TRUE(changed.unverified);
    EXPECT_EQ(log.count(QStringLiteral("Güncelleme bildirimi doğrulanamadı")), 1);
    EXPECT_EQ(host.requestsTo(QStringLiteral("/dl/tarvo_windows.zip")), 0);

    // The changed body is still in place, but with status 500 it does not count as unverified.
    host.manifest.status = 500;
    EXPECT_FALSE(fetchWhole(config()).unverified);
}

TEST_F(ManifestFetch, NeverContactsAPlainHttpAddress)
{
    UpdaterConfig c = config();
    // The port is the running host's own, so the refusal does not come from a dead address.
    c.manifestUrl = QStringLiteral("http://127.0.0.1:%1/version.json").arg(host.port);
    EXPECT_FALSE(fetch(c));
    c.manifestUrl.clear();
    EXPECT_FALSE(fetch(c));
    EXPECT_TRUE(host.seen.empty());
}

TEST_F(ManifestFetch, ReadsTheBodyByItsCharsetAndEitherByteOrderMark)
{
    servePackage();
    const QString package = host.fileUrl(QStringLiteral("/dl/tarvo_windows.zip"));
    const QByteArray json = QJsonDocument(manifestFor(package)).toJson(QJsonDocument::Compact);
    const QByteArray plain = QJsonDocument(manifestFor(package, QStringLiteral("Duzeltmeler"))).toJson(QJsonDocument::Compact);
    // The signature holds only if the text is decoded as it was signed. The text/plain body is
    // read as Latin-1, where a UTF-8 ü would become two characters, so it uses the notes without
    // one.
    const std::pair<QByteArray, QByteArray> bodies[] = {
        { "\xEF\xBB\xBF" + json, "application/json" },
        { "\xEF\xBB\xBF" + plain, "text/plain" }, // read as Latin-1: the mark's three characters
        { QString::fromUtf8(json).toLatin1(), "application/json; charset=ISO-8859-1" },
    };
    for (const auto& [body, type] : bodies) {
        host.manifest = { 200, body, type, false };
        const std::optional<UpdateManifest> manifest = fetch();
        ASSERT_TRUE(manifest) << type.constData();
        if (type.contains("8859")) {
            EXPECT_EQ(manifest->releaseNotes, QStringLiteral("Düzeltmeler"));
        }
    }
}

TEST_F(ManifestFetch, RefusesRepositoryPagesAndPackagesThatDoNotAnswer)
{
    const QString repoPage = QStringLiteral("https://github.com/acme/tarvo/blob/main/tarvo_windows.zip");
    const QString gitUrl = host.fileUrl(QStringLiteral("/acme/tarvo.git"));
    // Both manifests carry a valid signature, so that cannot be the reason for the refusal.
    for (const QString& url : { repoPage, gitUrl }) {
        host.serveManifest(manifestFor(url));
        EXPECT_FALSE(fetch()) << url.toStdString();
    }
    const QString package = host.fileUrl(QStringLiteral("/dl/tarvo_windows.zip"));
    host.serveManifest(manifestFor(package));
    // 200 counts as well: a server may ignore the Range header and send the whole file.
    for (const int status : { 200, 206 }) {
        servePackage(status);
        EXPECT_TRUE(fetch()) << status;
    }
    servePackage(404);
    EXPECT_FALSE(fetch());
    host.files.insert(QStringLiteral("/dl/tarvo_windows.zip"), { 200, {}, "application/zip", true });
    UpdaterConfig shortWait = config();
    // Bounds the wait for a package that does not answer.
    shortWait.requestLimit = 800ms;
    EXPECT_FALSE(fetch(shortWait));
}

TEST_F(ManifestFetch, RefusesAManifestSignedByAnotherKeyOrChangedOnTheWay)
{
    servePackage();
    QJsonObject document = manifestFor(host.fileUrl(QStringLiteral("/dl/tarvo_windows.zip")));
    // Changed after signing, so the old signature goes out with new notes.
    document.insert(QStringLiteral("release_notes"), QStringLiteral("Başka notlar"));
    host.serveManifest(document);
    EXPECT_FALSE(fetch());
    test::TestReleaseSigner stranger;
    // The stranger's signature replaces the one manifestFor had put in, while the config still
    // holds the fixture's public key.
    host.serveManifest(stranger.signedManifest(manifestFor(host.fileUrl(QStringLiteral("/dl/tarvo_windows.zip")))));
    EXPECT_FALSE(fetch());
}

} // namespace
} // namespace tarvo::updater
