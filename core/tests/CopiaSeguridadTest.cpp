// Copies of a real database into real folders and their restore, through the engine's services.
#include <gtest/gtest.h>
#include <vector>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtEndian>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <functional>

#include "core/Arranque.h"
#include "core/Configuracion.h"
#include "core/CopiaSeguridad.h"
#include "core/Registro.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/Services.h"
#include "db/Transaction.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "base/Reloj.h"

using testsupport::exec;
using testsupport::scalar;
using testsupport::TestDatabase;
using namespace Qt::StringLiterals;

namespace {

// Dialogs whose medium prompts first run a hook: the test changes "disks" there.
class DiscosDialogs : public ScriptedDialogs {
public:
    std::function<void(const QString&)> alPedirDisco;
    int messageBox(const QString& text, quint16 style) override
    {
        if (text.startsWith(u"Inserte el disco"_s) && alPedirDisco) alPedirDisco(text);
        return ScriptedDialogs::messageBox(text, style);
    }
};

struct Huella {
    QMap<QString, int> filas;
    QMap<QString, QByteArray> sumas;
    bool operator==(const Huella& o) const { return filas == o.filas && sumas == o.sumas; }
};

// Row count and an order-free checksum of every user table.
Huella HuellaDe(db::Connection& c)
{
    Huella h;
    db::Transaction t(c, db::TransactionOptions{db::Isolation::Snapshot, true});
    QStringList tablas;
    db::Query q(t, u"SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                   u"AND RDB$VIEW_BLR IS NULL ORDER BY 1"_s);
    q.execute();
    while (q.next()) tablas << q.field(0).asString();
    for (const QString& tabla : tablas) {
        db::Query filas(t, u"SELECT * FROM \""_s + tabla + u"\""_s);
        filas.execute();
        QList<QByteArray> todas;
        while (filas.next()) {
            QByteArray fila;
            for (int i = 0; i < filas.fieldCount(); ++i)
                fila += (filas.field(i).isNull() ? QByteArray("<null>") : filas.field(i).asBytes()) + '\x1f';
            todas << fila;
        }
        std::sort(todas.begin(), todas.end());
        QCryptographicHash sha(QCryptographicHash::Sha256);
        for (const QByteArray& f : todas) sha.addData(f + '\x1e');
        h.filas[tabla] = static_cast<int>(todas.size());
        h.sumas[tabla] = sha.result();
    }
    return h;
}

QStringList Ficheros(const QString& carpeta)
{
    return QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

struct PuntoDeCorte {
    QString punto;
    bool quedaLaNueva;  // killed once the new copy was whole and verified: it takes the place
};

class CopiaSeguridad : public ::testing::Test {
protected:
    void MataEnCadaPunto(const std::vector<PuntoDeCorte>& casos);
    void SetUp() override
    {
        ASSERT_TRUE(trabajo.isValid() && temporal.isValid() && destino.isValid());
        // The demo company with its customers, carriers, trips and invoices, and a table of rows
        // that do not compress away, so the archive spans several small volumes.
        const tools::DemoCounts demo = testsupport::llenaDemo(d.connection());
        ASSERT_GT(demo.viajes, 0);
        exec(d.connection(), u"CREATE TABLE PRUEBA_COPIA (ID INTEGER NOT NULL PRIMARY KEY, TEXTO VARCHAR(200), NOTA BLOB SUB_TYPE TEXT)"_s);
        db::Transaction t(d.connection());
        db::Query ins(t, u"INSERT INTO PRUEBA_COPIA VALUES (:I, :T, :N)"_s);
        for (int i = 1; i <= 3000; ++i) {
            const QString t = QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha512).toHex());
            ins.bind(u"I"_s, i).bind(u"T"_s, t.left(120)).bind(u"N"_s, u"Nota ñ "_s + t);
            ins.execute();
        }
        t.commit();
        original = HuellaDe(d.connection());
    }

    TParametrosCopia Parametros(const QString& clave = u"clave de prueba"_s)
    {
        TParametrosCopia p;
        p.BD = d.params();
        p.RutaLocal = trabajo.path();
        p.RutaUNC = trabajo.path();
        p.Clave = clave;
        p.CarpetaTemporal = temporal.path();
        p.Usuario = &usuario;
        return p;
    }

    // Restores with this program's connection closed and reopened by the run's hooks.
    void Conecta(TCopiaSeguridad& c)
    {
        c.CierraConexiones = [this] { ++cierres; d.connection().close(); };
        c.ReabreConexiones = [this] { ++aperturas; d.connection().open(d.params()); };
        c.ConfirmaRestauracion = [this](const QDate& f) { fechaConfirmada = f; return true; };
    }

    void EstropeaDatos()
    {
        exec(d.connection(), u"DELETE FROM PRUEBA_COPIA WHERE ID > 100"_s);
        exec(d.connection(), u"UPDATE PRUEBA_COPIA SET TEXTO = 'cambiado'"_s);
        ASSERT_FALSE(HuellaDe(d.connection()) == original);
    }

    void SinRestos()
    {
        EXPECT_EQ(Ficheros(temporal.path()), QStringList());
        EXPECT_EQ(Ficheros(trabajo.path()), QStringList());
    }

    TestDatabase d;
    QTemporaryDir trabajo, temporal, destino, hive;
    platform::Registry usuario{hive.filePath(u"registry.json"_s)};
    Huella original;
    int cierres = 0, aperturas = 0;
    QDate fechaConfirmada;
};

} // namespace

TEST(CopiaSeguridadFormato, CabeceraYMarcaSeEscribenByteAByte)
{
    TCabeceraCopia c;
    c.Ficheros = 1;
    c.Volumenes = 3;
    c.Bloques = 2147483647;
    c.Tamano = 0x123456789ull;  // beyond 4 GB: the high half goes where older copies kept zero
    c.Fecha = FechaCopiaDesde(QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    EXPECT_EQ(c.Fecha, 45366.0);
    const QByteArray b = c.Codifica();
    ASSERT_EQ(b.size(), 24);
    EXPECT_EQ(b.left(16).toHex(), QByteArray("01000300ffffff7f8967452301000000"));
    EXPECT_EQ(qFromLittleEndian<double>(b.constData() + 16), 45366.0);
    const auto leida = TCabeceraCopia::Decodifica(b);
    ASSERT_TRUE(leida);
    EXPECT_EQ(leida->Tamano, 0x123456789ull);
    EXPECT_EQ(leida->Volumenes, 3);
    EXPECT_FALSE(TCabeceraCopia::Decodifica(b.left(23)));

    const TMarcaDisco m{2, FechaCopiaDesde(QDateTime(QDate(2024, 3, 15), QTime(18, 0)))};
    const QByteArray mb = m.Codifica();
    ASSERT_EQ(mb.size(), 12);
    EXPECT_EQ(mb.left(4).toHex(), QByteArray("02000000"));
    EXPECT_EQ(qFromLittleEndian<double>(mb.constData() + 4), 45366.75);
    EXPECT_EQ(TMarcaDisco::Decodifica(mb)->Numero, 2);

    // A calendar count of days and fractions, whatever the time zone, on the days the clocks change too.
    const struct {
        QDateTime momento;
        double dias;
    } casos[] = {{QDateTime(QDate(2027, 3, 28), QTime(12, 0)), 46474.5}, {QDateTime(QDate(2027, 10, 31), QTime(18, 0)), 46691.75},
                 {QDateTime(QDate(1899, 12, 30), QTime(6, 0)), 0.25}, {QDateTime(QDate(2028, 2, 29), QTime(0, 0)), 46812.0}};
    for (const auto& c : casos) {
        EXPECT_EQ(FechaCopiaDesde(c.momento), c.dias) << c.momento.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(FechaCopiaHacia(c.dias), c.momento) << c.dias;
    }
    EXPECT_FALSE(TMarcaDisco::Decodifica(mb + "x"));

    EXPECT_EQ(NombreVolumen(1), u"vMbackup.001"_s);
    EXPECT_EQ(NombreVolumen(1234), u"vMbackup.1234"_s);
    for (const QString& s : {u"disco.vMb"_s, u"CABEZA.VMB"_s, u"vMbackup.001"_s, u"vMbackup.0100"_s})
        EXPECT_TRUE(EsFicheroDeCopia(s)) << s.toStdString();
    for (const QString& s : {u"vMbackup.01"_s, u"vMbackup.001.txt"_s, u"Backup.log"_s, u"otro.fdb"_s})
        EXPECT_FALSE(EsFicheroDeCopia(s)) << s.toStdString();
}

TEST_F(CopiaSeguridad, UnaCopiaRestauraLaBaseDeDatosIdentica)
{
    ScriptedDialogs dialogos;
    const QDateTime antes = reloj::ahora().addSecs(-1);
    {
        TCopiaSeguridad copia(Parametros());
        copia.EjecutaBackup(destino.path());
        EXPECT_FALSE(copia.Error()) << dialogos.texts().join(u" | "_s).toStdString();
        EXPECT_EQ(copia.TextoFinal(), u"Copia de seguridad generada correctamente"_s);
    }
    EXPECT_EQ(Ficheros(destino.path()), (QStringList{u"Backup.log"_s, u"cabeza.vMb"_s, u"disco.vMb"_s, u"vMbackup.001"_s}));
    // Every file of the copy is its owner's alone.
    const auto deOtros = [](const QString& f) {
        return QFileInfo(f).permissions()
            & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
    };
    for (const QString& f : Ficheros(destino.path()))
        EXPECT_FALSE(deOtros(QDir(destino.path()).filePath(f))) << f.toStdString();
    SinRestos();
    EXPECT_EQ(LeeUltimaCopia(usuario), reloj::hoy());

    QFile cab(QDir(destino.path()).filePath(u"cabeza.vMb"_s));
    ASSERT_TRUE(cab.open(QIODevice::ReadOnly));
    const QByteArray b = cab.readAll();
    ASSERT_EQ(b.size(), 24);
    const qint64 tamano = QFileInfo(QDir(destino.path()).filePath(u"vMbackup.001"_s)).size();
    EXPECT_EQ(qFromLittleEndian<quint16>(b.constData()), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(b.constData() + 2), 1);
    EXPECT_EQ(qFromLittleEndian<qint32>(b.constData() + 4), 2147483647);
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 8), static_cast<quint32>(tamano));
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 12), 0u);
    EXPECT_EQ(FechaCopiaHacia(qFromLittleEndian<double>(b.constData() + 16)), QDateTime(reloj::hoy(), QTime(0, 0)));
    QFile marca(QDir(destino.path()).filePath(u"disco.vMb"_s));
    ASSERT_TRUE(marca.open(QIODevice::ReadOnly));
    const QByteArray m = marca.readAll();
    ASSERT_EQ(m.size(), 12);
    EXPECT_EQ(qFromLittleEndian<qint32>(m.constData()), 1);
    const QDateTime inicio = FechaCopiaHacia(qFromLittleEndian<double>(m.constData() + 4));
    EXPECT_TRUE(inicio >= antes && inicio <= reloj::ahora()) << inicio.toString().toStdString();
    // The volume is a zip archive whose one entry is enciphered.
    EXPECT_TRUE(QFile(QDir(destino.path()).filePath(u"vMbackup.001"_s)).open(QIODevice::ReadOnly));

    EstropeaDatos();
    TCopiaSeguridad restaura(Parametros());
    Conecta(restaura);
    restaura.EjecutaRestore(destino.path());
    EXPECT_FALSE(restaura.Error()) << dialogos.texts().join(u" | "_s).toStdString();
    EXPECT_EQ(restaura.TextoFinal(), u"Copia de seguridad restaurada correctamente"_s);
    EXPECT_EQ(fechaConfirmada, reloj::hoy());
    EXPECT_EQ(cierres, 1);
    EXPECT_EQ(aperturas, 1);
    EXPECT_TRUE(HuellaDe(d.connection()) == original);
    EXPECT_TRUE(QFile::exists(QDir(destino.path()).filePath(u"Restore.log"_s)));
    EXPECT_FALSE(deOtros(QDir(destino.path()).filePath(u"Restore.log"_s)));
    SinRestos();
}

// The company's accounting database goes into the same archive and comes back with the transport
// database; a copy made without it restores the transport database alone and says so; a copy
// holding a database this installation does not keep leaves that one in the archive.
TEST_F(CopiaSeguridad, LaContabilidadVaEnLaCopiaYVuelveConLaBaseDeDatos)
{
    ScriptedDialogs dialogos;
    TestDatabase libro(TestDatabase::Contabilidad);
    exec(libro.connection(), u"CREATE TABLE ASIENTOS_PRUEBA (ID INTEGER)"_s);
    exec(libro.connection(), u"INSERT INTO ASIENTOS_PRUEBA VALUES (1)"_s);
    const Huella libroOriginal = HuellaDe(libro.connection());
    const auto conLibro = [&] {
        TParametrosCopia p = Parametros();
        p.Otras = {TBaseCopia{u"Contabilidad.fbk"_s, u"La contabilidad"_s, libro.params()}};
        return p;
    };
    const auto restaura = [&](TParametrosCopia p, const QString& desde) {
        TCopiaSeguridad r(std::move(p));
        Conecta(r);
        r.CierraConexiones = [&] { ++cierres; d.connection().close(); libro.connection().close(); };
        r.ReabreConexiones = [&] { ++aperturas; d.connection().open(d.params()); libro.connection().open(libro.params()); };
        r.EjecutaRestore(desde);
        EXPECT_FALSE(r.Error()) << dialogos.texts().join(u" | "_s).toStdString();
        return r.Restauradas();
    };
    {
        TCopiaSeguridad copia(conLibro());
        copia.EjecutaBackup(destino.path());
        ASSERT_FALSE(copia.Error()) << dialogos.texts().join(u" | "_s).toStdString();
        EXPECT_EQ(copia.NumFicheros(), 2);
        EXPECT_TRUE(copia.Log().contains(u"Ficheros comprimidos con éxito: 2"_s));
    }
    QFile cab(QDir(destino.path()).filePath(u"cabeza.vMb"_s));
    ASSERT_TRUE(cab.open(QIODevice::ReadOnly));
    EXPECT_EQ(TCabeceraCopia::Decodifica(cab.readAll())->Ficheros, 2);
    SinRestos();

    // Posted after the copy: both change, both come back.
    EstropeaDatos();
    exec(libro.connection(), u"INSERT INTO ASIENTOS_PRUEBA VALUES (2)"_s);
    EXPECT_EQ(restaura(conLibro(), destino.path()), (QStringList{u"Backup.fbk"_s, u"Contabilidad.fbk"_s}));
    EXPECT_TRUE(HuellaDe(d.connection()) == original);
    EXPECT_TRUE(HuellaDe(libro.connection()) == libroOriginal);
    SinRestos();

    // Restored where the ledger is not kept: the transport database alone.
    EstropeaDatos();
    exec(libro.connection(), u"INSERT INTO ASIENTOS_PRUEBA VALUES (3)"_s);
    EXPECT_EQ(restaura(Parametros(), destino.path()), QStringList{u"Backup.fbk"_s});
    EXPECT_TRUE(HuellaDe(d.connection()) == original);
    EXPECT_EQ(scalar(libro.connection(), u"SELECT COUNT(*) FROM ASIENTOS_PRUEBA"_s).toInt(), 2);
    SinRestos();

    // A copy made without the ledger restores the transport database and leaves the ledger as it is.
    QTemporaryDir sinLibro;
    {
        TCopiaSeguridad copia(Parametros());
        copia.EjecutaBackup(sinLibro.path());
        ASSERT_FALSE(copia.Error());
        EXPECT_EQ(copia.NumFicheros(), 1);
    }
    EstropeaDatos();
    EXPECT_EQ(restaura(conLibro(), sinLibro.path()), QStringList{u"Backup.fbk"_s});
    EXPECT_TRUE(HuellaDe(d.connection()) == original);
    EXPECT_EQ(scalar(libro.connection(), u"SELECT COUNT(*) FROM ASIENTOS_PRUEBA"_s).toInt(), 2);
    SinRestos();
}

TEST_F(CopiaSeguridad, LosVolumenesSeDividenPorDiscosYSeVuelvenAUnir)
{
    DiscosDialogs dialogos;
    QTemporaryDir discos;
    // Before each new medium the previous one is taken out: its files move to discos/N.
    int sacados = 0;
    auto sacaDisco = [&] {
        const QString a = discos.filePath(QString::number(++sacados));
        QDir().mkpath(a);
        for (const QString& f : Ficheros(destino.path())) QFile::rename(QDir(destino.path()).filePath(f), QDir(a).filePath(f));
    };
    dialogos.alPedirDisco = [&](const QString& texto) {
        if (!texto.contains(u"nº 1 "_s)) sacaDisco();
    };
    const qint32 bloques = 40;  // 39 blocks of 2048 bytes a volume
    {
        TCopiaSeguridad copia(Parametros());
        copia.EjecutaBackup(destino.path(), bloques);
        ASSERT_FALSE(copia.Error()) << dialogos.texts().join(u" | "_s).toStdString();
    }
    sacaDisco();
    ASSERT_GE(sacados, 2);
    SinRestos();
    QByteArray unido;
    for (int n = 1; n <= sacados; ++n) {
        const QDir disco(discos.filePath(QString::number(n)));
        QStringList esperados{u"disco.vMb"_s, NombreVolumen(n)};
        if (n == 1) esperados << u"cabeza.vMb"_s;
        if (n == sacados) esperados << u"Backup.log"_s;
        esperados.sort();
        EXPECT_EQ(Ficheros(disco.path()), esperados) << n;
        QFile v(disco.filePath(NombreVolumen(n)));
        ASSERT_TRUE(v.open(QIODevice::ReadOnly));
        const QByteArray datos = v.readAll();
        EXPECT_LE(datos.size(), (bloques - 1) * 2048);
        if (n < sacados) {
            EXPECT_EQ(datos.size(), (bloques - 1) * 2048);
        }
        unido += datos;
        QFile m(disco.filePath(u"disco.vMb"_s));
        ASSERT_TRUE(m.open(QIODevice::ReadOnly));
        EXPECT_EQ(TMarcaDisco::Decodifica(m.readAll())->Numero, n);
    }
    QFile cab(QDir(discos.filePath(u"1"_s)).filePath(u"cabeza.vMb"_s));
    ASSERT_TRUE(cab.open(QIODevice::ReadOnly));
    const auto cabecera = TCabeceraCopia::Decodifica(cab.readAll());
    ASSERT_TRUE(cabecera);
    EXPECT_EQ(cabecera->Volumenes, sacados);
    EXPECT_EQ(cabecera->Bloques, bloques);
    EXPECT_EQ(cabecera->Tamano, static_cast<quint64>(unido.size()));

    // The restore asks for each disk in turn; the second disk offered first is refused.
    EstropeaDatos();
    QTemporaryDir lector;
    bool segundoPrimero = true;
    dialogos.alPedirDisco = [&](const QString& texto) {
        const int n = texto.section(u"nº "_s, 1).section(u' ', 0, 0).toInt();
        const int poner = segundoPrimero ? 2 : n;
        segundoPrimero = false;
        for (const QString& f : Ficheros(lector.path())) QFile::remove(QDir(lector.path()).filePath(f));
        const QDir disco(discos.filePath(QString::number(poner)));
        for (const QString& f : Ficheros(disco.path())) QFile::copy(disco.filePath(f), QDir(lector.path()).filePath(f));
    };
    dialogos.shown.clear();
    TCopiaSeguridad restaura(Parametros());
    Conecta(restaura);
    restaura.EjecutaRestore(lector.path());
    EXPECT_FALSE(restaura.Error()) << dialogos.texts().join(u" | "_s).toStdString();
    EXPECT_TRUE(dialogos.texts().contains(u"El disco introducido no es el que corresponde en la secuencia.\r\n"
                                          u"Para poder restaurar la copia debe tener todos los discos del mismo juego."_s));
    EXPECT_TRUE(dialogos.texts().contains(u"Inserte el disco Copia de seguridad nº 2 de %1"_s.arg(sacados)));
    EXPECT_TRUE(HuellaDe(d.connection()) == original);
    SinRestos();
}

TEST_F(CopiaSeguridad, UnaContrasenaEquivocadaFallaSinTocarLaBaseDeDatos)
{
    ScriptedDialogs dialogos;
    {
        TCopiaSeguridad copia(Parametros(u"la buena"_s));
        copia.EjecutaBackup(destino.path());
        ASSERT_FALSE(copia.Error());
    }
    EstropeaDatos();
    const Huella estropeada = HuellaDe(d.connection());
    dialogos.shown.clear();
    TCopiaSeguridad restaura(Parametros(u"la mala"_s));
    Conecta(restaura);
    restaura.EjecutaRestore(destino.path());
    EXPECT_TRUE(restaura.Error());
    EXPECT_EQ(restaura.TextoFinal(), u"Error restaurando copia de seguridad"_s);
    ASSERT_FALSE(dialogos.shown.isEmpty());
    EXPECT_EQ(dialogos.shown.last().text,
              u"Error extrayendo datos. Excepción fatal en DLL.\r\nLa contraseña de la copia de seguridad no es correcta."_s);
    EXPECT_EQ(cierres, 0);
    EXPECT_TRUE(HuellaDe(d.connection()) == estropeada);
    SinRestos();
}

TEST_F(CopiaSeguridad, NoSeRestauraMientrasOtraConexionEstaAbierta)
{
    ScriptedDialogs dialogos;
    {
        TCopiaSeguridad copia(Parametros());
        copia.EjecutaBackup(destino.path());
        ASSERT_FALSE(copia.Error());
    }
    EstropeaDatos();
    const Huella estropeada = HuellaDe(d.connection());
    db::Connection otra;  // another user's program
    otra.open(d.params());
    dialogos.shown.clear();
    TCopiaSeguridad restaura(Parametros());
    Conecta(restaura);
    restaura.EjecutaRestore(destino.path());
    EXPECT_TRUE(restaura.Error());
    EXPECT_EQ(restaura.TextoFinal(), u"Error restaurando copia de seguridad"_s);
    ASSERT_FALSE(dialogos.shown.isEmpty());
    EXPECT_TRUE(dialogos.shown.last().text.startsWith(
        u"Error regenerando base de datos:\r\nHay otras conexiones abiertas a la base de datos. Cierre todas las aplicaciones "
        u"que accedan a los datos y reintente."_s))
        << dialogos.shown.last().text.toStdString();
    EXPECT_EQ(aperturas, 1);  // this program's connections come back whatever the outcome
    EXPECT_TRUE(HuellaDe(d.connection()) == estropeada);
    EXPECT_TRUE(HuellaDe(otra) == estropeada);
    SinRestos();
}

TEST_F(CopiaSeguridad, UnaCopiaCanceladaNoDejaFicheros)
{
    struct Caso {
        QString paso;     // the run is cancelled when it reaches this step; empty: at the medium prompt
    };
    usuario.createKey(u"\\Software\\Quenvar\\Transportes\\2.0"_s);
    GuardaUltimaCopia(usuario, QDate(2020, 1, 2));
    for (const Caso& caso : {Caso{u"Generando copia de la base de datos"_s}, Caso{u"Comprimiendo datos"_s},
                             Caso{u"Copiando datos comprimidos"_s}, Caso{}}) {
        SCOPED_TRACE(caso.paso.toStdString());
        ScriptedDialogs dialogos;
        if (caso.paso.isEmpty()) dialogos.answer(idCancel);
        TCopiaSeguridad copia(Parametros());
        QObject::connect(&copia, &TCopiaSeguridad::Paso, [&](const QString& p) {
            if (p == caso.paso) copia.Cancela();
        });
        copia.EjecutaBackup(destino.path());
        EXPECT_TRUE(copia.Error());
        EXPECT_EQ(copia.TextoFinal(), u"Generación de copia de seguridad cancelada"_s);
        SinRestos();
        const QStringList quedan = Ficheros(destino.path());
        EXPECT_TRUE(quedan.isEmpty() || quedan == QStringList{u"Backup.log"_s}) << quedan.join(u","_s).toStdString();
        QFile::remove(QDir(destino.path()).filePath(u"Backup.log"_s));
        EXPECT_EQ(LeeUltimaCopia(usuario), QDate(2020, 1, 2));
    }
}

TEST_F(CopiaSeguridad, UnaRestauracionCanceladaNoTocaNada)
{
    ScriptedDialogs dialogos;
    {
        TCopiaSeguridad copia(Parametros());
        copia.EjecutaBackup(destino.path());
        ASSERT_FALSE(copia.Error());
    }
    EstropeaDatos();
    const Huella estropeada = HuellaDe(d.connection());
    TCopiaSeguridad restaura(Parametros());
    Conecta(restaura);
    restaura.ConfirmaRestauracion = [](const QDate&) { return false; };
    restaura.EjecutaRestore(destino.path());
    EXPECT_TRUE(restaura.Cancelado());
    EXPECT_EQ(restaura.TextoFinal(), u"Restauración de copia de seguridad cancelada"_s);
    EXPECT_EQ(cierres, 0);
    EXPECT_TRUE(HuellaDe(d.connection()) == estropeada);
    SinRestos();
}

TEST_F(CopiaSeguridad, UnaCarpetaSinCopiaSeAvisaHastaQueSeCancela)
{
    ScriptedDialogs dialogos;
    dialogos.answer(idOK);
    dialogos.answer(idOK);   // the warning
    dialogos.answer(idCancel);
    TCopiaSeguridad restaura(Parametros());
    Conecta(restaura);
    restaura.EjecutaRestore(destino.path());
    EXPECT_TRUE(restaura.Cancelado());
    EXPECT_EQ(dialogos.texts().value(1), u"No se ha encontrado información de copia de seguridad.\r\nPara poder restaurar la copia "
                                          u"debe tener todos los discos del mismo juego."_s);
    SinRestos();
}

TEST_F(CopiaSeguridad, UnaCopiaAnteriorEnElDiscoSoloSeBorraSiElUsuarioQuiere)
{
    // Files of an earlier copy and one of the user's own in the chosen folder.
    for (const QString& f : {u"disco.vMb"_s, u"vMbackup.001"_s, u"vMbackup.002"_s, u"mio.txt"_s}) {
        QFile x(QDir(destino.path()).filePath(f));
        ASSERT_TRUE(x.open(QIODevice::WriteOnly));
        x.write(f == u"disco.vMb"_s ? TMarcaDisco{1, 1000.5}.Codifica() : QByteArray("x"));
    }
    ScriptedDialogs dialogos;
    dialogos.answer(idOK);
    dialogos.answer(idNo);      // keep it: asked again
    dialogos.answer(idOK);
    dialogos.answer(idYes);     // overwrite
    TCopiaSeguridad copia(Parametros());
    copia.EjecutaBackup(destino.path());
    EXPECT_FALSE(copia.Error()) << dialogos.texts().join(u" | "_s).toStdString();
    EXPECT_EQ(dialogos.texts().count(u"Este disco contiene información de una copia de seguridad anterior.\n\r¿Desea sobreescribirla?"_s), 2);
    EXPECT_EQ(Ficheros(destino.path()),
              (QStringList{u"Backup.log"_s, u"cabeza.vMb"_s, u"disco.vMb"_s, u"mio.txt"_s, u"vMbackup.001"_s}));
}

TEST_F(CopiaSeguridad, NoSeRestauraMientrasOtroProcesoEstaConectado)
{
    ScriptedDialogs dialogos;
    {
        TCopiaSeguridad copia(Parametros());
        copia.EjecutaBackup(destino.path());
        ASSERT_FALSE(copia.Error());
    }
    EstropeaDatos();
    const Huella estropeada = HuellaDe(d.connection());
    // Another workstation's program: isql attached and waiting for its next statement.
    QProcess otro;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ISC_USER"_s, d.params().user);
    env.insert(u"ISC_PASSWORD"_s, d.params().password);
    otro.setProcessEnvironment(env);
    otro.start(u"isql-fb"_s, {u"-q"_s, d.params().connectionString()});
    ASSERT_TRUE(otro.waitForStarted());
    otro.write("SELECT 'CONECTADO' FROM RDB$DATABASE;\n");
    QByteArray salida;
    while (!salida.contains("CONECTADO") && otro.waitForReadyRead(30000)) salida += otro.readAllStandardOutput();
    ASSERT_TRUE(salida.contains("CONECTADO")) << otro.readAllStandardError().toStdString();

    TCopiaSeguridad restaura(Parametros());
    Conecta(restaura);
    restaura.EjecutaRestore(destino.path());
    EXPECT_TRUE(restaura.Error());
    EXPECT_TRUE(dialogos.shown.last().text.contains(u"Hay otras conexiones abiertas a la base de datos."_s));
    EXPECT_TRUE(HuellaDe(d.connection()) == estropeada);

    // Once it has gone the same copy restores.
    otro.closeWriteChannel();
    ASSERT_TRUE(otro.waitForFinished(30000));
    TCopiaSeguridad otraVez(Parametros());
    Conecta(otraVez);
    otraVez.EjecutaRestore(destino.path());
    EXPECT_FALSE(otraVez.Error()) << dialogos.texts().join(u" | "_s).toStdString();
    EXPECT_TRUE(HuellaDe(d.connection()) == original);
    SinRestos();
}

TEST_F(CopiaSeguridad, UnFalloDelServicioDeRestauracionDejaLaBaseDeDatosEnLinea)
{
    ScriptedDialogs dialogos;
    {
        TCopiaSeguridad copia(Parametros());
        copia.EjecutaBackup(destino.path());
        ASSERT_FALSE(copia.Error());
    }
    EstropeaDatos();
    const Huella estropeada = HuellaDe(d.connection());
    // The server looks for the backup file in a folder where this workstation did not put it.
    QTemporaryDir otraCarpeta;
    TParametrosCopia p = Parametros();
    p.RutaLocal = otraCarpeta.path();
    TCopiaSeguridad restaura(p);
    Conecta(restaura);
    restaura.EjecutaRestore(destino.path());
    EXPECT_TRUE(restaura.Error());
    EXPECT_EQ(restaura.TextoFinal(), u"Error restaurando copia de seguridad"_s);
    EXPECT_TRUE(dialogos.shown.last().text.startsWith(u"Error regenerando base de datos:\r\n"_s)) << dialogos.shown.last().text.toStdString();
    EXPECT_EQ(aperturas, 1);
    // Open to everybody again, with its data as it was.
    db::Connection otra;
    otra.open(d.params());
    EXPECT_TRUE(HuellaDe(otra) == estropeada);
    SinRestos();
}

namespace {

const char* const kHijoCopiaBD = "VELMORA_PRUEBA_COPIA_BD";
// How long a child's copy may take before it is taken for hung (ms).
constexpr int kEsperaHijo = 120000;

// Every file below the folders, hidden ones too, that holds the text in the clear.
QStringList ConTextoEnClaro(const QStringList& carpetas, const QByteArray& texto)
{
    QStringList hallados;
    for (const QString& carpeta : carpetas) {
        QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(texto)) hallados << f.fileName();
        }
    }
    return hallados;
}

// The id of a process that has ended.
qint64 MuertoPid()
{
    QProcess p;
    p.start(u"true"_s, {});
    p.waitForStarted(30000);
    const qint64 pid = p.processId();
    p.waitForFinished(30000);
    return pid;
}

// The copy's settings of a child process, from what its parent put in its environment.
TParametrosCopia ParametrosDelHijo()
{
    TParametrosCopia p;
    p.BD.path = qEnvironmentVariable(kHijoCopiaBD);
    if (const auto& servidor = testsupport::TestServer::current()) {
        p.BD.server = servidor->address;
        p.BD.user = servidor->user;
        p.BD.password = servidor->password;
    }
    p.RutaLocal = p.RutaUNC = qEnvironmentVariable("VELMORA_PRUEBA_COPIA_TRABAJO");
    p.CarpetaTemporal = qEnvironmentVariable("VELMORA_PRUEBA_COPIA_TEMPORAL");
    p.Clave = u"clave de prueba"_s;
    return p;
}

void CopiaCarpeta(const QString& de, const QString& a)
{
    QDir(a).removeRecursively();
    QDir().mkpath(a);
    for (const QString& f : QDir(de).entryList(QDir::Files | QDir::Hidden)) QFile::copy(QDir(de).filePath(f), QDir(a).filePath(f));
}

} // namespace

// Run as a child process by the test below: a copy over the earlier one, killed at the named step.
TEST(CopiaSeguridadHijo, MuereEnUnPaso)
{
    if (qEnvironmentVariable(kHijoCopiaBD).isEmpty()) GTEST_SKIP() << "only run as a child of the CopiaSeguridad.UnaCopiaMuerta tests";
    const TParametrosCopia p = ParametrosDelHijo();
    const QString punto = qEnvironmentVariable("VELMORA_PRUEBA_COPIA_PUNTO");
    TCopiaSeguridad::EstableceInterrupcion([punto](const QString& p) {
        if (p == punto) ::raise(SIGKILL);
    });
    ScriptedDialogs dialogos;
    dialogos.answer(idOK);
    dialogos.answer(idYes);  // overwrite the earlier copy
    TCopiaSeguridad copia(p);
    copia.EjecutaBackup(qEnvironmentVariable("VELMORA_PRUEBA_COPIA_DESTINO"));
    ADD_FAILURE() << "the copy was not cut at " << punto.toStdString() << ": " << dialogos.texts().join(u" | "_s).toStdString();
}

// A copy over the earlier one killed at each point in a child process; after each the folder
// restores a whole copy and nothing is left in the clear.
void CopiaSeguridad::MataEnCadaPunto(const std::vector<PuntoDeCorte>& casos)
{
    // A text the engine's copy holds as it is, never in an enciphered archive.
    const QByteArray enClaro = "DATO-QUE-SOLO-VIAJA-CIFRADO-7f3a9c";
    exec(d.connection(), u"INSERT INTO PRUEBA_COPIA (ID, TEXTO) VALUES (99999, '%1')"_s.arg(QString::fromLatin1(enClaro)));
    const Huella anterior = HuellaDe(d.connection());
    ScriptedDialogs dialogos;
    {
        TCopiaSeguridad copia(Parametros());
        copia.EjecutaBackup(destino.path());
        ASSERT_FALSE(copia.Error()) << dialogos.texts().join(u" | "_s).toStdString();
    }
    QTemporaryDir guardada;
    CopiaCarpeta(destino.path(), guardada.path());
    EstropeaDatos();
    const Huella nueva = HuellaDe(d.connection());

    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.punto.toStdString());
        CopiaCarpeta(guardada.path(), destino.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kHijoCopiaBD), d.path());
        env.insert(u"VELMORA_PRUEBA_COPIA_TRABAJO"_s, trabajo.path());
        env.insert(u"VELMORA_PRUEBA_COPIA_TEMPORAL"_s, temporal.path());
        env.insert(u"VELMORA_PRUEBA_COPIA_DESTINO"_s, destino.path());
        env.insert(u"VELMORA_PRUEBA_COPIA_PUNTO"_s, caso.punto);
        // An embedded engine shares its lock table with every process attached to the database,
        // and a process killed inside it leaves the table's mutex taken: any other process then
        // blocks on its next lock for good. So nothing here is attached while the child runs; the
        // next attachment finds the table unused and lays it anew.
        d.connection().close();
        QProcess hijo;
        hijo.setProcessEnvironment(env);
        hijo.setProcessChannelMode(QProcess::MergedChannels);
        hijo.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=CopiaSeguridadHijo.MuereEnUnPaso"_s});
        const bool terminado = hijo.waitForFinished(kEsperaHijo);
        if (!terminado) {
            hijo.kill();
            hijo.waitForFinished(10000);
        }
        d.connection().open(d.params());
        ASSERT_TRUE(terminado) << "the child did not end within " << kEsperaHijo / 1000 << " s: " << hijo.readAll().toStdString();
        ASSERT_EQ(hijo.exitStatus(), QProcess::CrashExit) << hijo.readAll().toStdString();

        // Nothing in the clear anywhere the run wrote.
        EXPECT_EQ(ConTextoEnClaro({destino.path(), trabajo.path(), temporal.path()}, enClaro), QStringList());

        // Through a server, the dead program's backup service lingers until the server sees its
        // peer gone; the restore refuses while it does.
        QElapsedTimer espera;
        espera.start();
        while (db::Services::otherAttachments(d.params()) > 1 && espera.elapsed() < 120000) QThread::msleep(200);
        // The folder restores: the earlier copy, or the new one once it was whole.
        TCopiaSeguridad restaura(Parametros());
        Conecta(restaura);
        restaura.EjecutaRestore(destino.path());
        ASSERT_FALSE(restaura.Error()) << dialogos.texts().join(u" | "_s).toStdString() << restaura.Log().join(u"\n"_s).toStdString();
        EXPECT_TRUE(HuellaDe(d.connection()) == (caso.quedaLaNueva ? nueva : anterior));
        QStringList quedan = QDir(destino.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        quedan.removeAll(u"Backup.log"_s);
        quedan.removeAll(u"Restore.log"_s);
        EXPECT_EQ(quedan.join(u","_s), u"cabeza.vMb,disco.vMb,vMbackup.001"_s);
        // What the killed copy left in the temporary folder (its partial archive, enciphered, and
        // the archive's lock) went with the restore that followed.
        EXPECT_EQ(Ficheros(temporal.path()), QStringList());
        EstropeaDatos();
        for (const QString& f : Ficheros(temporal.path())) QFile::remove(QDir(temporal.path()).filePath(f));
    }
    // And the next copy runs on the same folders as if nothing had happened.
    dialogos.answer(idOK);
    dialogos.answer(idYes);
    TCopiaSeguridad otra(Parametros());
    otra.EjecutaBackup(destino.path());
    EXPECT_FALSE(otra.Error()) << dialogos.texts().join(u" | "_s).toStdString();
    SinRestos();
}

// A run takes a temporary archive of its own and leaves those of others: one whose lock a live
// process holds (a copy under way), and one without a lock (not known to be this program's).
TEST_F(CopiaSeguridad, UnaCopiaRespetaLosArchivosTemporalesDeOtras)
{
    ScriptedDialogs dialogos;
    const QDir tmp(temporal.path());
    QLockFile enCurso(tmp.filePath(u"vMBak_1.zip.bloqueo"_s));
    ASSERT_TRUE(enCurso.tryLock(0));
    for (const QString& f : {u"vMBak_1.zip"_s, u"vMbak_2.zip"_s}) {
        QFile z(tmp.filePath(f));
        ASSERT_TRUE(z.open(QIODevice::WriteOnly));
        z.write("archivo de otra copia");
    }
    TCopiaSeguridad copia(Parametros());
    copia.EjecutaBackup(destino.path());
    EXPECT_FALSE(copia.Error()) << dialogos.texts().join(u" | "_s).toStdString();
    EXPECT_EQ(Ficheros(temporal.path()), (QStringList{u"vMBak_1.zip"_s, u"vMBak_1.zip.bloqueo"_s, u"vMbak_2.zip"_s}));
    // Once the run holding it is gone, its archive is nobody's: the next run removes it. The
    // lock left is this one as a process that has ended would have left it.
    QFile l(tmp.filePath(u"vMBak_1.zip.bloqueo"_s));
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    QList<QByteArray> lineas = l.readAll().split('\n');
    l.close();
    enCurso.unlock();
    ASSERT_FALSE(lineas.isEmpty());
    lineas[0] = QByteArray::number(MuertoPid());
    ASSERT_TRUE(l.open(QIODevice::WriteOnly));
    l.write(lineas.join('\n'));
    l.close();
    dialogos.answer(idOK);
    dialogos.answer(idYes);
    TCopiaSeguridad otra(Parametros());
    otra.EjecutaBackup(destino.path());
    EXPECT_FALSE(otra.Error()) << dialogos.texts().join(u" | "_s).toStdString();
    EXPECT_EQ(Ficheros(temporal.path()), QStringList{u"vMbak_2.zip"_s});
}

TEST_F(CopiaSeguridad, UnaCopiaMuertaAntesDeEstarVerificadaDejaLaAnteriorRestaurable)
{
    MataEnCadaPunto({{u"motor"_s, false}, {u"comprimiendo"_s, false}, {u"comprimido"_s, false}, {u"escribiendo"_s, false}, {u"escrita"_s, false}});
}

TEST_F(CopiaSeguridad, UnaCopiaMuertaAlCambiarseDejaUnaCopiaRestaurable)
{
    MataEnCadaPunto({{u"lista"_s, true}, {u"anterior apartada"_s, true}, {u"cambiando"_s, true}, {u"nueva colocada"_s, true}, {u"anterior borrada"_s, true}});
}

namespace {
// The point a child's restore is killed at, and the folder it keeps its marks in.
const char* const kHijoRestauraPunto = "VELMORA_PRUEBA_RESTAURA_PUNTO";
} // namespace

// Run as a child process by the test below: a restore from the copy, killed at the named point.
TEST(CopiaSeguridadHijo, MuereRestaurando)
{
    const QString punto = qEnvironmentVariable(kHijoRestauraPunto);
    if (qEnvironmentVariable(kHijoCopiaBD).isEmpty() || punto.isEmpty())
        GTEST_SKIP() << "only run as a child of CopiaSeguridad.UnaRestauracionMuerta";
    const TParametrosCopia p = ParametrosDelHijo();
    TCopiaSeguridad::EstableceInterrupcion([punto](const QString& p) {
        if (p == punto) ::raise(SIGKILL);
    });
    ScriptedDialogs dialogos;
    TCopiaSeguridad restaura(p);
    restaura.ConfirmaRestauracion = [](const QDate&) { return true; };
    restaura.EjecutaRestore(qEnvironmentVariable("VELMORA_PRUEBA_COPIA_DESTINO"));
    ADD_FAILURE() << "the restore was not cut at " << punto.toStdString() << ": " << dialogos.texts().join(u" | "_s).toStdString();
}

// A restore killed at each of ten moments, from joining the volumes to the cleaning after the
// engine's restore: the program's start-up then finds the database online, with its data as they
// were or the restored ones (cut while the engine was regenerating it, the start-up runs that
// restore again), removes the copy left in the clear, says in the log what it did and opens both
// of its connections; and the next restore runs and gives the copy's data.
TEST_F(CopiaSeguridad, UnaRestauracionMuertaEnCualquierMomentoDejaArrancarYRestaurar)
{
    // The program's home (this workstation's marks) and settings (the copies' password).
    QTemporaryDir casa, etc, programa;
    const QByteArray casaAnterior = qgetenv("VELMORA_HOME"), etcAnterior = qgetenv("VELMORA_ETC");
    qputenv("VELMORA_HOME", casa.path().toLocal8Bit());
    qputenv("VELMORA_ETC", etc.path().toLocal8Bit());
    {
        QFile ini(QDir(programa.path()).filePath(u"Velmora.ini"_s));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Opciones]\r\nClaveCopias=clave de prueba\r\n");
    }
    InicializaConfiguracion(programa.path());
    struct Devuelve {
        QByteArray casa, etc;
        ~Devuelve()
        {
            CierraConfiguracion();
            casa.isNull() ? qunsetenv("VELMORA_HOME") : qputenv("VELMORA_HOME", casa);
            etc.isNull() ? qunsetenv("VELMORA_ETC") : qputenv("VELMORA_ETC", etc);
        }
    } devuelve{casaAnterior, etcAnterior};
    const QByteArray enClaro = "DATO-QUE-SOLO-VIAJA-CIFRADO-5e21b0";
    exec(d.connection(), u"INSERT INTO PRUEBA_COPIA (ID, TEXTO) VALUES (99998, '%1')"_s.arg(QString::fromLatin1(enClaro)));
    const Huella copiada = HuellaDe(d.connection());
    ScriptedDialogs dialogos;
    {
        TCopiaSeguridad copia(Parametros());
        copia.EjecutaBackup(destino.path());
        ASSERT_FALSE(copia.Error()) << dialogos.texts().join(u" | "_s).toStdString();
    }
    const TConfiguracionBD cfg = ConfiguracionPrueba(d.params());
    SinActualizaciones sinActualizaciones;
    const struct {
        const char* punto;
        const char* datos;  // "anteriores" or "restaurados" after the start-up
    } casos[] = {
        {"uniendo", "anteriores"},      {"unida", "anteriores"},      {"descomprimiendo", "anteriores"},
        {"descomprimida", "anteriores"}, {"cerradas", "anteriores"},   {"marcada", "anteriores"},
        {"apagada", "anteriores"},       {"regenerando", "restaurados"}, {"regenerada", "restaurados"},
        {"limpiada", "restaurados"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.punto);
        EstropeaDatos();
        const Huella anterior = HuellaDe(d.connection());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kHijoCopiaBD), d.path());
        env.insert(QString::fromLatin1(kHijoRestauraPunto), QString::fromLatin1(caso.punto));
        env.insert(u"VELMORA_PRUEBA_COPIA_TRABAJO"_s, trabajo.path());
        env.insert(u"VELMORA_PRUEBA_COPIA_TEMPORAL"_s, temporal.path());
        env.insert(u"VELMORA_PRUEBA_COPIA_DESTINO"_s, destino.path());
        // Nothing of this process is attached while the child runs (see MataEnCadaPunto).
        d.connection().close();
        QProcess hijo;
        hijo.setProcessEnvironment(env);
        hijo.setProcessChannelMode(QProcess::MergedChannels);
        hijo.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=CopiaSeguridadHijo.MuereRestaurando"_s});
        const bool terminado = hijo.waitForFinished(kEsperaHijo);
        if (!terminado) {
            hijo.kill();
            hijo.waitForFinished(10000);
        }
        ASSERT_TRUE(terminado) << "the child did not end within " << kEsperaHijo / 1000 << " s: " << hijo.readAll().toStdString();
        ASSERT_EQ(hijo.exitStatus(), QProcess::CrashExit) << hijo.readAll().toStdString();
        // Through a server, the dead program's service attachment lingers until the server sees its
        // peer gone, and an engine's restore under way goes on without its program to its end.
        const bool servidor = bool(testsupport::TestServer::current());
        QElapsedTimer espera;
        espera.start();
        while (espera.elapsed() < 120000) {
            try {
                if (db::Services::otherAttachments(d.params()) == 0) break;
            } catch (const std::exception&) {
                if (!servidor) break;  // embedded, nobody holds it: the start-up below tells
            }
            QThread::msleep(200);
        }

        // The program's start-up, with what it logs.
        QStringList registro;
        EstableceReceptorRegistro([&registro](NivelRegistro, const QString& t) { registro << t; });
        dialogos.shown.clear();
        TArranque arranque(u"velmora"_s, {}, sinActualizaciones);
        arranque.EstableceConfiguracionBD(&cfg);
        const bool arranca = arranque.CompruebaDatos();
        EstableceReceptorRegistro({});
        ASSERT_TRUE(arranca) << dialogos.texts().join(u" | "_s).toStdString();
        // Cut while the engine regenerated it: embedded, the restore died with the program and the
        // start-up runs it again; on a server, the server finished it.
        const bool regenerando = QByteArray(caso.punto) == "regenerando" && !servidor;
        const bool enMantenimiento = QByteArray(caso.punto) == "apagada" || regenerando;
        const QString log = registro.join(u"\n"_s);
        EXPECT_EQ(log.contains(u"se ha puesto de nuevo en línea"_s), enMantenimiento) << log.toStdString();
        EXPECT_EQ(log.contains(u"Se repite la restauración interrumpida"_s), regenerando) << log.toStdString();
        EXPECT_FALSE(dialogos.texts().join(u" | "_s).contains(u"puede estar incompleta"_s)) << dialogos.texts().join(u" | "_s).toStdString();
        EXPECT_EQ(ConTextoEnClaro({trabajo.path(), casa.path()}, enClaro), QStringList()) << "no copy left in the clear";
        d.connection().open(d.params());
        db::Connection segunda;
        ASSERT_NO_THROW(segunda.open(d.params())) << "the program's second connection";
        EXPECT_TRUE(HuellaDe(d.connection()) == (QByteArray(caso.datos) == "restaurados" ? copiada : anterior));
        segunda.close();

        // The next restore runs and leaves nothing behind.
        TCopiaSeguridad restaura(Parametros());
        Conecta(restaura);
        restaura.EjecutaRestore(destino.path());
        ASSERT_FALSE(restaura.Error()) << dialogos.texts().join(u" | "_s).toStdString() << restaura.Log().join(u"\n"_s).toStdString();
        EXPECT_TRUE(HuellaDe(d.connection()) == copiada);
        EXPECT_EQ(Ficheros(trabajo.path()), QStringList());
        EXPECT_EQ(Ficheros(temporal.path()), QStringList());
        EXPECT_EQ(QDir(casa.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no mark of a restore under way";
        EXPECT_EQ(ConTextoEnClaro({trabajo.path(), casa.path()}, enClaro), QStringList());
        if (HasFatalFailure()) return;
    }
}
