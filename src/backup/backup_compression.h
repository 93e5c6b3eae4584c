#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
typedef struct z_stream_s z_stream;

namespace tarvo::backup {

// A gzip stream of the bytes at level 6 (window bits 15 with the gzip wrapper, memory level 8,
// default strategy), as the cloud backup upload carries large documents. Throws std::runtime_error
// when zlib refuses.
QByteArray gzipCompress(const QByteArray& bytes);

// The bytes of a gzip (or zlib) stream; none for a damaged or truncated stream, or one whose output
// would pass maxBytes.
std::optional<QByteArray> gzipDecompress(const QByteArray& stream, qint64 maxBytes);

// Where compressed bytes go as they are made: a file, a buffer.
using CompressedSink = std::function<void(QByteArrayView)>;

// Reads a gzip stream from the device to its end and hands the bytes it holds to `out` piece by
// piece; the number of bytes, or none for a damaged or truncated stream or a read failure.
std::optional<qint64> gunzipFrom(QIODevice& in, const CompressedSink& out);

// Compresses bytes as they come, with the parameters of gzipCompress, and hands the compressed bytes
// to the sink piece by piece: a document of hundreds of megabytes is never held whole. Either one
// gzip stream, or a raw piece of one (the pieces are joined by gzipFromPieces). Throws
// std::runtime_error when zlib refuses; an exception of the sink is passed on.
class StreamingDeflater {
public:
    enum class Wrapper { Gzip, RawPiece };
    // Level 6 is the cloud upload's; level 1 compresses about three times as fast, a fifth larger.
    explicit StreamingDeflater(CompressedSink sink, Wrapper wrapper = Wrapper::Gzip, int level = 6);
    ~StreamingDeflater();
    StreamingDeflater(const StreamingDeflater&) = delete;
    StreamingDeflater& operator=(const StreamingDeflater&) = delete;

    void write(QByteArrayView bytes);
    // Ends the stream (a gzip stream gets its trailer; a raw piece ends on a byte boundary and is not
    // the last block). Nothing may be written after it.
    void finish();

    qint64 bytesIn() const { return m_bytesIn; }
    quint32 crc() const { return m_crc; } // CRC-32 of the bytes written

private:
    void deflateAll(int flush);

    CompressedSink m_sink;
    Wrapper m_wrapper;
    std::unique_ptr<z_stream> m_stream;
    qint64 m_bytesIn = 0;
    quint32 m_crc = 0;
    bool m_finished = false;
};

// A StreamingDeflater on a thread of its own: write() hands the bytes over and returns, so the
// reading of the next rows and the compression of the last ones go on at once. At most a few
// megabytes wait between the two. The sink runs on the compressing thread; its first exception (or
// zlib's) is thrown again by the next write() or by finish(), which waits for the thread.
class BackgroundDeflater {
public:
    BackgroundDeflater(CompressedSink sink, int level);
    ~BackgroundDeflater(); // stops the thread; what was not finished is dropped
    BackgroundDeflater(const BackgroundDeflater&) = delete;
    BackgroundDeflater& operator=(const BackgroundDeflater&) = delete;

    void write(QByteArrayView bytes);
    void finish();
    qint64 bytesIn() const { return m_bytesIn; }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    qint64 m_bytesIn = 0;
    bool m_finished = false;
};

// A raw piece of a gzip stream: compressed on its own, with the CRC-32 and length of its bytes.
struct GzipPiece {
    QByteArray deflated;
    quint32 crc = 0;
    qint64 bytes = 0;
};

// One gzip stream whose content is the pieces' bytes in the order given: the gzip header, the pieces,
// an empty last block and the trailer over all of them. The pieces are emptied as they are copied.
QByteArray gzipFromPieces(QList<GzipPiece>& pieces);

// Base64 (standard alphabet, padded) of bytes that arrive piece by piece, appended to `out`: the same
// text as QByteArray::toBase64 of all the bytes at once.
class StreamingBase64 {
public:
    explicit StreamingBase64(QByteArray& out) : m_out(out) { }
    void write(QByteArrayView bytes);
    void finish();

private:
    QByteArray& m_out;
    QByteArray m_carry; // fewer than three bytes not yet encoded
};

} // namespace tarvo::backup
