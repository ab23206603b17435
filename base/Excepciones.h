#pragma once
// Exceptions of the main program: a general error with a Spanish message, and the silent
// abort that unwinds an operation without any further message.
#include <QString>
#include <stdexcept>

class EVelmora : public std::runtime_error {
public:
    explicit EVelmora(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operación abortada"; }
};

// Text of any exception for a message box.
QString TextoExcepcion(const std::exception& e);
