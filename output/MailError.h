#pragma once
#include <QString>
#include <stdexcept>

namespace mail {

// A mail failure with the Spanish text the user is shown.
class MailError : public std::runtime_error {
public:
    explicit MailError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The failure of an attachment file that does not exist.
inline QString missingAttachmentText(const QString& path)
{
    return QStringLiteral("No se encuentra el fichero adjunto ") + path + QStringLiteral(".");
}

}
