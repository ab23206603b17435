// The accounting database a machine's settings name (the office's own, not the local one beside
// the transport database) at each company load of the assembled program: brought up to the
// master script when this program made it, left as it is when another program did, and a
// database that cannot be opened is logged in Spanish while the load goes on.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "accounting/ContabilidadLocal.h"
#include "apps/velmora/tests/ProgramaDemo.h"
#include "core/Registro.h"
#include "db/DatabaseBuilder.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "ledgrid/GeneralConexion.h"

namespace {

QVariant valor(const QString& ruta, const QString& sql) { return testsupport::scalar(ruta, sql); }

int cuenta(const QString& ruta, const QString& sql) { return valor(ruta, sql).toInt(); }

// A ledger from the master script as an earlier program left it: without the one-entry refusal;
// with this program's record of steps (the steps it lacks unrecorded) or without any record.
void creaContabilidad(const QString& ruta, bool conRegistro)
{
    db::ConnectionParams p;
    p.path = ruta;
    const QString script = contabilidad::ScriptMaestroContabilidad();
    ASSERT_TRUE(db::buildDatabase(p, [&](db::Connection& c) {
        db::ScriptRunner::runFile(c, script);
        if (conRegistro) {
            contabilidad::ActualizaContabilidad(c, script);
            c.executeImmediate(QStringLiteral("DELETE FROM ACTUALIZACIONESCONTABILIDAD"));
        }
        for (const char* sql : {"DROP TRIGGER PARTIDAS_ASIENTODOCUMENTO", "DROP TABLE ASIENTOSDOCUMENTO",
                                "DROP EXCEPTION E_ASIENTODOCUMENTO", "DROP EXCEPTION E_ASIENTORECIBIDA", "DROP EXCEPTION E_ASIENTOCOBRO",
                                "DROP EXCEPTION E_ASIENTOPAGO", "DROP EXCEPTION E_ASIENTOMOVIMIENTO", "DROP EXCEPTION E_ASIENTOREMESA"})
            c.executeImmediate(QString::fromLatin1(sql));
    }));
}

class ContabilidadConfigurada : public ProgramaDemo {
protected:
    void SetUp() override
    {
        etcAnterior = qgetenv("VELMORA_ETC");
        qputenv("VELMORA_ETC", etc.path().toLocal8Bit());
        ProgramaDemo::SetUp();
    }
    void TearDown() override
    {
        ProgramaDemo::TearDown();
        if (etcAnterior.isEmpty()) qunsetenv("VELMORA_ETC");
        else qputenv("VELMORA_ETC", etcAnterior);
        ::EstableceCarpetaConfiguracion(QString());
    }
    // The machine's Abacor.ini naming `fichero` (embedded), then the company loaded again; the
    // log lines the load wrote.
    QStringList cargaCon(const QString& fichero)
    {
        QFile f(QDir(etc.path()).filePath(QStringLiteral("Abacor.ini")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Ficheros]\nServidor=\nFichero=%1\nUsuario=SYSDBA\n").arg(fichero).toUtf8());
        f.close();
        QStringList lineas;
        EstableceReceptorRegistro([&lineas](NivelRegistro, const QString& texto) { lineas << texto; });
        EXPECT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
        EstableceReceptorRegistro({});
        return lineas;
    }

    QTemporaryDir etc;
    QTemporaryDir bases;
    QByteArray etcAnterior;
};

TEST_F(ContabilidadConfigurada, TheLedgerTheMachineNamesIsBroughtUpOnlyWhenItIsThisProgramsOwn)
{
    const QString rechazo = QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'PARTIDAS_ASIENTODOCUMENTO'");
    const QString registro = QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ACTUALIZACIONESCONTABILIDAD'");

    // This program's, made before the refusal: the load applies the three steps, once.
    const QString propia = QDir(bases.path()).filePath(QStringLiteral("PROPIA.FDB"));
    creaContabilidad(propia, true);
    QStringList log = cargaCon(propia);
    EXPECT_EQ(cuenta(propia, rechazo), 1) << log.join('\n').toStdString();
    EXPECT_EQ(cuenta(propia, QStringLiteral("SELECT COUNT(*) FROM ACTUALIZACIONESCONTABILIDAD")), 3);
    EXPECT_EQ(log.filter(QStringLiteral("Actualizada la base de datos contable %1 con 125_document_entries.sql").arg(propia)).size(), 1)
        << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("con 126_received_invoice_entries.sql")).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("con 127_treasury_entries.sql")).size(), 1);
    log = cargaCon(propia);
    EXPECT_TRUE(log.filter(QStringLiteral("Actualizada la base de datos contable")).isEmpty()) << "nothing twice";

    // Another program's: not touched, and the log says so.
    const QString ajena = QDir(bases.path()).filePath(QStringLiteral("AJENA.FDB"));
    creaContabilidad(ajena, false);
    log = cargaCon(ajena);
    EXPECT_EQ(cuenta(ajena, rechazo), 0);
    EXPECT_EQ(cuenta(ajena, registro), 0);
    EXPECT_EQ(log.filter(QStringLiteral("La base de datos contable %1 no la ha creado este programa: no se actualiza.").arg(ajena)).size(), 1)
        << log.join('\n').toStdString();

    // One that cannot be opened: logged, and the company loads all the same.
    const QString ausente = QDir(bases.path()).filePath(QStringLiteral("NO_EXISTE.FDB"));
    log = cargaCon(ausente);
    EXPECT_EQ(log.filter(QStringLiteral("No se ha podido actualizar la base de datos contable: No se puede abrir la base de datos "
                                        "contable %1").arg(ausente)).size(), 1)
        << log.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(ausente)) << "nothing is made in its place";
}

} // namespace
