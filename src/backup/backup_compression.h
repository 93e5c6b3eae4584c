#pragma once

#include <QByteArray>

#include <optional>

namespace tarvo::backup {

// A gzip stream of the bytes at level 6 (window bits 15 with the gzip wrapper, memory level 8,
// default strategy), as the cloud backup upload carries large documents. Throws std::runtime_error
// when zlib refuses.
QByteArray gzipCompress(const QByteArray& bytes);

// The bytes of a gzip (or zlib) stream; none for a damaged or truncated stream, or one whose output
// would pass maxBytes.
std::optional<QByteArray> gzipDecompress(const QByteArray& stream, qint64 maxBytes);

} // namespace tarvo::backup
