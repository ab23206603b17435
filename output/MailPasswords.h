#pragma once
#include <QString>

namespace mail {

// Turns an account password as stored in the settings into the clear text
// needed to log in. Clear values written by older versions come back unchanged.
class MailPasswords {
public:
    virtual ~MailPasswords() = default;
    virtual QString reveal(const QString& stored) const = 0;

    // The name account passwords are enciphered under in the secret store.
    static QString secretName();
    // The program's secret store.
    static const MailPasswords& standard();
};

}
