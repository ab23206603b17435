#pragma once
// Chart and grid export of the analytics windows, and the pie slices gathered as "Otros".
#include <QList>
#include <QString>

#include "output/DModAnalCuadro.h"

class QChart;
class QChartView;
class QRectF;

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

// Value marks of the chart's first point series: the rectangles of their texts as placed on the
// chart (centred above each point, in the series' label font), and whether a point's mark
// intersects any other.
QList<QRectF> RectangulosMarcas(QChart* grafica);
bool MarcaSolapada(QChart* grafica, int punto);
// Draws the first point series' marks itself: each mark that overlaps another, in point order,
// moves 2 pixels right and 2 down until it overlaps none, with an arrow from its point to 2
// pixels beyond its new top-left corner. Returns the rectangles drawn. Redone whenever the plot
// area changes once `SeparaAlRedibujar` was called.
QList<QRectF> SeparaMarcasSolapadas(QChart* grafica);
void SeparaAlRedibujar(QChart* grafica);
// The separation itself: moves each rectangle in order while it intersects another.
QList<QRectF> SeparaRectangulos(QList<QRectF> marcas);

} // namespace analitica
