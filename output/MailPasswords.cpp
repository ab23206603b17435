#include "output/MailPasswords.h"

namespace mail {

namespace {

// Until the program's secret store is wired in, stored values are used as they are.
class ClearPasswords final : public MailPasswords {
public:
    QString reveal(const QString& stored) const override { return stored; }
};

}

const MailPasswords& MailPasswords::standard()
{
    static const ClearPasswords passwords;
    return passwords;
}

}
