#include "output/ui/UtilGrafica.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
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
#include "output/SpreadsheetExport.h"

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
        pintor.end();
        formato = QStringLiteral("SVG");
    } else {
        QPdfWriter pdf(&salida);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        QPainter pintor(&pdf);
        const QRectF pagina(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));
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

void ExportaRejillaExcel(const QString& carpeta, const TablaAnal& tabla, const QList<ColumnaAnal>& columnas)
{
    const QString propuesto = (carpeta.isEmpty() ? QString() : carpeta + u'/') + QStringLiteral("Rejilla.xlsx");
    const QString fichero = Dialogos().saveFileName(QStringLiteral("Exportar a Excel"), propuesto,
                                                    QStringLiteral("Libro de Excel (*.xlsx)"));
    if (fichero.isEmpty()) return;
    report::SheetTable hoja;
    for (const ColumnaAnal& c : columnas)
        hoja.columns.append({c.titulo, 0, c.formato == ColumnaAnal::Importe ? 2 : -1});
    for (int i = 0; i < tabla.filasCount(); ++i) {
        QVariantList fila;
        for (const ColumnaAnal& c : columnas) {
            const QVariant v = tabla.valor(i, c.campo);
            fila << (v.typeId() == QMetaType::QString ? QVariant(v.toString().trimmed()) : v);
        }
        hoja.rows.append(fila);
    }
    try {
        report::writeXlsx(hoja, fichero);
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("No se ha podido exportar la rejilla:\r\n") + QString::fromUtf8(e.what()), true);
    }
}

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
    ejeVal->setRange(minimo, maximo > minimo ? maximo : minimo + 1);
    ejeVal->applyNiceNumbers();
    g->addAxis(ejeCat, Qt::AlignBottom);
    g->addAxis(ejeVal, Qt::AlignLeft);
    serieBarras->attachAxis(ejeCat);
    serieBarras->attachAxis(ejeVal);
    g->legend()->hide();
    QChart* vieja = vista->chart();
    vista->setChart(g);
    delete vieja;
    return g;
}

} // namespace analitica
