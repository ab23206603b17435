#include "output/MailPasswords.h"

#include "output/MailError.h"
#include "platform/SecretStore.h"

#include <stdexcept>

namespace mail {

namespace {

// Account passwords are kept by the machine's secret store; clear values
// written by older versions come back as they are.
class StoredPasswords final : public MailPasswords {
public:
    QString reveal(const QString& stored) const override
    {
        try {
            return platform::SecretStore::forMachine().reveal(stored, secretName());
        } catch (const std::exception& e) {
            throw MailError(QStringLiteral("No se puede descifrar la contraseña de la cuenta de correo: ")
                            + QString::fromUtf8(e.what()));
        }
    }
};

}

QString MailPasswords::secretName()
{
    return QStringLiteral("Correo\\Clave");
}

const MailPasswords& MailPasswords::standard()
{
    static const StoredPasswords passwords;
    return passwords;
}

}
