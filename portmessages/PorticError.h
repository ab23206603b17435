#pragma once
// Error raised by the Portic routines and message classes, with its Spanish text.
#include <QString>
#include <stdexcept>

class PorticError : public std::runtime_error {
public:
    explicit PorticError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};
