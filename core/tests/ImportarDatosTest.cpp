/*
 * Runs TImportacion against a test database and checks what it stores, what it logs and which
 * message it leaves pending. A test loads a sheet with CargaHoja, describes its columns with
 * EstablecePropiedades, fills a TOpcionesImportacion and calls Comenzar, which returns false when
 * the run is refused or cancelled. The Importar fixture supplies the database, a session for
 * company 1, scripted dialogs and the importer, whose sheet and column properties stay from one
 * run to the next. The log counts sheet rows from 0, while columns and filtered rows count from 1.
 * The closing test covers the conversion of text to number alone.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/ImportarDatos.h"
#include "core/Mensajes.h"
#include "core/tests/ImportarPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/TestDatabase.h"

using testsupport::exec;
using testsupport::scalar;
using testsupport::TestDatabase;
using namespace importarprueba;

namespace {

// Builds a grid without a file. The width is found in a first pass, because the second pads short
// rows to it: a row of one text and a row of two give 2 rows by 2 columns, with an empty text in
// the gap.
THojaCalculo hoja(const QList<QStringList>& filas)
{
    THojaCalculo h;
    h.filas = int(filas.size());
    for (const QStringList& f : filas) h.columnas = std::max(h.columnas, int(f.size()));
    for (QStringList f : filas) {
        while (f.size() < h.columnas) f.append(QString());
        h.celdas.append(f);
    }
    return h;
}

// An empty c1 gives a column without a field of its own, which still can add its text to the key
// through CopiarClave.
TPropCol campo(const QString& c1, bool busqueda = false)
{
    TPropCol p;
    p.Campo1 = c1;
    p.Busqueda = busqueda;
    return p;
}

class Importar : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAjustesEmpresa a;
        a.EmpresaCodigo = 1;
        a.EmpresaClientesEmpresa = 1;
        // Records created by the imports are expected to carry these tax values; the checks on
        // TIPOIVA = 21 and TIPOIMPUESTO = 1 depend on them.
        a.TipoIVA = Currency::fromInt(21);
        a.TipoImpuesto = 1;
        sesion.EstableceEmpresa(a);
    }

    QVariant valor(const QString& sql, const QVariantMap& p = {}) { return scalar(database.connection(), sql, p); }
    int cuenta(const QString& sql, const QVariantMap& p = {}) { return valor(sql, p).toInt(); }
    QStringList lineas(const QString& empiezaPor) const
    {
        QStringList r;
        for (const QString& l : importacion.Registro())
            if (l.startsWith(empiezaPor)) r.append(l);
        return r;
    }
    // Keeps the log lines about single rows, so an empty list means that no row was refused or
    // skipped. A run starts a new log, and the lines are therefore those of the last run.
    QStringList filas() const
    {
        QStringList r;
        for (const QString& l : importacion.Registro())
            if (l.startsWith(QLatin1String("Fila "))) r.append(l);
        return r;
    }

    // Must stay above sesion: members are built in the order of declaration, and the session takes
    // this connection.
    TestDatabase database;
    ScriptedDialogs dialogos;
    TContextoSesion sesion{database.connection(), database.connection()};
    TImportacion importacion;
};

// The workbook of the 1,000 customers: heading, codes 1..1000; codes 1..300 exist already.
TEST_F(Importar, MilFilasDeUnLibroXlsxCreanYActualizanClientesDeLaEmpresa)
{
    // Company 2 holds codes 1 to 50 as well, so an update that left out the company would show up
    // in its records.
    for (int empresa : {1, 2})
        for (int c = 1; c <= (empresa == 1 ? 300 : 50); ++c)
            exec(database.connection(),
                 QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF, DESCUENTO, TELEFONO) VALUES (:E, :C, :N, :NIF, 1, '555')"),
                 {{"E", empresa}, {"C", c}, {"N", QStringLiteral("Antiguo %1").arg(c)}, {"NIF", QStringLiteral("X%1").arg(c)}});
    Filas libro = {{QStringLiteral("Código"), QStringLiteral("Nombre"), QStringLiteral("Dto."), QStringLiteral("Caducidad")}};
    // Every fourth code gets a discount of 2.5, which makes 250. Every tenth gets a date whose day
    // lies between 1 and 28 and so exists in January: code 30 gives 30 % 28 + 1 = 3.
    for (int c = 1; c <= 1000; ++c)
        libro.push_back({c, QStringLiteral("Cliente %1").arg(c), c % 4 == 0 ? QVariant(2.5) : QVariant(1),
                         c % 10 == 0 ? QVariant(QDate(2027, 1, c % 28 + 1)) : QVariant()});
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("clientes.xlsx"));
    escribeXlsx(ruta, libro);

    importacion.CargaHoja(LeeHojaCalculo(ruta));
    // The sheet has 1,001 rows with its heading, and the grid has one more.
    ASSERT_EQ(importacion.FilasGrid(), 1002);
    importacion.EstablecePropiedades(1, campo(QStringLiteral("CODIGO"), true));
    importacion.EstablecePropiedades(2, campo(QStringLiteral("NOMBRE")));
    importacion.EstablecePropiedades(3, campo(QStringLiteral("DESCUENTO")));
    importacion.EstablecePropiedades(4, campo(QStringLiteral("FECHACADUCIDADCERTIFICADO")));
    TOpcionesImportacion o;
    o.Destino = QStringLiteral("Clientes");
    // Leaves out the heading, yet the rows keep their sheet numbers: code 1 is logged as Fila 1
    // and code 1000 as Fila 1000.
    o.IgnorarPrimeras = 1;
    ASSERT_TRUE(importacion.Comenzar(sesion, o)) << importacion.Registro().join(QLatin1Char('\n')).toStdString();

    EXPECT_TRUE(filas().isEmpty()) << filas().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1"), 1000);
    // Compares the name with the code of the same record, so a count of 1,000 shows that no row
    // went to another customer.
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1 AND NOMBRE = 'Cliente ' || CODIGO"), 1000);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1 AND DESCUENTO = 2.5"), 250);
    EXPECT_EQ(valor("SELECT FECHACADUCIDADCERTIFICADO FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 30").toDate(), QDate(2027, 1, 3));
    // Updated rows keep what the sheet does not carry; new ones take the destination's defaults.
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO <= 300 AND NIF = 'X' || CODIGO AND TELEFONO = '555'"), 300);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO > 300 AND TIPOIVA = 21 AND FECHAINS = CURRENT_DATE"), 700);
    // The other company's customers under the same codes are untouched.
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 2"), 50);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 2 AND NOMBRE = 'Antiguo ' || CODIGO AND DESCUENTO = 1"), 50);
    EXPECT_EQ(importacion.Registro().first().left(18), QStringLiteral("Comienza Proceso: "));
    EXPECT_EQ(importacion.Registro().at(1), QStringLiteral("Accediendo a los datos actuales."));
    EXPECT_TRUE(importacion.Registro().last().startsWith(QLatin1String("Termina Proceso: ")));
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("Proceso de importación terminado."));
    EXPECT_EQ(dialogos.progressMaximum, 1000);

    // The same sheet again with "Ignorar": every row is logged, nothing changes.
    exec(database.connection(), "UPDATE CLIENTES SET NOMBRE = 'Cambiado' WHERE EMPRESA = 1 AND CODIGO = 7");
    // Code 7 now has a name that differs from the sheet's, which would reveal an unwanted update.
    o.Duplicados = TDuplicados::Ignorar;
    ASSERT_TRUE(importacion.Comenzar(sesion, o));
    ASSERT_EQ(filas().size(), 1000);
    EXPECT_EQ(filas().first(), QStringLiteral("Fila 1: Registro ignorado porque ya existe uno con la misma clave."));
    EXPECT_EQ(filas().last(), QStringLiteral("Fila 1000: Registro ignorado porque ya existe uno con la misma clave."));
    EXPECT_EQ(valor("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 7").toString(), QStringLiteral("Cambiado"));

    // Without creating, rows of unknown codes are logged and left out.
    exec(database.connection(), "DELETE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO > 998");
    // The known codes are updated again, so code 7 gets its sheet name back, while 999 and 1000,
    // just deleted, are logged and not created.
    o.Duplicados = TDuplicados::Cambiar;
    o.Crear = false;
    ASSERT_TRUE(importacion.Comenzar(sesion, o));
    EXPECT_EQ(filas(), (QStringList{"Fila 999: Registro ignorado porque no se permite crear nuevos.",
                                    "Fila 1000: Registro ignorado porque no se permite crear nuevos."}));
    EXPECT_EQ(valor("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 7").toString(), QStringLiteral("Cliente 7"));
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1"), 998);
}

TEST_F(Importar, LosValoresConComillasYSqlSeGuardanComoTexto)
{
    // Pasted into a statement, this text would close the string and start a DELETE, and the NIF
    // below would match every customer. Kept as plain text, the first row finds nobody and creates
    // code 10, and the second finds B2 and renames code 2, which makes 3 records.
    const QString malicioso = QStringLiteral("O'Brien'); DELETE FROM CLIENTES; --");
    const QString nif = QStringLiteral("B' OR '1'='1");
    exec(database.connection(), "INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, NOMBRE) VALUES (1, 1, 'B1', 'Uno')");
    exec(database.connection(), "INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, NOMBRE) VALUES (1, 2, 'B2', 'Dos')");
    importacion.CargaHoja(hoja({{nif, QStringLiteral("10"), malicioso}, {QStringLiteral("B2"), QStringLiteral("2"), malicioso}}));
    importacion.EstablecePropiedades(1, campo(QStringLiteral("NIF"), true));
    importacion.EstablecePropiedades(2, campo(QStringLiteral("CODIGO")));
    importacion.EstablecePropiedades(3, campo(QStringLiteral("NOMBRE")));
    TOpcionesImportacion o;
    o.Destino = QStringLiteral("Clientes");
    ASSERT_TRUE(importacion.Comenzar(sesion, o));
    EXPECT_TRUE(filas().isEmpty()) << filas().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1"), 3);
    EXPECT_EQ(valor("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 10").toString(), malicioso);
    EXPECT_EQ(valor("SELECT NIF FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 10").toString(), nif);
    EXPECT_EQ(valor("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 2").toString(), malicioso);
    EXPECT_EQ(valor("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").toString(), QStringLiteral("Uno"));

    // A record filter whose value reads as SQL matches no record: the rows find nothing.
    o.Filtrar = true;
    o.FiltroCampo = QStringLiteral("NOMBRE");
    o.FiltroOperacion = QStringLiteral("=");
    o.FiltroValor = QStringLiteral("x' OR '1'='1");
    o.Crear = false;
    // Sheet and columns are still those of the run before. Had the filter been read as SQL, the
    // rows would have found their customers and logged nothing.
    ASSERT_TRUE(importacion.Comenzar(sesion, o));
    EXPECT_EQ(filas(), (QStringList{"Fila 0: Registro ignorado porque no se permite crear nuevos.",
                                    "Fila 1: Registro ignorado porque no se permite crear nuevos."}));
}

TEST_F(Importar, LosAcreedoresCreadosSeEncuentranEnLaSiguienteImportacion)
{
    // PROVEEDORES holds suppliers and creditors, told apart by ESACREEDOR. The search for B1 must
    // pass over supplier 5, so the row creates creditor 6 instead of renaming the supplier.
    exec(database.connection(), "INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NIF, NOMBRE, ESACREEDOR) VALUES (1, 5, 'B1', 'Proveedor', 0)");
    importacion.CargaHoja(hoja({{QStringLiteral("B1"), QStringLiteral("6"), QStringLiteral("Acreedor")}}));
    importacion.EstablecePropiedades(1, campo(QStringLiteral("NIF"), true));
    importacion.EstablecePropiedades(2, campo(QStringLiteral("CODIGO")));
    importacion.EstablecePropiedades(3, campo(QStringLiteral("NOMBRE")));
    TOpcionesImportacion o;
    o.Destino = QStringLiteral("Acreedores");
    ASSERT_TRUE(importacion.Comenzar(sesion, o));
    EXPECT_TRUE(filas().isEmpty()) << filas().join(QLatin1Char('\n')).toStdString();
    // The sheet carries three fields and the others are defaults. ESACREEDOR = 1 has to be among
    // them, or the next import would not find the record.
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM PROVEEDORES WHERE EMPRESA = 1 AND CODIGO = 6 AND ESACREEDOR = 1 AND TIPOIVA = 21 "
                     "AND TIPOIMPUESTO = 1 AND TIPORE = 0 AND CLASEIVA = 'GEN' AND PAISCODIGO = 'ES'"), 1);
    EXPECT_EQ(valor("SELECT NOMBRE FROM PROVEEDORES WHERE EMPRESA = 1 AND CODIGO = 5").toString(), QStringLiteral("Proveedor"));

    // The column properties outlast the change of sheet and are not set again. B1 now finds
    // creditor 6 and updates it, so the count stays at 2.
    importacion.CargaHoja(hoja({{QStringLiteral("B1"), QStringLiteral("6"), QStringLiteral("Acreedor nuevo")}}));
    ASSERT_TRUE(importacion.Comenzar(sesion, o));
    EXPECT_TRUE(filas().isEmpty()) << filas().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM PROVEEDORES WHERE EMPRESA = 1"), 2);
    EXPECT_EQ(valor("SELECT NOMBRE FROM PROVEEDORES WHERE EMPRESA = 1 AND CODIGO = 6").toString(), QStringLiteral("Acreedor nuevo"));
    EXPECT_EQ(valor("SELECT NOMBRE FROM PROVEEDORES WHERE EMPRESA = 1 AND CODIGO = 5").toString(), QStringLiteral("Proveedor"));
}

TEST_F(Importar, UnSegundoComienzoDuranteLaImportacionSeRechaza)
{
    // Runs alPaso from inside a progress step, while the import that reports the step is still
    // under way.
    struct Reentrante : ScriptedDialogs {
        std::function<void()> alPaso;
        bool progressStep(int value, const QString& text) override
        {
            // The hook is emptied before it runs, so it fires once, and a step reported from
            // within it cannot call it again.
            if (alPaso) std::exchange(alPaso, nullptr)();
            return ScriptedDialogs::progressStep(value, text);
        }
    } reentrante;  // installed over the fixture's dialogs
    importacion.CargaHoja(hoja({{QStringLiteral("1"), QStringLiteral("Uno")}, {QStringLiteral("2"), QStringLiteral("Dos")}}));
    importacion.EstablecePropiedades(1, campo(QStringLiteral("CODIGO"), true));
    importacion.EstablecePropiedades(2, campo(QStringLiteral("NOMBRE")));
    TOpcionesImportacion o;
    o.Destino = QStringLiteral("Clientes");
    // Starts as true so that the test also fails if the hook did not run.
    bool segunda = true;
    QString aviso;
    reentrante.alPaso = [&] {
        EXPECT_TRUE(importacion.EnCurso());
        segunda = importacion.Comenzar(sesion, o);
        // Read at this point because the outer run leaves its own message pending when it ends.
        aviso = MensajePendienteActual().texto;
    };
    ASSERT_TRUE(importacion.Comenzar(sesion, o));
    EXPECT_FALSE(segunda);
    EXPECT_EQ(aviso, QStringLiteral("Ya hay una importación en curso."));
    EXPECT_FALSE(importacion.EnCurso());
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1"), 2);
    // A single line shows that the refused start neither cleared the log of the running import nor
    // added its own steps to it.
    EXPECT_EQ(importacion.Registro().count(QStringLiteral("Accediendo a los datos actuales.")), 1);
}

TEST_F(Importar, CancelarNoGuardaNada)
{
    exec(database.connection(), "INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Uno')");
    // The first row would rename an existing customer and the other two would add new ones, so the
    // checks below cover both kinds of write.
    importacion.CargaHoja(hoja({{QStringLiteral("1"), QStringLiteral("Cambiado")}, {QStringLiteral("2"), QStringLiteral("Dos")},
                                {QStringLiteral("3"), QStringLiteral("Tres")}}));
    importacion.EstablecePropiedades(1, campo(QStringLiteral("CODIGO"), true));
    importacion.EstablecePropiedades(2, campo(QStringLiteral("NOMBRE")));
    TOpcionesImportacion o;
    o.Destino = QStringLiteral("Clientes");
    dialogos.cancelAtStep = 3;
    EXPECT_FALSE(importacion.Comenzar(sesion, o));
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1"), 1);
    EXPECT_EQ(valor("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 1").toString(), QStringLiteral("Uno"));
    EXPECT_EQ(dialogos.progressEnds, 1);
    EXPECT_TRUE(importacion.Registro().contains(QStringLiteral("Importación cancelada: no se ha guardado ningún cambio.")));
}

TEST_F(Importar, FilasConErroresSeAnotanYLasDemasSeGuardan)
{
    // One sheet with its columns and options, and the outcome expected from them. The check has to
    // give 1, so SELECT COUNT(*) + 1 demands an empty table.
    struct Caso {
        const char* nombre;
        QList<QStringList> filas;
        QList<TPropCol> columnas;
        TOpcionesImportacion opciones;
        QStringList esperado;       // log lines of the rows
        const char* comprobacion;   // a count that must be 1 afterwards
    };
    TOpcionesImportacion clientes;
    clientes.Destino = QStringLiteral("Clientes");
    TOpcionesImportacion conFiltro = clientes;
    conFiltro.Filtrar = true;
    conFiltro.FiltroCampo = QStringLiteral("CODIGO");
    conFiltro.FiltroOperacion = QStringLiteral(">=");
    conFiltro.FiltroValor = QStringLiteral("7");
    conFiltro.CrearConFiltro = true;
    // A column with CopiarClave adds its text to the key, and with CrearConFiltro the value of the
    // filter goes first: 7, 12 and 5 give code 7125, which also meets the filter >= 7.
    TPropCol copia12 = campo(QString());
    copia12.CopiarClave = true;
    TPropCol dosCampos = campo(QStringLiteral("TELEFONO"));
    dosCampos.Campo2 = QStringLiteral("MOVIL");
    // In the first case the empty discount stops row 0 alone, and 1.234,5 is stored as 1234.5. In
    // the fourth, one cell fills both TELEFONO and MOVIL, and dos is refused as a CODIGO. In the
    // last, the sheet asks for company 2 while the session belongs to company 1.
    const QList<Caso> casos = {
        {"decimal vacío y texto con separadores",
         {{"1", "", "Uno"}, {"2", "1.234,5", "Dos"}},
         {campo("CODIGO", true), campo("DESCUENTO"), campo("NOMBRE")},
         clientes,
         {"Fila 0: Ha ocurrido un error: '' no es un valor numérico válido."},
         "SELECT COUNT(*) FROM CLIENTES WHERE CODIGO = 2 AND DESCUENTO = 1234.5 AND NOT EXISTS (SELECT 1 FROM CLIENTES WHERE CODIGO = 1)"},
        {"clave con el valor del filtro delante",
         {{"x", "12", "5", "Nuevo"}},
         {campo("NIF", true), copia12, copia12, campo("NOMBRE")},
         conFiltro,
         {},
         "SELECT COUNT(*) FROM CLIENTES WHERE CODIGO = 7125 AND NIF = 'x' AND NOMBRE = 'Nuevo'"},
        {"campo que el destino no cubre",
         {{"1", "R"}, {"2", "S"}},
         {campo("CODIGO", true), campo("REFERENCIA")},
         clientes,
         {"Fila 0: Ha ocurrido un error: El campo REFERENCIA no existe.", "Fila 1: Ha ocurrido un error: El campo REFERENCIA no existe."},
         "SELECT COUNT(*) + 1 FROM CLIENTES"},
        {"una columna en dos campos y código que no es número",
         {{"1", "600"}, {"dos", "700"}},
         {campo("CODIGO", true), dosCampos},
         clientes,
         {"Fila 1: Ha ocurrido un error: Valor no válido para CODIGO: dos"},
         "SELECT COUNT(*) FROM CLIENTES WHERE CODIGO = 1 AND TELEFONO = '600' AND MOVIL = '600'"},
        {"fila de otra empresa",
         {{"1", "2"}},
         {campo("CODIGO", true), campo("EMPRESA")},
         clientes,
         {"Fila 0: Ha ocurrido un error: No se pueden importar registros de otra empresa."},
         "SELECT COUNT(*) + 1 FROM CLIENTES"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Emptied for each case, since the checks count over the whole table and the cases reuse
        // the same codes.
        exec(database.connection(), "DELETE FROM CLIENTES");
        importacion.CargaHoja(hoja(c.filas));
        for (int i = 0; i < c.columnas.size(); ++i) importacion.EstablecePropiedades(i + 1, c.columnas.at(i));
        // Errors in rows do not make the run fail: Comenzar returns true, and the reasons are
        // found in the log.
        ASSERT_TRUE(importacion.Comenzar(sesion, c.opciones));
        EXPECT_EQ(filas(), c.esperado);
        EXPECT_EQ(cuenta(QString::fromUtf8(c.comprobacion)), 1);
    }
}

TEST_F(Importar, UnaFilaQueLaBaseDeDatosRechazaSeAnotaEnUnaLinea)
{
    // A creditor under a supplier's code, and a customer without a code.
    exec(database.connection(), "INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NIF, ESACREEDOR) VALUES (1, 5, 'P5', 0)");
    importacion.CargaHoja(hoja({{QStringLiteral("A5"), QStringLiteral("5")}, {QStringLiteral("A6"), QStringLiteral("6")}}));
    importacion.EstablecePropiedades(1, campo(QStringLiteral("NIF"), true));
    importacion.EstablecePropiedades(2, campo(QStringLiteral("CODIGO")));
    TOpcionesImportacion o;
    o.Destino = QStringLiteral("Acreedores");
    ASSERT_TRUE(importacion.Comenzar(sesion, o));
    // No creditor has the NIF A5, so a new record is tried under code 5 and collides with the
    // supplier. Row 1 is saved all the same.
    EXPECT_EQ(filas(), QStringList{"Fila 0: Ha ocurrido un error: Ya existe un registro con esos datos."});
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM PROVEEDORES WHERE CODIGO = 6 AND NIF = 'A6' AND ESACREEDOR = 1"), 1);

    importacion.CargaHoja(hoja({{QStringLiteral("B1"), QStringLiteral("Sin código")}}));
    // Column 1 keeps NIF as its search field from the first part. Replacing CODIGO in column 2
    // leaves the new customer without a code.
    importacion.EstablecePropiedades(2, campo(QStringLiteral("NOMBRE")));
    o.Destino = QStringLiteral("Clientes");
    ASSERT_TRUE(importacion.Comenzar(sesion, o));
    ASSERT_EQ(filas().size(), 1);
    EXPECT_TRUE(filas().first().startsWith(QLatin1String("Fila 0: Ha ocurrido un error: "))) << filas().first().toStdString();
    // A database message can span several lines, but the log gives a row one entry without line
    // breaks.
    EXPECT_FALSE(filas().first().contains(QLatin1Char('\n')));
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES"), 0);
}

TEST_F(Importar, SinColumnasDeBusquedaOFiltroIncompletoNoSeHaceNada)
{
    importacion.CargaHoja(hoja({{QStringLiteral("1")}}));
    importacion.EstablecePropiedades(1, campo(QStringLiteral("CODIGO")));
    TOpcionesImportacion o;
    o.Destino = QStringLiteral("Clientes");
    // The cause of each refusal is removed before the next is provoked: the column becomes a
    // search column, then the filter is switched off, then the destination is cleared. Otherwise
    // an earlier check could answer in place of the one under test.
    EXPECT_FALSE(importacion.Comenzar(sesion, o));
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("No se pueden importar datos si no indica campos de búsqueda."));
    importacion.EstablecePropiedades(1, campo(QStringLiteral("CODIGO"), true));
    o.Filtrar = true;
    EXPECT_FALSE(importacion.Comenzar(sesion, o));
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("Debe especificar una expresión correcta para el filtro"));
    o.Filtrar = false;
    o.Destino.clear();
    EXPECT_FALSE(importacion.Comenzar(sesion, o));
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("Error interno: No se ha asignado TblDestino."));
    // Even without a destination, the log is closed with its end line.
    EXPECT_TRUE(importacion.Registro().last().startsWith(QLatin1String("Termina Proceso: ")));
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM CLIENTES"), 0);
}

TEST_F(Importar, FiltrosDeColumnasYTextoDeCabecera)
{
    importacion.CargaHoja(hoja({{"A", "x"}, {"B", "x"}, {"A", "y"}}));
    TPropCol p = campo(QStringLiteral("NOMBRE"));
    p.Campo2 = QStringLiteral("RAZONSOCIAL");
    p.Busqueda = true;
    p.CopiarClave = true;
    p.Filtrar = true;
    p.Filtro = QStringLiteral("A");
    // The fields come first, then a mark for each option that is set, joined by semicolons. Empty
    // parts leave no stray separator, as the two texts below show.
    EXPECT_EQ(TextoCabeceraColumna(p), QStringLiteral("NOMBRE;RAZONSOCIAL;*B*;*CC*;*F=\"A\"*"));
    EXPECT_EQ(TextoCabeceraColumna(TPropCol{}), QString());
    TPropCol solo;
    solo.Filtrar = true;
    solo.Filtro = QStringLiteral("x");
    EXPECT_EQ(TextoCabeceraColumna(solo), QStringLiteral("*F=\"x\"*"));
    importacion.EstablecePropiedades(1, p);
    importacion.EstablecePropiedades(2, solo);
    // The filters of both columns must hold. Row 1 is A, x and passes; row 2 fails on B in column
    // 1, and row 3 on y in column 2.
    EXPECT_TRUE(importacion.FilaPasaFiltros(1));
    EXPECT_FALSE(importacion.FilaPasaFiltros(2));
    EXPECT_FALSE(importacion.FilaPasaFiltros(3));
    // A new sheet keeps the properties but every row passes until they are confirmed again.
    importacion.CargaHoja(hoja({{"B", "y", "z"}}));
    EXPECT_EQ(importacion.Propiedades(1), p);
    // With the old filters in force, this row would fail twice, on B and on y.
    EXPECT_TRUE(importacion.FilaPasaFiltros(1));
    // Three columns in the sheet and one more in the grid.
    EXPECT_EQ(importacion.ColumnasGrid(), 4);
}

TEST(TextoANumero, ConvierteConLosSeparadoresDelIdioma)
{
    // The point groups thousands and the comma marks the decimals, so this is 1234.5 and not
    // 1.2345.
    EXPECT_DOUBLE_EQ(TextoANumero(QStringLiteral("1.234,5")), 1234.5);
    EXPECT_DOUBLE_EQ(TextoANumero(QStringLiteral("-0,25")), -0.25);
    EXPECT_DOUBLE_EQ(TextoANumero(QStringLiteral("7")), 7);
    // Text that is not a number raises an error instead of counting as 0, and that includes the
    // empty text. 1,2,3 fails because it has two commas.
    for (const char* malo : {"", "abc", "1,2,3"}) EXPECT_THROW(TextoANumero(QString::fromUtf8(malo)), EVelmora) << malo;
}

} // namespace
