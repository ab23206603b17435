/*
 * Checks that LeeHojaCalculo turns .xls, .xlsx and .ods books into a rectangular grid of texts,
 * and that it answers unusable or oversized input with EVelmora. Apart from one stored .xls book,
 * the inputs are written to a temporary folder and then read back by path. The largest sheets go
 * through Generado, generaMiembro and escribeXlsxGenerado, which hand libzip the bytes on request,
 * so that the test does not hold them itself. The closing test checks the number and date formats
 * without a book.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <zip.h>
#include <functional>

#include "base/Excepciones.h"
#include "core/HojaCalculo.h"
#include "core/tests/ImportarPrueba.h"

using namespace importarprueba;
using namespace Qt::StringLiterals;

namespace {

QStringList fila(const THojaCalculo& h, int r)
{
    return h.celdas.at(r);
}

TEST(HojaCalculo, LeeElLibroXlsDeLaPrimeraHoja)
{
    const THojaCalculo h = LeeHojaCalculo(QStringLiteral(VELMORA_SOURCE_DIR "/core/tests/data/importar.xls"));
    ASSERT_EQ(h.filas, 4);
    ASSERT_EQ(h.columnas, 4);
    EXPECT_EQ(fila(h, 0), (QStringList{"CODIGO", "NOMBRE", "DESCUENTO", "CADUCIDAD"}));
    // Numbers arrive with a decimal comma and no thousands separator, dates as dd/mm/yyyy. A blank
    // cell becomes an empty text, so the row keeps its four columns.
    EXPECT_EQ(fila(h, 1), (QStringList{"11", "Transportes Ñandú", "1234,5", "05/03/2024"}));
    EXPECT_EQ(fila(h, 2), (QStringList{"12", "O'Brien \"SL\"", "7", ""}));
    EXPECT_EQ(fila(h, 3), (QStringList{"13", "", "0,25", "31/12/2025"}));
}

TEST(HojaCalculo, LeeElLibroXlsxHastaLaUltimaCeldaUsada)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("libro.xlsx"));
    // The last row has a value in its fifth column, so the grid becomes 5 by 5 and the shorter
    // rows are padded. The empty fourth row must stay as a row, or the last text would move up
    // from index 4 to 3.
    Filas filas = {
        {QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("IMPORTE"), QStringLiteral("FECHA")},
        {1, QStringLiteral("Ñandú & <Cía>"), 1234.5, QDate(2024, 2, 29)},
        {2, QVariant(), -0.125, QVariant()},
        {},
        {QVariant(), QVariant(), QVariant(), QVariant(), QStringLiteral("última")},
    };
    escribeXlsx(ruta, filas);
    const THojaCalculo h = LeeHojaCalculo(ruta);
    ASSERT_EQ(h.filas, 5);
    ASSERT_EQ(h.columnas, 5);
    EXPECT_EQ(fila(h, 1), (QStringList{"1", "Ñandú & <Cía>", "1234,5", "29/02/2024", ""}));
    EXPECT_EQ(fila(h, 2), (QStringList{"2", "", "-0,125", "", ""}));
    EXPECT_EQ(fila(h, 3), QStringList(5, QString()));
    EXPECT_EQ(h.celda(4, 4), QStringLiteral("última"));
}

// Shown texts and stored values differ, 21,00 against 21 and 01/07/23 against 2023-07-01, so the
// test can tell which of the two is read. Blank runs are stored as repetition counts, such as
// 1,048,570 rows of 1,024 cells at the end. The heading sits inside table-header-rows, and the
// second sheet must not be read.
const char* const kContenidoOds = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">
<office:body><office:spreadsheet>
<table:table table:name="Datos">
  <table:table-column table:number-columns-repeated="1024"/>
  <table:table-header-rows>
  <table:table-row><table:table-cell office:value-type="string"><text:p>CODIGO</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>NOMBRE</text:p></table:table-cell>
    <table:table-cell table:number-columns-repeated="1022"/></table:table-row>
  </table:table-header-rows>
  <table:table-row><table:table-cell office:value-type="float" office:value="21"><text:p>21,00</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Dos<text:s text:c="2"/>blancos <text:span>y span</text:span></text:p></table:table-cell>
    <table:table-cell office:value-type="date" office:date-value="2023-07-01"><text:p>01/07/23</text:p></table:table-cell>
  </table:table-row>
  <table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="2"
    office:value-type="float" office:value="3.5"><text:p>3,5</text:p></table:table-cell></table:table-row>
  <table:table-row table:number-rows-repeated="1048570"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>
</table:table>
<table:table table:name="Otra"><table:table-row><table:table-cell office:value-type="string"><text:p>no</text:p></table:table-cell></table:table-row></table:table>
</office:spreadsheet></office:body></office:document-content>)";

TEST(HojaCalculo, LeeLaHojaOdsSinDesplegarLasRepeticionesVacias)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("libro.ods"));
    escribeZip(ruta, {{"mimetype", QByteArray("application/vnd.oasis.opendocument.spreadsheet")},
                      {"content.xml", QByteArray(kContenidoOds)}});
    const THojaCalculo h = LeeHojaCalculo(ruta);
    // The four rows are the heading, the row of 21 and the row of 3,5 counted twice; the closing
    // blank run adds none. The width of 3 comes from the date, the rightmost cell with content,
    // not from the 1,024 declared columns.
    ASSERT_EQ(h.filas, 4);
    ASSERT_EQ(h.columnas, 3);
    EXPECT_EQ(fila(h, 0), (QStringList{"CODIGO", "NOMBRE", ""}));
    // text:s with a count of 2 gives two spaces, and the text inside text:span joins the
    // paragraph's.
    EXPECT_EQ(fila(h, 1), (QStringList{"21", "Dos  blancos y span", "01/07/2023"}));
    EXPECT_EQ(fila(h, 2), (QStringList{"3,5", "3,5", ""}));
    EXPECT_EQ(fila(h, 3), (QStringList{"3,5", "3,5", ""}));
}

TEST(HojaCalculo, RechazaLoQueNoEsUnLibro)
{
    QTemporaryDir dir;
    struct Caso {
        const char* nombre;
        QByteArray contenido;
    };
    const Caso casos[] = {
        {"texto.xls", QByteArray("CODIGO;NOMBRE\n1;A\n")},
        {"vacio.xlsx", QByteArray()},
        {"roto.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + " truncado"},
    };
    for (const Caso& c : casos) {
        QFile f(dir.filePath(QString::fromLatin1(c.nombre)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.contenido);
        // Closed before the read, as QFile buffers its writes and the reader opens the file by
        // name.
        f.close();
        EXPECT_THROW(LeeHojaCalculo(f.fileName()), EVelmora) << c.nombre;
    }
    const QString zip = dir.filePath(QStringLiteral("otro.zip"));
    // Being a valid zip is not enough without the members of a workbook.
    escribeZip(zip, {{"leeme.txt", QByteArray("hola")}});
    EXPECT_THROW(LeeHojaCalculo(zip), EVelmora);
    EXPECT_THROW(LeeHojaCalculo(dir.filePath(QStringLiteral("no-existe.xlsx"))), EVelmora);
}

TEST(HojaCalculo, RechazaUnaHojaDemasiadoGrande)
{
    // A single cell far away would make a grid of billions of cells.
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("lejos.ods"));
    // The x lies in row 1,000,001 and column 16,001, which makes about 16 billion cells. Blank
    // repetitions can be dropped at the end of a sheet, but these stand before a used cell and so
    // count towards the grid.
    const QByteArray contenido = QByteArray(R"(<?xml version="1.0"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">
<office:body><office:spreadsheet><table:table>
<table:table-row table:number-rows-repeated="1000000"><table:table-cell/></table:table-row>
<table:table-row><table:table-cell table:number-columns-repeated="16000"/><table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document-content>)");
    escribeZip(ruta, {{"content.xml", contenido}});
    EXPECT_THROW(LeeHojaCalculo(ruta), EVelmora);
}

// A zip member made as it is compressed: prefix, the unit so many times, suffix; never whole in memory.
struct Generado {
    QByteArray prefijo, unidad, sufijo;
    qint64 veces = 0;
    qint64 pos = 0;
    // With a prefix of 3 bytes, a unit of 4 repeated 5 times and a suffix of 2, the total is 3 +
    // 20 + 2 = 25.
    qint64 total() const { return prefijo.size() + unidad.size() * veces + sufijo.size(); }
};

// libzip calls this with the Generado as estado. The result depends on the command: 0 for success,
// the size of the structure for STAT, the bytes written for READ, a bitmap for SUPPORTS and -1 for
// a command not handled here.
zip_int64_t generaMiembro(void* estado, void* datos, zip_uint64_t tamano, zip_source_cmd_t orden)
{
    auto* g = static_cast<Generado*>(estado);
    switch (orden) {
    // Rewinds, so that opening the same source again gives the same bytes from the start.
    case ZIP_SOURCE_OPEN: g->pos = 0; return 0;
    case ZIP_SOURCE_CLOSE: case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(datos);
        zip_stat_init(st);
        st->size = zip_uint64_t(g->total());
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_READ: {
        char* out = static_cast<char*>(datos);
        zip_uint64_t hechos = 0;
        const qint64 cuerpo = g->unidad.size() * g->veces;
        // Stops when the buffer is full or the member ends. pos carries over to the next call, and
        // a call at the end returns 0, which libzip takes as the end of the data.
        while (hechos < tamano && g->pos < g->total()) {
            const qint64 p = g->pos;
            char c;
            // With a prefix of 3 bytes and a unit of 4, position 9 is byte (9 - 3) % 4 = 2 of the
            // unit. An empty unit makes cuerpo 0, so the branch with the modulo is not reached.
            if (p < g->prefijo.size()) c = g->prefijo[p];
            else if (p < g->prefijo.size() + cuerpo) c = g->unidad[(p - g->prefijo.size()) % g->unidad.size()];
            else c = g->sufijo[p - g->prefijo.size() - cuerpo];
            out[hechos++] = c;
            ++g->pos;
        }
        return zip_int64_t(hechos);
    }
    case ZIP_SOURCE_SUPPORTS:
        // The -1 ends the variable argument list. No seek command is offered, so libzip has to
        // read from start to end.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_FREE, -1);
    default: return -1;
    }
}

// An .xlsx whose first sheet is the generated member; the rest as small as a workbook can be.
void escribeXlsxGenerado(const QString& ruta, Generado& hoja)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(ruta).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(z);
    // Static, because zip_source_buffer keeps the pointer without copying and the 0 leaves the
    // memory with the caller; the bytes must last until zip_close.
    static const QByteArray libro(R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="H" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    static const QByteArray rels(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)");
    ASSERT_GE(zip_file_add(z, "xl/workbook.xml", zip_source_buffer(z, libro.constData(), zip_uint64_t(libro.size()), 0), 0), 0);
    ASSERT_GE(zip_file_add(z, "xl/_rels/workbook.xml.rels", zip_source_buffer(z, rels.constData(), zip_uint64_t(rels.size()), 0), 0), 0);
    // No sheet bytes are made yet. libzip asks for them when zip_close writes the archive, so hoja
    // must outlive that call.
    ASSERT_GE(zip_file_add(z, "xl/worksheets/sheet1.xml", zip_source_function(z, generaMiembro, &hoja), 0), 0);
    ASSERT_EQ(zip_close(z), 0);
}

TEST(HojaCalculo, LasBombasSeRechazanEnEspanolSinAgotarLaMemoria)
{
    QTemporaryDir dir;
    const QByteArray ods = R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet><table:table><table:table-row table:number-rows-repeated="20000000"><table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document-content>)";
    const QByteArray abre = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    const QByteArray cierra = "</sheetData></worksheet>";
    struct Caso {
        const char* nombre;
        Generado hoja;          // an .xlsx sheet; none: the .ods above
        const char* mensaje;    // the start of what the user is told
        qint64 maximoFichero;   // the bomb is small
    };
    // A repetition count of 0 selects the .ods text. In inflado.xlsx the unit has 11 bytes, hence
    // the division, which gives 47,662,545 empty rows. AMK is column 1,025, one past the limit.
    // The grid of rejilla.xlsx respects both limits, as AMJ is column 1,024, but 90,000 x 1,024
    // makes 92,160,000 cells.
    Caso casos[] = {
        {"filas.ods", {}, "La hoja tiene más de 100.000 filas", 1024},
        // 500 MB of rows unpacked from half a megabyte.
        {"inflado.xlsx", {abre, "<row></row>", cierra, 500LL * 1024 * 1024 / 11}, "El libro ", 1024 * 1024},
        // Ten million empty cells: few bytes, every one a node for the parser.
        {"celdas.xlsx", {abre + "<row>", "<c/>", "</row>" + cierra, 10'000'000}, "El libro ", 2 * 1024 * 1024},
        // One cell too many rows down, one too many columns across, a grid too large for its two cells.
        {"lejos.xlsx", {abre, R"(<row r="100001"><c r="A100001" t="str"><v>x</v></c></row>)", cierra, 1}, "La hoja tiene más de 100.000 filas", 4096},
        {"ancha.xlsx", {abre, R"(<row r="1"><c r="AMK1" t="str"><v>x</v></c></row>)", cierra, 1}, "La hoja tiene más de 1.024 columnas", 4096},
        {"rejilla.xlsx", {abre, R"(<row r="1"><c r="A1" t="str"><v>x</v></c></row><row r="90000"><c r="AMJ90000" t="str"><v>y</v></c></row>)", cierra, 1}, "La hoja tiene más de 2.000.000 celdas", 4096},
    };
    // Not a const reference, because the callback advances pos inside the case.
    for (Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QString ruta = dir.filePath(QString::fromLatin1(c.nombre));
        if (c.hoja.veces == 0) escribeZip(ruta, {{"content.xml", ods}});
        else escribeXlsxGenerado(ruta, c.hoja);
        EXPECT_LE(QFileInfo(ruta).size(), c.maximoFichero);
        try {
            // An exception of another type, such as std::bad_alloc, is not caught here and fails
            // the test.
            LeeHojaCalculo(ruta);
            ADD_FAILURE() << "read";
        } catch (const EVelmora& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.mensaje))) << e.message().toStdString();
        }
    }
    // ru_maxrss is the peak of the whole process, in kilobytes on Linux, so tests run earlier in
    // the same process count too. The limit is 500 MB, about the unpacked size of inflado.xlsx, so
    // a reader that held that sheet whole would pass it.
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    EXPECT_LT(uso.ru_maxrss, 500L * 1024) << "KB at the peak";
}

TEST(HojaCalculo, UnLibroXlsQueRompeAlLectorNoDetieneElPrograma)
{
    // The header of a compound file and then nonsense: the reader refuses or dies, the caller lives.
    QTemporaryDir dir;
    struct Caso {
        const char* nombre;
        QByteArray contenido;
    };
    QByteArray cabecera("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    QByteArray sectores = cabecera + QByteArray(504, '\xff');
    // The filler wraps at 256 but repeats from run to run: 7 * 37 = 259 is stored as 3. With the
    // 512 bytes before them, the 64 sectors make a file of 33,280 bytes.
    for (int i = 0; i < 64; ++i) sectores += QByteArray(512, char(i * 37));
    const Caso casos[] = {{"corto.xls", cabecera}, {"sectores.xls", sectores}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QFile f(dir.filePath(QString::fromLatin1(c.nombre)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.contenido);
        f.close();
        try {
            LeeHojaCalculo(f.fileName());
            ADD_FAILURE() << "read";
        } catch (const EVelmora& e) {
            EXPECT_TRUE(e.message().startsWith(u"No se ha podido leer el libro "_s)) << e.message().toStdString();
        }
    }
}

TEST(HojaCalculo, TextosDeNumerosYFechas)
{
    EXPECT_EQ(TextoNumeroHoja(12), QStringLiteral("12"));
    EXPECT_EQ(TextoNumeroHoja(-3), QStringLiteral("-3"));
    EXPECT_EQ(TextoNumeroHoja(1234567.25), QStringLiteral("1234567,25"));
    // 0.1 has no exact binary form, so the text must be the short decimal and not the digits of
    // the approximation.
    EXPECT_EQ(TextoNumeroHoja(0.1), QStringLiteral("0,1"));
    EXPECT_EQ(TextoFechaHoja(QDate(2024, 1, 5)), QStringLiteral("05/01/2024"));
}

} // namespace
