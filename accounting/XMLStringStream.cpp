/*
 * Collects bytes in buffer_, whose size is the capacity while size_ counts the bytes written; Take
 * trims the first to the second.
 */
#include "accounting/XMLStringStream.h"

#include <cstring>
#include <new>

#include "accounting/DataPacketError.h"

TXMLStringStream::TXMLStringStream(unsigned deltaKB)
    : delta_(qint64(deltaKB == 0 ? 1024 : deltaKB) * 1024)
{
}

void TXMLStringStream::Grow(qint64 needed)
{
    try {
        // The extra delta_ lets later small writes go without a resize.
        const qint64 capacity = needed + delta_;
        if (capacity > std::numeric_limits<qsizetype>::max() / 2) throw std::bad_alloc();
        buffer_.resize(capacity);
    } catch (const std::bad_alloc&) {
        throw DataPacketError(QStringLiteral("XMLStringStream Error"));
    }
}

void TXMLStringStream::Write(QByteArrayView bytes)
{
    const qint64 needed = size_ + bytes.size();
    if (needed > buffer_.size()) Grow(needed);
    std::memcpy(buffer_.data() + size_, bytes.data(), size_t(bytes.size()));
    size_ = needed;
}

QByteArray TXMLStringStream::Take()
{
    buffer_.truncate(size_);
    // With size_ at zero the stream can be written again from empty.
    size_ = 0;
    return std::move(buffer_);
}
