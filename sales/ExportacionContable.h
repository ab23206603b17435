#pragma once
// Export of customers and issued invoices to the spreadsheets the Contasol accounting program
// imports: "CLI.ods", "FAC.ods" and "LFA.ods", each value in a fixed column, no header row.
#include <QChar>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class TContextoSesion;

namespace sales {

// "430,15" with 8 digits gives "43000015": the part before the first decimal separator, zeros
// up to `digitos`, the part after. Unchanged without a separator or with it first; no zeros when
// the text is already too long (the separator is dropped all the same).
QString CompletaSubcuenta(const QString& texto, int digitos, QChar separadorDecimal);
// 0-based index of a column name: A = 0, Z = 25, AA = 26; -1 when it is not a column name.
int IndiceColumna(const QString& columna);
// "dd/mm/yyyy" with the given separator; empty for an invalid date.
QString FechaTexto(const QDate& fecha, QChar separador = QLatin1Char('/'));

// One sheet of an OpenDocument spreadsheet: text values as strings; int, qint64, double and
// Currency values as numbers; invalid values as empty cells. Written whole under a temporary
// name in the same folder and renamed, so a failure leaves no half file and an older file of
// that name stays. Throws EVelmora with the reason.
void EscribeHojaOds(const QString& ruta, const QString& hoja, int columnas, const QList<QVariantList>& filas);

struct TParametrosContasol {
    QVariant ano;              // year of the invoices; null when the list shows every year
    QDate desde, hasta;        // invoice dates, both included
    QString carpeta;           // destination folder
    QChar separadorDecimal = QLatin1Char(',');
    QChar separadorFecha = QLatin1Char('/');
};

// Refuses (EVelmora, in Spanish) a destination that is empty, not a full path, not an existing
// folder or not writable, before anything is written.
void CompruebaCarpetaContasol(const QString& carpeta);
// Writes CLI.ods, then FAC.ods, then LFA.ods into the folder, one after the other; a failure
// throws EVelmora with the Spanish reason, leaving the files written before it.
void ExportaContasol(TContextoSesion& sesion, const TParametrosContasol& p);

} // namespace sales
