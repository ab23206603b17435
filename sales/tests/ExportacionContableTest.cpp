// The accounting export over a real database: the three spreadsheets unzipped and their cells
// read back from content.xml.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "sales/ExportacionContable.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/XlsxSheet.h"

using namespace Qt::StringLiterals;

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A blank cell and a default-built Celda are the same: both strings empty. The tests use that to
// check that a column was left unfilled.
struct Celda {
    QString tipo;   // "string", "float" or empty
    QString valor;  // office:value of numbers, the paragraph of texts
};

// The first table of an ODS file: rows of cells with repeated cells spread out.
struct Hoja {
    QString nombre;
    QString mimetype;
    QList<QList<Celda>> filas;
    // Reads a cell by zero-based row and column letters, so celda(0, "AE") is index 30 of the
    // first row. Past the end of the rows or of that row it returns an empty Celda, so a short row
    // reads like one with blank cells. The row must not be negative and the column must be valid
    // letters, because IndiceColumna answers -1 for other text.
    Celda celda(int fila, const char* columna) const
    {
        const int c = sales::IndiceColumna(QString::fromLatin1(columna));
        // The row is tested first because the column test reads that row's size.
        if (fila >= filas.size() || c >= filas.at(fila).size()) return {};
        return filas.at(fila).at(c);
    }
    QString v(int fila, const char* columna) const { return celda(fila, columna).valor; }
    QString t(int fila, const char* columna) const { return celda(fila, columna).tipo; }
    // Rows with at least one value.
    int filasConDatos() const
    {
        int n = 0;
        for (const auto& f : filas)
            for (const Celda& c : f)
                if (!c.tipo.isEmpty()) {
                    // One typed cell is enough. The break leaves only the inner loop, so a row
                    // counts once however many cells it has.
                    ++n;
                    break;
                }
        return n;
    }
};

// Makes one forward pass over content.xml. A row tag opens a new list, a cell tag adds to the last
// list, and a paragraph inside a text cell fills in its value. Only repeated columns are spread
// out; a row element gives one entry in filas.
Hoja leeOds(const QString& ruta)
{
    Hoja h;
    h.mimetype = QString::fromLatin1(testsupport::zipMember(ruta, "mimetype"));
    QXmlStreamReader x(testsupport::zipMember(ruta, "content.xml"));
    // The cell whose text is still awaited, null outside a cell. It points into the list's own
    // storage, which a later append may move, so it is set again after the cells are added and
    // cleared at the cell's end tag.
    Celda* actual = nullptr;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.qualifiedName() == u"table:table"_s && h.nombre.isEmpty()) h.nombre = x.attributes().value(u"table:name"_s).toString();
            else if (x.qualifiedName() == u"table:table-row"_s) h.filas.append(QList<Celda>());
            else if (x.qualifiedName() == u"table:table-cell"_s) {
                const auto a = x.attributes();
                // Without the attribute the cell stands for one column. Spreading out the repeats
                // keeps list index and column letter in step: a cell repeated 3 times after A
                // fills B, C and D.
                const int n = a.hasAttribute(u"table:number-columns-repeated"_s) ? a.value(u"table:number-columns-repeated"_s).toInt() : 1;
                // Numbers carry their raw value in the attribute, such as 50.5. For a text cell
                // that attribute is missing, so valor starts empty and is set from the paragraph.
                Celda c{a.value(u"office:value-type"_s).toString(), a.value(u"office:value"_s).toString()};
                for (int i = 0; i < n; ++i) h.filas.last().append(c);
                actual = &h.filas.last().last();
            } else if (x.qualifiedName() == u"text:p"_s && actual && actual->tipo == u"string"_s)
                actual->valor = x.readElementText();
        } else if (x.isEndElement() && x.qualifiedName() == u"table:table-cell"_s)
            actual = nullptr;
    }
    // The loop also ends on malformed XML, since atEnd() is true after an error. The check is not
    // fatal, so the rows read so far are still returned.
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return h;
}

// GoogleTest builds a new fixture object for each TEST_F, so the settings, the session and the
// temporary folder are not shared between tests.
class ExportacionContable : public ::testing::Test {
protected:
    // Prepares company 1 with accounts of 8 digits and two customers. Code 15 fits the width after
    // 430, while 123456 makes nine digits and does not. The first has its address and tax fields
    // filled in, the second little more than its names.
    void SetUp() override
    {
        exec(u"INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"_s);
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.EmpresaExportNivelDesglose = 8;
        sesion.EstableceEmpresa(empresa);
        exec(u"INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, TIPOVIA, DIRECCION, NUMERO, CODPOSTAL, LOCALIDAD, "
             "PROVINCIA, TELEFONO, FAX, TIPOIVA, TIPORE) VALUES (1, 15, 'Naranjas', 'Naranjas del Túria SL', 'B46111111', 'C/', "
             "'Mayor', 5, '46001', 'Valencia', 'Valencia', '961000000', '961000001', 21, 5.2)"_s);
        exec(u"INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 123456, 'Largo', 'Código largo SA')"_s);
        // The closing slash lets the tests append a file name directly.
        carpeta = dir.path() + u"/"_s;
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    // Adds an invoice whose subtotal is also its tax base and total, with no tax amount. The
    // discount is a percentage, and the due date falls 30 days after the invoice date. Both
    // amounts must be text that Currency::parse accepts, because the result is dereferenced
    // unchecked.
    void factura(int ano, const char* serie, int numero, const QDate& fecha, int cliente, const char* subtotal, const char* descuento,
                 const char* pagado)
    {
        // The date is stored with a time of 10:30, so the export has to drop the time to give a
        // text such as 05/03/2024.
        exec(u"INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, SUBTOTAL, DESCUENTO, BASEIMPONIBLE, TIPOIVA1, "
             "IVA1, TOTAL, PAGADO, FECHAVENCIMIENTO) VALUES (1, :A, :S, :N, :F, :C, :ST, :D, :ST, 21, 0, :ST, :P, :V)"_s,
             {{"A", ano}, {"S", QString::fromLatin1(serie)}, {"N", numero}, {"F", QDateTime(fecha, QTime(10, 30))}, {"C", cliente},
              {"ST", QVariant::fromValue(*Currency::parse(subtotal))}, {"D", QVariant::fromValue(*Currency::parse(descuento))},
              {"P", QString::fromLatin1(pagado)}, {"V", fecha.addDays(30)}});
    }
    // Adds a line of 2.5 units at 40, which makes 100. The code also serves as the line's order.
    void linea(int ano, const char* serie, int numero, int codigo, const char* concepto)
    {
        exec(u"INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, IMPORTE, TIPOIVA) "
             "VALUES (1, :A, :S, :N, :C, :C, :X, 2.5, 40, 100, 21)"_s,
             {{"A", ano}, {"S", QString::fromLatin1(serie)}, {"N", numero}, {"C", codigo}, {"X", QString::fromUtf8(concepto)}});
    }
    // Covers the whole of 2024. The year is a QVariant so that a test can pass a null one.
    sales::TParametrosContasol parametros(const QVariant& ano = 2024) const
    {
        sales::TParametrosContasol p;
        p.ano = ano;
        p.desde = QDate(2024, 1, 1);
        p.hasta = QDate(2024, 12, 31);
        p.carpeta = carpeta;
        return p;
    }
    // Returns the message of the EVelmora thrown, or an empty string if the export succeeds. Other
    // exceptions pass through and fail the test.
    QString exportaConError(const sales::TParametrosContasol& p)
    {
        try {
            sales::ExportaContasol(sesion, p);
        } catch (const EVelmora& e) {
            return e.message();
        }
        return {};
    }
    // Hidden files are listed too, so a leftover temporary file would break the exact comparisons.
    // Subfolders are left out.
    QStringList ficheros() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name); }

    // Must stay declared before sesion, which takes its connections from it while being built.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    QTemporaryDir dir;
    QString carpeta;
};

TEST(ExportacionContableTextos, CuentasColumnasYFechas)
{
    // The separator is replaced by as many zeros as the width needs: 430,15 has five digits, so
    // three zeros make 43000015. The text comes back unchanged when it is too long, has nothing
    // before the separator or lacks the given separator. With a width of 0 the separator is simply
    // removed.
    const struct {
        const char* texto;
        int digitos;
        char separador;
        const char* esperado;
    } cuentas[] = {
        {"430,15", 8, ',', "43000015"},    {"430,5", 10, ',', "4300000005"}, {"430,123456", 8, ',', "430123456"},
        {"430,12345", 8, ',', "43012345"}, {",15", 8, ',', ",15"},           {"43015", 8, ',', "43015"},
        {"430,15", 8, '.', "430,15"},      {"430.15", 8, '.', "43000015"},   {"430,15", 0, ',', "43015"},
    };
    for (const auto& c : cuentas)
        EXPECT_EQ(sales::CompletaSubcuenta(QString::fromLatin1(c.texto), c.digitos, QLatin1Char(c.separador)), QString::fromLatin1(c.esperado))
            << c.texto << " " << c.digitos;

    // Letters count as in a spreadsheet: AA follows Z at 26, and AR is 26 + 17 = 43. Lower case is
    // accepted; empty text or a digit gives -1.
    const struct {
        const char* columna;
        int indice;
    } columnas[] = {{"A", 0}, {"Z", 25}, {"AA", 26}, {"AE", 30}, {"AR", 43}, {"ae", 30}, {"v", 21}, {"", -1}, {"A1", -1}};
    for (const auto& c : columnas) EXPECT_EQ(sales::IndiceColumna(QString::fromLatin1(c.columna)), c.indice) << c.columna;

    // Day and month are padded to two digits and the year to four. An invalid date gives empty
    // text.
    EXPECT_EQ(sales::FechaTexto(QDate(2024, 3, 5)), u"05/03/2024"_s);
    EXPECT_EQ(sales::FechaTexto(QDate(987, 12, 31), u'-'), u"31-12-0987"_s);
    EXPECT_EQ(sales::FechaTexto(QDate()), QString());
}

TEST_F(ExportacionContable, TresFicherosConSusCeldas)
{
    factura(2024, "A", 1, QDate(2024, 3, 5), 15, "200", "10", "T");
    factura(2024, "B", 1, QDate(2024, 4, 1), 123456, "50.5", "0", "F");
    factura(2024, "R", 3, QDate(2024, 5, 1), 15, "-20", "0", "F");
    // If this one were counted, Z would be a fourth series and the export would be refused.
    factura(2023, "Z", 9, QDate(2023, 6, 1), 15, "1", "0", "F");   // another year, another series
    linea(2024, "A", 1, 1, "Transporte Valencia-Madrid");
    linea(2024, "A", 1, 2, "Peaje");
    linea(2024, "B", 1, 1, "Almacenaje");
    // A file of that name is replaced.
    QFile viejo(carpeta + u"CLI.ods"_s);
    ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
    viejo.write("viejo");
    viejo.close();

    sales::ExportaContasol(sesion, parametros());
    EXPECT_EQ(ficheros(), (QStringList{u"CLI.ods"_s, u"FAC.ods"_s, u"LFA.ods"_s}));

    const Hoja cli = leeOds(carpeta + u"CLI.ods"_s);
    EXPECT_EQ(cli.mimetype, u"application/vnd.oasis.opendocument.spreadsheet"_s);
    EXPECT_EQ(cli.nombre, u"Clientes"_s);
    ASSERT_EQ(cli.filasConDatos(), 2);
    // Columns A to AR, the last at index 43.
    ASSERT_EQ(cli.filas.at(0).size(), 44);
    EXPECT_EQ(cli.v(0, "A"), u"43000015"_s);
    EXPECT_EQ(cli.t(0, "A"), u"string"_s);
    EXPECT_EQ(cli.v(0, "B"), u"Naranjas del Túria SL"_s);
    EXPECT_EQ(cli.v(0, "C"), u"B46111111"_s);
    EXPECT_EQ(cli.v(0, "D"), u"C/"_s);
    EXPECT_EQ(cli.v(0, "E"), u"Mayor"_s);
    EXPECT_EQ(cli.v(0, "F"), u"5"_s);
    EXPECT_EQ(cli.t(0, "F"), u"string"_s);
    EXPECT_EQ(cli.v(0, "G"), u"46001"_s);
    EXPECT_EQ(cli.v(0, "K"), u"961000001"_s);
    EXPECT_EQ(cli.v(0, "W"), u"21"_s);
    // The surcharge rate is read back with a decimal comma, unlike the invoice amounts, which keep
    // the point.
    EXPECT_EQ(cli.v(0, "X"), u"5,2"_s);
    EXPECT_EQ(cli.v(0, "AE"), u"Naranjas"_s);
    EXPECT_EQ(cli.t(0, "L"), QString());   // unlisted columns stay empty
    EXPECT_EQ(cli.v(1, "A"), u"430123456"_s);   // too long for 8 digits: no zeros

    const Hoja fac = leeOds(carpeta + u"FAC.ods"_s);
    EXPECT_EQ(fac.nombre, u"Facturas"_s);
    ASSERT_EQ(fac.filasConDatos(), 3);
    // Columns A to V, the last at index 21.
    ASSERT_EQ(fac.filas.at(0).size(), 22);
    // Row order by series, then number; series index by place in the year's series.
    const struct {
        // The series is its position, so A, B and R become 1, 2 and 3. Paid T and F become 1 and
        // 0. The discount here is the amount: 10 percent of 200 is 20, while column U keeps the
        // percentage.
        const char *numero, *serie, *fecha, *cuenta, *subtotal, *pagado, *descuento;
    } esperadas[] = {
        {"1", "1", "05/03/2024", "43000015", "200", "1", "20"},
        {"1", "2", "01/04/2024", "430123456", "50.5", "0", "0"},
        {"3", "3", "01/05/2024", "43000015", "-20", "0", "0"},
    };
    for (int i = 0; i < 3; ++i) {
        const auto& e = esperadas[i];
        EXPECT_EQ(fac.v(i, "A"), QString::fromLatin1(e.numero)) << i;
        EXPECT_EQ(fac.t(i, "A"), u"float"_s) << i;
        EXPECT_EQ(fac.v(i, "B"), QString::fromLatin1(e.serie)) << i;
        EXPECT_EQ(fac.v(i, "C"), QString::fromLatin1(e.fecha)) << i;
        EXPECT_EQ(fac.t(i, "C"), u"string"_s) << i;
        EXPECT_EQ(fac.v(i, "D"), QString::fromLatin1(e.cuenta)) << i;
        EXPECT_EQ(fac.v(i, "E"), QString::fromLatin1(e.subtotal)) << i;
        EXPECT_EQ(fac.v(i, "R"), QString::fromLatin1(e.pagado)) << i;
        EXPECT_EQ(fac.v(i, "V"), QString::fromLatin1(e.descuento)) << i;
        EXPECT_EQ(fac.v(i, "F"), u"21"_s) << i;
        EXPECT_EQ(fac.t(i, "N"), QString()) << i;
    }
    EXPECT_EQ(fac.v(0, "U"), u"10"_s);
    EXPECT_EQ(fac.v(0, "T"), u"200"_s);
    // 5 March plus the 30 days added by factura.
    EXPECT_EQ(fac.v(0, "Q"), u"04/04/2024"_s);

    const Hoja lfa = leeOds(carpeta + u"LFA.ods"_s);
    EXPECT_EQ(lfa.nombre, u"Detalle de facturas"_s);
    ASSERT_EQ(lfa.filasConDatos(), 3);   // invoice 1 of A and of B: each line once, under its own series
    // Invoice number, series position, line code and concept. Peaje and Almacenaje both belong to
    // an invoice numbered 1, and only the series tells them apart.
    const char* lineas[][4] = {{"1", "1", "1", "Transporte Valencia-Madrid"}, {"1", "1", "2", "Peaje"}, {"1", "2", "1", "Almacenaje"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lfa.v(i, "A"), QString::fromLatin1(lineas[i][0])) << i;
        EXPECT_EQ(lfa.v(i, "B"), QString::fromLatin1(lineas[i][1])) << i;
        EXPECT_EQ(lfa.v(i, "C"), QString::fromLatin1(lineas[i][2])) << i;
        EXPECT_EQ(lfa.v(i, "E"), QString::fromUtf8(lineas[i][3])) << i;
        EXPECT_EQ(lfa.v(i, "D"), u"2.5"_s) << i;
        EXPECT_EQ(lfa.v(i, "F"), u"40"_s) << i;
        EXPECT_EQ(lfa.v(i, "G"), u"100"_s) << i;
    }
}

// Without invoices to export, the two invoice files are still written, each with a named but empty
// table, and the customers come out in full.
TEST_F(ExportacionContable, SinAnoOFueraDeRangoSoloClientes)
{
    factura(2024, "A", 1, QDate(2024, 3, 5), 15, "200", "10", "T");
    linea(2024, "A", 1, 1, "Transporte");
    auto fueraDeRango = parametros();
    fueraDeRango.desde = QDate(2025, 1, 1);
    fueraDeRango.hasta = QDate(2025, 12, 31);
    // Each case changes one thing: the first has a null year with dates that cover the invoice,
    // the second keeps 2024 but moves the dates to 2025. The second run writes over the files of
    // the first.
    for (const auto& p : {parametros(QVariant(QMetaType(QMetaType::Int))), fueraDeRango}) {
        sales::ExportaContasol(sesion, p);
        EXPECT_EQ(leeOds(carpeta + u"CLI.ods"_s).filasConDatos(), 2);
        for (const char* f : {"FAC.ods", "LFA.ods"}) {
            const Hoja h = leeOds(carpeta + QString::fromLatin1(f));
            EXPECT_EQ(h.filasConDatos(), 0) << f;
            EXPECT_FALSE(h.nombre.isEmpty()) << f;
        }
    }
}

TEST_F(ExportacionContable, CuartaSerieYCarpetaQueNoExiste)
{
    // One series more than the three allowed.
    for (const char* s : {"A", "B", "C", "D"}) factura(2024, s, 1, QDate(2024, 3, 5), 15, "10", "0", "F");
    // An older FAC.ods stays as it was: nothing is half written.
    QFile viejo(carpeta + u"FAC.ods"_s);
    ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
    viejo.write("viejo");
    viejo.close();
    EXPECT_EQ(exportaConError(parametros()), u"No se pueden exportar las facturas porque Contasol soporta un máximo de tres series."_s);
    // The customers are written before the series are refused, so CLI.ods is there and LFA.ods is
    // not.
    EXPECT_EQ(ficheros(), (QStringList{u"CLI.ods"_s, u"FAC.ods"_s}));
    EXPECT_EQ(leeOds(carpeta + u"CLI.ods"_s).filasConDatos(), 2);
    QFile f(carpeta + u"FAC.ods"_s);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("viejo"));

    // The four series are still in the database, so getting this message shows that the folder is
    // checked before them.
    auto p = parametros();
    p.carpeta = dir.path() + u"/no/existe"_s;
    EXPECT_TRUE(exportaConError(p).contains(u"No existe la carpeta de destino"_s));
}

// A destination that is empty, relative or read-only is refused before any file is written.
TEST_F(ExportacionContable, CarpetaVaciaRelativaOSinPermisoSeRechazaSinEscribir)
{
    factura(2024, "A", 1, QDate(2024, 3, 5), 15, "10", "0", "F");
    const QString soloLectura = dir.path() + u"/solo-lectura"_s;
    ASSERT_TRUE(QDir().mkpath(soloLectura));
    // Reading and entering stay allowed, so the folder can still be listed at the end.
    ASSERT_TRUE(QFile::setPermissions(soloLectura, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool root = QFileInfo(soloLectura).isWritable();   // root writes anywhere
    const struct {
        // An empty texto marks a case to skip, which happens when the read-only folder turns out
        // to be writable.
        QString carpeta, texto;
    } casos[] = {
        {QString(), u"Indique la carpeta donde guardar los ficheros de Contasol."_s},
        {u"  "_s, u"Indique la carpeta donde guardar los ficheros de Contasol."_s},
        {u"exportacion/"_s, u"La carpeta de destino exportacion/ debe indicarse completa, desde la raíz."_s},
        {soloLectura, root ? QString() : u"No se puede escribir en la carpeta %1."_s.arg(soloLectura)},
    };
    const QString cwd = QDir::currentPath();
    // Makes the relative path resolve inside the temporary folder, away from the directory the
    // tests were started in. The working directory belongs to the whole process, so it is put back
    // after the loop.
    QDir::setCurrent(dir.path());
    for (const auto& c : casos) {
        if (c.texto.isEmpty()) continue;
        SCOPED_TRACE(c.carpeta.toStdString());
        auto p = parametros();
        p.carpeta = c.carpeta;
        EXPECT_EQ(exportaConError(p), c.texto);
    }
    QDir::setCurrent(cwd);
    // Gives back write permission so that the temporary folder's clean-up can delete whatever is
    // inside.
    QFile::setPermissions(soloLectura, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ficheros(), QStringList()) << "se ha escrito algún fichero";
    EXPECT_TRUE(QDir(soloLectura).entryList(QDir::Files).isEmpty());
}

} // namespace
