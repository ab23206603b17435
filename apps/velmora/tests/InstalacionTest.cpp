// The program as shipped, on a fresh home: the demo company made by the shipped velmora-demo,
// the program's own settings (no Velmora.ini, no machine settings), its own assembly, and every
// file found relative to the program. The same binary runs from the build tree (laid out as an
// install) and, in CI, copied into an installed prefix with the build tree out of reach
// (scripts/check-install.sh): nothing here may name a path of the build.
#include <array>
#include <optional>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "apps/velmora/tests/ProgramaInstalado.h"
#include "accounting/AsentarConta.h"
#include "accounting/AsentarRemesas.h"
#include "accounting/ContabilidadLocal.h"
#include "accounting/EnlaceContable.h"
#include "accounting/ui/ContaFacturas.h"
#include "apps/velmora/Enganches.h"
#include "apps/velmora/Programa.h"
#include "core/Arranque.h"
#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Seguridad.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/ConfiguracionEmpresa.h"
#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/Clientes.h"
#include "output/ReportTemplate.h"
#include "platform/Recursos.h"
#include "platform/SpecialFolders.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/ui/FacturaAjena.h"

namespace {

// One demo company serves every case of the suite, while the program's objects are built anew for
// each case. What a case posts stays in the databases for the cases after it, so the cases count
// rows before acting and compare with that count, or put back what they changed. Documents are
// read through `valor` on the program's own connection, the ledger through `Isql` on the path that
// `contabilidad` gives.
class Instalacion : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        casa = new CasaNueva;
        // The outcome is kept, not asserted, so that `SetUp` can fail each case with the text the
        // demo maker printed.
        std::tie(codigoDemo, salidaDemo) = CreaEmpresaDemo();
    }
    static void TearDownTestSuite()
    {
        delete casa;
    }

    void SetUp() override
    {
        // `codigoDemo` starts at -1, so a demo that was never made fails here just like one that
        // ended with an error. A fatal failure in `SetUp` skips the case's body, but `TearDown`
        // still runs.
        ASSERT_EQ(codigoDemo, 0) << salidaDemo.toStdString();
        InstalaPrograma();
        // The program's own settings: none beside it, none on the machine, so the defaults.
        InicializaConfiguracion(platform::CarpetaPrograma());
        const TConfiguracionBD c = LeeConfiguracionBD();
        // An empty server shows that the defaults are in use. Settings picked up from elsewhere
        // that name a server would stop the case before it connects.
        ASSERT_TRUE(c.Server.isEmpty());
        // The connection comes before the modules below, which are all built on the context of
        // `dm`, and before any call to `valor`, which needs it open.
        ASSERT_TRUE(dm.Conecta(c)) << dialogs.texts().join('|').toStdString();
        seguridad = std::make_unique<TdmSeguridad>(dm.Contexto());
        ASSERT_TRUE(seguridad->Abre());
        seguridad->Instala();
        perfil = std::make_unique<TdmSeguridadUserConfig>(dm.Contexto());
        empresa = std::make_unique<TEmpresaActual>(dm.Contexto());
        // The company object gets plain pointers; the fixture keeps ownership of all three
        // modules.
        empresa->EstableceModulos(&dm, seguridad.get(), perfil.get());
        empresa->EmpresaCodigo = 1;
        // Code 1 must be set before this load. The queries of the cases filter on EMPRESA = 1, so
        // another company here would make session and queries disagree. The upgrade case below
        // calls the same load a second time to bring an old ledger up to date.
        ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
        // The demo as made, before any case of the process posts in it (in whatever order they run).
        if (!demoRecienHecha)
            demoRecienHecha = {valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL")).toInt(),
                               valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NULL")).toInt(),
                               valor(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL")).toInt()};
    }
    // Runs before the fixture's members are destroyed, so the modules and the connection are still
    // alive when the settings are closed.
    void TearDown() override { CierraConfiguracion(); }

    TContextoSesion& sesion() { return dm.Contexto(); }
    // The folder and the file name are joined with no separator, so `databaseFolder` has to end in
    // one.
    QString contabilidad() const { return platform::SpecialFolders::databaseFolder() + QStringLiteral("CONTABILIDAD.FDB"); }
    // Gives the first field of the first row, or an invalid QVariant when there is no row, which
    // `toInt` turns into 0; the cases use both to notice that nothing was found. Each call opens
    // its own transaction, so it sees what the step before it committed and leaves none open
    // behind it.
    QVariant valor(const QString& sql)
    {
        db::Transaction t(sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, sql);
        q.execute();
        return q.next() ? q.field(0).asVariant() : QVariant();
    }

    static inline CasaNueva* casa = nullptr;
    static inline QString salidaDemo;
    static inline int codigoDemo = -1;
    // Issued invoices posted and not, received invoices posted, when the demo was made.
    static inline std::optional<std::array<int, 3>> demoRecienHecha;

    ScriptedDialogs dialogs;
    // Members are destroyed in reverse order, so `empresa`, `perfil` and `seguridad` go before the
    // `dm` whose context they were built on. Keep `dm` declared above them.
    TDMPrincipal dm;
    std::unique_ptr<TdmSeguridad> seguridad;
    std::unique_ptr<TdmSeguridadUserConfig> perfil;
    std::unique_ptr<TEmpresaActual> empresa;
};

} // namespace

TEST_F(Instalacion, LosFicherosSeEncuentranJuntoAlPrograma)
{
    // The library, the schema scripts and the templates, each found relative to the program.
    const QString biblioteca = TLedgrid::Ruta();
    // Existing is not enough: the path must be one of the candidates worked out for this program,
    // so a copy found somewhere else on the machine fails.
    EXPECT_TRUE(platform::CandidatosRecurso(QStringLiteral("lib/velmora/libledgrid.so")).contains(biblioteca)) << biblioteca.toStdString();
    EXPECT_TRUE(QFileInfo::exists(biblioteca)) << biblioteca.toStdString();
    EXPECT_TRUE(TLedgrid().Instalado());
    const QString esquema = ScriptMaestroTransportes();
    EXPECT_TRUE(platform::CandidatosRecurso(QStringLiteral("share/velmora/schema/TRANSPORTES.FDB.SQL")).contains(esquema))
        << esquema.toStdString();
    EXPECT_TRUE(QFileInfo(esquema).isFile());
    EXPECT_TRUE(QFileInfo(contabilidad::ScriptMaestroContabilidad()).isFile());
    const QString plantillas = report::templatesFolder();
    EXPECT_TRUE(platform::CandidatosRecurso(QStringLiteral("share/velmora/templates")).contains(plantillas)) << plantillas.toStdString();
    // Only the base name of a stored Windows path counts. The folder becomes the templates folder
    // and the extension changes, so C:\Informes\factura.fr3 resolves to factura.vlr there.
    EXPECT_EQ(report::resolveTemplatePath(QStringLiteral("C:\\Informes\\factura.fr3")), QDir(plantillas).filePath(QStringLiteral("factura.vlr")));
    // The assembly leaves no hook unset.
    EXPECT_EQ(EnganchesSinInstalar().join(u' ').toStdString(), "");
}

TEST_F(Instalacion, LaEmpresaDeDemostracionTraeSuContabilidad)
{
    // Beside the transport database, with the library's settings beside it, handed to the library.
    EXPECT_TRUE(QFileInfo::exists(contabilidad()));
    const QString carpeta = platform::SpecialFolders::databaseFolder() + QStringLiteral("Contabilidad");
    // Both sides are cleaned because a trailing or doubled slash would make equal folders differ
    // as strings.
    EXPECT_EQ(QDir::cleanPath(TLedgrid::CarpetaConfiguracion()), QDir::cleanPath(carpeta));
    EXPECT_TRUE(QFileInfo::exists(carpeta + QStringLiteral("/Abacor.ini")));
    const QString codigo = sesion().Empresa().EmpresaAbreviatura;
    EXPECT_TRUE(QFileInfo::exists(carpeta + u'/' + codigo + QStringLiteral(".ini")));
    TLedgrid l;
    // The ledger knows the company by its abbreviation, the same text that names its .ini file
    // above, and not by the number 1.
    l.Empresa = codigo;
    l.Ejercicio = 2026;
    EXPECT_TRUE(l.ExisteEmpresa());
    EXPECT_TRUE(l.ExisteEjercicio());
    // The demo posted its paid issued invoices and what it shows posted; the open invoices wait.
    ASSERT_TRUE(demoRecienHecha.has_value());
    // These figures come from the snapshot of the first `SetUp`, not from a fresh count: once the
    // posting cases have run, the 9 open invoices would no longer be open. 31 posted and 9 open
    // make 40 issued invoices.
    EXPECT_EQ((*demoRecienHecha)[0], 31);
    EXPECT_EQ((*demoRecienHecha)[1], 9);
    EXPECT_EQ((*demoRecienHecha)[2], 21);
    EXPECT_EQ(Isql(contabilidad(), QString::fromLatin1(kDescuadrados)), QStringLiteral("0"));
    // Every entry must belong to a document. A treasury movement can hold two entries, so COBRO is
    // counted once for each column: a movement with both filled adds 2. Both sides are counted
    // now, so the equality holds whichever cases ran before. RDB$DATABASE has a single row, which
    // makes the sum come out once.
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(),
              valor(QStringLiteral("SELECT (SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL) + "
                                   "(SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL) + "
                                   "(SELECT COUNT(*) FROM COBRO WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL) + "
                                   "(SELECT COUNT(*) FROM COBRO WHERE EMPRESA = 1 AND ASIENTO2CODIGO IS NOT NULL) + "
                                   "(SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL) FROM RDB$DATABASE"))
                  .toInt());
}

// The local accounting as an earlier program made it (without the refusal of a second entry
// for one document, and no record of the steps): the next company load brings it up to date,
// every entry stays, and a second entry for a posted issued or received invoice, treasury
// movement or remittance is refused: the posting links the entry the ledger holds.
TEST_F(Instalacion, UnaContabilidadAnteriorSeActualizaAlCargarLaEmpresa)
{
    db::ConnectionParams pc;
    pc.path = contabilidad();
    {
        db::Connection c;
        c.open(pc);
        // The trigger goes first, because Firebird refuses to drop an object that a trigger still
        // depends on.
        for (const char* sql : {"DROP TRIGGER PARTIDAS_ASIENTODOCUMENTO", "DROP TABLE ASIENTOSDOCUMENTO",
                                "DROP EXCEPTION E_ASIENTODOCUMENTO", "DROP EXCEPTION E_ASIENTORECIBIDA", "DROP EXCEPTION E_ASIENTOCOBRO",
                                "DROP EXCEPTION E_ASIENTOPAGO", "DROP EXCEPTION E_ASIENTOMOVIMIENTO", "DROP EXCEPTION E_ASIENTOREMESA",
                                "DROP TABLE ACTUALIZACIONESCONTABILIDAD"})
            c.executeImmediate(QString::fromLatin1(sql));
        c.close();
    }
    // Number of lines, total debit and total credit in one string, so a single comparison notices
    // a line added, lost or changed in amount.
    const QString cuentaPartidas = QStringLiteral("SELECT COUNT(*) || '/' || SUM(IMPORTEDEBE) || '/' || SUM(IMPORTEHABER) FROM PARTIDAS");
    const int asientos = Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt();
    const QString partidas = Isql(contabilidad(), cuentaPartidas);
    // With an empty ledger the checks that nothing changed would pass without proving anything.
    ASSERT_GT(asientos, 0);

    ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
    // The table was dropped above, so finding three rows shows that this load created it again and
    // recorded its steps.
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ACTUALIZACIONESCONTABILIDAD")), QStringLiteral("3"));
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), asientos);
    EXPECT_EQ(Isql(contabilidad(), cuentaPartidas), partidas);

    // The functions in the table below capture this object by reference, so it must outlive the
    // loop that calls them.
    TAsentadorFacturas asentador(sesion().Conexion(), sesion().Empresa());
    // Each kind of document the demo posts: its table, the columns of its key, its posting.
    const struct {
        const char* tabla;
        const char* clave;
        std::function<int(const QVariantList&)> asienta;
    } casos[] = {
        {"FACTURAS", "ANO, SERIE, NUMERO",
         [&](const QVariantList& k) { return asentador.AsientaEmitida(k[0].toInt(), k[1].toString(), k[2].toInt(), ffFactura); }},
        {"FACTURASAJENAS", "ANO, SERIE, NUMERO",
         [&](const QVariantList& k) { return asentador.AsientaRecibida(k[0].toInt(), k[1].toString(), k[2].toInt(), ffFactura, ffFactura); }},
        {"COBRO", "CODIGO", [&](const QVariantList& k) { return asentador.AsientaMovimiento(k[0].toInt()).asiento1; }},
        {"REMESA", "CODIGO", [&](const QVariantList& k) { return TAsentadorRemesas(sesion().Conexion(), sesion().Empresa()).Asienta(k[0].toInt()); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.tabla);
        const QStringList columnas = QString::fromLatin1(caso.clave).split(QStringLiteral(", "));
        // The literal %1 is passed as its own replacement, so the column stays open for a later
        // `arg`. For FACTURAS, `primera.arg("ANO")` gives SELECT FIRST 1 ANO FROM FACTURAS ...
        // ORDER BY ANO, SERIE, NUMERO. Sorting by the whole key makes the separate reads of each
        // column land on the same document.
        const QString primera = QStringLiteral("SELECT FIRST 1 %1 FROM %2 WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL ORDER BY %3")
                                    .arg(QStringLiteral("%1"), QString::fromLatin1(caso.tabla), QString::fromLatin1(caso.clave));
        QVariantList clave;
        QStringList donde;
        for (const QString& c : columnas) {
            clave << valor(primera.arg(c));
            // Each key column is also its parameter name: FACTURAS gives ANO = :ANO, SERIE =
            // :SERIE and NUMERO = :NUMERO, bound by position from `clave` in `poneAsiento`.
            donde << c + QStringLiteral(" = :") + c;
        }
        // The last key column is NUMERO or CODIGO, and 0 means that no posted document of this
        // kind was found.
        ASSERT_GT(clave.last().toInt(), 0);
        const QVariant suAsiento = valor(primera.arg(QStringLiteral("ASIENTO")));
        // Writes the document's entry number, or NULL for a null variant, and commits at once so
        // that the posting and `valor` work on the new state.
        const auto poneAsiento = [&](const QVariant& a) {
            db::Transaction t(sesion().Conexion());
            db::Query q(t, QStringLiteral("UPDATE %1 SET ASIENTO = :ASIENTO WHERE EMPRESA = 1 AND %2")
                               .arg(QString::fromLatin1(caso.tabla), donde.join(QStringLiteral(" AND "))));
            if (a.isNull()) q.bind(QStringLiteral("ASIENTO"), db::Value(db::Null{}));
            else q.bind(QStringLiteral("ASIENTO"), a.toInt());
            for (int i = 0; i < columnas.size(); ++i) q.bindVariant(columnas[i], clave[i]);
            q.execute();
            t.commit();
        };
        // The document forgets its entry, as after a restore of the transport database alone or
        // before another run wrote it back: the upgraded ledger refuses a second entry, and the
        // posting links the one it holds.
        poneAsiento(QVariant());
        QString error;
        int codigo = 0;
        try {
            codigo = caso.asienta(clave);
        } catch (const std::exception& e) {
            // The text is kept for the message below. `codigo` stays 0 after an exception, so the
            // comparison fails and shows the reason.
            error = TextoExcepcion(e);
        }
        EXPECT_EQ(codigo, suAsiento.toInt()) << error.toStdString();
        // The query looks for the first document that has an entry. Had the link not been written
        // back, it would pass over this one and read the next posted document.
        EXPECT_EQ(valor(primera.arg(QStringLiteral("ASIENTO"))), suAsiento);
        EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), asientos);
        // The tests after this one share the demo company: the document gets its entry back.
        poneAsiento(suAsiento);
    }
    EXPECT_EQ(Isql(contabilidad(), cuentaPartidas), partidas);
}

TEST_F(Instalacion, AsentarFacturasContabilizaLasPendientesCuadradas)
{
    const int antes = Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt();
    const int pendientes = valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NULL")).toInt();
    ASSERT_GT(pendientes, 0);
    TFrmContaFacturas w(sesion(), false);
    // The answer is queued before the click, because the question is asked while the click is
    // being handled.
    dialogs.answer(idYes);
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NULL")).toInt(), 0)
        << w.memo->toPlainText().toStdString();
    // One entry for each pending invoice: with 9 pending, the ledger must grow by exactly 9.
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), antes + pendientes);
    EXPECT_EQ(Isql(contabilidad(), QString::fromLatin1(kDescuadrados)), QStringLiteral("0"));
}

TEST_F(Instalacion, ContabilizarUnaFacturaRecibidaGuardaSuAsiento)
{
    const QVariant ano = valor(QStringLiteral("SELECT FIRST 1 ANO FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NULL ORDER BY ANO, NUMERO"));
    const QVariant numero = valor(QStringLiteral("SELECT FIRST 1 NUMERO FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NULL ORDER BY ANO, NUMERO"));
    const QString serie = valor(QStringLiteral("SELECT FIRST 1 SERIE FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NULL ORDER BY ANO, NUMERO")).toString();
    // No row gives an invalid variant, so the case stops here when every received invoice is
    // already posted.
    ASSERT_TRUE(numero.isValid());
    const int antes = Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt();
    {
        treasury::TfrmFacturaAjena w(sesion());
        ASSERT_TRUE(w.ModificarFactura(ano.toInt(), serie, numero.toInt()));
        dialogs.answer(idYes);
        w.Contabilizar();
    }
    const QString clave = QStringLiteral("EMPRESA = 1 AND ANO = %1 AND SERIE = '%2' AND NUMERO = %3").arg(ano.toInt()).arg(serie).arg(numero.toInt());
    const int asiento = valor(QStringLiteral("SELECT ASIENTO FROM FACTURASAJENAS WHERE ") + clave).toInt();
    EXPECT_GT(asiento, 0) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), antes + 1);
    // An entry is looked up by year and code together, and the year is that of the invoice.
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS WHERE EJERCICIO = %1 AND CODIGO = %2")
                                       .arg(ano.toInt()).arg(asiento)).toInt(), 1);
    EXPECT_EQ(Isql(contabilidad(), QString::fromLatin1(kDescuadrados)), QStringLiteral("0"));
}

// A company that keeps accounting in step: an edit of a posted received invoice posts it again,
// rewriting its own entry (no second one) with the new date, still balanced.
TEST_F(Instalacion, ConSincronizacionUnaFacturaRecibidaEditadaSeVuelveAAsentar)
{
    // Takes an invoice still without an entry and posts it here, so the case does not depend on
    // the one above. If that one ran first, its invoice no longer matches and the next is taken.
    const QString primera = QStringLiteral("SELECT FIRST 1 %1 FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NULL ORDER BY ANO, NUMERO");
    const int ano = valor(primera.arg(QStringLiteral("ANO"))).toInt();
    const int numero = valor(primera.arg(QStringLiteral("NUMERO"))).toInt();
    const QString serie = valor(primera.arg(QStringLiteral("SERIE"))).toString();
    ASSERT_GT(numero, 0);
    {
        treasury::TfrmFacturaAjena w(sesion());
        ASSERT_TRUE(w.ModificarFactura(ano, serie, numero));
        dialogs.answer(idYes);
        w.Contabilizar();
    }
    const QString clave = QStringLiteral("EMPRESA = 1 AND ANO = %1 AND SERIE = '%2' AND NUMERO = %3").arg(ano).arg(serie).arg(numero);
    const int asiento = valor(QStringLiteral("SELECT ASIENTO FROM FACTURASAJENAS WHERE ") + clave).toInt();
    ASSERT_GT(asiento, 0) << dialogs.texts().join(u'|').toStdString();
    // Counted after the first posting, so an equal count at the end means that the edit added no
    // entry.
    const int antes = Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt();

    TAjustesEmpresa ajustes = sesion().Empresa();
    // Switched on only after the first posting and before the window opens again, so the second
    // posting is the one that synchronising causes.
    ajustes.EmpresaContaSincronizar = true;
    sesion().EstableceEmpresa(ajustes);
    // Taken from the stored date, so it surely differs from it: 1 March 2026 becomes 28 February,
    // and the entry must then read 28-2, with no leading zeros on either side.
    const QDate nueva = valor(QStringLiteral("SELECT FECHA FROM FACTURASAJENAS WHERE ") + clave).toDateTime().date().addDays(-1);
    {
        treasury::TfrmFacturaAjena w(sesion());
        ASSERT_TRUE(w.ModificarFactura(ano, serie, numero));
        w.Modulo().FacRec().setValue(QStringLiteral("FECHA"), QDateTime(nueva, QTime(0, 0)));
        dialogs.answer(idYes);
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
    }
    EXPECT_EQ(valor(QStringLiteral("SELECT ASIENTO FROM FACTURASAJENAS WHERE ") + clave).toInt(), asiento)
        << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), antes);
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT EXTRACT(DAY FROM FECHA) || '-' || EXTRACT(MONTH FROM FECHA) FROM ASIENTOS "
                                                  "WHERE EJERCICIO = %1 AND CODIGO = %2").arg(ano).arg(asiento)),
              QStringLiteral("%1-%2").arg(nueva.day()).arg(nueva.month()));
    EXPECT_EQ(Isql(contabilidad(), QString::fromLatin1(kDescuadrados)), QStringLiteral("0"));
}

TEST_F(Instalacion, LaListaDeCertificadosOfreceLosDelAlmacen)
{
    const QString almacen = platform::SpecialFolders::dataHome() + QStringLiteral("/Certificados");
    ASSERT_TRUE(QDir().mkpath(almacen));
    QTemporaryDir trabajo;
    // Gives false when openssl cannot be started, takes over 30 seconds or ends with an error.
    // Relative names such as c.key fall in the temporary folder, so only the finished .p12, given
    // with its full path, reaches the store.
    const auto openssl = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(trabajo.path());
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    // The key is left unencrypted and the subject is given as an argument, so openssl has nothing
    // to ask. The CN is the text looked for in the list below.
    ASSERT_TRUE(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "c.key", "-out", "c.pem", "-days", "2",
                         "-subj", "/O=Velmora/CN=Transportes Velmora Demo SII"}));
    ASSERT_TRUE(openssl({"pkcs12", "-export", "-in", "c.pem", "-inkey", "c.key", "-out", almacen + QStringLiteral("/demo.p12"),
                         "-passout", "pass:"}));
    ASSERT_TRUE(bool(TfrmEmpresa::Certificados()));
    // `contains` on a string list matches a whole item, so the list must show the common name
    // alone, not the full subject.
    EXPECT_TRUE(TfrmEmpresa::Certificados()().contains(QStringLiteral("Transportes Velmora Demo SII")))
        << TfrmEmpresa::Certificados()().join(u'|').toStdString();
}

TEST_F(Instalacion, LaCaducidadDelCertificadoDeUnClienteCreaSuTarea)
{
    TAjustesEmpresa a = sesion().Empresa();
    a.EmpresaClientesFechasAgenda = true;
    // The setting has to be in the session before the customer is edited, since it is what this
    // case tests.
    sesion().ActualizaEmpresa(a);
    const int cliente = valor(QStringLiteral("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1")).toInt();
    const int antes = valor(QStringLiteral("SELECT COUNT(*) FROM TAREAS WHERE EMPRESA = 1")).toInt();
    masterdata::TDMClientes clientes(sesion());
    ASSERT_TRUE(clientes.ModificaCliente(cliente));
    dialogs.answer(idYes); // "¿Desea crear una nueva tarea en la agenda?"
    clientes.Cliente().setValue(QStringLiteral("FECHACADUCIDADCERTIFICADO"), QDate(2026, 9, 30));
    // Saving is the step that must create the task; the answer queued above is there for the
    // question it raises.
    ASSERT_TRUE(clientes.GuardarCliente()) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM TAREAS WHERE EMPRESA = 1")).toInt(), antes + 1) << dialogs.texts().join(u'|').toStdString();
    // The new task is taken as the one with the highest code. The cast drops the time of day, so
    // only the date is compared with the expiry.
    EXPECT_EQ(valor(QStringLiteral("SELECT CAST(FECHA AS DATE) FROM TAREAS WHERE EMPRESA = 1 ORDER BY CODIGO DESC ROWS 1")).toDate(),
              QDate(2026, 9, 30));
}
