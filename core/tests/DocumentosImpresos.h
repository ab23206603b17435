/*
 * Runs a fixed table of sample documents through the real printing path and gathers what a test
 * needs to judge each one. An entry of the table flows through imprime: its query picks a row, the
 * row yields both the report parameters and the expected texts, the model printing call writes a
 * PDF, and pdftotext turns that PDF back into plain text. Expected and printed texts are handed
 * back side by side in an Impreso, and the comparison is left to the caller. The two sides only
 * match because the small formatting helpers mimic how the templates write amounts, numbers and
 * names, and because whitespace is squeezed alike on both. The texts must be built while the query
 * still stands on its row, and the picker must stay installed for as long as the printing runs.
 */
#pragma once
// One document of each report kind that a template prints on its own (its statements standing in
// for the window's data): the query that picks it from the demo company's rows (its columns P_x
// are the printout's parameters x), the texts its printout must show, made from that row, and
// the printing through the model printing call, to PDF, read back with pdftotext.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <functional>

#include "db/Query.h"
#include "db/Transaction.h"
#include "output/ImpresionModelo.h"
#include "output/UtilidadesInformes.h"
#include "output/VelMultiprint.h"
#include "testsupport/EligeModelo.h"

namespace impresos {

// Returns the PDF's text on one line, or an empty string when the tool can't be started, takes
// over a minute or exits with an error. The caller can't tell such a failure from a PDF without
// text.
inline QString pdfTexto(const QString& pdf)
{
    QProcess p;
    // The -layout option keeps what stands on one printed row on one text line, so a label is
    // followed by its amount and "TOTAL 121,00 €" can be searched as one text. The final dash
    // sends the result to standard output instead of a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    // The PDF's ligatures read back as one character.
    t.replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl"));
    // Column gaps, line ends and page breaks all shrink to one space, so the expected texts are
    // written with single spaces. A text that wraps onto a second line still matches if nothing
    // else is printed between its halves.
    return t.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

inline QString dinero(const db::Field& f) { return QString::fromStdString(f.asCurrency().toDisplayString(2)); }
// An amount as the documents show it: two decimals, more when it holds them (a document
// calculated with four).
inline QString mostrado(const Currency& c)
{
    // Starts from four decimals and drops trailing zeros while more than two decimals remain:
    // "12,3400" becomes "12,34", "12,3450" becomes "12,345" and "12,0000" stops at "12,00". The
    // size test counts the comma itself, hence the 3. It relies on the text having a decimal
    // comma.
    QString s = QString::fromStdString(c.toDisplayString(4));
    while (s.endsWith(u'0') && s.size() - s.lastIndexOf(u',') > 3) s.chop(1);
    return s;
}
inline QString mostrado(const db::Field& f) { return mostrado(f.asCurrency()); }
// simplified() trims and squeezes inner whitespace as pdfTexto does with the printout, so a name
// stored with two spaces in a row can still be found.
inline QString texto(const db::Field& f) { return f.asString().simplified(); }
// Pads document numbers with zeros to five digits: 42 gives "00042". The width is a minimum, so
// 123456 stays whole.
inline QString cinco(const db::Field& f) { return QStringLiteral("%1").arg(f.asInt(), 5, 10, QLatin1Char('0')); }

// One document to print: the kind, the query that picks it from the demo rows (its columns P_x
// are the printout's parameters x) and the texts its printout must show, made from that row.
struct Documento {
    // Sent to the printing call as the report kind. It isn't a unique key of the table: kind 7
    // stands there twice with different parameters.
    int tipo;
    const char* que;
    // Decoded as UTF-8. Only the first row is used, so where several rows qualify the ORDER BY
    // decides which document is printed.
    const char* consulta;
    // Called with the query standing on its row and its transaction still open; it must return
    // plain strings and keep no reference to the query.
    std::function<QStringList(const db::Query&)> textos;
    const char* modelo = nullptr;  // the model picked where the kind has several
};

// The queries are tied to company 1, the same number imprime passes as EMPRESA, so both must
// change together. Columns without the P_ prefix serve only to build the expected texts. Most
// single documents are picked by explicit order, so that the same rows lead to the same printout
// on each run.
inline const Documento kDocumentos[] = {
    {1, "factura",
     "SELECT FIRST 1 F.ANO AS P_ANO, F.SERIE AS P_SERIE, F.NUMERO AS P_NUMERO, F.CLIRAZONSOCIAL, F.TOTAL, F.BASEIMPONIBLE "
     "FROM FACTURAS F WHERE F.EMPRESA = 1 ORDER BY F.ANO, F.SERIE, F.NUMERO",
     [](const db::Query& q) {
         // Year 2024, series A and number 42 give "Número: 2024/A/00042". The series and number go
         // in through one arg call with two strings, which fills both markers in a single pass, so
         // a percent sign inside the series isn't taken for a marker.
         return QStringList{QStringLiteral("FACTURA"), texto(q["CLIRAZONSOCIAL"]),
                            QStringLiteral("Número: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_NUMERO"])),
                            QStringLiteral("Base imponible ") + dinero(q["BASEIMPONIBLE"]), QStringLiteral("TOTAL ") + dinero(q["TOTAL"]) + QStringLiteral(" €")};
     }},
    {12, "orden de transporte",
     "SELECT FIRST 1 V.ANO AS P_ANO, V.CODIGO AS P_CODIGO, T.NOMBRE, "
     "(SELECT SUM(L.TOTALTRANSPORTISTA) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS PRECIO "
     "FROM VIAJES V JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA WHERE V.EMPRESA = 1 "
     "AND EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) ORDER BY V.ANO, V.CODIGO",
     [](const db::Query& q) {
         // The agreed price is the sum of the carrier's amounts over the trip's lines. The EXISTS
         // in the query passes over trips without lines, whose sum would be NULL, and the inner
         // join passes over trips whose carrier isn't found.
         return QStringList{QStringLiteral("ORDEN DE TRANSPORTE %1-%2").arg(q["P_ANO"].asInt()).arg(cinco(q["P_CODIGO"])), texto(q["NOMBRE"]),
                            QStringLiteral("Precio acordado ") + dinero(q["PRECIO"])};
     }},
    {13, "albarán de transporte",
     "SELECT FIRST 1 V.ANO AS P_ANO, V.CODIGO AS P_CODIGO, CL.RAZONSOCIAL, V.ORDERCLIENTE, "
     "(SELECT SUM(L.BULTOSNUM) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS BULTOS, "
     "(SELECT SUM(L.PESO) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS PESO "
     "FROM VIAJES V JOIN CLIENTES CL ON CL.EMPRESA = V.EMPRESA AND CL.CODIGO = V.CODCLIENTE WHERE V.EMPRESA = 1 "
     "AND (SELECT SUM(L.PESO) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) > 0 "
     "ORDER BY V.ANO, V.CODIGO",
     [](const db::Query& q) {
         // The weight goes through dinero merely to get two decimals, while the packages are a
         // whole number. The query wants a weight above zero, which also drops trips whose sum is
         // NULL, so the total row has real figures to check.
         return QStringList{QStringLiteral("ALBARÁN DE TRANSPORTE %1-%2").arg(q["P_ANO"].asInt()).arg(cinco(q["P_CODIGO"])), texto(q["RAZONSOCIAL"]),
                            QStringLiteral("Total bultos y peso %1 %2").arg(q["BULTOS"].asInt()).arg(dinero(q["PESO"])),
                            QStringLiteral("Conforme destinatario")};
     }},
    {14, "ficha de viaje",
     "SELECT FIRST 1 V.ANO AS P_ANO, V.CODIGO AS P_CODIGO, CL.RAZONSOCIAL, "
     "(SELECT SUM(L.TOTALIMPORTE) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS CLIENTE, "
     "(SELECT SUM(L.TOTALTRANSPORTISTA) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS TRANSPORTISTA, "
     "(SELECT SUM(COALESCE(L.TOTALIMPORTE, 0) - COALESCE(L.TOTALTRANSPORTISTA, 0)) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA "
     "  AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS MARGEN "
     "FROM VIAJES V JOIN CLIENTES CL ON CL.EMPRESA = V.EMPRESA AND CL.CODIGO = V.CODCLIENTE WHERE V.EMPRESA = 1 "
     "AND (SELECT SUM(L.TOTALTRANSPORTISTA) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) > 0 "
     "ORDER BY V.ANO DESC, V.CODIGO DESC",
     [](const db::Query& q) {
         // The margin is summed line by line with NULL taken as 0. Lines of 100 against 80 and 50
         // against NULL give totals of 150 and 80 and a margin of 70; without the COALESCE the
         // second line would drop out and leave 20. The descending order picks the latest trip
         // that has a carrier cost, where the two entries above take the earliest.
         return QStringList{QStringLiteral("FICHA DE VIAJE %1-%2").arg(q["P_ANO"].asInt()).arg(cinco(q["P_CODIGO"])), texto(q["RAZONSOCIAL"]),
                            QStringLiteral("Totales %1 %2").arg(dinero(q["CLIENTE"]), dinero(q["TRANSPORTISTA"])),
                            QStringLiteral("Margen %1 €").arg(dinero(q["MARGEN"]))};
     }},
    {33, "hoja de grupaje",
     "SELECT FIRST 1 G.ANO AS P_ANO, G.CODIGO AS P_CODIGO, T.NOMBRE, COUNT(*) AS TRAYECTOS, SUM(V.BULTOSNUM) AS BULTOS, "
     "SUM(V.MERCANCIAPESO) AS PESO FROM GRUPAJES G "
     "JOIN VIAJESLINEAS L ON L.EMPRESA = G.EMPRESA AND L.GRUPAJEANO = G.ANO AND L.GRUPAJECODIGO = G.CODIGO "
     "JOIN VIAJES V ON V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE "
     "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = G.EMPRESA AND T.CODIGO = G.CODTRANSPORTISTA "
     "WHERE G.EMPRESA = 1 GROUP BY G.ANO, G.CODIGO, T.NOMBRE HAVING COUNT(*) >= 1 ORDER BY 4 DESC, 1, 2",
     [](const db::Query& q) {
         // ORDER BY 4 refers to the TRAYECTOS column by position, so the group with most legs wins
         // and ties go to the earliest. A column inserted before it in the SELECT would silently
         // change the choice. Packages and weight come from the trip and are added once for each
         // joined leg.
         return QStringList{QStringLiteral("HOJA DE GRUPAJE"), QStringLiteral("Grupaje %1-%2").arg(q["P_ANO"].asInt()).arg(cinco(q["P_CODIGO"])),
                            QStringLiteral("Transportista: ") + texto(q["NOMBRE"]),
                            QStringLiteral("%1 trayectos · Total %2 %3").arg(q["TRAYECTOS"].asInt()).arg(q["BULTOS"].asInt()).arg(dinero(q["PESO"]))};
     }},
    {7, "cheque",
     "SELECT ANO AS P_ANO, CODIGO AS P_CODIGO, NOMBRERECEPTOR, IMPORTE, IMPORTEENLETRAS, CHEQUE, CHEQUEDC FROM CHEQUES WHERE EMPRESA = 1",
     [](const db::Query& q) {
         // Kind 7 is told apart by its parameters: this entry passes ANO and CODIGO, the next one
         // only COBRO. Both name the same model for the picker.
         return QStringList{QStringLiteral("CHEQUE"), QStringLiteral("Nº %1-%2").arg(texto(q["CHEQUE"]), texto(q["CHEQUEDC"])),
                            QStringLiteral("Páguese a ") + texto(q["NOMBRERECEPTOR"]), dinero(q["IMPORTE"]) + QStringLiteral(" €"),
                            texto(q["IMPORTEENLETRAS"])};
     },
     "Cheque o pagaré"},
    {7, "pagaré de un movimiento",
     "SELECT FIRST 1 C.CODIGO AS P_COBRO, CL.NOMBRE, C.IMPORTE, C.VENCIMIENTO FROM COBRO C JOIN CLIENTES CL ON CL.EMPRESA = C.EMPRESA "
     "AND CL.CODIGO = C.CLICODIGO WHERE C.EMPRESA = 1 ORDER BY C.IMPORTE DESC, C.CODIGO",
     [](const db::Query& q) {
         // Takes the movement with the highest amount, the lower code winning a tie. The joined
         // client gives the payee's name, so movements without a matching client are left out.
         return QStringList{QStringLiteral("PAGARÉ"), QStringLiteral("Movimiento nº %1").arg(q["P_COBRO"].asInt()),
                            QStringLiteral("Páguese a ") + texto(q["NOMBRE"]), dinero(q["IMPORTE"]) + QStringLiteral(" €"),
                            QStringLiteral("Vencimiento: ") + q["VENCIMIENTO"].asDate().toString(QStringLiteral("dd/MM/yyyy"))};
     },
     "Cheque o pagaré"},
    {8, "recibo",
     "SELECT FIRST 1 C.CODIGO AS P_COBRO, CL.NOMBRE, CL.NIF, C.IMPORTE FROM COBRO C JOIN CLIENTES CL ON CL.EMPRESA = C.EMPRESA "
     "AND CL.CODIGO = C.CLICODIGO WHERE C.EMPRESA = 1 ORDER BY C.IMPORTE, C.CODIGO",
     [](const db::Query& q) {
         // Sorts by amount upwards, the opposite of the entry before, so with several different
         // amounts the two print different movements.
         return QStringList{QStringLiteral("RECIBO"), QStringLiteral("Nº %1").arg(q["P_COBRO"].asInt()), texto(q["NOMBRE"]),
                            QStringLiteral("NIF: ") + texto(q["NIF"]), dinero(q["IMPORTE"]) + QStringLiteral(" €")};
     }},
    {34, "presupuesto",
     "SELECT FIRST 1 P.ANO AS P_ANO, P.SERIE AS P_SERIE, P.NUMERO AS P_NUMERO, P.CLIRAZONSOCIAL, P.BASEIMPONIBLE, "
     "COALESCE(P.IVATOTAL, 0) - COALESCE(P.RETOTAL, 0) AS IVA, P.TOTAL, "
     "(SELECT SUM(L.IMPORTE) FROM PRESUPUESTOSLINEAS L WHERE L.EMPRESA = P.EMPRESA AND L.ANO = P.ANO AND L.SERIE = P.SERIE "
     "AND L.NUMERO = P.NUMERO AND COALESCE(L.IMPRIMIBLE, 1) = 1) AS SUMA FROM PRESUPUESTOS P WHERE P.EMPRESA = 1 "
     "AND EXISTS (SELECT 1 FROM PRESUPUESTOSLINEAS L WHERE L.EMPRESA = P.EMPRESA AND L.ANO = P.ANO AND L.SERIE = P.SERIE AND L.NUMERO = P.NUMERO) "
     "ORDER BY P.ANO, P.SERIE, P.NUMERO",
     [](const db::Query& q) {
         // The concept sum counts only lines whose IMPRIMIBLE is 1 or NULL, so it may differ from
         // the taxable base. The IVA expected is IVATOTAL less RETOTAL: 26,20 less 5,20 must read
         // "21,00". IVA and total use mostrado because they can carry up to four decimals.
         return QStringList{QStringLiteral("PRESUPUESTO"),
                            QStringLiteral("Número: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_NUMERO"])),
                            texto(q["CLIRAZONSOCIAL"]), QStringLiteral("Suma de conceptos ") + dinero(q["SUMA"]),
                            QStringLiteral("Base imponible ") + dinero(q["BASEIMPONIBLE"]), QStringLiteral("Total IVA ") + mostrado(q["IVA"]),
                            QStringLiteral("TOTAL ") + mostrado(q["TOTAL"]) + QStringLiteral(" €")};
     }},
    {35, "albarán de cliente",
     "SELECT FIRST 1 P.ANO AS P_ANO, P.SERIE AS P_SERIE, P.NUMERO AS P_NUMERO, P.CLIRAZONSOCIAL, P.BASEIMPONIBLE, P.TOTAL, "
     "(SELECT SUM(L.IMPORTE) FROM ALBARANESLINEAS L WHERE L.EMPRESA = P.EMPRESA AND L.ANO = P.ANO AND L.SERIE = P.SERIE "
     "AND L.NUMERO = P.NUMERO AND COALESCE(L.IMPRIMIBLE, 1) = 1) AS SUMA FROM ALBARANES P WHERE P.EMPRESA = 1 "
     "AND EXISTS (SELECT 1 FROM ALBARANESLINEAS L WHERE L.EMPRESA = P.EMPRESA AND L.ANO = P.ANO AND L.SERIE = P.SERIE AND L.NUMERO = P.NUMERO) "
     "ORDER BY P.ANO, P.SERIE, P.NUMERO",
     [](const db::Query& q) {
         // The two amounts come from different places: the concept sum from the printable lines,
         // at two decimals, and the total from the document's header, with the extra decimals it
         // holds.
         return QStringList{QStringLiteral("ALBARÁN"),
                            QStringLiteral("Número: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_NUMERO"])),
                            texto(q["CLIRAZONSOCIAL"]), QStringLiteral("Suma de conceptos ") + dinero(q["SUMA"]),
                            QStringLiteral("TOTAL ") + mostrado(q["TOTAL"]) + QStringLiteral(" €")};
     }},
    {16, "listado de conductores",
     "SELECT COUNT(*) AS N, MAX(NOMBRE || ' ' || COALESCE(APELLIDO1, '')) AS ULTIMO FROM CONDUCTORES WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{QStringLiteral("Listado de conductores"), texto(q["ULTIMO"]), QStringLiteral("Total: %1 conductores").arg(q["N"].asInt())}; }},
    {17, "listado de vehículos",
     "SELECT COUNT(*) AS N, MAX(MATRICULA) AS ULTIMA FROM VEHICULOS WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{texto(q["ULTIMA"]), QStringLiteral("Total: %1 vehículos").arg(q["N"].asInt())}; }},
    {50, "listado de albaranes de entrada",
     "SELECT COUNT(*) AS N, SUM(PRECIOTOTAL) AS TOTAL FROM LOGISTICAALBENTRADA WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{QStringLiteral("Total: %1 albaranes").arg(q["N"].asInt()), dinero(q["TOTAL"])}; }},
    {15, "listado de logística",
     "SELECT COUNT(*) AS N, SUM(PRECIOENTRADATOTAL) AS ENTRADA, SUM(PRECIOSALIDATOTAL) AS SALIDA FROM LOGISTICA WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{QStringLiteral("Total: %1 ficheros %2 %3").arg(q["N"].asInt()).arg(dinero(q["ENTRADA"]), dinero(q["SALIDA"]))}; }},
    {3, "listado de transitario",
     "SELECT COUNT(*) AS N, SUM(TOTAL) AS TOTAL FROM TRANSITARIO WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{QStringLiteral("Total: %1 expedientes").arg(q["N"].asInt()), dinero(q["TOTAL"])}; }},
    {39, "listado de presupuestos",
     "SELECT COUNT(*) AS N, SUM(BASEIMPONIBLE) AS BASE, SUM(IVATOTAL) AS IVA, SUM(TOTAL) AS TOTAL FROM PRESUPUESTOS WHERE EMPRESA = 1",
     [](const db::Query& q) {
         // An aggregate without GROUP BY gives one row even for an empty table, so a listing never
         // ends as "no rows". Count and sums form a single text, which also checks that base, IVA
         // and total stand in that order on the total row. With no P_ columns, the printout
         // receives just EMPRESA.
         return QStringList{QStringLiteral("Total: %1 presupuestos %2 %3 %4").arg(q["N"].asInt()).arg(dinero(q["BASE"]), dinero(q["IVA"]), dinero(q["TOTAL"]))};
     }},
    {27, "hoja de reparación",
     "SELECT FIRST 1 R.ANO AS P_ANO, R.CODIGO AS P_CODIGO, V.MATRICULA, R.TOTAL, R.BASEIMPONIBLE, COUNT(*) AS LINEAS, SUM(L.IMPORTE) AS SUMA "
     "FROM REPARACIONES R JOIN REPARACIONESLINEAS L ON L.EMPRESA = R.EMPRESA AND L.ANO = R.ANO AND L.CODIGO = R.CODIGO "
     "LEFT JOIN VEHICULOS V ON V.EMPRESA = R.EMPRESA AND V.CODIGO = R.CODVEHICULO WHERE R.EMPRESA = 1 "
     "GROUP BY R.ANO, R.CODIGO, V.MATRICULA, R.TOTAL, R.BASEIMPONIBLE ORDER BY 6 DESC, 1, 2",
     [](const db::Query& q) {
         // ORDER BY 6 is the LINEAS column by position, so the repair with most lines is printed
         // and its line count and sum are put to a real test. The join with the lines leaves out
         // repairs that have none, while a repair without a known vehicle stays in.
         return QStringList{QStringLiteral("HOJA DE REPARACIÓN"), QStringLiteral("Reparación: %1/%2").arg(q["P_ANO"].asInt()).arg(cinco(q["P_CODIGO"])),
                            QStringLiteral("Vehículo: ") + texto(q["MATRICULA"]), QStringLiteral("Líneas: %1").arg(q["LINEAS"].asInt()),
                            QStringLiteral("Suma de conceptos ") + dinero(q["SUMA"]), QStringLiteral("Base imponible ") + dinero(q["BASEIMPONIBLE"]),
                            QStringLiteral("TOTAL ") + dinero(q["TOTAL"]) + QStringLiteral(" €")};
     }},
    {48, "cartera",
     "SELECT COUNT(*) AS N, SUM(IMPORTE) AS IMPORTE, SUM(IMPORTE - COALESCE(IMPORTEASIGNADO, 0)) AS PENDIENTE FROM COBRO "
     "WHERE EMPRESA = 1 AND COALESCE(CANCELADO, 0) = 0",
     [](const db::Query& q) {
         // Pending is the amount less what is assigned, with NULL as 0: 100 with 30 assigned and
         // 50 with NULL give 120, where a plain subtraction would lose the second and give 70.
         // Cancelled movements are excluded from all three figures.
         return QStringList{QStringLiteral("Total cartera (%1 movimientos) %2").arg(q["N"].asInt()).arg(dinero(q["IMPORTE"])),
                            dinero(q["PENDIENTE"])};
     }},
    {49, "albarán de entrada",
     "SELECT FIRST 1 A.ANO AS P_ANO, A.SERIE AS P_SERIE, A.CODIGO AS P_CODIGO, C.NOMBRE, COUNT(*) AS LINEAS, SUM(L.CANTIDAD) AS CANTIDAD, "
     "SUM(L.PESO) AS PESO FROM LOGISTICAALBENTRADA A JOIN LOGISTICAALBENTRADALINEAS L ON L.EMPRESA = A.EMPRESA "
     "AND L.ANOENTRADA = A.ANO AND L.SERIEENTRADA = A.SERIE AND L.CODIGOENTRADA = A.CODIGO "
     "LEFT JOIN CLIENTES C ON C.EMPRESA = A.EMPRESA AND C.CODIGO = A.CLIENTECODIGO WHERE A.EMPRESA = 1 "
     "GROUP BY A.ANO, A.SERIE, A.CODIGO, C.NOMBRE ORDER BY 5 DESC, 1, 2, 3",
     [](const db::Query& q) {
         // ORDER BY 5 is again the line count by position. Quantity and weight are expected next
         // to each other in one text, so a template that puts something between them or swaps them
         // won't match.
         return QStringList{QStringLiteral("ALBARÁN DE ENTRADA"),
                            QStringLiteral("Albarán: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_CODIGO"])),
                            texto(q["NOMBRE"]), QStringLiteral("Líneas: %1").arg(q["LINEAS"].asInt()),
                            QStringLiteral("Total %1 %2").arg(dinero(q["CANTIDAD"]), dinero(q["PESO"]))};
     }},
    {51, "albarán de salida",
     "SELECT FIRST 1 A.ANO AS P_ANO, A.SERIE AS P_SERIE, A.CODIGO AS P_CODIGO, C.NOMBRE, COUNT(*) AS LINEAS, SUM(L.CANTIDAD) AS CANTIDAD, "
     "SUM(L.TOTAL) AS TOTAL FROM LOGISTICAALBSALIDA A JOIN LOGISTICAALBSALIDALINEAS L ON L.EMPRESA = A.EMPRESA "
     "AND L.ANOSALIDA = A.ANO AND L.SERIESALIDA = A.SERIE AND L.CODIGOSALIDA = A.CODIGO "
     "LEFT JOIN CLIENTES C ON C.EMPRESA = A.EMPRESA AND C.CODIGO = A.CLIENTECODIGO WHERE A.EMPRESA = 1 "
     "GROUP BY A.ANO, A.SERIE, A.CODIGO, C.NOMBRE ORDER BY 5 DESC, 1, 2, 3",
     [](const db::Query& q) {
         // Unlike the entry note, quantity and amount are looked for as separate texts, each under
         // its own label, so their relative place on the page isn't checked.
         return QStringList{QStringLiteral("ALBARÁN DE SALIDA"),
                            QStringLiteral("Albarán: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_CODIGO"])),
                            texto(q["NOMBRE"]), QStringLiteral("Líneas: %1").arg(q["LINEAS"].asInt()),
                            QStringLiteral("Total %1").arg(dinero(q["CANTIDAD"])), QStringLiteral("Total líneas %1").arg(dinero(q["TOTAL"]))};
     }},
    {41, "factura para PDF",
     "SELECT FIRST 1 F.ANO AS P_ANO, F.SERIE AS P_SERIE, F.NUMERO AS P_NUMERO, F.CLIRAZONSOCIAL, F.TOTAL, F.IVATOTAL "
     "FROM FACTURAS F WHERE F.EMPRESA = 1 ORDER BY F.ANO DESC, F.SERIE, F.NUMERO DESC",
     [](const db::Query& q) {
         // Picks the highest number of the first series in the latest year, where kind 1 starts
         // from the oldest invoice, so the two kinds tend to cover different documents.
         return QStringList{QStringLiteral("FACTURA"), texto(q["CLIRAZONSOCIAL"]),
                            QStringLiteral("Número: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_NUMERO"])),
                            QStringLiteral("TOTAL ") + dinero(q["TOTAL"]) + QStringLiteral(" €")};
     }},
    {42, "presupuesto para PDF",
     "SELECT FIRST 1 P.ANO AS P_ANO, P.SERIE AS P_SERIE, P.NUMERO AS P_NUMERO, P.CLIRAZONSOCIAL, P.TOTAL FROM PRESUPUESTOS P "
     "WHERE P.EMPRESA = 1 AND EXISTS (SELECT 1 FROM PRESUPUESTOSLINEAS L WHERE L.EMPRESA = P.EMPRESA AND L.ANO = P.ANO "
     "AND L.SERIE = P.SERIE AND L.NUMERO = P.NUMERO) ORDER BY P.ANO DESC, P.SERIE, P.NUMERO DESC",
     [](const db::Query& q) {
         // The EXISTS only accepts quotes that have lines. The total uses mostrado, as in kind 34,
         // since it may hold more than two decimals.
         return QStringList{QStringLiteral("PRESUPUESTO"),
                            QStringLiteral("Número: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_NUMERO"])),
                            texto(q["CLIRAZONSOCIAL"]), QStringLiteral("TOTAL ") + mostrado(q["TOTAL"]) + QStringLiteral(" €")};
     }},
    {44, "albarán de cliente para PDF",
     "SELECT FIRST 1 P.ANO AS P_ANO, P.SERIE AS P_SERIE, P.NUMERO AS P_NUMERO, P.CLIRAZONSOCIAL, P.TOTAL FROM ALBARANES P "
     "WHERE P.EMPRESA = 1 AND EXISTS (SELECT 1 FROM ALBARANESLINEAS L WHERE L.EMPRESA = P.EMPRESA AND L.ANO = P.ANO "
     "AND L.SERIE = P.SERIE AND L.NUMERO = P.NUMERO) ORDER BY P.ANO DESC, P.SERIE, P.NUMERO DESC",
     [](const db::Query& q) {
         // Same choice as for the quotes: latest year, first series, highest number, and at least
         // one line.
         return QStringList{QStringLiteral("ALBARÁN"),
                            QStringLiteral("Número: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_NUMERO"])),
                            texto(q["CLIRAZONSOCIAL"]), QStringLiteral("TOTAL ") + mostrado(q["TOTAL"]) + QStringLiteral(" €")};
     }},
    {6, "listado de clientes",
     "SELECT COUNT(*) AS N, MAX(NIF) AS NIF FROM CLIENTES WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{QStringLiteral("Listado de clientes"), texto(q["NIF"]), QStringLiteral("Total: %1 clientes").arg(q["N"].asInt())}; }},
    {18, "listado de acreedores",
     "SELECT COUNT(*) AS N, MAX(NIF) AS NIF FROM PROVEEDORES WHERE EMPRESA = 1 AND ESACREEDOR = 1",
     [](const db::Query& q) { return QStringList{QStringLiteral("Listado de acreedores"), texto(q["NIF"]), QStringLiteral("Total: %1 acreedores").arg(q["N"].asInt())}; }},
    {19, "listado de transportistas",
     "SELECT COUNT(*) AS N, MAX(NIF) AS NIF FROM TRANSPORTISTAS WHERE EMPRESA = 1",
     [](const db::Query& q) {
         // The highest NIF stands for the rows themselves: finding it shows that detail lines were
         // printed and not just the heading and the count.
         return QStringList{QStringLiteral("Listado de transportistas"), texto(q["NIF"]), QStringLiteral("Total: %1 transportistas").arg(q["N"].asInt())};
     }},
    {40, "listado de albaranes de cliente",
     "SELECT CAST('2000-01-01' AS TIMESTAMP) AS P_DESDE, CAST('2999-12-31' AS TIMESTAMP) AS P_HASTA, COUNT(*) AS N, SUM(BASEIMPONIBLE) AS BASE, "
     "SUM(TOTAL) AS TOTAL FROM ALBARANES WHERE EMPRESA = 1",
     [](const db::Query& q) {
         // The P_DESDE and P_HASTA columns of the query pass a date range wide enough to take in
         // ordinary documents. The count and sums are not filtered by date, so they agree with the
         // listing only while the demo rows fall inside that range.
         return QStringList{QStringLiteral("Total: %1 albaranes %2").arg(q["N"].asInt()).arg(dinero(q["BASE"])), dinero(q["TOTAL"])};
     }},
    {52, "listado de albaranes de salida",
     "SELECT CAST('2000-01-01' AS DATE) AS P_DESDE, CAST('2999-12-31' AS DATE) AS P_HASTA, COUNT(*) AS N, SUM(PRECIOTOTAL) AS TOTAL "
     "FROM LOGISTICAALBSALIDA WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{QStringLiteral("Total: %1 albaranes").arg(q["N"].asInt()), dinero(q["TOTAL"])}; }},
};

// What printing a document gave: the texts its printout must show, the printout's text, the
// models the picker offered, and the failure when there was one.
struct Impreso {
    // Filled before the printing starts, so it is there even when the printing fails; it stays
    // empty only when the query finds no row.
    QStringList esperados;
    // Read only when no failure was noted. If it is empty while fallo is empty too, pdftotext
    // failed or the PDF holds no text.
    QString texto;
    // What the picker recorded while it was installed; nothing is recorded when the query gives no
    // row, as the picker isn't created by then.
    QStringList ofrecidos;
    // Holds "no rows", "no model", "no PDF" or the message of an exception thrown by the printing.
    // An exception from the query stage is not caught and reaches the caller.
    QString fallo;
};

// Prints the document of company 1's data with the models of company `modelos` into `fichero`,
// through the model printing call the windows use.
inline Impreso imprime(db::Connection& conexion, const Documento& d, int modelos, const QString& fichero)
{
    Impreso r;
    // Declared outside the block below because it carries the parameters from the query stage over
    // to the printing.
    TVelMultiprint impresora;
    {
        // The inner block closes the query and its transaction before printing begins, so the
        // printing call doesn't run inside them.
        db::Transaction t(conexion);
        db::Query q(t, QString::fromUtf8(d.consulta));
        q.execute();
        // Leaves before the picker is installed, so this early return has nothing to undo.
        if (!q.next()) {
            r.fallo = QStringLiteral("no rows");
            return r;
        }
        impresora.SetConnection(&conexion);
        impresora.SetReportParam(QStringLiteral("EMPRESA"), 1);
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QString nombre = q.fieldName(i);
            // P_ANO is passed as ANO. The underscore matters: columns such as PESO or PRECIO also
            // start with P but are only for the expected texts.
            if (nombre.startsWith(QLatin1String("P_"))) impresora.SetReportParam(nombre.mid(2), q.field(i).asVariant());
        }
        // Has to come before the commit and the end of the block, since it reads the row the query
        // stands on.
        r.esperados = d.textos(q);
        t.commit();
    }
    PedidoImpresion pedido;
    pedido.codigoTipo = d.tipo;
    // Where the kind has several models the picker opens, as from the document's window.
    testsupport::EligeModelo selector(QString::fromUtf8(d.modelo ? d.modelo : ""));
    // The picker is a local object installed by pointer, so it must be taken out again before this
    // function returns.
    InstalaSelectorInformes(&selector);
    pedido.destino = outPDF;
    pedido.fichero = fichero;
    try {
        if (!ImprimeConModelo(impresora, conexion, modelos, pedido)) r.fallo = QStringLiteral("no model");
    } catch (const std::exception& e) {
        // Turning the exception into a text lets the run go on to the line that removes the
        // picker, and lets the caller report this document and carry on with the next.
        r.fallo = QString::fromUtf8(e.what());
    }
    // Runs after success and after a caught failure alike; otherwise a later printing could reach
    // a picker that no longer exists.
    InstalaSelectorInformes(nullptr);
    r.ofrecidos = selector.ofrecidos;
    // Only existence is tested, so the caller must give a path where no earlier PDF is left, or
    // that one would be read as the new printout.
    if (r.fallo.isEmpty() && !QFile::exists(fichero)) r.fallo = QStringLiteral("no PDF");
    if (r.fallo.isEmpty()) r.texto = pdfTexto(fichero);
    const QString guarda = qEnvironmentVariable("VELMORA_KEEP_PDF");
    // When the variable names a folder, the PDF is also kept there under its own file name, even
    // if a failure was noted. QFile::copy doesn't overwrite, so a copy from an earlier run stays
    // as it was, and the folder must already exist.
    if (!guarda.isEmpty() && QFile::exists(fichero)) QFile::copy(fichero, QDir(guarda).filePath(QFileInfo(fichero).fileName()));
    return r;
}

} // namespace impresos
