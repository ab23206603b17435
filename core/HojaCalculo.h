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

// Bounds on what is read from outside files.
constexpr qint64 kHojaMaxCeldas = 20'000'000;           // rows x columns of the grid
constexpr qint64 kHojaMaxBytesXml = 512LL * 1024 * 1024; // one unpacked part of a zip workbook

// Texts of cell values as the grid shows them.
QString TextoNumeroHoja(double valor);
QString TextoFechaHoja(const QDate& fecha);
