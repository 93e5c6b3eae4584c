/*
 * Compresses and unpacks backup bytes with zlib, whole or piece by piece, and encodes bytes as
 * Base64 while they arrive. StreamingDeflater is the core: it pushes output to a sink and keeps
 * the CRC-32 and length of its input, the two values gzipFromPieces needs to join raw pieces into
 * one stream. BackgroundDeflater wraps it in a thread fed by a bounded queue under one mutex. The
 * streaming classes need finish() after the last write(), or the end of the output is missing.
 */
#include "backup/backup_compression.h"

#include "platform/thread_priority.h"

#include <QIODevice>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <zlib.h>

#include <stdexcept>

namespace tarvo::backup {

QByteArray gzipCompress(const QByteArray& bytes)
{
    z_stream stream {};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("Sıkıştırma başlatılamadı");
    QByteArray out;
    // A single deflate call must finish the stream, so the buffer has to hold the worst case,
    // which deflateBound gives for these parameters.
    out.resize(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    const qsizetype written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("Yedek sıkıştırılamadı");
    out.truncate(written);
    return out;
}

std::optional<QByteArray> gzipDecompress(const QByteArray& input, qint64 maxBytes)
{
    z_stream stream {};
    // 15 + 32: the wrapper, gzip or zlib, is read from the header.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    QByteArray out;
    char chunk[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        // Stops in two cases. Output over the limit: with maxBytes 100000 the first 65536 bytes
        // pass and a second full chunk, 131072 in all, ends it. Truncated input: everything was
        // read, the chunk has room left, and the end of the stream has not come.
        if (out.size() > maxBytes || (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) {
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    return out;
}

} // namespace tarvo::backup

namespace tarvo::backup {

namespace {

constexpr qsizetype kDeflateChunk = 256 * 1024;

} // namespace

StreamingDeflater::StreamingDeflater(CompressedSink sink, Wrapper wrapper, int level)
    : m_sink(std::move(sink))
    , m_wrapper(wrapper)
    , m_stream(std::make_unique<z_stream>())
{
    *m_stream = z_stream {};
    // 31 selects a 32 KiB window with gzip header and trailer; -15 the same window as bare deflate
    // data, which can be joined to other pieces.
    const int windowBits = wrapper == Wrapper::Gzip ? 15 + 16 : -15;
    if (deflateInit2(m_stream.get(), level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        m_stream.reset();
        throw std::runtime_error("Sıkıştırma başlatılamadı");
    }
    m_crc = quint32(crc32(0L, Z_NULL, 0));
}

StreamingDeflater::~StreamingDeflater()
{
    if (m_stream)
        deflateEnd(m_stream.get());
}

void StreamingDeflater::write(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_finished)
        throw std::runtime_error("Sıkıştırma bitti");
    // The CRC covers the bytes before compression, as the gzip trailer requires.
    m_crc = quint32(crc32_z(m_crc, reinterpret_cast<const Bytef*>(bytes.data()), z_size_t(bytes.size())));
    m_bytesIn += bytes.size();
    m_stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    m_stream->avail_in = uInt(bytes.size());
    // Returns only when zlib has taken all the input, so the caller's bytes need not live longer
    // than this call.
    deflateAll(Z_NO_FLUSH);
}

void StreamingDeflater::finish()
{
    if (m_finished)
        return;
    // Set before flushing, so a second call returns at once even when the sink threw during the
    // first.
    m_finished = true;
    m_stream->next_in = nullptr;
    m_stream->avail_in = 0;
    // Z_SYNC_FLUSH ends a raw piece with an empty stored block on a byte boundary, without marking
    // a last block, so another piece can follow directly.
    deflateAll(m_wrapper == Wrapper::Gzip ? Z_FINISH : Z_SYNC_FLUSH);
}

void StreamingDeflater::deflateAll(int flush)
{
    QByteArray chunk(kDeflateChunk, Qt::Uninitialized);
    for (;;) {
        m_stream->next_out = reinterpret_cast<Bytef*>(chunk.data());
        m_stream->avail_out = uInt(chunk.size());
        const int rc = deflate(m_stream.get(), flush);
        // Z_BUF_ERROR is let through: it only means that no progress was possible, as when the
        // previous chunk was filled exactly and nothing was left.
        if (rc == Z_STREAM_ERROR)
            throw std::runtime_error("Yedek sıkıştırılamadı");
        const qsizetype made = chunk.size() - qsizetype(m_stream->avail_out);
        if (made > 0)
            m_sink(QByteArrayView(chunk.constData(), made));
        // Z_FINISH is repeated until the trailer is out: 600 KiB of remaining output leaves in
        // chunks of 256, 256 and 88 KiB.
        if (flush == Z_FINISH) {
            if (rc == Z_STREAM_END)
                return;
            continue;
        }
        // Everything taken and nothing more to hand out: a full output chunk may hide more.
        if (m_stream->avail_in == 0 && m_stream->avail_out != 0)
            return;
    }
}

// Pieces reach `out` before the trailer's checksum is verified, so a result of none can follow
// bytes already handed over; the caller must then discard them.
std::optional<qint64> gunzipFrom(QIODevice& in, const CompressedSink& out)
{
    z_stream stream {};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return std::nullopt;
    QByteArray input(kDeflateChunk, Qt::Uninitialized);
    QByteArray output(kDeflateChunk, Qt::Uninitialized);
    qint64 total = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        const qint64 read = in.read(input.data(), input.size());
        if (read <= 0)
            break; // the stream ended early, or the read failed
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(read);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = uInt(output.size());
            rc = inflate(&stream, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) {
                inflateEnd(&stream);
                return std::nullopt;
            }
            const qsizetype made = output.size() - qsizetype(stream.avail_out);
            total += made;
            if (made > 0)
                out(QByteArrayView(output.constData(), made));
        } while (rc != Z_STREAM_END && (stream.avail_in > 0 || stream.avail_out == 0));
    }
    inflateEnd(&stream);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return total;
}

struct BackgroundDeflater::Shared {
    std::mutex mutex;
    // Serves both directions, a writer waiting for room and the thread waiting for bytes, hence
    // notify_all.
    std::condition_variable changed;
    std::deque<QByteArray> queue;
    bool ending = false; // no more bytes come
    bool stopping = false; // drop the rest
    bool done = false;
    std::exception_ptr error;
    std::thread thread;
};

namespace {

// Counts batches, not bytes: the memory held depends on how much each write() passes. The batch
// being compressed comes on top.
constexpr std::size_t kWaitingBatches = 4;

} // namespace

BackgroundDeflater::BackgroundDeflater(CompressedSink sink, int level)
    : m_shared(std::make_shared<Shared>())
{
    // Built on the calling thread, so a refusal by zlib is thrown from the constructor before a
    // thread exists.
    auto deflater = std::make_shared<StreamingDeflater>(std::move(sink), StreamingDeflater::Wrapper::Gzip, level);
    m_shared->thread = std::thread([shared = m_shared, deflater] {
        // Nobody waits on the compression while it runs: behind every other thread.
        platform::yieldToEveryOtherThread();
        for (;;) {
            QByteArray next;
            {
                std::unique_lock lock(shared->mutex);
                shared->changed.wait(lock, [&] { return shared->stopping || shared->ending || !shared->queue.empty(); });
                // `stopping` leaves at once and drops the queue; `ending` leaves only after the
                // queue is drained.
                if (shared->stopping || (shared->queue.empty() && shared->ending))
                    break;
                next = std::move(shared->queue.front());
                shared->queue.pop_front();
            }
            shared->changed.notify_all();
            try {
                // Runs without the lock, so write() can queue further batches during the
                // compression.
                deflater->write(next);
            } catch (...) {
                std::lock_guard lock(shared->mutex);
                shared->error = std::current_exception();
                // Ends the loop on its next turn; the notify_all after the loop then wakes a
                // writer waiting for room, which finds the error.
                shared->stopping = true;
            }
        }
        std::exception_ptr error;
        {
            std::lock_guard lock(shared->mutex);
            // The sink runs under the lock here, so it must not call back into this object.
            if (!shared->stopping) {
                try {
                    deflater->finish();
                } catch (...) {
                    shared->error = std::current_exception();
                }
            }
            shared->done = true;
        }
        shared->changed.notify_all();
    });
}

BackgroundDeflater::~BackgroundDeflater()
{
    {
        std::lock_guard lock(m_shared->mutex);
        // Without a completed finish() the remaining batches are dropped and no trailer is
        // written.
        if (!m_finished)
            m_shared->stopping = true;
    }
    m_shared->changed.notify_all();
    if (m_shared->thread.joinable())
        m_shared->thread.join();
}

void BackgroundDeflater::write(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    std::unique_lock lock(m_shared->mutex);
    // With four batches waiting the caller blocks here, which keeps fast reading from filling
    // memory.
    m_shared->changed.wait(lock, [&] { return m_shared->error || m_shared->queue.size() < kWaitingBatches; });
    if (m_shared->error)
        std::rethrow_exception(m_shared->error);
    // Copied, because the thread reads the bytes after the caller's view may be gone.
    m_shared->queue.push_back(bytes.toByteArray());
    m_bytesIn += bytes.size();
    lock.unlock();
    m_shared->changed.notify_all();
}

void BackgroundDeflater::finish()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->ending = true;
    }
    m_shared->changed.notify_all();
    m_shared->thread.join();
    m_finished = true;
    // Read without the lock: after join() the thread can no longer write it.
    if (m_shared->error)
        std::rethrow_exception(m_shared->error);
}

QByteArray gzipFromPieces(QList<GzipPiece>& pieces)
{
    // Header, empty last block and trailer: pieces of 100 and 50 bytes give 170.
    qsizetype total = 10 + 2 + 8;
    for (const GzipPiece& piece : pieces)
        total += piece.deflated.size();
    QByteArray out;
    out.reserve(total);
    // The header zlib writes at level 6: no name, no time, this system's code.
    out.append("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 bytes = 0;
    for (GzipPiece& piece : pieces) {
        out += piece.deflated;
        // Frees each piece once copied, so the compressed data is not held twice in full.
        piece.deflated = QByteArray();
        // Joins two checksums without the original bytes; it needs the length of the second part,
        // and the pieces must come in content order.
        crc = crc32_combine(crc, piece.crc, z_off_t(piece.bytes));
        bytes += piece.bytes;
    }
    // The last block: fixed codes, empty.
    out.append("\x03\x00", 2);
    const auto appendLittleEndian = [&out](quint32 value) {
        for (int i = 0; i < 4; ++i)
            out += char((value >> (8 * i)) & 0xff);
    };
    appendLittleEndian(quint32(crc));
    // The trailer keeps the length modulo 2^32: 5 GiB, 5368709120 bytes, is stored as 1073741824.
    appendLittleEndian(quint32(quint64(bytes) & 0xffffffffu));
    return out;
}

void StreamingBase64::write(QByteArrayView bytes)
{
    // Base64 turns three bytes into four characters, so only whole triples may be encoded before
    // the end. Writes of 4 and 5 bytes: the first encodes 3 and carries 1; the second tops the
    // carry up with 2 and encodes its other 3.
    if (!m_carry.isEmpty()) {
        while (m_carry.size() < 3 && !bytes.isEmpty()) {
            m_carry += bytes.front();
            bytes = bytes.sliced(1);
        }
        if (m_carry.size() < 3)
            return;
        m_out += m_carry.toBase64();
        m_carry.clear();
    }
    const qsizetype whole = bytes.size() - bytes.size() % 3;
    if (whole > 0)
        m_out += QByteArray::fromRawData(bytes.data(), whole).toBase64();
    m_carry = bytes.sliced(whole).toByteArray();
}

void StreamingBase64::finish()
{
    // Only here may padding appear: one carried byte ends in "==", two in "=".
    if (!m_carry.isEmpty())
        m_out += m_carry.toBase64();
    m_carry.clear();
}

} // namespace tarvo::backup
