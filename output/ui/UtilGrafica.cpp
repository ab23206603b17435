/*
 * Saves charts as pictures, turns cell values into text, and prepares slices and bars for the
 * analytics windows. ExportaGrafica asks for a file and turns exceptions from GuardaGrafica into
 * messages. The second half replaces a point series' own labels with text items moved apart:
 * SeparaMarcasSolapadas deletes its earlier items, separates the default rectangles and stores
 * each result on its text item, where RectangulosMarcas finds it again. SeparaAlRedibujar repeats
 * this at each change of the plot area.
 */
#include "output/ui/UtilGrafica.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>

#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLocale>
#include <QPen>
#include <QRegularExpression>
#include <QXYSeries>
#include <QChartView>
#include <QDate>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>
#include <stdexcept>

#include "core/IDialogs.h"
#include "core/Mensajes.h"

namespace analitica {

namespace {

struct CursorEspera {
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};

void Pinta(QChartView* vista, QPainter& pintor, const QRectF& destino)
{
    vista->render(&pintor, destino, vista->viewport()->rect());
}

} // namespace

QString GuardaGrafica(QChartView* vista, const QString& fichero)
{
    const QString ext = QFileInfo(fichero).suffix().toLower();
    if (ext != QLatin1String("png") && ext != QLatin1String("svg") && ext != QLatin1String("pdf")) return {};
    QSaveFile salida(fichero);
    if (!salida.open(QIODevice::WriteOnly)) throw std::runtime_error(salida.errorString().toStdString());
    const QSize tam = vista->viewport()->size().expandedTo(QSize(200, 150));
    QString formato;
    if (ext == QLatin1String("png")) {
        QImage imagen(tam, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so the background has to be filled before painting.
        imagen.fill(Qt::white);
        QPainter pintor(&imagen);
        pintor.setRenderHint(QPainter::Antialiasing);
        Pinta(vista, pintor, QRectF(QPointF(0, 0), tam));
        pintor.end();
        if (!imagen.save(&salida, "PNG")) throw std::runtime_error("no se pudo escribir la imagen");
        formato = QStringLiteral("PNG");
    } else if (ext == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&salida);
        svg.setSize(tam);
        svg.setViewBox(QRect(QPoint(0, 0), tam));
        svg.setTitle(QStringLiteral("Gráfica"));
        QPainter pintor(&svg);
        Pinta(vista, pintor, QRectF(QPointF(0, 0), tam));
        // QSvgGenerator finishes its document when the painter ends, so this must come before the
        // commit.
        pintor.end();
        formato = QStringLiteral("SVG");
    } else {
        QPdfWriter pdf(&salida);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        QPainter pintor(&pdf);
        const QRectF pagina(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));
        // The smaller ratio keeps the proportions and fits both sides: a page of 1000 by 700 units
        // and a view of 800 by 400 give min(1.25, 1.75) = 1.25, a picture of 1000 by 500.
        const double escala = std::min(pagina.width() / tam.width(), pagina.height() / tam.height());
        Pinta(vista, pintor, QRectF(0, 0, tam.width() * escala, tam.height() * escala));
        pintor.end();
        formato = QStringLiteral("PDF");
    }
    if (salida.error() != QFileDevice::NoError || !salida.commit())
        throw std::runtime_error(salida.errorString().toStdString());
    return formato;
}

void ExportaGrafica(const QString& carpeta, QChartView* vista)
{
    CursorEspera espera;
    const QString propuesto = (carpeta.isEmpty() ? QString() : carpeta + u'/') + QStringLiteral("Gráfica.png");
    const QString fichero = Dialogos().saveFileName(
        QStringLiteral("Guardar gráfica"), propuesto,
        QStringLiteral("Imagen PNG (*.png);;Imagen vectorial SVG (*.svg);;Documento PDF (*.pdf)"));
    if (fichero.isEmpty()) return;
    try {
        const QString formato = GuardaGrafica(vista, fichero);
        if (!formato.isEmpty())
            MensajeInformacion(QStringLiteral("La gráfica ha sido guardada en formato ") + formato + u'.', true);
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un problema exportando la gráfica:\r\n") + QString::fromUtf8(e.what()), true);
    }
}

QString TextoCelda(const QVariant& valor, ColumnaAnal::Formato formato)
{
    if (!valor.isValid() || valor.isNull()) return {};
    const double n = valor.metaType() == QMetaType::fromType<Currency>() ? valor.value<Currency>().toDouble() : valor.toDouble();
    switch (formato) {
    case ColumnaAnal::Importe: return FormatoImporte(n);
    case ColumnaAnal::Porcentaje: return FormatoPorcentaje(n);
    case ColumnaAnal::Entero: return FormatoEntero(n);
    case ColumnaAnal::Valoracion: return FormatoValoracion(n);
    case ColumnaAnal::Fecha: return valor.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case ColumnaAnal::Texto: break;
    }
    return valor.toString().trimmed();
}

// With 50, 45, 3, 2 and -10 and a minimum of 5, the total is 100: 50 and 45 stay, 3 and 2 become
// Otros with 5, and -10 counts nowhere. A share equal to the minimum stays. The division is
// reached only with a positive value, so total is above zero there.
QList<Porcion> AgrupaOtros(const QList<Porcion>& porciones, double minimo)
{
    double total = 0;
    for (const Porcion& p : porciones)
        if (p.valor > 0) total += p.valor;
    QList<Porcion> r;
    double otros = 0;
    for (const Porcion& p : porciones) {
        if (p.valor <= 0) continue;
        if (p.valor / total * 100.0 < minimo) otros += p.valor;
        else r.append(p);
    }
    if (otros > 0) r.append({QStringLiteral("Otros"), otros});
    return r;
}

QChart* GraficaBarras(QChartView* vista, const QString& serie, const QList<Porcion>& barras)
{
    auto* g = new QChart;
    g->setTitle(vista->chart()->title());
    g->setAnimationOptions(QChart::NoAnimation);
    QStringList categorias;
    auto* set = new QBarSet(serie);
    double minimo = 0, maximo = 0;
    for (const Porcion& b : barras) {
        categorias << b.etiqueta;
        *set << b.valor;
        minimo = std::min(minimo, b.valor);
        maximo = std::max(maximo, b.valor);
    }
    auto* serieBarras = new QBarSeries;
    serieBarras->append(set);
    g->addSeries(serieBarras);
    auto* ejeCat = new QBarCategoryAxis;
    ejeCat->append(categorias);
    auto* ejeVal = new QValueAxis;
    // The limits start at 0, so they are equal only when each bar is 0 or there are no bars; the
    // axis then runs from 0 to 1 instead of having no length.
    ejeVal->setRange(minimo, maximo > minimo ? maximo : minimo + 1);
    ejeVal->applyNiceNumbers();
    g->addAxis(ejeCat, Qt::AlignBottom);
    g->addAxis(ejeVal, Qt::AlignLeft);
    serieBarras->attachAxis(ejeCat);
    serieBarras->attachAxis(ejeVal);
    g->legend()->hide();
    // setChart does not delete the chart it replaces, so the old one is freed here, after the view
    // has let go of it.
    QChart* vieja = vista->chart();
    vista->setChart(g);
    delete vieja;
    return g;
}

} // namespace analitica

namespace analitica {

namespace {

constexpr int kMarcaPropia = 0x4d41; // data key of the mark items drawn by SeparaMarcasSolapadas
constexpr int kRectMarca = 0x4d42;   // the mark's rectangle, on its text item

QXYSeries* PrimeraSeriePuntos(QChart* grafica)
{
    if (!grafica) return nullptr;
    for (QAbstractSeries* s : grafica->series())
        if (auto* xy = qobject_cast<QXYSeries*>(s)) return xy;
    return nullptr;
}

// Two decimals are always written, so the pattern cuts only decimal zeros: 12.5 goes from 12,50 to
// 12,5, 3 from 3,00 to 3, and 100 from 100,00 to 100.
QString TextoMarca(double valor)
{
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(valor, 'f', 2).remove(QRegularExpression(QStringLiteral(",?0+$")));
}

// QRectF::intersects does not count shared edges, so marks that only touch are apart.
bool Interseca(const QList<QRectF>& marcas, int i)
{
    for (int j = 0; j < marcas.size(); ++j)
        if (j != i && marcas[i].intersects(marcas[j])) return true;
    return false;
}

} // namespace

QList<QRectF> RectangulosMarcas(QChart* grafica)
{
    QList<QRectF> marcas;
    QXYSeries* serie = PrimeraSeriePuntos(grafica);
    if (!serie) return marcas;
    // Marks drawn by the separation are where they were put.
    for (QGraphicsItem* hijo : grafica->childItems())
        if (hijo->data(kRectMarca).isValid()) marcas << hijo->data(kRectMarca).toRectF();
    // Stored rectangles are used only when there is one for each point; once the number of points
    // has changed, they are worked out afresh. The text items share one Z value, so childItems
    // gives them in point order.
    if (marcas.size() == serie->count()) return marcas;
    marcas.clear();
    const QFontMetricsF medidas(serie->pointLabelsFont());
    const qreal margen = 4;
    for (const QPointF& p : serie->points()) {
        const QPointF pos = grafica->mapToPosition(p, serie);
        const QRectF texto = medidas.boundingRect(TextoMarca(p.y()));
        const qreal ancho = texto.width() + margen, alto = medidas.height();
        // For a point at (100, 50) with a text 26 wide in a font 12 high, the mark is 30 wide,
        // starts at x 85 and y 34, and ends 4 pixels above the point.
        marcas << QRectF(pos.x() - ancho / 2, pos.y() - alto - margen, ancho, alto);
    }
    return marcas;
}

bool MarcaSolapada(QChart* grafica, int punto)
{
    const QList<QRectF> marcas = RectangulosMarcas(grafica);
    return punto >= 0 && punto < marcas.size() && Interseca(marcas, punto);
}

// Works on its own copy of the list. Two equal rectangles at (0, 0), 10 wide and 4 high, show the
// order: the first takes two steps to (4, 4), where the edges only touch, and the second then
// stays. A later mark stops only where it also clears those already moved, so none overlap at the
// end unless the step limit is reached.
QList<QRectF> SeparaRectangulos(QList<QRectF> marcas)
{
    for (int i = 0; i < marcas.size(); ++i) {
        // Every other mark stays put while this one moves, so it clears them after a bounded walk.
        for (int paso = 0; paso < 100000 && Interseca(marcas, i); ++paso) marcas[i].translate(2, 2);
    }
    return marcas;
}

QList<QRectF> SeparaMarcasSolapadas(QChart* grafica)
{
    QXYSeries* serie = PrimeraSeriePuntos(grafica);
    if (!serie) return {};
    // childItems returns a list of its own, so items can be deleted during the loop.
    for (QGraphicsItem* hijo : grafica->childItems())
        if (hijo->data(kMarcaPropia).toBool()) delete hijo;
    const QList<QRectF> originales = RectangulosMarcas(grafica); // the items are gone: default places
    const QList<QRectF> marcas = SeparaRectangulos(originales);
    serie->setPointLabelsVisible(false);
    const QList<QPointF> puntos = serie->points();
    for (int i = 0; i < marcas.size(); ++i) {
        // The chart is the parent item, so it owns the texts and arrows and deletes them with
        // itself.
        auto* texto = new QGraphicsSimpleTextItem(TextoMarca(puntos[i].y()), grafica);
        texto->setData(kMarcaPropia, true);
        texto->setData(kRectMarca, marcas[i]);
        texto->setFont(serie->pointLabelsFont());
        texto->setBrush(serie->pointLabelsColor());
        // Half of the 4 pixels of margin goes on the left, which centres the text in its
        // rectangle.
        texto->setPos(marcas[i].topLeft() + QPointF(2, 0));
        texto->setZValue(100);
        if (marcas[i] != originales[i]) {
            const QPointF desde = grafica->mapToPosition(puntos[i], serie);
            auto* flecha = new QGraphicsLineItem(QLineF(desde, marcas[i].topLeft() - QPointF(2, 2)), grafica);
            flecha->setData(kMarcaPropia, true);
            flecha->setPen(QPen(serie->pointLabelsColor(), 1));
            flecha->setZValue(99);
        }
    }
    grafica->update();
    return marcas;
}

void SeparaAlRedibujar(QChart* grafica)
{
    // The chart as context object ends the connection when it is destroyed. Each call adds another
    // connection, so call this once for a chart.
    QObject::connect(grafica, &QChart::plotAreaChanged, grafica, [grafica] { SeparaMarcasSolapadas(grafica); });
    SeparaMarcasSolapadas(grafica);
}

} // namespace analitica
