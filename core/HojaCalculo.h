#pragma once
// The first worksheet of a workbook (.xls, .xlsx or .ods, told apart by content) as a grid of
// texts up to its last used cell. Numbers are written with the locale's decimal separator and
// no group separator, dates as dd/MM/yyyy, so that the import converts them back.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct THojaCalculo {
    int filas = 0;      // n: rows up to the last used one
    int columnas = 0;   // m: columns up to the last used one
    QList<QStringList> celdas;  // celdas[r][c], 0-based, every row m texts

    QString celda(int fila, int columna) const { return celdas.at(fila).at(columna); }
};

// Reads the first worksheet; throws EVelmora with a Spanish message when the file cannot be
// read, is not a workbook of a known kind, or is beyond the limits below.
THojaCalculo LeeHojaCalculo(const QString& ruta);

// Bounds on what is read from outside files, above what an import of customers or creditors
// needs; a workbook beyond them is refused before more of it is read.
constexpr qint64 kHojaMaxFilas = 100'000;
constexpr qint64 kHojaMaxColumnas = 1'024;
constexpr qint64 kHojaMaxCeldas = 2'000'000;               // rows x columns of the grid
constexpr qint64 kHojaMaxBytesXml = 48LL * 1024 * 1024;     // one unpacked part of a zip workbook
constexpr qint64 kHojaMaxBytesLibro = 96LL * 1024 * 1024;   // every part read, unpacked
constexpr qint64 kHojaMaxElementos = 3'000'000;            // XML elements of one part

// Texts of cell values as the grid shows them.
QString TextoNumeroHoja(double valor);
QString TextoFechaHoja(const QDate& fecha);
