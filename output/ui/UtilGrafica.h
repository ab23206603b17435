#pragma once
// Chart and grid export of the analytics windows, and the pie slices gathered as "Otros".
#include <QList>
#include <QString>

#include "output/DModAnalCuadro.h"

class QChart;
class QChartView;

namespace analitica {

// Writes the chart's picture by the name's extension (lower case): ".png" a bitmap, ".svg" a
// vector picture, ".pdf" a PDF page. Written whole through a temporary file beside it (the
// chosen file is replaced only when the picture is complete). Returns the format's name
// ("PNG", "SVG", "PDF"), or an empty text, writing nothing, for another extension. Throws
// std::runtime_error when the file cannot be written.
QString GuardaGrafica(QChartView* vista, const QString& fichero);
// Asks for the file (starting in `carpeta`, proposed name "Gráfica") and saves the chart,
// telling the user the format or the problem.
void ExportaGrafica(const QString& carpeta, QChartView* vista);

struct ColumnaAnal {
    enum Formato { Texto, Importe, Porcentaje, Entero, Valoracion, Fecha };
    QString campo;
    QString titulo;
    Formato formato = Texto;
};
// Asks for a file in `carpeta` and writes the grid's rows as a spreadsheet.
void ExportaRejillaExcel(const QString& carpeta, const TablaAnal& tabla, const QList<ColumnaAnal>& columnas);
// The text of a value in a column's format.
QString TextoCelda(const QVariant& valor, ColumnaAnal::Formato formato);

struct Porcion {
    QString etiqueta;
    double valor = 0;
};
// Slices whose share of the total is under `minimo` percent are gathered at the end as "Otros";
// slices of no or negative value are left out.
QList<Porcion> AgrupaOtros(const QList<Porcion>& porciones, double minimo);

// Puts a new chart in the view (its title kept) with one bar per item, labelled below, in a
// single series named `serie`; the value axis takes in 0. The view owns the chart.
QChart* GraficaBarras(QChartView* vista, const QString& serie, const QList<Porcion>& barras);

} // namespace analitica
