#pragma once

#include "updater/update_manifest.h"
#include "updater/updater_config.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace tarvo::cloud {
class CloudClient;
}

namespace tarvo::updater {

// A manifest is a few lines: anything larger is not one, and is not read into memory.
inline constexpr qint64 kMaxManifestBytes = 64 * 1024;

// True when the address answers 200 or 206 to a one-byte range request within the limit.
QCoro::Task<bool> probeDownloadUrl(cloud::CloudClient* client, QString address, std::chrono::milliseconds limit);

// Fetches "<manifest address>?t=<nowMs>", checks status, text, JSON, signature and the download
// address, and gives the accepted record. Every fault gives no record; a signature that does not hold
// is also logged.
QCoro::Task<FetchedManifest> fetchUpdateManifest(cloud::CloudClient* client, UpdaterConfig config, qint64 nowMs);

} // namespace tarvo::updater
