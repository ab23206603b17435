#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/Excepciones.h"
#include "core/HojaCalculo.h"
#include "core/tests/ImportarPrueba.h"

using namespace importarprueba;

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
    EXPECT_EQ(fila(h, 1), (QStringList{"11", "Transportes Ñandú", "1234,5", "05/03/2024"}));
    EXPECT_EQ(fila(h, 2), (QStringList{"12", "O'Brien \"SL\"", "7", ""}));
    EXPECT_EQ(fila(h, 3), (QStringList{"13", "", "0,25", "31/12/2025"}));
}

TEST(HojaCalculo, LeeElLibroXlsxHastaLaUltimaCeldaUsada)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("libro.xlsx"));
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
    ASSERT_EQ(h.filas, 4);
    ASSERT_EQ(h.columnas, 3);
    EXPECT_EQ(fila(h, 0), (QStringList{"CODIGO", "NOMBRE", ""}));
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
        f.close();
        EXPECT_THROW(LeeHojaCalculo(f.fileName()), EVelmora) << c.nombre;
    }
    const QString zip = dir.filePath(QStringLiteral("otro.zip"));
    escribeZip(zip, {{"leeme.txt", QByteArray("hola")}});
    EXPECT_THROW(LeeHojaCalculo(zip), EVelmora);
    EXPECT_THROW(LeeHojaCalculo(dir.filePath(QStringLiteral("no-existe.xlsx"))), EVelmora);
}

TEST(HojaCalculo, RechazaUnaHojaDemasiadoGrande)
{
    // A single cell far away would make a grid of billions of cells.
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("lejos.ods"));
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

TEST(HojaCalculo, TextosDeNumerosYFechas)
{
    EXPECT_EQ(TextoNumeroHoja(12), QStringLiteral("12"));
    EXPECT_EQ(TextoNumeroHoja(-3), QStringLiteral("-3"));
    EXPECT_EQ(TextoNumeroHoja(1234567.25), QStringLiteral("1234567,25"));
    EXPECT_EQ(TextoNumeroHoja(0.1), QStringLiteral("0,1"));
    EXPECT_EQ(TextoFechaHoja(QDate(2024, 1, 5)), QStringLiteral("05/01/2024"));
}

} // namespace
