#pragma once
// Failure of the XML binding layer: bad document text, wrong root, an element
// that holds no single text, a list index out of range.
#include <QString>
#include <stdexcept>

namespace xmlbind {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace xmlbind
