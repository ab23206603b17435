#pragma once
// A growing 8-bit memory stream: a packet is built in it before being copied to its target,
// so the target receives the packet whole or not at all.
#include <QByteArray>
#include <QByteArrayView>

class TXMLStringStream {
public:
    explicit TXMLStringStream(unsigned deltaKB = 1024);

    // Appends at the current offset; grows to the needed size plus the growth step.
    // Throws DataPacketError("XMLStringStream Error") when memory runs out.
    void Write(QByteArrayView bytes);
    TXMLStringStream& operator<<(QByteArrayView bytes) { Write(bytes); return *this; }

    const char* Memory() const { return buffer_.constData(); }
    qint64 Size() const { return size_; }
    qint64 Capacity() const { return buffer_.size(); }
    QByteArrayView View() const { return QByteArrayView(buffer_.constData(), size_); }
    // The written bytes (the buffer is given away).
    QByteArray Take();

private:
    void Grow(qint64 needed);

    QByteArray buffer_;
    qint64 size_ = 0;
    qint64 delta_;
};
