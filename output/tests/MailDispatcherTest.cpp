// The e-mail destination of a printout: SMTP with the sent-folder copy, and
// the desktop mail client in place of MAPI and Outlook.
#include "output/CorreoOutlook.h"
#include "output/DesktopMailClient.h"
#include "output/MailDispatcher.h"
#include "output/MailError.h"
#include "output/MailPasswords.h"
#include "output/tests/MailTestServers.h"
#include "platform/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mail::MailDispatcher;
using mailtest::ImapServer;
using mailtest::SmtpSink;

namespace {

// A macro and not a function, because GTEST_SKIP and ASSERT_TRUE return from the function they
// stand in, which has to be the test itself. If start() sets missing, the test is skipped; any
// other reason makes it fail. Options with commas between their braces need parentheses around
// them, since the preprocessor would split them into several arguments.
#define START_SERVER(server, options)                                         \
    do {                                                                      \
        bool missing = false;                                                 \
        const QString why = (server).start(options, &missing);                \
        if (missing)                                                          \
            GTEST_SKIP() << why.toStdString();                                \
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();                      \
    } while (0)

// Returns the path so that a call can be used directly as a value. The file is closed on return,
// and its content can be read from then on.
QString writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

// Stored passwords in a form of their own, revealed only by this reader.
class PrefixPasswords final : public mail::MailPasswords {
public:
    // Removes the four characters of the prefix. Text without it gives a marker that matches no
    // password, so a value that was not stored in this form can't pass unnoticed.
    QString reveal(const QString& stored) const override
    {
        return stored.startsWith(QLatin1String("enc:")) ? stored.mid(4) : QStringLiteral("<no revelada>");
    }
};

// A complete account on the local machine. Both passwords are in the form PrefixPasswords reads,
// so they only work after reveal(). An imapPort of 0 means that no copy is filed.
TEmailConfig account(int smtpPort, int imapPort)
{
    TEmailConfig c;
    c.EmailSMTPServidor = QStringLiteral("127.0.0.1");
    c.EmailSMTPPuerto = smtpPort;
    c.EmailSMTPUsuario = QStringLiteral("facturas@transportes-levante.es");
    c.EmailSMTPClave = QStringLiteral("enc:Clave-SMTP-2024");
    c.EmailIMAPServidor = QStringLiteral("127.0.0.1");
    c.EmailIMAPPuerto = imapPort;
    c.EmailIMAPUsuario = ImapServer::user();
    c.EmailIMAPClave = QStringLiteral("enc:") + ImapServer::password();
    c.EmailIMAPCarpetaEnviados = QStringLiteral("Enviados");
    c.EmailFrom = QStringLiteral("facturas@transportes-levante.es");
    c.EmailNombre = QStringLiteral("Facturación");
    c.EmailTipoEnvio = QStringLiteral("IMAP");
    return c;
}

}

// The codes are compared exactly: lower case "outl" is not Outlook, and like an empty value it
// falls back to SMTP.
TEST(MailDispatcher, ChannelFromTheAccountsSendingType)
{
    EXPECT_EQ(emailSystemFromTipoEnvio(QStringLiteral("OUTL")), emsOLEOutlook);
    EXPECT_EQ(emailSystemFromTipoEnvio(QStringLiteral("MAPI")), emsMAPI);
    EXPECT_EQ(emailSystemFromTipoEnvio(QStringLiteral("IMAP")), emsSMTP);
    EXPECT_EQ(emailSystemFromTipoEnvio(QStringLiteral("outl")), emsSMTP);
    EXPECT_EQ(emailSystemFromTipoEnvio(QString()), emsSMTP);
}

// Follows one printout the whole way: passwords revealed, message composed, delivered to the SMTP
// sink, then filed in the IMAP folder.
TEST(MailDispatcher, PrintoutGoesBySmtpAndIsFiled)
{
    SmtpSink sink;
    START_SERVER(sink, (SmtpSink::Options{SmtpSink::Mode::Normal, false, false,
                                          QStringLiteral("facturas@transportes-levante.es:Clave-SMTP-2024")}));
    ImapServer imap;
    START_SERVER(imap, {});
    QTemporaryDir tmp;
    const QString pdf = writeFile(tmp.filePath(QStringLiteral("TRANSPORTE TL 2024-17.PDF")), "%PDF-1.4\nfactura\n");
    const QString extra = writeFile(tmp.filePath(QStringLiteral("vel123.tmp")), "CMR firmado");

    mail::PrintoutMail m;
    m.to = QStringLiteral("cliente@example.com");
    m.subject = QStringLiteral("Transporte TL 2024-17");
    m.body = QStringLiteral("Adjuntamos la orden.");
    m.pdfPath = pdf;
    // Names go with attachments by position: the temporary file travels as "CMR 17.jpg", and its
    // content type follows from that name and not from the .tmp on disk.
    m.attachments = {extra};
    m.attachmentNames = {QStringLiteral("CMR 17.jpg")};
    PrefixPasswords passwords;
    const auto result = MailDispatcher::send(emsSMTP, account(sink.port(), imap.port()), m,
                                             MailDispatcher::Options{&passwords, {}, 15000});
    EXPECT_TRUE(result.sent);
    EXPECT_TRUE(result.copyWarning.isEmpty()) << result.copyWarning.toStdString();
    ASSERT_EQ(sink.received().size(), 1);
    const QByteArray sent = sink.received().first().bytes;
    // The filed copy must equal the delivered message byte for byte. Composing it a second time
    // could change parts such as the date or the message id.
    EXPECT_EQ(imap.fetch(QStringLiteral("Enviados"), 1), sent);
    EXPECT_EQ(mailtest::headerValue(sent, "Message-Id"), "<" + result.messageId + ">");
    // The upper case extension is still recognised as PDF, and the name keeps its spelling.
    EXPECT_TRUE(sent.contains("Content-Type: application/pdf; name=\"TRANSPORTE TL 2024-17.PDF\""))
        << sent.toStdString();
    EXPECT_TRUE(sent.contains("filename=\"CMR 17.jpg\""));
    EXPECT_TRUE(sent.contains("image/jpeg"));
    // The log is handed back to the caller, so the revealed password must not be in any of its
    // lines.
    EXPECT_FALSE(result.log.join(QLatin1Char('\n')).contains(QLatin1String("Clave-SMTP-2024")));
}

TEST(MailDispatcher, AnAttachmentThatIsGoneIsAnErrorOnEveryChannel)
{
    SmtpSink sink;
    START_SERVER(sink, {});
    QTemporaryDir tmp;
    const QString pdf = writeFile(tmp.filePath(QStringLiteral("factura.pdf")), "%PDF-1.4\nfactura\n");
    const QString gone = tmp.filePath(QStringLiteral("borrado.pdf"));
    mail::PrintoutMail m;
    m.to = QStringLiteral("cliente@example.com");
    m.subject = QStringLiteral("Factura");
    m.pdfPath = pdf;
    m.attachments = {gone};
    PrefixPasswords passwords;
    const QString expected = QStringLiteral("No se encuentra el fichero adjunto ") + gone + QStringLiteral(".");
    // The text names the full path, so the user can tell which file is gone.
    try {
        // The printout itself exists, so only the second file can cause the error.
        MailDispatcher::send(emsSMTP, account(sink.port(), 0), m, MailDispatcher::Options{&passwords, {}, 15000});
        ADD_FAILURE() << "the message went without its attachment";
    } catch (const mail::MailError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ha ocurrido un error durante el envío:\r\n") + expected);
    }
    // Nothing was delivered: the files are checked before a message goes out, so no incomplete one
    // is sent first.
    EXPECT_TRUE(sink.received().isEmpty());

}

TEST(MailDispatcher, AccountPasswordsComeFromTheSecretStore)
{
    QTemporaryDir keys;
    const QByteArray oldKey = qgetenv("VELMORA_KEY_FILE");
    // Must be set before forMachine(), so that the store here and the one used while sending work
    // with the same key file, in a folder that goes away with the test.
    qputenv("VELMORA_KEY_FILE", keys.filePath(QStringLiteral("secret.key")).toLocal8Bit());
    const platform::SecretStore store = platform::SecretStore::forMachine();

    SmtpSink sink;
    START_SERVER(sink, (SmtpSink::Options{SmtpSink::Mode::Normal, false, false,
                                          QStringLiteral("facturas@transportes-levante.es:Clave-SMTP-2024")}));
    ImapServer imap;
    START_SERVER(imap, {});
    TEmailConfig acc = account(sink.port(), imap.port());
    // Protected under the name that the mail code uses for its passwords, the same one as for the
    // damaged value below.
    acc.EmailSMTPClave = store.protect(QStringLiteral("Clave-SMTP-2024"), mail::MailPasswords::secretName());
    acc.EmailIMAPClave = ImapServer::password();   // clear, as older versions wrote it
    ASSERT_TRUE(platform::SecretStore::isProtected(acc.EmailSMTPClave));
    mail::PrintoutMail m;
    m.to = QStringLiteral("cliente@example.com");
    // No options are given, so the default password reader has to handle one protected and one
    // clear password in the same account.
    const auto r = MailDispatcher::send(emsSMTP, acc, m);
    EXPECT_TRUE(r.sent);
    EXPECT_TRUE(r.copyWarning.isEmpty()) << r.copyWarning.toStdString();
    EXPECT_EQ(imap.messageCount(QStringLiteral("Enviados")), 1);

    // A stored IMAP password that no longer deciphers: the message still goes.
    QString damaged = store.protect(ImapServer::password(), mail::MailPasswords::secretName());
    const qsizetype at = damaged.size() / 2;   // inside the cipher text, all bits used
    // Whatever stood there, the character changes: an A becomes g, anything else becomes A.
    damaged[at] = damaged.at(at) == QLatin1Char('A') ? QLatin1Char('g') : QLatin1Char('A');
    acc.EmailIMAPClave = damaged;
    const auto r2 = MailDispatcher::send(emsSMTP, acc, m);
    EXPECT_TRUE(r2.sent);
    // The failure concerns the copy only, so it comes back as a warning on a message that was
    // sent, not as an exception.
    EXPECT_TRUE(r2.copyWarning.contains(QStringLiteral("No se puede descifrar la contraseña de la cuenta de correo")))
        << r2.copyWarning.toStdString();
    // Two deliveries but still one filed copy, the one from the first send.
    EXPECT_EQ(sink.received().size(), 2);
    EXPECT_EQ(imap.messageCount(QStringLiteral("Enviados")), 1);

    // A null value means that the variable was not set, which differs from set but empty, so it is
    // removed again and not written back.
    if (oldKey.isNull())
        qunsetenv("VELMORA_KEY_FILE");
    else
        qputenv("VELMORA_KEY_FILE", oldKey);
}

TEST(MailDispatcher, SmtpErrorsCarryTheChannelsText)
{
    SmtpSink sink;
    START_SERVER(sink, {});
    const QString prefix = QStringLiteral("Ha ocurrido un error durante el envío:\r\n");
    struct Case { const char* name; QString to; int port; QString server; QString reason; };
    // Each row spoils one thing and leaves the rest usable, so the reason can only come from that.
    // A To of blanks counts as empty, and a port of 0 gives the same text as a server without a
    // name.
    const Case cases[] = {
        {"empty To", QString(), sink.port(), QStringLiteral("127.0.0.1"), QStringLiteral("No se ha especificado destinatario.")},
        {"blank To", QStringLiteral("   "), sink.port(), QStringLiteral("127.0.0.1"),
         QStringLiteral("No se ha especificado destinatario.")},
        {"port 0", QStringLiteral("a@example.com"), 0, QStringLiteral("127.0.0.1"),
         QStringLiteral("Debe especificar la información del servidor SMTP en configuración.")},
        {"no server", QStringLiteral("a@example.com"), sink.port(), QString(),
         QStringLiteral("Debe especificar la información del servidor SMTP en configuración.")},
    };
    for (const Case& c : cases) {
        TEmailConfig acc = account(c.port, 0);
        acc.EmailSMTPServidor = c.server;
        acc.EmailSMTPUsuario.clear();
        mail::PrintoutMail m;
        m.to = c.to;
        try {
            MailDispatcher::send(emsSMTP, acc, m);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const mail::MailError& e) {
            EXPECT_EQ(e.message(), prefix + c.reason) << c.name;
        }
    }
    // All four are refused before a message reaches the server.
    EXPECT_TRUE(sink.received().isEmpty());
}

// Once SMTP has accepted the message, the state of the sent folder can change the warning and the
// log, but not the result.
TEST(MailDispatcher, SentFolderCasesDoNotTurnASendIntoAFailure)
{
    SmtpSink sink;
    START_SERVER(sink, {});
    ImapServer imap;
    // This server has "Sent" only, while account() asks for "Enviados".
    START_SERVER(imap, ImapServer::Options{QStringList{QStringLiteral("Sent")}});
    PrefixPasswords passwords;
    mail::PrintoutMail m;
    m.to = QStringLiteral("cliente@example.com");

    // With IMAP port 0 no copy is wanted: no warning, and not a single IMAP line in the log.
    TEmailConfig noCopy = account(sink.port(), 0);
    noCopy.EmailSMTPUsuario.clear();
    auto r = MailDispatcher::send(emsSMTP, noCopy, m, {&passwords, {}, 15000});
    EXPECT_TRUE(r.sent);
    EXPECT_TRUE(r.copyWarning.isEmpty());
    EXPECT_FALSE(r.log.join(QLatin1Char('\n')).contains(QLatin1String("IMAP:")));

    TEmailConfig missing = account(sink.port(), imap.port());
    missing.EmailSMTPUsuario.clear();
    r = MailDispatcher::send(emsSMTP, missing, m, {&passwords, {}, 15000});
    EXPECT_TRUE(r.sent);
    // The missing folder is named in the warning and in the log. The copy is neither a reason to
    // fail nor put into the other folder, as the count of 0 below shows.
    EXPECT_EQ(r.copyWarning, QStringLiteral("La carpeta IMAP Enviados no existe."));
    EXPECT_TRUE(r.log.contains(QStringLiteral("IMAP: La carpeta Enviados no existe. No se guardará el mensaje.")));
    EXPECT_EQ(sink.received().size(), 2);
    EXPECT_EQ(imap.messageCount(QStringLiteral("Sent")), 0);
}

namespace {

// A stand-in xdg-email first in PATH: records its arguments, exits as told.
class FakeMailClient {
public:
    FakeMailClient()
    {
        script_ = dir_.filePath(QStringLiteral("xdg-email"));
        // Each argument is written with a zero byte after it, so spaces, quotes and line breaks
        // inside one can't be taken for a boundary. The exit code is read from the environment at
        // each run and is 0 when unset.
        writeFile(script_, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$VELMORA_FAKE_MAIL_RECORD\"\n"
                           "exit ${VELMORA_FAKE_MAIL_EXIT:-0}\n");
        // Without the execute permission the search through PATH would pass over the script.
        QFile::setPermissions(script_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        oldPath_ = qgetenv("PATH");
        // Put in front, so this script is found before an installed xdg-email, while the other
        // programs stay within reach.
        qputenv("PATH", dir_.path().toLocal8Bit() + ':' + oldPath_);
        // Staged attachment copies land here and go with this folder.
        oldTmp_ = qgetenv("TMPDIR");
        QDir().mkpath(dir_.filePath(QStringLiteral("tmp")));
        // QDir::tempPath() follows TMPDIR, so the tests that look for staged copies must do so
        // while this object lives.
        qputenv("TMPDIR", dir_.filePath(QStringLiteral("tmp")).toLocal8Bit());
        qputenv("VELMORA_FAKE_MAIL_RECORD", dir_.filePath(QStringLiteral("args")).toLocal8Bit());
        qunsetenv("VELMORA_FAKE_MAIL_EXIT");
    }
    // Runs before the members are destroyed, so PATH and TMPDIR no longer point into the folder
    // when dir_ deletes it. TMPDIR is removed if it was not set before.
    ~FakeMailClient()
    {
        qputenv("PATH", oldPath_);
        if (oldTmp_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp_);
        qunsetenv("VELMORA_FAKE_MAIL_RECORD");
        qunsetenv("VELMORA_FAKE_MAIL_EXIT");
    }
    void exitWith(int code) { qputenv("VELMORA_FAKE_MAIL_EXIT", QByteArray::number(code)); }
    // An empty list means that the script never ran, since only the script creates the record.
    // Several tests rely on this to show that the client was not opened.
    QStringList arguments() const
    {
        QFile f(dir_.filePath(QStringLiteral("args")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList args;
        for (const QByteArray& a : f.readAll().split('\0'))
            args.append(QString::fromUtf8(a));
        // Every argument ends in a zero byte, so splitting "a0b0" at the zeros gives a, b and an
        // empty piece, which is dropped here.
        args.removeLast();
        return args;
    }

private:
    QTemporaryDir dir_;
    QString script_;
    QByteArray oldPath_;
    QByteArray oldTmp_;
};

// Finds the value after the occurrence numbered nth, counted from 0; a null string means there is
// none. The counter goes down only on a match: with nth 1, the first --attach lowers it to 0 and
// the second returns its value. The loop stops one short of the end, so an option in last place
// has no value.
QString valueAfter(const QStringList& args, const QString& option, int nth = 0)
{
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == option && nth-- == 0)
            return args.at(i + 1);
    return {};
}

}

TEST(DesktopMailClient, MailClientChannelGetsAttachmentsUnderTheirNamesAndNoBody)
{
    FakeMailClient client;
    QTemporaryDir tmp;
    const QByteArray pdfBytes("%PDF-1.4\nfactura 17\n");
    const QString pdf = writeFile(tmp.filePath(QStringLiteral("FACTURA TL 2024-17.PDF")), pdfBytes);
    const QString extra = writeFile(tmp.filePath(QStringLiteral("vel9F2.tmp")), "albarán");
    mail::PrintoutMail m;
    m.to = QStringLiteral("  cliente@example.com ");
    // Full of shell syntax on purpose. It must arrive as one unchanged argument, and the check for
    // a file "pwned" at the end shows that no part of it was run.
    m.subject = QStringLiteral("Factura $(touch pwned) `id` \"17\"; rm -rf ~");
    m.body = QStringLiteral("no debe llegar");
    m.pdfPath = pdf;
    m.attachments = {extra};
    // Each of the three slashes must become an underscore, so the name can't lead out of the
    // staging folder.
    m.attachmentNames = {QStringLiteral("Albarán 17/../../x.txt")};
    MailDispatcher::send(emsMAPI, account(25, 0), m);

    const QStringList args = client.arguments();
    ASSERT_FALSE(args.isEmpty());
    EXPECT_EQ(args.first(), QStringLiteral("--utf8"));
    // The recipient stands last, without the blanks around it.
    EXPECT_EQ(args.last(), QStringLiteral("cliente@example.com"));
    EXPECT_EQ(valueAfter(args, QStringLiteral("--subject")), m.subject);
    // This channel drops the body although m.body is set; the Outlook channel in the next test
    // passes it on.
    EXPECT_FALSE(args.contains(QStringLiteral("--body")));
    EXPECT_EQ(args.count(QStringLiteral("--attach")), 2);
    const QString stagedPdf = valueAfter(args, QStringLiteral("--attach"), 0);
    const QString stagedExtra = valueAfter(args, QStringLiteral("--attach"), 1);
    EXPECT_EQ(QFileInfo(stagedPdf).fileName(), QStringLiteral("FACTURA TL 2024-17.PDF"));
    EXPECT_EQ(QFileInfo(stagedExtra).fileName(), QStringLiteral("Albarán 17_.._.._x.txt"));
    // The client gets copies in a folder of their own, with the names the user should see and not
    // those of the temporary files.
    EXPECT_NE(QFileInfo(stagedPdf).absolutePath(), tmp.path());
    EXPECT_TRUE(QFileInfo(stagedPdf).absolutePath().startsWith(QDir::tempPath() + QStringLiteral("/velmora-correo-")));
    // The caller may remove its own files at once: the client reads the copies.
    QFile::remove(pdf);
    QFile f(stagedPdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), pdfBytes);
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST(DesktopMailClient, OutlookChannelCarriesRecipientsAndThePlainBody)
{
    FakeMailClient client;
    // The recipient list is split into separate arguments at the end, without display names, and
    // the HTML becomes plain text. The file that does not exist adds no --attach and raises no
    // error here, unlike a lost printout passed to MailDispatcher::send().
    TMailOutlook::Execute(QStringLiteral("Ana <ana@example.com>; luis@example.com"), QStringLiteral("copia@example.com"),
                          QStringLiteral("oculta@example.com"), QStringLiteral("Orden de carga"), true,
                          QStringLiteral("<HTML><BODY><p>Buenos días:</p><p>Adjunto la orden.</p></BODY></HTML>"),
                          {QStringLiteral("/no/existe.pdf")});
    EXPECT_EQ(client.arguments(),
              (QStringList{QStringLiteral("--utf8"), QStringLiteral("--cc"), QStringLiteral("copia@example.com"),
                           QStringLiteral("--bcc"), QStringLiteral("oculta@example.com"), QStringLiteral("--subject"),
                           QStringLiteral("Orden de carga"), QStringLiteral("--body"),
                           QStringLiteral("Buenos días:\nAdjunto la orden."), QStringLiteral("ana@example.com"),
                           QStringLiteral("luis@example.com")}));
}

TEST(DesktopMailClient, Failures)
{
    // Shared by the three blocks below, each of which sets the fields its own case depends on.
    mail::PrintoutMail m;
    m.to = QStringLiteral("cliente@example.com");
    {
        FakeMailClient client;
        // Any run of the script now ends with code 3, which must be reported as no mail program
        // being configured.
        client.exitWith(3);
        QTemporaryDir tmp;
        m.pdfPath = writeFile(tmp.filePath(QStringLiteral("p.pdf")), "%PDF");
        try {
            MailDispatcher::send(emsMAPI, account(25, 0), m);
            ADD_FAILURE() << "no error";
        } catch (const mail::MailError& e) {
            // The MAPI channel puts its own heading before the reason; the Outlook channel below
            // gives the same reason without one.
            EXPECT_EQ(e.message(), QStringLiteral("Ha ocurrido un error enviando el correo electrónico:\r\n"
                                                  "No hay ningún programa de correo configurado en el escritorio."));
        }
        try {
            MailDispatcher::send(emsOLEOutlook, account(25, 0), m);
            ADD_FAILURE() << "no error";
        } catch (const mail::MailError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("No hay ningún programa de correo configurado en el escritorio."));
        }
        // The copies nobody took are gone.
        EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("velmora-correo-*")}, QDir::Dirs).isEmpty());
        // The PDF goes away with tmp at the end of this block. Left in place, its path would make
        // the later cases fail for a lost file and not for the reason they test.
        m.pdfPath.clear();
    }
    {
        FakeMailClient client;
        // The text after the address would be read as an extra mail option. It is refused as an
        // address, and the empty record shows that the client was not started.
        m.to = QStringLiteral("x@example.com?attach=/etc/passwd");
        EXPECT_THROW(MailDispatcher::send(emsOLEOutlook, account(25, 0), m), mail::MailError);
        EXPECT_TRUE(client.arguments().isEmpty());
    }
    {
        // No FakeMailClient here: PATH holds nothing but an empty folder, so the program can't be
        // found even where it is installed.
        QTemporaryDir empty;
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", empty.path().toLocal8Bit());
        m.to = QStringLiteral("cliente@example.com");
        try {
            MailDispatcher::send(emsOLEOutlook, account(25, 0), m);
            ADD_FAILURE() << "no error";
        } catch (const mail::MailError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("No se encuentra el programa xdg-email (paquete xdg-utils)."));
        }
        // Put back while the empty folder still exists, so that PATH does not name a deleted one.
        qputenv("PATH", oldPath);
    }
}

TEST(DesktopMailClient, APrintoutThatIsGoneIsAnErrorAndTheClientIsNotOpened)
{
    FakeMailClient client;
    QTemporaryDir tmp;
    // Only the name is formed and no file is written, so the printout is missing from the start.
    const QString gone = tmp.filePath(QStringLiteral("borrado.pdf"));
    mail::PrintoutMail m;
    m.to = QStringLiteral("cliente@example.com");
    m.subject = QStringLiteral("Factura");
    m.pdfPath = gone;
    try {
        MailDispatcher::send(emsMAPI, account(25, 0), m);
        ADD_FAILURE() << "the mail client was opened without the printout";
    } catch (const mail::MailError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ha ocurrido un error enviando el correo electrónico:\r\n")
                                   + QStringLiteral("No se encuentra el fichero adjunto ") + gone + QStringLiteral("."));
    }
    // No record exists, so the file was checked before the client was started.
    EXPECT_TRUE(client.arguments().isEmpty());
}
