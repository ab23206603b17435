#pragma once
#include "output/MailContent.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace mail {

// Encodes a message with GMime: UTF-8 headers, a text or HTML body (HTML goes
// with a plain-text alternative), attachments in base64 under their display
// names, Date and Message-ID.
class MailComposer {
public:
    struct Address {
        QString name;
        QByteArray address;   // local@domain, UTF-8
    };

    static ComposedMail compose(const MailContent& content);

    // Splits an address list as users type it ("Ana <ana@x.es>; pepe@y.com").
    // Throws MailError naming the first entry that is not a plain address.
    static QList<Address> parseAddressList(const QString& text);

    // A readable plain-text version of an HTML body.
    static QString plainTextFromHtml(const QString& html);
};

}
