/*
 * Runs the updater end to end against a local HTTPS server and throwaway Firebird databases. A
 * fixture test publishes a signed release in the served folder, prepares a database, often made
 * older by HazAntigua, runs the updater and then checks files, schema, rows, logs and message
 * boxes. Dialogos answers the boxes, so nothing waits for a person. The same executable has a
 * second role: started with VELMORA_PRUEBA_CLIENTE set, it only holds a database connection, which
 * lets one test have another copy of the program connected.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <iostream>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

#include "base/Currency.h"
#include "core/ActualizaBD.h"
#include "core/CatalogoPermisos.h"
#include "core/ActualizacionWeb.h"
#include "core/Arranque.h"
#include "core/IDialogs.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/SchemaCompare.h"
#include "db/Transaction.h"
#include "platform/ServiceControl.h"
#include "testsupport/TestDatabase.h"

namespace {

// A second client of the database: this binary started again, attached until its input closes.
const int kClienteAuxiliar = [] {
    // This runs while the globals are initialised, before any test, so the helper process never
    // starts the test run. Without the variable it returns 0 at once and the tests go on as usual.
    const QByteArray destino = qgetenv("VELMORA_PRUEBA_CLIENTE");
    if (destino.isEmpty()) return 0;
    try {
        db::ConnectionParams p;
        // Four lines in a fixed order: server, path, user and password, as the test that starts
        // the helper joins them. A missing line reads as empty.
        const QList<QByteArray> partes = destino.split('\n');
        p.server = QString::fromUtf8(partes.value(0));
        p.path = QString::fromUtf8(partes.value(1));
        p.user = QString::fromUtf8(partes.value(2));
        p.password = QString::fromUtf8(partes.value(3));
        db::Connection c;
        c.open(p);
        // The parent waits for this word as proof that the connection is open; std::endl flushes
        // it, since output to a pipe would otherwise stay in the buffer.
        std::cout << "listo" << std::endl;
        char b;
        // Blocks until the parent closes its end of the pipe, or dies, which makes read return 0.
        // The connection lives exactly that long.
        while (::read(0, &b, 1) > 0) {}
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        // _Exit leaves without running destructors of globals, some of which may not have been
        // built yet at this point.
        std::_Exit(1);
    }
    std::_Exit(0);
}();

// The tests pass this as the program's name, so the helper, which is the same executable, counts
// as another copy of the program.
QString Programa() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

// A timeout of 60 seconds, a crash and an exit code other than 0 all give false.
bool Ejecuta(const QString& programa, const QStringList& args, const QString& carpeta)
{
    QProcess p;
    p.setWorkingDirectory(carpeta);
    p.start(programa, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Each object makes a new random key pair, so a signature from one never verifies with the public
// key of another. The test with a foreign signature depends on that.
struct ClaveEd25519 {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey{nullptr, &EVP_PKEY_free};
    ClaveEd25519()
    {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY* k = nullptr;
        EVP_PKEY_keygen_init(ctx.get());
        EVP_PKEY_keygen(ctx.get(), &k);
        // From here the smart pointer owns the key and frees it with EVP_PKEY_free.
        pkey.reset(k);
    }
    QString Publica() const
    {
        // A raw Ed25519 public key has 32 bytes, which makes 44 Base64 characters; SetUp hands
        // this text to the updater as the trusted key.
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(pkey.get(), raw, &len);
        return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(raw), int(len)).toBase64());
    }
    QByteArray Firma(const QByteArray& datos) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // Ed25519 does its own hashing, so the digest argument must be null and the data must be
        // signed in one EVP_DigestSign call instead of in pieces.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get());
        // An Ed25519 signature has 64 bytes whatever the length of the data.
        unsigned char sig[64];
        size_t len = sizeof sig;
        EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(datos.constData()), size_t(datos.size()));
        return QByteArray(reinterpret_cast<char*>(sig), int(len)).toBase64();
    }
};

// A missing file and an empty one look the same to the caller: both give no bytes.
QByteArray Leer(const QString& f)
{
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folders on the way, as lib/libvelmora.so needs. A failed ASSERT leaves only this
// function; the calling test is marked as failed but goes on.
void Escribir(const QString& f, const QByteArray& datos)
{
    QDir().mkpath(QFileInfo(f).absolutePath());
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(datos);
}

// A descriptor line holds name, size in bytes and SHA-256 in hexadecimal. For the file velmora
// with "programa 9.0" and a line end it starts "velmora=13 " and continues with 64 digits.
QString Linea(const QString& nombre, const QByteArray& datos)
{
    return QStringLiteral("%1=%2 %3\n").arg(nombre).arg(datos.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(datos, QCryptographicHash::Sha256).toHex()));
}

// An HTTPS server on 127.0.0.1 with a certificate of its own, serving a folder.
class ServidorActualizaciones : public ::testing::Test {
public:
    // The steps depend on each other: the certificate before the server that loads it, the folder
    // before the server that serves it, and the port last, because it is known only once the
    // server runs.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // A machine without these tools skips the test instead of failing it.
        if (openssl.isEmpty() || python.isEmpty()) GTEST_SKIP() << "openssl and python3 are needed for the HTTPS server";
        // The certificate is self-signed, so the same server.pem later serves as the CA file that
        // the updater trusts. The address is in subjectAltName because clients check an IP host
        // against that entry.
        ASSERT_TRUE(Ejecuta(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.pem",
                                      "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}, dir.path()));
        www = dir.filePath(QStringLiteral("www"));
        canal = www + QStringLiteral("/velmora/actualizacion/");
        QDir().mkpath(canal);
        // Port 0 lets the system choose a free one, so parallel runs do not collide; the script
        // prints the choice with a flush for the readLine below. Request logging is silenced
        // because nobody empties the server's error pipe during a test.
        Escribir(dir.filePath(QStringLiteral("server.py")), QByteArray(
            "import http.server, ssl, sys, functools\n"
            "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
            "class Quiet(handler.func):\n"
            "    def log_message(self, *a): pass\n"
            "srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=sys.argv[1]))\n"
            "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
            "ctx.load_cert_chain(sys.argv[2], sys.argv[3])\n"
            "srv.socket = ctx.wrap_socket(srv.socket, server_side=True)\n"
            "print(srv.server_address[1], flush=True)\n"
            "srv.serve_forever()\n"));
        // Keeps error output apart, so that the first line on standard output is the port number.
        servidor.setProcessChannelMode(QProcess::SeparateChannels);
        servidor.start(python, {dir.filePath(QStringLiteral("server.py")), www, dir.filePath(QStringLiteral("server.pem")),
                                dir.filePath(QStringLiteral("server.key"))});
        ASSERT_TRUE(servidor.waitForStarted(10000));
        ASSERT_TRUE(servidor.waitForReadyRead(20000)) << servidor.readAllStandardError().constData();
        const int puerto = servidor.readLine().trimmed().toInt();
        ASSERT_GT(puerto, 0);
        // The path mirrors canal below www, so a file written to canal is served under this
        // address.
        origen.Url = QStringLiteral("https://127.0.0.1:%1/velmora/actualizacion/").arg(puerto);
        origen.FicheroCA = dir.filePath(QStringLiteral("server.pem"));
        origen.ClavePublica = clave.Publica();
        programa = dir.filePath(QStringLiteral("programa"));
        logs = dir.filePath(QStringLiteral("logs"));
        QDir().mkpath(programa);
    }
    // Also runs after a skip or a failure in SetUp, when the server may never have started; hence
    // the state test.
    void TearDown() override
    {
        if (servidor.state() != QProcess::NotRunning) {
            servidor.kill();
            servidor.waitForFinished(5000);
        }
    }

    // Publishes a release: program files, the three scripts and the signed descriptor.
    void Publica(const QString& version, const QMap<QString, QByteArray>& ficheros, const QByteArray& pre = "/* nada */\n",
                 const QByteArray& post = "/* nada */\n")
    {
        // The descriptor text grows while the files are written, each line computed from the same
        // bytes that go to disk, so a published release is consistent until a test alters it. A
        // later call overwrites the files it names and leaves older ones in the folder.
        QString inf = QStringLiteral("[Velmora]\nVersion=%1\nReinicio=1\n[Programa]\n").arg(version);
        for (auto it = ficheros.cbegin(); it != ficheros.cend(); ++it) {
            Escribir(canal + it.key(), it.value());
            inf += Linea(it.key(), it.value());
        }
        inf += QStringLiteral("[Scripts]\n");
        // A null override stands for the real master script, so a test that sets masterPublicado
        // must set it back to a null QByteArray.
        const QByteArray master = masterPublicado.isNull()
            ? Leer(testsupport::TestDatabase::masterScript(testsupport::TestDatabase::Transportes)) : masterPublicado;
        const QMap<QString, QByteArray> scripts{{QStringLiteral("TRANSPORTES.FDB.SQL"), master},
                                               {QStringLiteral("TRANSPORTES-EXTRA-PRE.SQL"), pre},
                                               {QStringLiteral("TRANSPORTES-EXTRA-POST.SQL"), post}};
        for (auto it = scripts.cbegin(); it != scripts.cend(); ++it) {
            Escribir(canal + it.key(), it.value());
            inf += Linea(it.key(), it.value());
        }
        // The signature covers these exact UTF-8 bytes, so nothing may be added to inf between
        // this line and the signing.
        Escribir(canal + QStringLiteral("Velmora.INF"), inf.toUtf8());
        Escribir(canal + QStringLiteral("Velmora.INF.sig"), clave.Firma(inf.toUtf8()));
    }

    // Splits the database path in two parts: /tmp/x/a.fdb becomes Path "/tmp/x/", with the closing
    // slash, and BDFilename "a.fdb".
    TConfiguracionBD Configuracion(const testsupport::TestDatabase& bd) const
    {
        TConfiguracionBD c;
        c.Server = bd.params().server;
        const QFileInfo fi(bd.path());
        c.Path = fi.absolutePath() + QLatin1Char('/');
        c.BDFilename = fi.fileName();
        c.Username = bd.params().user;
        c.EstablecePassword(bd.params().password);
        return c;
    }

    // Gives empty text while the log does not exist, so a check on its content then fails instead
    // of throwing.
    QString Log(const QString& nombre) const { return QString::fromUtf8(Leer(logs + QLatin1Char('/') + nombre)); }

    // Declared first and so destroyed last: the folder is removed after the server process object
    // that works in it.
    QTemporaryDir dir;
    QString www, canal, programa, logs;
    QProcess servidor;
    QByteArray masterPublicado; // null: the build's master script
    ClaveEd25519 clave;
    TOrigenActualizacion origen;
};

// Records every box and runs an action on it.
class Dialogos : public IDialogs {
public:
    // The object registers itself for its lifetime and the destructor registers nullptr, so two of
    // them must not overlap; the tests below keep each in its own block.
    Dialogos() { InstalaDialogos(this); }
    ~Dialogos() override { InstalaDialogos(nullptr); }
    int messageBox(const QString& text, quint16 style) override
    {
        textos << text;
        // The low four bits of style select the buttons. By default a retry/cancel box gets
        // Cancel, because Retry could repeat the same box without end, and other boxes get OK.
        return alMostrar ? alMostrar(text, style) : ((style & 0x0F) == mbRetryCancel ? idCancel : idOK);
    }
    void errorBeep() override {}
    bool messageWithCheckBox(int, const QString& text, const QString&, const QString&) override { textos << text; return false; }
    QStringList textos;
    std::function<int(const QString&, quint16)> alMostrar;
};

// Each case starts from the old files and a valid release, damages one thing and runs the updater
// as version 1.0.0.0. The expected effect tells how the refusal must reach the user: in the
// returned error, or only in Error.log.
TEST_F(ServidorActualizaciones, OnlyASignedReleaseWithMatchingFilesIsInstalled)
{
    // The old and new contents differ, so a single comparison tells which version a file holds.
    const QByteArray viejo = "programa 1.0\n", nuevo = "programa 9.0\n";
    // A descriptor that cannot be had or trusted offers nothing: the program starts as it is and
    // the reason goes to Error.log. A bad release once offered ends the start with the reason.
    enum Efecto { Instalada, NoOfrecida, Error };
    // altera receives the fixture after the valid release has been published; motivo is a piece of
    // the expected message and is not used when the release installs.
    struct Caso {
        const char* nombre;
        std::function<void(ServidorActualizaciones&)> altera;
        Efecto efecto;
        const char* motivo;
    } casos[] = {
        {"signed", [](ServidorActualizaciones&) {}, Instalada, ""},
        {"unsigned", [](ServidorActualizaciones& s) { QFile::remove(s.canal + "Velmora.INF.sig"); }, NoOfrecida,
         "No se ha podido descargar Velmora.INF.sig"},
        {"descriptor changed after signing", [](ServidorActualizaciones& s) {
             // The replacement has the same length and leaves a well-formed descriptor, so only
             // the signature can give the change away.
             QByteArray inf = Leer(s.canal + "Velmora.INF");
             Escribir(s.canal + "Velmora.INF", inf.replace("Reinicio=1", "Reinicio=0"));
         }, NoOfrecida, "La firma del descriptor de la actualización no es válida"},
        {"signed by another key", [](ServidorActualizaciones& s) {
             // The signature is a valid one over the right bytes, only from another key pair.
             ClaveEd25519 otra;
             Escribir(s.canal + "Velmora.INF.sig", otra.Firma(Leer(s.canal + "Velmora.INF")));
         }, NoOfrecida, "La firma del descriptor de la actualización no es válida"},
        {"file replaced on the server", [](ServidorActualizaciones& s) { Escribir(s.canal + "velmora", "programa 6.6\n"); },
         Error, "El fichero velmora descargado no coincide con la actualización firmada"},
        {"file cut short", [](ServidorActualizaciones& s) { Escribir(s.canal + "velmora", "programa"); }, Error, "velmora"},
        {"server not trusted", [](ServidorActualizaciones& s) { s.origen.FicheroCA.clear(); }, NoOfrecida,
         "No se ha podido descargar Velmora.INF"},
        {"master script too small", [&](ServidorActualizaciones& s) {
             // This release is signed with matching size and hash, so what refuses it is the limit
             // on the script's size. The override goes back to null for the publications that
             // follow.
             s.masterPublicado = QByteArray(69999, ' ');
             s.Publica("9.0.0.0", {{"velmora", nuevo}, {"lib/libvelmora.so", "lib 9\n"}});
             s.masterPublicado = QByteArray();
         }, Error, "El tamaño del script master es demasiado pequeño: 69999 bytes."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // An earlier case may have installed the new files, so both are put back to the old
        // content each time.
        Escribir(programa + "/velmora", viejo);
        Escribir(programa + "/lib/libvelmora.so", "lib 1\n");
        Publica("9.0.0.0", {{"velmora", nuevo}, {"lib/libvelmora.so", "lib 9\n"}});
        // One case clears the CA file in origen; the copy is restored right after the run so that
        // the following cases trust the server again.
        const TOrigenActualizacion guardado = origen;
        c.altera(*this);
        testsupport::TestDatabase bd;
        QStringList reinicios;
        TActualizadorVelmora act(Configuracion(bd), programa, "velmora", {}, origen, logs);
        act.VersionActual = "1.0.0.0";
        // The restart is recorded instead of carried out; returning true tells the updater that it
        // succeeded.
        act.Web().EstableceReinicio([&](const QString& p, const QStringList& a) { reinicios << p + ' ' + a.join(' '); return true; });
        // The log is shared by the cases, so it is emptied to make sure the reason found below was
        // written by this one.
        QFile::remove(logs + "/Error.log");
        QString error;
        const bool reinicia = act.CompruebaYAplica(&error);
        origen = guardado;
        if (c.efecto == Instalada) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_TRUE(reinicia);
            EXPECT_EQ(Leer(programa + "/velmora"), nuevo);
            EXPECT_EQ(Leer(programa + "/lib/libvelmora.so"), "lib 9\n");
            // Exactly one restart, with the switch that tells the new program to go on with the
            // upgrade.
            EXPECT_EQ(reinicios, QStringList{programa + "/velmora -actualizado"});
        } else {
            EXPECT_FALSE(reinicia);
            if (c.efecto == Error) {
                EXPECT_TRUE(error.contains(QString::fromUtf8(c.motivo))) << error.toStdString();
            } else {
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                EXPECT_TRUE(Log("Error.log").contains(QString::fromUtf8(c.motivo))) << Log("Error.log").toStdString();
            }
            // Both files are checked, since a release with one bad file must not install the good
            // one either.
            EXPECT_EQ(Leer(programa + "/velmora"), viejo) << "nothing is replaced";
            EXPECT_EQ(Leer(programa + "/lib/libvelmora.so"), "lib 1\n");
            EXPECT_TRUE(reinicios.isEmpty());
        }
    }

    // The same or an older version is not offered.
    Publica("1.0.0.0", {{"velmora", nuevo}});
    testsupport::TestDatabase bd;
    TActualizadorVelmora act(Configuracion(bd), programa, "velmora", {}, origen, logs);
    act.VersionActual = "1.0.0.0";
    QString error;
    EXPECT_FALSE(act.CompruebaYAplica(&error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The last case above was refused and left the old program in place, so this comparison also
    // shows that no file was replaced here.
    EXPECT_EQ(Leer(programa + "/velmora"), viejo);

    // A database built from the master script differs from it in nothing significant.
    TWebUpdate web(origen, programa, QString());
    TdmActualizaBD dm(web, Configuracion(bd), "velmora", {}, logs);
    QStringList lineas;
    // False means nothing significant, yet the list is not empty: a script between equal databases
    // still holds lines such as the dialect setting checked next.
    EXPECT_FALSE(dm.CalculaScriptActualizacion(lineas)) << lineas.join('\n').toStdString();
    EXPECT_TRUE(lineas.contains("SET SQL DIALECT 3;"));
}

// Pins down which lines of a comparison script count as a change. The match is literal: a leading
// blank or lower case turns an otherwise ignored statement into a significant one, and dropping a
// trigger is ignored only for names that begin with LOG_.
TEST(ActualizacionScript, SignificantLines)
{
    const struct { const char* linea; bool significativa; } casos[] = {
        {"", false},
        {"/* Server version: WI-V3.0.10 */", false},
        {"   SQLDialect: 3", false},
        {"   Page size: 16384", false},
        {"SET SQL DIALECT 3;", false},
        {"CONNECT 'x';", false},
        {"SET AUTODDL ON;", false},
        {"/* Drop Trigger... */", false},
        {"DROP TRIGGER LOG_CLIENTES;", false},
        {" DROP TRIGGER LOG_CLIENTES;", true},
        {"DROP TRIGGER OTRO;", true},
        {"ALTER TABLE X ADD Y INTEGER;", true},
        {"set sql dialect 3;", true},
    };
    for (const auto& c : casos)
        EXPECT_EQ(LineaSignificativa(QString::fromUtf8(c.linea)), c.significativa) << c.linea;
    // One significant line is enough to make the whole script count; five ignorable ones are not.
    EXPECT_FALSE(ScriptConCambios({"/* Server version: 3.0 */", "SET SQL DIALECT 3;", "SET AUTODDL ON;", "", "DROP TRIGGER LOG_BU;"}));
    EXPECT_TRUE(ScriptConCambios({"SET SQL DIALECT 3;", "CREATE SEQUENCE S;"}));
}

// What HazAntigua took away, so that a test can check its return. A table name stays empty when no
// candidate was found, and otrosBorrados holds the statements that were run, not names.
struct Antigua {
    QString tablaBorrada;
    QString tablaAlterada;
    QStringList columnasBorradas;
    QStringList otrosBorrados; // a foreign key, an index, a trigger, a procedure, a view; a trigger, a default, a NOT NULL changed
};

// Turns a fresh database into an older one: a leaf table and two plain columns of a table with
// rows removed.
Antigua HazAntigua(db::Connection& c)
{
    // The choices come from the system tables, not from fixed names, so the function keeps working
    // as the master script changes. The orderings make each choice the same from run to run.
    Antigua a;
    db::Transaction t(c, db::Isolation::ReadCommitted);
    {
        // Picks a table that can be dropped: it has a primary key, no foreign key points to it and
        // nothing but its own triggers depends on it. Among those it takes the one with most
        // foreign keys, so that restoring it has the most to rebuild.
        db::Query q(t, QStringLiteral(
            "SELECT FIRST 1 R.RDB$RELATION_NAME FROM RDB$RELATIONS R WHERE R.RDB$SYSTEM_FLAG = 0 AND R.RDB$VIEW_BLR IS NULL "
            "AND EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS K WHERE K.RDB$RELATION_NAME = R.RDB$RELATION_NAME AND K.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY') "
            "AND NOT EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D WHERE D.RDB$DEPENDED_ON_NAME = R.RDB$RELATION_NAME "
            "  AND NOT EXISTS (SELECT 1 FROM RDB$TRIGGERS T WHERE T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME AND T.RDB$RELATION_NAME = R.RDB$RELATION_NAME)) "
            "AND NOT EXISTS (SELECT 1 FROM RDB$REF_CONSTRAINTS RC JOIN RDB$RELATION_CONSTRAINTS U ON U.RDB$CONSTRAINT_NAME = RC.RDB$CONST_NAME_UQ "
            "  WHERE U.RDB$RELATION_NAME = R.RDB$RELATION_NAME) "
            "ORDER BY (SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS K WHERE K.RDB$RELATION_NAME = R.RDB$RELATION_NAME "
            "  AND K.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY') DESC, R.RDB$RELATION_NAME"));
        q.execute();
        if (q.next()) a.tablaBorrada = q.field(0).asString().trimmed();
    }
    // A seeded table, and columns nothing refers to.
    for (const QString& candidata : {QStringLiteral("PAISES"), QStringLiteral("PROVINCIAS"), QStringLiteral("FORMASPAGO"), QStringLiteral("MONEDAS")}) {
        // Columns that are computed, indexed or used by another object are left out, because
        // dropping one of those could be refused. The last columns of the table come first.
        db::Query q(t, QStringLiteral(
            "SELECT RF.RDB$FIELD_NAME FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL "
            "AND NOT EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D WHERE D.RDB$DEPENDED_ON_NAME = RF.RDB$RELATION_NAME AND D.RDB$FIELD_NAME = RF.RDB$FIELD_NAME) "
            "AND NOT EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S JOIN RDB$INDICES I ON I.RDB$INDEX_NAME = S.RDB$INDEX_NAME "
            "  WHERE I.RDB$RELATION_NAME = RF.RDB$RELATION_NAME AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME) "
            "ORDER BY RF.RDB$FIELD_POSITION DESC"));
        q.bind(QStringLiteral("T"), candidata);
        q.execute();
        QStringList libres;
        while (q.next()) libres << q.field(0).asString().trimmed();
        db::Query filas(t, QStringLiteral("SELECT COUNT(*) FROM ") + candidata);
        // A candidate whose rows cannot be counted is passed over and the next one is tried.
        try { filas.execute(); } catch (const std::exception&) { continue; }
        // The table needs rows, or the upgrade would have no data to preserve, and two free
        // columns, because exactly two are removed.
        if (libres.size() >= 2 && filas.next() && filas.field(0).asInt() > 0) {
            a.tablaAlterada = candidata;
            a.columnasBorradas = libres.mid(0, 2);
            break;
        }
    }
    // One object of each other kind nothing depends on.
    const struct { const char* consulta; const char* borrado; } otros[] = {
        {"SELECT FIRST 1 RDB$CONSTRAINT_NAME, RDB$RELATION_NAME FROM RDB$RELATION_CONSTRAINTS "
         "WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' ORDER BY RDB$CONSTRAINT_NAME", "ALTER TABLE %2 DROP CONSTRAINT %1"},
        {"SELECT FIRST 1 I.RDB$INDEX_NAME, I.RDB$RELATION_NAME FROM RDB$INDICES I WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 "
         "AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS RC WHERE RC.RDB$INDEX_NAME = I.RDB$INDEX_NAME) "
         "AND NOT EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D WHERE D.RDB$DEPENDED_ON_NAME = I.RDB$INDEX_NAME) "
         "ORDER BY I.RDB$INDEX_NAME", "DROP INDEX %1"},
        {"SELECT FIRST 1 T.RDB$TRIGGER_NAME, T.RDB$RELATION_NAME FROM RDB$TRIGGERS T WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 "
         "AND T.RDB$TRIGGER_NAME NOT STARTING WITH 'LOG_' AND T.RDB$RELATION_NAME IS NOT NULL "
         "AND NOT EXISTS (SELECT 1 FROM RDB$CHECK_CONSTRAINTS CC WHERE CC.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME) "
         "ORDER BY T.RDB$TRIGGER_NAME", "DROP TRIGGER %1"},
        {"SELECT FIRST 1 P.RDB$PROCEDURE_NAME, '' FROM RDB$PROCEDURES P WHERE COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0 "
         "AND NOT EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D WHERE D.RDB$DEPENDED_ON_NAME = P.RDB$PROCEDURE_NAME) "
         "ORDER BY (SELECT COUNT(*) FROM RDB$PROCEDURE_PARAMETERS PP WHERE PP.RDB$PROCEDURE_NAME = P.RDB$PROCEDURE_NAME) DESC, "
         "P.RDB$PROCEDURE_NAME", "DROP PROCEDURE %1"},
        {"SELECT FIRST 1 R.RDB$RELATION_NAME, '' FROM RDB$RELATIONS R WHERE R.RDB$VIEW_BLR IS NOT NULL "
         "AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
         "AND NOT EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D WHERE D.RDB$DEPENDED_ON_NAME = R.RDB$RELATION_NAME) "
         "ORDER BY R.RDB$RELATION_NAME", "DROP VIEW %1"},
        // And changed ones: a trigger switched off, a default and a NOT NULL dropped.
        {"SELECT FIRST 1 SKIP 1 T.RDB$TRIGGER_NAME, '' FROM RDB$TRIGGERS T WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 "
         "AND T.RDB$TRIGGER_NAME NOT STARTING WITH 'LOG_' AND T.RDB$RELATION_NAME IS NOT NULL "
         "AND NOT EXISTS (SELECT 1 FROM RDB$CHECK_CONSTRAINTS CC WHERE CC.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME) "
         "ORDER BY T.RDB$TRIGGER_NAME", "ALTER TRIGGER %1 INACTIVE"},
        {"SELECT FIRST 1 RF.RDB$FIELD_NAME, RF.RDB$RELATION_NAME FROM RDB$RELATION_FIELDS RF JOIN RDB$RELATIONS R "
         "ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME WHERE R.RDB$VIEW_BLR IS NULL AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
         "AND RF.RDB$DEFAULT_SOURCE IS NOT NULL ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME", "ALTER TABLE %2 ALTER %1 DROP DEFAULT"},
        {"SELECT FIRST 1 RF.RDB$FIELD_NAME, RF.RDB$RELATION_NAME FROM RDB$RELATION_FIELDS RF JOIN RDB$RELATIONS R "
         "ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME WHERE R.RDB$VIEW_BLR IS NULL AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
         "AND RF.RDB$NULL_FLAG = 1 AND NOT EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S JOIN RDB$INDICES I "
         "ON I.RDB$INDEX_NAME = S.RDB$INDEX_NAME WHERE I.RDB$RELATION_NAME = RF.RDB$RELATION_NAME AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME) "
         "ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME", "ALTER TABLE %2 ALTER %1 DROP NOT NULL"},
    };
    QStringList borrados;
    // The statements are only composed here and run after the commit, so every query sees the
    // untouched schema. That is why the query for the trigger to switch off skips one: the first
    // in that order is the one to be dropped. %1 is the first selected value and %2 the second,
    // empty where the statement does not use it.
    for (const auto& o : otros) {
        db::Query q(t, QString::fromUtf8(o.consulta));
        q.execute();
        if (q.next())
            borrados << QString::fromUtf8(o.borrado)
                            .replace(QLatin1String("%1"), q.field(0).asString().trimmed())
                            .replace(QLatin1String("%2"), q.field(1).asString().trimmed());
    }
    a.otrosBorrados = borrados;
    // The reading transaction ends before the schema changes begin, so it holds nothing on the
    // objects they alter.
    t.commit();
    // The single objects go before the table and the columns: a chosen foreign key may belong to
    // the table to be dropped, and afterwards its statement would name something that is gone.
    for (const QString& b : borrados) c.executeImmediate(b);
    if (!a.tablaBorrada.isEmpty()) c.executeImmediate(QStringLiteral("DROP TABLE ") + a.tablaBorrada);
    for (const QString& col : a.columnasBorradas)
        c.executeImmediate(QStringLiteral("ALTER TABLE %1 DROP %2").arg(a.tablaAlterada, col));
    return a;
}

// Writes each row as NAME=value parts joined by a bar, as in "A=1|B=2". Sorting the rows makes two
// readings comparable, since a SELECT without ORDER BY promises no order.
QStringList Filas(db::Connection& c, const QString& tabla)
{
    db::Transaction t(c, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT * FROM ") + tabla);
    q.execute();
    QStringList filas;
    while (q.next()) {
        QStringList v;
        for (int i = 0; i < q.fieldCount(); ++i) v << q.fieldName(i) + '=' + q.field(i).asString();
        filas << v.join('|');
    }
    filas.sort();
    return filas;
}

// The system tables store unquoted names in capitals, so table and column must be given that way.
bool ColumnaExiste(db::Connection& c, const QString& tabla, const QString& columna)
{
    db::Transaction t(c, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :C"));
    q.bind(QStringLiteral("T"), tabla).bind(QStringLiteral("C"), columna);
    q.execute();
    return q.next();
}

// Plays the start of the program after new files were installed: the -actualizado switch is
// passed, the database lacks what HazAntigua removed, and the upgrade must rebuild it, run both
// extra scripts and handle the services.
TEST_F(ServidorActualizaciones, OlderDatabaseIsUpgradedWithoutLosingRows)
{
    // The script before also shows the filter: LOG_BI may be dropped, other audit triggers not.
    Publica("9.0.0.0", {},
            "CREATE SEQUENCE PRUEBA_PREVIO;\nDROP TRIGGER LOG_NO_EXISTE;\n"
            "SET TERM ^ ;\nCREATE TRIGGER LOG_BI FOR PAISES BEFORE INSERT AS BEGIN END^\nSET TERM ; ^\nDROP TRIGGER LOG_BI;\n",
            "CREATE SEQUENCE PRUEBA_POSTERIOR;\n");
    testsupport::TestDatabase bd;
    const Antigua a = HazAntigua(bd.connection());
    ASSERT_FALSE(a.tablaBorrada.isEmpty());
    ASSERT_FALSE(a.tablaAlterada.isEmpty());
    // One statement for each entry of otros; a smaller number means that a query found no object
    // and that kind of change would go untested.
    EXPECT_EQ(a.otrosBorrados.size(), 8) << a.otrosBorrados.join('\n').toStdString();
    // Taken after the two columns were dropped, so it lists only the columns that the upgrade must
    // leave as they are.
    const QStringList antes = Filas(bd.connection(), a.tablaAlterada);
    ASSERT_FALSE(antes.isEmpty());
    // Gives up the test's own connection before the upgrade changes the schema; the checks below
    // open a new one.
    bd.connection().close();

    Dialogos dialogos;
    TActualizadorVelmora act(Configuracion(bd), programa, Programa(), {QStringLiteral("-actualizado")}, origen, logs);
    QStringList llamadas;
    // Stands for the service manager's state: the runner below adds and removes names as services
    // are started and stopped.
    QSet<QString> corriendo{"VelmoraVlcLinkService.service"};
    TArranque arranque(Programa(), TParametrosArranque::Lee({QStringLiteral("-actualizado")}), act);
    TConfiguracionBD cfg = Configuracion(bd);
    arranque.EstableceConfiguracionBD(&cfg);
    arranque.EstableceFabricaServicios([&](const QString& host) {
        auto sc = std::make_unique<platform::ServiceControl>(host);
        // Takes the place of real commands. Exit code 3 is what systemctl is-active returns for a
        // stopped service, so only the names in corriendo look active.
        sc->setRunner([&](const QString& prog, const QStringList& args) {
            llamadas << prog + ' ' + args.join(' ');
            platform::CommandResult r;
            r.started = true;
            // The Valencia service runs, the Portic one is stopped.
            r.exitCode = 0;
            if (args.contains("is-active")) r.exitCode = corriendo.contains(args.last()) ? 0 : 3;
            else if (args.contains("stop")) corriendo.remove(args.last());
            else if (args.contains("start")) corriendo.insert(args.last());
            return r;
        });
        return sc;
    });
    EXPECT_FALSE(arranque.CompruebaActualizacion()) << "the upgrade run always ends";
    EXPECT_EQ(dialogos.textos, QStringList{QStringLiteral("Proceso de actualización terminado.\r\nPuede volver a iniciar la aplicación.")})
        << Log("Error.log").toStdString();
    QStringList cambios;
    // Keeps only the commands that change a service and cuts each to its last two words, such as
    // "stop VelmoraVlcLinkService.service", so the check does not depend on the program or options
    // before them.
    for (const QString& l : llamadas.filter(QRegularExpression(" (stop|start) ")))
        cambios << l.section(' ', -2);
    // The service that was stopped at the beginning appears in neither command: the upgrade
    // restarts what it stopped, not every service it knows.
    EXPECT_EQ(cambios, (QStringList{"stop VelmoraVlcLinkService.service", "start VelmoraVlcLinkService.service"}));

    db::Connection c;
    c.open(bd.params());
    EXPECT_EQ(Filas(c, a.tablaAlterada).size(), antes.size());
    // The kept columns hold what they held; the restored ones are empty.
    QStringList despues = Filas(c, a.tablaAlterada);
    // Cuts the restored columns out of each row so that it can be compared with the earlier
    // reading: with B restored, "A=1|B=" becomes "A=1".
    for (QString& f : despues)
        for (const QString& col : a.columnasBorradas)
            f.remove(QRegularExpression("(^|\\|)" + col + "=[^|]*"));
    // If the column cut out came first in the row, its bar is left at the start and has to go too.
    for (QString& f : despues) if (f.startsWith('|')) f.remove(0, 1);
    EXPECT_EQ(despues, antes);
    for (const QString& col : a.columnasBorradas) EXPECT_TRUE(ColumnaExiste(c, a.tablaAlterada, col)) << col.toStdString();
    {
        db::Transaction t(c, db::Isolation::ReadCommitted);
        db::Query q(t, "SELECT COUNT(*) FROM " + a.tablaBorrada);
        EXPECT_NO_THROW(q.execute()) << "the dropped table is back";
        db::Query s(t, "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME IN ('PRUEBA_PREVIO', 'PRUEBA_POSTERIOR')");
        s.execute();
        ASSERT_TRUE(s.next());
        EXPECT_EQ(s.field(0).asInt(), 2) << "both extra scripts ran";
        db::Query g(t, "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'LOG_BI'");
        g.execute();
        ASSERT_TRUE(g.next());
        EXPECT_EQ(g.field(0).asInt(), 0) << "the drop of LOG_BI ran";
        db::Query p(t, "SELECT COUNT(*) FROM SEGURIDADPERMISSIONS");
        p.execute();
        ASSERT_TRUE(p.next());
        // The database was created without these rows being checked; the count is compared with
        // the catalogue in the program, so adding a permission there needs no change here.
        EXPECT_EQ(p.field(0).asInt(), CatalogoPermisos().size()) << "the upgrade brings the permission catalogue";
    }
    // The live schema is now the master's.
    db::Schema vivo = db::Schema::read(c);
    c.close();
    testsupport::TestDatabase nueva;
    // The reference is a new database built from the master script, the same one Publica offered.
    // Lines that LineaSignificativa ignores may remain in the difference.
    const QStringList resto = db::schemaDifference(db::Schema::read(nueva.connection()), vivo);
    EXPECT_FALSE(ScriptConCambios(resto)) << resto.join('\n').toStdString();
    const QString log = Log("Log.log");
    // The script before drops a trigger that does not exist; the updater passes over that
    // statement and logs it, where running it would have failed.
    EXPECT_TRUE(log.contains("SQL ignorado: \r\nDROP TRIGGER LOG_NO_EXISTE")) << log.toStdString();
    EXPECT_TRUE(log.contains("Iniciando descarga del script master (canal estable)..."));
    EXPECT_TRUE(log.contains("Script extra ejecutado."));
}

// A database made before invoices kept their collected amount gets the column, its triggers and,
// for the invoices it holds, the amounts their collections give (not NULL); from then on the
// triggers keep it.
TEST_F(ServidorActualizaciones, TheUpgradeFillsTheCollectedAmountOfExistingInvoices)
{
    Publica("9.0.0.0", {});
    testsupport::TestDatabase bd;
    {
        db::Connection& c = bd.connection();
        // The order follows the dependencies: the triggers first, then the procedures, and the
        // column they work on last.
        for (const char* sql : {"DROP TRIGGER FACTURAS_IMPORTECOBRADO_BIU", "DROP TRIGGER COBROVENCIMIENTO_COBRADO_AIUD",
                                "DROP TRIGGER COBRO_COBRADO_AU", "DROP PROCEDURE FACTURAS_ACTUALIZA_COBRADOS",
                                "DROP PROCEDURE FACTURA_ACTUALIZA_COBRADO", "DROP PROCEDURE FACTURA_IMPORTECOBRADO",
                                "ALTER TABLE FACTURAS DROP IMPORTECOBRADO"})
            testsupport::exec(c, QString::fromLatin1(sql));
        ASSERT_FALSE(ColumnaExiste(c, QStringLiteral("FACTURAS"), QStringLiteral("IMPORTECOBRADO")));
        testsupport::exec(c, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"));
        // Four invoices of 100, one for each situation: collected in two parts, partly by a
        // cancelled movement, only by a cancelled one, and not at all.
        for (int n = 1; n <= 4; ++n)
            testsupport::exec(c, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, TOTAL) VALUES (1, 2026, 'A', %1, 100)").arg(n));
        testsupport::exec(c, QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 1, 0, 0)"));
        testsupport::exec(c, QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 2, 0, 1)"));
        // Movement 1 is live and movement 2 is cancelled. Invoice 1 gets 30.25 + 4.75, invoice 2
        // gets 10 live and 99 cancelled, invoice 3 gets 50 cancelled and invoice 4 has no item.
        const struct {
            int cobro, numero, vencimiento;
            const char* importe;
        } vtos[] = {{1, 1, 1, "30.25"}, {1, 1, 2, "4.75"}, {1, 2, 1, "10"}, {2, 2, 2, "99"}, {2, 3, 1, "50"}};
        for (const auto& v : vtos)
            testsupport::exec(c, QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, "
                                                "VTOFACNUMERO, VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, %1, 'FAC', 2026, 'A', %2, %3, %4)")
                                     .arg(v.cobro)
                                     .arg(v.numero)
                                     .arg(v.vencimiento)
                                     .arg(QString::fromLatin1(v.importe)));
        c.close();
    }
    Dialogos dialogos;
    TActualizadorVelmora act(Configuracion(bd), programa, Programa(), {QStringLiteral("-actualizado")}, origen, logs);
    QString error;
    ASSERT_TRUE(act.ActualizaBD(true, &error, {})) << error.toStdString() << Log("Error.log").toStdString();

    db::Connection c;
    c.open(bd.params());
    // Queries the database at each call, so the same helper shows the amounts before and after the
    // movement changes below.
    const auto cobrado = [&](int numero) {
        return testsupport::scalar(c, QStringLiteral("SELECT IMPORTECOBRADO FROM FACTURAS WHERE NUMERO = %1").arg(numero));
    };
    // 30.25 + 4.75 = 35, compared as exact Currency amounts and not as doubles.
    EXPECT_EQ(cobrado(1).value<Currency>(), *Currency::parse("35"));
    EXPECT_EQ(cobrado(2).value<Currency>(), *Currency::parse("10")) << "the cancelled movement's item left out";
    EXPECT_TRUE(cobrado(3).isNull()) << "only a cancelled movement's item";
    EXPECT_TRUE(cobrado(4).isNull()) << "no item";
    // Two invoices, not four: numbers 3 and 4 have nothing collected and stay NULL.
    EXPECT_TRUE(Log("Log.log").contains("Importes cobrados de las facturas actualizados: 2 facturas.")) << Log("Log.log").toStdString();
    // The triggers came with the column.
    testsupport::exec(c, QStringLiteral("UPDATE COBRO SET CANCELADO = 0 WHERE CODIGO = 2"));
    // With movement 2 live again its items count: invoice 3 goes from NULL to 50 and invoice 2
    // from 10 to 10 + 99 = 109.
    EXPECT_EQ(cobrado(3).value<Currency>(), *Currency::parse("50"));
    EXPECT_EQ(cobrado(2).value<Currency>(), *Currency::parse("109"));
    // A second upgrade finds nothing to change.
    EXPECT_EQ(ActualizaDatosDerivados(c), 0);
}

// A table that the master script does not know would be dropped to match it. The updater must then
// refuse the whole script, including the harmless additions that HazAntigua makes necessary.
TEST_F(ServidorActualizaciones, DifferenceDroppingATableIsRefused)
{
    Publica("9.0.0.0", {});
    testsupport::TestDatabase bd;
    // Neither this table nor the column added next is in the master script, so the difference
    // contains a removal of each kind.
    bd.connection().executeImmediate("CREATE TABLE SOBRANTE (A INTEGER)");
    bd.connection().executeImmediate("ALTER TABLE PAISES ADD PRUEBA_VIEJA INTEGER");
    const Antigua a = HazAntigua(bd.connection());
    bd.connection().close();
    Dialogos dialogos;
    TActualizadorVelmora act(Configuracion(bd), programa, Programa(), {}, origen, logs);
    QString error;
    // Set by the callback that the updater would call to stop the services; still false
    // afterwards, it shows that the refusal comes before that point.
    bool parados = false;
    EXPECT_FALSE(act.ActualizaBD(true, &error, [&] { parados = true; }));
    EXPECT_EQ(error, QStringLiteral("El script resultado contiene borrados de tablas y no será aplicado."));
    EXPECT_FALSE(parados) << "the services are left alone";
    EXPECT_TRUE(Log("Log.log").contains("DROP TABLE encontrado. Se cancela la ejecución del script."));
    db::Connection c;
    c.open(bd.params());
    EXPECT_TRUE(ColumnaExiste(c, "SOBRANTE", "A"));
    // The missing columns would have been added by the same script, so their absence shows that no
    // part of it ran.
    for (const QString& col : a.columnasBorradas) EXPECT_FALSE(ColumnaExiste(c, a.tablaAlterada, col)) << "nothing is changed";
}

// Follows one connected helper through three moments: the check on its own, a new release offered
// at the start, and the upgrade after the restart. Only the last one insists, because by then the
// new program is already installed and needs the new schema.
TEST_F(ServidorActualizaciones, AnotherCopyConnectedHoldsTheUpgrade)
{
    Publica("9.0.0.0", {});
    testsupport::TestDatabase bd;
    const Antigua a = HazAntigua(bd.connection());
    bd.connection().close();

    auto otroCliente = std::make_unique<QProcess>();
    const auto arranca = [&] {
        otroCliente = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const db::ConnectionParams p = bd.params();
        // The order of the four values must match the one in which kClienteAuxiliar splits them.
        env.insert("VELMORA_PRUEBA_CLIENTE", p.server + '\n' + p.path + '\n' + p.user + '\n' + p.password);
        otroCliente->setProcessEnvironment(env);
        otroCliente->start(QCoreApplication::applicationFilePath(), {});
        // Waiting for the helper's word guarantees that it is connected before the first check;
        // without it the check could find the database free. A failed ASSERT leaves only this
        // lambda.
        ASSERT_TRUE(otroCliente->waitForReadyRead(20000)) << otroCliente->readAllStandardError().constData();
        ASSERT_EQ(otroCliente->readLine().trimmed(), "listo");
    };
    // Closing the pipe ends the helper's read loop. The wait matters as much: the connection
    // counts until the process has ended.
    const auto cierra = [&] {
        otroCliente->closeWriteChannel();
        otroCliente->waitForFinished(10000);
    };
    arranca();

    const QString antesAviso = QStringLiteral(
        "Existe una actualización disponible pero hay usuarios trabajando. Debe ser el único usuario para poder comenzar la "
        "actualización.\r\n\r\nPuede cerrar Velmora en el resto de equipos y reintentar, o bien cancelar la actualización.");
    const QString despuesAviso = QStringLiteral(
        "Existe una actualización pendiente de terminar pero hay usuarios trabajando. Debe ser el único usuario para poder "
        "completar la actualización.\r\n\r\nCierre la aplicación en los demás equipos para continuar.");
    {
        // Before installing: Cancel gives up, "-ignorabdunicocliente" skips the check.
        Dialogos dialogos;
        TWebUpdate web(origen, programa, QString());
        TdmActualizaBD dm(web, Configuracion(bd), Programa(), {}, logs);
        // Dialogos answers the retry/cancel box with Cancel, so one box is shown and the method
        // returns false.
        EXPECT_FALSE(dm.ConfirmaUsuarioUnico());
        EXPECT_EQ(dialogos.textos, QStringList{antesAviso});
        EXPECT_TRUE(Log("Log.log").contains("Actualización cancelada por el usuario porque había varios clientes conectados."));
        TdmActualizaBD ignora(web, Configuracion(bd), Programa(), {"x", "-IgnoraBDUnicoCliente"}, logs);
        // The switch is found in second place and in another mix of capitals than the comment
        // above uses.
        EXPECT_TRUE(ignora.ConfirmaUsuarioUnico());
        EXPECT_TRUE(Log("Log.log").contains("Comprobación de clientes conectados ignorada por parámetro."));
        // Another program's attachment does not count.
        TdmActualizaBD otro(web, Configuracion(bd), QStringLiteral("otro-programa"), {}, logs);
        // The helper is still connected, but under this test program's name; asked as
        // "otro-programa", the check finds no other copy.
        EXPECT_TRUE(otro.CompruebaClientesConectados());
    }
    {
        // A newer release needs the schema changed: Cancel starts the program as it is.
        Dialogos dialogos;
        Escribir(programa + "/velmora", "programa 1.0\n");
        Publica("9.0.0.0", {{"velmora", "programa 9.0\n"}});
        TActualizadorVelmora act(Configuracion(bd), programa, Programa(), {}, origen, logs);
        act.VersionActual = "1.0.0.0";
        bool reiniciado = false;
        // Assigns and returns true in one expression, so a restart would be both noted and
        // reported as successful.
        act.Web().EstableceReinicio([&](const QString&, const QStringList&) { return reiniciado = true; });
        QString error;
        EXPECT_FALSE(act.CompruebaYAplica(&error));
        // Giving up is not an error: the start goes on with the installed files and an empty
        // message.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(dialogos.textos, QStringList{antesAviso});
        EXPECT_EQ(Leer(programa + "/velmora"), "programa 1.0\n");
        EXPECT_FALSE(reiniciado);
    }
    {
        // After the restart: the upgrade waits, box after box, until the other copy leaves.
        Dialogos dialogos;
        int vistos = 0;
        // The first OK leaves the helper connected, so the check fails again and a second box
        // appears. The helper is closed during that one, and the next check passes: two identical
        // boxes in all.
        dialogos.alMostrar = [&](const QString&, quint16 style) {
            // Only OK is offered here, so the user cannot cancel an upgrade that is half done.
            EXPECT_EQ(style & 0x0F, mbOK);
            if (++vistos == 2) cierra();
            return idOK;
        };
        TActualizadorVelmora act(Configuracion(bd), programa, Programa(), {}, origen, logs);
        QString error;
        EXPECT_TRUE(act.ActualizaBD(false, &error, {})) << error.toStdString();
        EXPECT_EQ(dialogos.textos, (QStringList{despuesAviso, despuesAviso}));
        db::Connection c;
        c.open(bd.params());
        for (const QString& col : a.columnasBorradas) EXPECT_TRUE(ColumnaExiste(c, a.tablaAlterada, col));
    }
    // Ends the helper also when the second box never appeared and the handler did not close it.
    cierra();
}

} // namespace
