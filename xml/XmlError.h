#pragma once
// Error raised for XML from outside or for XML content the program cannot accept.
// The message is Spanish, meant for the user; what() gives it as UTF-8.
#include <QString>
#include <stdexcept>

class XmlError : public std::runtime_error {
public:
    explicit XmlError(const QString& mensaje);
    QString mensaje() const;
};
