#pragma once
// Error raised while reading or writing an XML data packet; the message is the one the
// user (or the library's caller) is shown.
#include <QString>
#include <stdexcept>

class DataPacketError : public std::runtime_error {
public:
    explicit DataPacketError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};
