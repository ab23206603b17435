// Sending through real servers on 127.0.0.1: the SMTP sink and dovecot.
#include "output/CorreoEnvio.h"
#include "output/MailPasswords.h"
#include "output/tests/MailTestServers.h"

#include <QFile>
#include <algorithm>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mailtest::ImapServer;
using mailtest::SmtpSink;

namespace {

// A macro, not a function, because GTEST_SKIP and ASSERT_TRUE return from the function they stand
// in, which has to be the test body itself. The preprocessor splits arguments at commas inside
// braces, so an options value with several fields must be wrapped in parentheses; {} or a single
// field can go in bare. The do/while(0) makes the expansion one statement and keeps its two locals
// out of the test's scope.
#define START_SMTP(sink, options)                                             \
    do {                                                                      \
        bool missing = false;                                                 \
        const QString why = (sink).start(options, &missing);                  \
        if (missing)                                                          \
            GTEST_SKIP() << why.toStdString();                                \
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();                      \
    } while (0)

// Same contract as START_SMTP: a missing server program skips the test, while any other start
// error fails it. The port of the server is read by prepare(), so this has to run before it.
#define START_IMAP(server, options)                                           \
    do {                                                                      \
        bool missing = false;                                                 \
        const QString why = (server).start(options, &missing);                \
        if (missing)                                                          \
            GTEST_SKIP() << why.toStdString();                                \
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();                      \
    } while (0)

// The QFile destructor closes the file on return, so the data is flushed before the caller uses
// the returned path. The path is only good while the QTemporaryDir lives, since its destructor
// deletes the contents.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return f.fileName();
}

// Repeatable pseudo-random bytes: the same size and seed give the same data on each run, so a
// failure can be reproduced. The arithmetic relies on unsigned wrap-around at 2^32; seed 2, for
// instance, starts from 5308871522 - 4294967296 + 1 = 1013904227.
QByteArray binaryData(int size, int seed)
{
    QByteArray b(size, '\0');
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of a generator with a power-of-two modulus
        // repeat after very few steps.
        b[i] = char(x >> 24);
    }
    return b;
}

// The account as the e-mail window hands it over.
void prepare(TCorreoEnvio& envio, int smtpPort, const ImapServer* imap = nullptr,
             const QString& folder = QStringLiteral("Enviados"))
{
    envio.SetHost(QStringLiteral("127.0.0.1"));
    envio.SetPuerto(smtpPort);
    envio.SetFromAddress(QStringLiteral("trafico@transportes-levante.es"));
    envio.SetFromName(QStringLiteral("Tráfico Transportes Levante"));
    // Two recipients in one string, split by a semicolon, the first with a display name. The
    // envelope is expected to carry the bare addresses only.
    envio.SetToAddress(QStringLiteral("Cliente Uno <cliente1@example.com>; cliente2@example.com"));
    envio.SetAsunto(QStringLiteral("Orden de transporte nº 2024-00017 — carga en Alzira"));
    envio.SetCuerpo(QStringList{QStringLiteral("Buenos días:"), QStringLiteral("Adjuntamos la orden de carga.")});
    envio.SetFirma(QStringLiteral("Departamento de tráfico"));
    envio.Cerrar = true;
    // Without an IMAP server none of the copy settings is touched, so such tests exercise the SMTP
    // side alone. Tests that need other values call the setters again after prepare().
    if (imap) {
        envio.SetGuardarEnviado(true);
        envio.SetIMAPServidor(QStringLiteral("127.0.0.1"));
        envio.SetIMAPPuerto(imap->port());
        envio.SetIMAPUsuario(ImapServer::user());
        envio.SetIMAPClave(ImapServer::password());
        envio.SetIMAPCarpetaEnviados(folder);
    }
}

}

// Follows one message along both routes, the SMTP delivery and the copy in the IMAP folder, and
// compares the two as raw bytes. A difference in a header, a boundary or a line ending is enough
// to fail it.
TEST(CorreoEnvio, MessageWithTwoAttachmentsArrivesAndIsFiledByteIdentical)
{
    SmtpSink sink;
    START_SMTP(sink, {});
    ImapServer imap;
    START_IMAP(imap, {});

    QTemporaryDir files;
    const QByteArray pdf = "%PDF-1.4\n" + binaryData(70000, 1);
    const QByteArray xlsx = binaryData(12345, 2);
    const QString pdfPath = writeFile(files, QStringLiteral("tmp1234.pdf"), pdf);
    const QString xlsxPath = writeFile(files, QStringLiteral("listado.xlsx"), xlsx);

    TCorreoEnvio envio;
    prepare(envio, sink.port(), &imap);
    envio.SetToBlindCarbonCopy(QStringLiteral("oculto@example.org"));
    // Two paths but only one display name: the first attachment travels under the given name and
    // the second falls back to its own file name, listado.xlsx. The temporary name tmp1234 must
    // not reach the recipient.
    envio.SetAttachment({pdfPath, xlsxPath}, {QStringLiteral("Transporte TL 2024-17.pdf")});
    QList<qint64> progress;
    qint64 announced = 0;
    // The lambda keeps each step and the last announced total, both captured by reference and read
    // once Enviar() has returned.
    QObject::connect(&envio, &TCorreoEnvio::progreso, [&](qint64 done, qint64 total) {
        progress.append(done);
        announced = total;
    });

    ASSERT_TRUE(envio.Enviar()) << envio.registro().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(envio.Error.isEmpty()) << envio.Error.toStdString();

    const auto received = sink.received();
    ASSERT_EQ(received.size(), 1);
    const QByteArray sent = received.first().bytes;
    ASSERT_EQ(imap.messageCount(QStringLiteral("Enviados")), 1);
    const QByteArray filed = imap.fetch(QStringLiteral("Enviados"), 1);
    EXPECT_EQ(sent, filed);
    EXPECT_TRUE(imap.flags(QStringLiteral("Enviados"), 1).contains(QLatin1String("\\Seen")))
        << imap.flags(QStringLiteral("Enviados"), 1).toStdString();
    // messageId() comes without the angle brackets that the header needs, so they are added for
    // the comparison.
    EXPECT_EQ(mailtest::headerValue(filed, "Message-Id"), "<" + envio.messageId() + ">");
    EXPECT_EQ(mailtest::headerValue(sent, "Message-Id"), mailtest::headerValue(filed, "Message-Id"));

    // Blind copy: in the envelope, never in the headers.
    const QJsonObject env = received.first().envelope;
    QStringList rcpt;
    for (const auto& v : env.value(QStringLiteral("rcpt_tos")).toArray())
        rcpt.append(v.toString());
    // The order counts here: the To addresses first, then the blind copy.
    EXPECT_EQ(rcpt, (QStringList{QStringLiteral("cliente1@example.com"), QStringLiteral("cliente2@example.com"),
                                 QStringLiteral("oculto@example.org")}));
    EXPECT_FALSE(sent.contains("oculto@example.org"));
    EXPECT_TRUE(mailtest::headerValue(sent, "Bcc").isEmpty());
    EXPECT_EQ(env.value(QStringLiteral("mail_from")).toString(), QStringLiteral("trafico@transportes-levante.es"));

    // Both attachments, under their names.
    EXPECT_TRUE(sent.contains(pdf.left(40).toBase64().left(40)));
    EXPECT_TRUE(sent.contains("Transporte TL 2024-17.pdf")) << sent.left(3000).toStdString();
    EXPECT_TRUE(sent.contains("listado.xlsx"));
    EXPECT_FALSE(sent.contains("tmp1234"));

    // Has to stop the test when it fails, because max_element on an empty list gives end(), which
    // must not be dereferenced below.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(announced, sent.size());
    // The steps may run past the message size but must at least reach it, while the announced
    // total has to match it exactly.
    EXPECT_GE(*std::max_element(progress.begin(), progress.end()), sent.size());
    EXPECT_TRUE(envio.registro().join(QLatin1Char('\n')).contains(QLatin1String("SMTP: ")));
}

// The existing file comes first in the list, so one good attachment is not enough to let the
// message go. The error carries the full path of the absent one.
TEST(CorreoEnvio, AnAttachmentThatNoLongerExistsStopsTheSendNamingIt)
{
    SmtpSink sink;
    START_SMTP(sink, {});
    QTemporaryDir files;
    const QString present = writeFile(files, QStringLiteral("albaran.pdf"), "%PDF-1.4\n" + binaryData(500, 3));
    const QString gone = files.filePath(QStringLiteral("ya-no-existe.pdf"));

    TCorreoEnvio envio;
    prepare(envio, sink.port());
    envio.SetAttachment({present, gone});
    EXPECT_FALSE(envio.Enviar());
    EXPECT_FALSE(envio.EnvioCorrecto);
    EXPECT_EQ(envio.Error, QStringLiteral("Error: No se encuentra el fichero adjunto ") + gone + QStringLiteral("."));
    EXPECT_TRUE(sink.received().isEmpty()) << "nothing is sent without the attachment";
}

TEST(CorreoEnvio, MissingSentFolderIsLoggedAndTheSendStillCounts)
{
    SmtpSink sink;
    START_SMTP(sink, {});
    ImapServer imap;
    // An empty folder list starts the server without Enviados, while the account still asks for
    // the copy there.
    START_IMAP(imap, ImapServer::Options{QStringList{}});

    TCorreoEnvio envio;
    prepare(envio, sink.port(), &imap, QStringLiteral("Enviados"));
    EXPECT_TRUE(envio.Enviar());
    EXPECT_TRUE(envio.EnvioCorrecto);
    // A missing folder leaves only a log entry and Error stays empty, unlike a failed IMAP
    // connection or login, which does fill Error although the message went out.
    EXPECT_TRUE(envio.Error.isEmpty()) << envio.Error.toStdString();
    EXPECT_TRUE(envio.registro().contains(
        QStringLiteral("IMAP: La carpeta Enviados no existe. No se guardará el mensaje.")))
        << envio.registro().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sink.received().size(), 1);
    // The copy must not end up in another folder as a substitute.
    EXPECT_EQ(imap.messageCount(QStringLiteral("INBOX")), 0);
}

// The server cuts the connection while the message body is being transferred. Enviados exists and
// IMAP works here, so a count of zero means that filing depends on a completed delivery.
TEST(CorreoEnvio, ConnectionDroppedDuringDataIsAnErrorAndNothingIsFiled)
{
    SmtpSink sink;
    START_SMTP(sink, SmtpSink::Options{SmtpSink::Mode::DropInData});
    ImapServer imap;
    START_IMAP(imap, {});

    TCorreoEnvio envio;
    prepare(envio, sink.port(), &imap);
    EXPECT_FALSE(envio.Enviar());
    EXPECT_FALSE(envio.EnvioCorrecto);
    EXPECT_TRUE(envio.Error.startsWith(QLatin1String("Error: "))) << envio.Error.toStdString();
    EXPECT_TRUE(envio.Error.contains(QStringLiteral("Se ha perdido la conexión"))) << envio.Error.toStdString();
    // The error text is also the closing entry of the log, word for word.
    EXPECT_EQ(envio.registro().last(), envio.Error);
    EXPECT_EQ(imap.messageCount(QStringLiteral("Enviados")), 0);
}

// One refused recipient out of two fails the whole send: cliente1 is valid, yet gets nothing
// either. The server's own reply is passed on to the user after the host and port.
TEST(CorreoEnvio, RefusedRecipientFailsTheSendAndNothingIsFiled)
{
    SmtpSink sink;
    START_SMTP(sink, {});
    ImapServer imap;
    START_IMAP(imap, {});

    TCorreoEnvio envio;
    prepare(envio, sink.port(), &imap);
    envio.SetToAddress(QStringLiteral("cliente1@example.com; rechazado@example.com"));
    EXPECT_FALSE(envio.Enviar());
    EXPECT_EQ(envio.Error, QStringLiteral("Error: El servidor 127.0.0.1:%1 ha rechazado el mensaje: "
                                          "550 5.1.1 Usuario desconocido").arg(sink.port()));
    EXPECT_TRUE(sink.received().isEmpty());
    EXPECT_EQ(imap.messageCount(QStringLiteral("Enviados")), 0);
}

TEST(CorreoEnvio, StartTlsWithLoginKeepsCredentialsOutOfTheLog)
{
    const auto& certs = mailtest::TestCertificates::get();
    ASSERT_TRUE(certs.error.isEmpty()) << certs.error.toStdString();
    const QString password = QStringLiteral("Secreto-Muy-Largo-42");
    SmtpSink sink;
    START_SMTP(sink, (SmtpSink::Options{SmtpSink::Mode::Normal, true, false,
                                        QStringLiteral("trafico:") + password}));
    ImapServer imap;
    START_IMAP(imap, {});

    TCorreoEnvio envio;
    prepare(envio, sink.port(), &imap);
    // The first argument sets the SMTP security and the second the IMAP one: 2 goes with a
    // STARTTLS server, 1 with TLS from the first byte and 0 with a plain connection.
    envio.SetSeguridad(2, 0);
    envio.setUserId(QStringLiteral("trafico"));
    envio.SetPassword(password);
    // The test servers' certificate is signed by a CA of their own, so without this the TLS
    // handshake would be refused, as UntrustedCertificateIsRefused expects.
    envio.setTrustedCertificates(certs.caFile);
    ASSERT_TRUE(envio.Enviar()) << envio.registro().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(sink.received().size(), 1);
    EXPECT_TRUE(sink.received().first().envelope.value(QStringLiteral("tls")).toBool());
    EXPECT_TRUE(sink.received().first().envelope.value(QStringLiteral("authenticated")).toBool());
    EXPECT_EQ(imap.messageCount(QStringLiteral("Enviados")), 1);

    const QString log = envio.registro().join(QLatin1Char('\n'));
    // Also proves that the log was really written, since the absence checks below would pass on an
    // empty one.
    EXPECT_TRUE(log.contains(QLatin1String("STARTTLS"))) << log.toStdString();
    // The password is searched for in base64 as well as in clear, because that encoding can be
    // undone by anyone who reads the log.
    for (const QString& secret :
         {password, QString::fromLatin1(password.toUtf8().toBase64()),
          QString::fromLatin1(QByteArray("\0trafico\0" + password.toUtf8()).toBase64()),
          QString::fromLatin1(QByteArray("trafico\0trafico\0" + password.toUtf8()).toBase64()),
          ImapServer::password(),
          QString::fromLatin1(QByteArray("\0" + ImapServer::user().toUtf8() + "\0" + ImapServer::password().toUtf8())
                                  .toBase64())})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    // Only the lines marked ": > ", those sent by the client, are checked. Login commands must not
    // show up in them at all, not even with the password cut out.
    for (const QString& line : envio.registro()) {
        if (!line.contains(QLatin1String(": > ")))
            continue;   // server lines may name the mechanisms on offer
        EXPECT_FALSE(line.contains(QLatin1String("AUTH")) || line.contains(QLatin1String("LOGIN")))
            << line.toStdString();
    }
}

TEST(CorreoEnvio, ImplicitTlsOnBothServers)
{
    const auto& certs = mailtest::TestCertificates::get();
    ASSERT_TRUE(certs.error.isEmpty()) << certs.error.toStdString();
    SmtpSink sink;
    // The second field turns on STARTTLS and the third TLS from the start; the login field stays
    // empty, so no user is set.
    START_SMTP(sink, (SmtpSink::Options{SmtpSink::Mode::Normal, false, true, {}}));
    ImapServer imap;
    START_IMAP(imap, (ImapServer::Options{{QStringLiteral("Enviados")}, true}));

    TCorreoEnvio envio;
    prepare(envio, sink.port(), &imap);
    envio.SetSeguridad(1, 1);
    envio.setTrustedCertificates(certs.caFile);
    ASSERT_TRUE(envio.Enviar()) << envio.registro().join(QLatin1Char('\n')).toStdString();
    // Covers the IMAP side, as a failed connection or login there would leave its text in Error
    // even with the message delivered.
    EXPECT_TRUE(envio.Error.isEmpty()) << envio.Error.toStdString();
    ASSERT_EQ(sink.received().size(), 1);
    EXPECT_TRUE(sink.received().first().envelope.value(QStringLiteral("tls")).toBool());
}

// The same kind of STARTTLS server as in the login test, but setTrustedCertificates() is not
// called, so the CA is unknown. The send has to stop there and not carry on unencrypted.
TEST(CorreoEnvio, UntrustedCertificateIsRefused)
{
    SmtpSink sink;
    START_SMTP(sink, (SmtpSink::Options{SmtpSink::Mode::Normal, true, false, {}}));

    TCorreoEnvio envio;
    prepare(envio, sink.port());
    envio.SetSeguridad(2, 0);
    EXPECT_FALSE(envio.Enviar());
    EXPECT_TRUE(envio.Error.contains(QLatin1String("certificado"))) << envio.Error.toStdString();
    EXPECT_TRUE(sink.received().isEmpty());
}

// Once the SMTP server has the message, Enviar() returns true whatever happens to the copy; the
// trouble is told through Error, with a prefix saying that the message did go out. Reporting a
// failure would invite the user to send it twice.
TEST(CorreoEnvio, ImapFailureAfterTheSendIsNotAFailedSend)
{
    SmtpSink sink;
    START_SMTP(sink, {});
    ImapServer imap;
    START_IMAP(imap, {});

    struct Case { const char* name; int port; QString password; QString expected; };
    const int closedPort = mailtest::freePort();
    const Case cases[] = {
        {"nothing listening", closedPort, ImapServer::password(),
         QStringLiteral("El servidor 127.0.0.1:%1 ha rechazado la conexión.").arg(closedPort)},
        {"wrong password", imap.port(), QStringLiteral("otra-clave"),
         QStringLiteral("ha rechazado el usuario o la contraseña")},
    };
    for (const Case& c : cases) {
        TCorreoEnvio envio;
        prepare(envio, sink.port(), &imap);
        // Overrides what prepare() took from the running server, so each row breaks just one
        // thing: the port or the password.
        envio.SetIMAPPuerto(c.port);
        envio.SetIMAPClave(c.password);
        EXPECT_TRUE(envio.Enviar()) << c.name;
        EXPECT_TRUE(envio.Error.startsWith(
            QLatin1String("Error: El mensaje se ha enviado, pero no se ha guardado la copia en la carpeta Enviados: ")))
            << c.name << ": " << envio.Error.toStdString();
        EXPECT_TRUE(envio.Error.contains(c.expected)) << c.name << ": " << envio.Error.toStdString();
        EXPECT_FALSE(envio.registro().join(QLatin1Char('\n')).contains(QLatin1String("otra-clave")));
    }
    // One delivery per row of the table, so a new row has to raise this number.
    EXPECT_EQ(sink.received().size(), 2);
    EXPECT_EQ(imap.messageCount(QStringLiteral("Enviados")), 0);
}

TEST(CorreoEnvio, ConfigurationAndConnectionErrors)
{
    SmtpSink silent;
    START_SMTP(silent, SmtpSink::Options{SmtpSink::Mode::Silent});
    const int closedPort = mailtest::freePort();

    struct Case { const char* name; QString host; int port; QString to; int timeoutMs; QString expected; };
    // The two recipient rows point at a closed port yet expect an address error, which pins down
    // the order: addresses are checked before any connection is tried. The silent server gets 1000
    // ms, reported as 1 second, to keep the test short; the other rows should fail long before
    // their 15000 ms.
    const Case cases[] = {
        {"port 0", QStringLiteral("127.0.0.1"), 0, QStringLiteral("a@example.com"), 15000,
         QStringLiteral("Error: Debe especificar la información del servidor SMTP en configuración.")},
        {"no host", QString(), 25, QStringLiteral("a@example.com"), 15000,
         QStringLiteral("Error: Debe especificar la información del servidor SMTP en configuración.")},
        {"no recipient", QStringLiteral("127.0.0.1"), closedPort, QString(), 15000,
         QStringLiteral("Error: No se ha especificado destinatario.")},
        {"bad recipient", QStringLiteral("127.0.0.1"), closedPort, QStringLiteral("pepe en la oficina"), 15000,
         QStringLiteral("Error: La dirección de correo \"pepe en la oficina\" no es válida.")},
        {"refused", QStringLiteral("127.0.0.1"), closedPort, QStringLiteral("a@example.com"), 15000,
         QStringLiteral("Error: El servidor 127.0.0.1:%1 ha rechazado la conexión.").arg(closedPort)},
        {"silent server", QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("a@example.com"), 1000,
         QStringLiteral("Error: El servidor 127.0.0.1:%1 no ha respondido en 1 segundos.").arg(silent.port())},
    };
    for (const Case& c : cases) {
        TCorreoEnvio envio;
        prepare(envio, c.port);
        envio.SetHost(c.host);
        envio.SetToAddress(c.to);
        envio.setTimeoutMs(c.timeoutMs);
        EXPECT_FALSE(envio.Enviar()) << c.name;
        EXPECT_EQ(envio.Error, c.expected) << c.name;
        // Errors found before connecting are logged as well, so the log is never empty after a
        // failure.
        EXPECT_EQ(envio.registro().last(), c.expected) << c.name;
    }
}

TEST(CorreoEnvio, HtmlBodyIsWrappedAndTravelsWithAPlainAlternative)
{
    SmtpSink sink;
    START_SMTP(sink, {});
    TCorreoEnvio envio;
    prepare(envio, sink.port());
    envio.SetHTML(true);
    // The body is a bare fragment without html or body tags, so the <HTML><BODY> pair checked
    // below can only come from the sender.
    envio.SetCuerpo(QStringLiteral("<p>Estimado cliente:</p>\n<p>Le enviamos la <b>factura</b> n&ordm; 17.</p>"));
    envio.SetFirma(QStringLiteral("<p>Administración</p>"));
    ASSERT_TRUE(envio.Enviar()) << envio.Error.toStdString();
    // value(0) gives an empty entry if nothing arrived, so the checks below fail normally instead
    // of reading past the end of the list.
    const QByteArray sent = sink.received().value(0).bytes;
    EXPECT_TRUE(sent.contains("multipart/alternative"));
    EXPECT_TRUE(sent.contains("text/plain; charset=utf-8"));
    EXPECT_TRUE(sent.contains("text/html; charset=utf-8"));
    EXPECT_TRUE(sent.contains("<HTML><BODY>"));
    EXPECT_TRUE(sent.contains("</BODY></HTML>"));
}
