/*
 * Fetches the update manifest and gives it out only after it has passed its checks in turn:
 * status, JSON, signature, fields and a download address that answers. The local checks come
 * before the probe, which costs a second request. Faults, exceptions included, come back as a
 * FetchedManifest without a record.
 */
#include "updater/update_fetch.h"

#include "cloud/cloud_client.h"
#include "platform/log.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace tarvo::updater {

QCoro::Task<bool> probeDownloadUrl(cloud::CloudClient* client, QString address, std::chrono::milliseconds limit)
{
    try {
        // The range names the first byte alone. A server that honours it answers 206, one that
        // ignores ranges 200, so both count as reachable.
        auto asking = client->cloudGetStatus(QUrl(address.trimmed()), limit, { { "Range", "bytes=0-0" } });
        const int status = co_await asking;
        co_return status == 200 || status == 206;
    } catch (...) {
        co_return false;
    }
}

namespace {

QCoro::Task<FetchedManifest> fetchCheckedManifest(cloud::CloudClient* client, UpdaterConfig config, qint64 nowMs)
{
    if (config.manifestUrl.trimmed().isEmpty())
        co_return FetchedManifest {};
    // The time makes the address differ between checks, so a cache does not answer with an older
    // manifest.
    const QUrl url(config.manifestUrl.trimmed() + QStringLiteral("?t=") + QString::number(nowMs));
    auto getting = client->cloudGet(url, config.requestLimit, {}, kMaxManifestBytes);
    const cloud::CloudReply reply = co_await getting;
    if (reply.status != 200)
        co_return FetchedManifest {};
    const QString text = decodeManifestBody(reply.body, reply.header("Content-Type"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return FetchedManifest {};
    const QJsonObject object = document.object();
    // Comes before the fields are parsed, so no value of a manifest with a bad signature is acted
    // on. The true below sets this case apart from the other faults.
    if (!verifyUpdateManifest(object, config.releaseSigningKey)) {
        platform::logInfo(QStringLiteral("Güncelleme bildirimi doğrulanamadı: imzası tutmuyor (") + url.toString(QUrl::RemoveQuery)
            + QStringLiteral("); kurulmadı."));
        co_return FetchedManifest { std::nullopt, true };
    }
    std::optional<UpdateManifest> manifest = parseUpdateManifest(object);
    if (!manifest)
        co_return FetchedManifest {};
    if (!manifest->mobilePackageUrl)
        manifest->mobilePackageUrl = deriveMobilePackageUrl(manifest->downloadUrl);
    manifest->downloadUrl = manifest->downloadUrl.trimmed();
    if (manifest->downloadUrl.isEmpty() || isNotDirectAssetUrl(manifest->downloadUrl))
        co_return FetchedManifest {};
    auto probing = probeDownloadUrl(client, manifest->downloadUrl, config.requestLimit);
    if (!co_await probing)
        co_return FetchedManifest {};
    co_return FetchedManifest { std::move(manifest), false };
}

} // namespace

QCoro::Task<FetchedManifest> fetchUpdateManifest(cloud::CloudClient* client, UpdaterConfig config, qint64 nowMs)
{
    try {
        auto fetching = fetchCheckedManifest(client, std::move(config), nowMs);
        // Awaited inside the try: the task carries the exception and throws it only here.
        co_return co_await fetching;
    } catch (...) {
        co_return FetchedManifest {};
    }
}

} // namespace tarvo::updater
