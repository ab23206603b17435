/*
 * Builds three analytics windows on the common frame: a dashboard for the company, one for a
 * chosen user and one for a chosen branch. Each constructor adds headlines and panels, fills the
 * year and month boxes and asks for a first refresh. PreparaRefresco copies the session values it
 * needs into a function that reads tables and figures over the worker's connection, and Muestra
 * puts that result into headlines, grids and charts. The title constants tie these steps together,
 * since they name both a panel and its table. The user and branch windows share a base with the
 * selector, the printing and the overdue headline. Openers registered at the end create the
 * windows on demand.
 */
#include "output/ui/AnalVentanas.h"

#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/DModCatalogo.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/DModAnalUsuario.h"
#include "output/ImpresionModelo.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

namespace analitica {

namespace {

using C = ColumnaAnal;

// These titles are shown on screen and are also the keys for PanelDe, FijaCabecera and the tables
// of a result, so use the constant and not a copy of the text. kIncidencias, kConErrores,
// kInformados and kMorosidad also yield report parameter names in ImprimeInforme, so rewording one
// of them renames the parameters that report models receive.
const QString kVentas = QStringLiteral("Ventas totales");
const QString kTransportes = QStringLiteral("Transportes gestionados");
const QString kCarga = QStringLiteral("Carga transportada");
const QString kMargenUsuario = QStringLiteral("Margen por usuario");
const QString kFactPais = QStringLiteral("Facturación por país");
const QString kFactMensual = QStringLiteral("Facturación mensual");
const QString kMargenPais = QStringLiteral("Margen por país");
const QString kMargenVentas = QStringLiteral("Margen sobre ventas");
const QString kCalidad = QStringLiteral("Calidad de transportistas");
const QString kVolumen = QStringLiteral("Volumen de ventas");
const QString kClientes = QStringLiteral("Operaciones por clientes");
const QString kTransportistas = QStringLiteral("Operaciones por transportistas");
const QString kMora = QStringLiteral("Ventas en mora");
const QString kMargenMora = QStringLiteral("Margen rectificado por mora");
const QString kErrores = QStringLiteral("Errores en transportes");
const QString kVentasUsuario = QStringLiteral("Ventas por usuario");
const QString kMargenFact = QStringLiteral("Margen sobre facturación");
const QString kIncidencias = QStringLiteral("Transportes con incidencias");
const QString kConErrores = QStringLiteral("Transportes con errores");
const QString kInformados = QStringLiteral("Transportes informados");
const QString kMorosidad = QStringLiteral("Morosidad");

// Fields ending in 1 belong to the chosen period and those ending in 2 to the compared one, so a
// row sets two months side by side. The list describes only the grid; a chart may read other
// fields of the same table. It serves the margin on sales of the dashboard and the user window,
// and the margin on invoicing of the branch window.
const QList<C> kColumnasMensual = {
    {QStringLiteral("MES1"), QStringLiteral("Mes periodo")},
    {QStringLiteral("BASEIMPONIBLE1"), QStringLiteral("Base imp. periodo"), C::Importe},
    {QStringLiteral("MARGEN1"), QStringLiteral("Margen periodo"), C::Importe},
    {QStringLiteral("PORCENTMARGEN1"), QStringLiteral("% margen periodo"), C::Porcentaje},
    {QStringLiteral("MES2"), QStringLiteral("Mes comp.")},
    {QStringLiteral("BASEIMPONIBLE2"), QStringLiteral("Base imp. comp."), C::Importe},
    {QStringLiteral("MARGEN2"), QStringLiteral("Margen comp."), C::Importe},
    {QStringLiteral("PORCENTMARGEN2"), QStringLiteral("% margen comp."), C::Porcentaje}};

// Here the percentages are headed as a share of the total, not as a margin on the user's own sales
// as in the monthly list, although the field names are the same. Shared by the dashboard and the
// branch window.
const QList<C> kColumnasMargenUsuario = {
    {QStringLiteral("USUNOMBRE"), QStringLiteral("Usuario")},
    {QStringLiteral("MARGEN1"), QStringLiteral("Margen periodo"), C::Importe},
    {QStringLiteral("PORCENTMARGEN1"), QStringLiteral("% margen/total periodo"), C::Porcentaje},
    {QStringLiteral("MARGEN2"), QStringLiteral("Margen comp."), C::Importe},
    {QStringLiteral("PORCENTMARGEN2"), QStringLiteral("% margen/total comp."), C::Porcentaje}};

// PORCENTINCBASEIMP has no 1 or 2 at its end because it compares both periods and so has one value
// per row. The user and branch windows chart it as points over the bars of the two bases.
const QList<C> kColumnasVolumen = {
    {QStringLiteral("MES1"), QStringLiteral("Mes periodo")},
    {QStringLiteral("VIAJES1"), QStringLiteral("Transportes periodo"), C::Entero},
    {QStringLiteral("BASEIMPONIBLE1"), QStringLiteral("Base imp. periodo"), C::Importe},
    {QStringLiteral("MES2"), QStringLiteral("Mes comp.")},
    {QStringLiteral("VIAJES2"), QStringLiteral("Transportes comp."), C::Entero},
    {QStringLiteral("BASEIMPONIBLE2"), QStringLiteral("Base imp. comp."), C::Importe},
    {QStringLiteral("PORCENTINCBASEIMP"), QStringLiteral("% inc. base imp."), C::Porcentaje}};

// Shared by the dashboard and the user window. The grid shows TRANSNOMBRE, while the charts of
// both windows label their bars with TRANSNOMBREELIPSIS, which the table must therefore carry as
// well.
const QList<C> kColumnasCalidad = {
    {QStringLiteral("TRANSNOMBRE"), QStringLiteral("Transportista")},
    {QStringLiteral("VIAJES1"), QStringLiteral("Transportes valorados periodo"), C::Entero},
    {QStringLiteral("CALIDAD1"), QStringLiteral("Valoración media periodo"), C::Valoracion},
    {QStringLiteral("VIAJES2"), QStringLiteral("Transportes valorados comp."), C::Entero},
    {QStringLiteral("CALIDAD2"), QStringLiteral("Valoración media comp."), C::Valoracion}};

QVariant Dinero(Currency c)
{
    return QVariant::fromValue(c);
}

// Reads a figure stored by Dinero. Only a variant holding exactly a Currency is accepted: a name
// absent from the result, or a plain number, gives a default Currency and no conversion is tried.
Currency ComoDinero(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency();
}

// The invoices of the period summed per calendar month, for the monthly invoicing chart.
TablaAnal FacturacionPorMes(const TablaAnal& facturas)
{
    // The key is a running month number, year * 12 + month - 1, so the map's order is the calendar
    // order even across a change of year. March 2024 gives 2024 * 12 + 2 = 24290, and December
    // 2023 gives 24287.
    QMap<int, double> meses;
    for (int i = 0; i < facturas.filasCount(); ++i) {
        const QDate f = facturas.valor(i, QStringLiteral("FECHA")).toDate();
        // A month seen for the first time starts at 0, so the first invoice needs no special case.
        // The sum is kept as a double, which is enough for a chart; the exact amounts stay in the
        // invoice table.
        meses[f.year() * 12 + f.month() - 1] += facturas.numero(i, QStringLiteral("BASEIMPONIBLE"));
    }
    TablaAnal t;
    t.campos = {QStringLiteral("MES"), QStringLiteral("BASEIMPONIBLE")};
    // Turns the key back into the first day of its month: 24290 / 12 = 2024 and 24290 % 12 + 1 =
    // 3, so March 2024. A month without invoices has no entry and leaves no empty bar; no invoices
    // at all gives a table with fields but no rows.
    for (auto it = meses.cbegin(); it != meses.cend(); ++it)
        t.filas << QVariantList{MesCorto(QDate(it.key() / 12, it.key() % 12 + 1, 1)), it.value()};
    return t;
}

} // namespace

// ---- dashboard ----

TFrmAnalCuadro::TFrmAnalCuadro(TContextoSesion& sesion, QWidget* parent)
    : TFrmAnalBase(sesion, QStringLiteral("Cuadro de mandos"), QStringLiteral("FrmAnalCuadro"), parent)
{
    // Two unnamed labels per headline: index 0 takes the figure of the period and index 1 its
    // difference from the compared period. Both show a dash until Muestra fills them.
    for (const QString& t : {kVentas, kTransportes, kCarga})
        AnadeCabecera(t, {QString(), QString()}, QStringLiteral("-"));
    AnadePanel(kMargenUsuario, kColumnasMargenUsuario);
    AnadePanel(kFactPais, {{QStringLiteral("CLIPAISCODIGO"), QStringLiteral("C. País")},
                           {QStringLiteral("CLIPAISNOMBRE"), QStringLiteral("País")},
                           {QStringLiteral("BASEIMPONIBLE"), QStringLiteral("Base imponible"), C::Importe},
                           {QStringLiteral("TOTAL"), QStringLiteral("Total"), C::Importe}});
    // The grid lists single invoices, while the chart of the same panel shows monthly sums. Its
    // MES field comes from FacturacionPorMes and is therefore not among these columns.
    AnadePanel(kFactMensual, {{QStringLiteral("FECHA"), QStringLiteral("Fecha"), C::Fecha},
                              {QStringLiteral("CLIPAISNOMBRE"), QStringLiteral("País cli.")},
                              {QStringLiteral("FULLNAME"), QStringLiteral("Usuario")},
                              {QStringLiteral("BASEIMPONIBLE"), QStringLiteral("Base imp."), C::Importe},
                              {QStringLiteral("TOTAL"), QStringLiteral("Total"), C::Importe}});
    AnadePanel(kMargenPais, {{QStringLiteral("PAISNOMBRE"), QStringLiteral("País")},
                             {QStringLiteral("MARGEN1"), QStringLiteral("Margen periodo"), C::Importe},
                             {QStringLiteral("PORCENTMARGEN1"), QStringLiteral("% margen/total periodo"), C::Porcentaje},
                             {QStringLiteral("MARGEN2"), QStringLiteral("Margen comp."), C::Importe},
                             {QStringLiteral("PORCENTMARGEN2"), QStringLiteral("% margen/total comp."), C::Porcentaje}});
    AnadePanel(kMargenVentas, kColumnasMensual);
    AnadePanel(kCalidad, kColumnasCalidad);

    // Years of the trips, the current one always there; the current month chosen.
    const int ano = reloj::hoy().year();
    QList<int> anos;
    // The years are only a convenience for the filter, so a failed query does not stop the window
    // from opening: the list stays empty and the current year is added below.
    try {
        anos = TDMAnalCuadro(sesion_.Conexion(), sesion_.EmpresaCodigo(), sesion_.EmpresaClientesEmpresa()).Anos();
    } catch (const std::exception&) {
    }
    // Appending the current year when it is missing guarantees that indexOf below finds it and
    // never returns -1. It goes to the end of the list, whatever order Anos gave.
    if (!anos.contains(ano)) anos << ano;
    for (int a : anos) cbAno->addItem(QString::number(a));
    cbAno->setCurrentIndex(anos.indexOf(ano));
    // Relies on the first twelve entries of the box being the months in order: in March the index
    // is 2.
    cbPeriodo->setCurrentIndex(reloj::hoy().month() - 1);
    // Comes last because the result is shown in the headlines and panels added above. Calling it
    // from this constructor works since this class itself overrides PreparaRefresco and Muestra.
    Refresca();
}

// Runs on the window's thread, but the function it returns does not. That function captures plain
// numbers by value and neither `this` nor the session, and it builds the data module on the
// connection it is given. Anything else it should need from the session or a widget has to be
// copied here first. It catches nothing, so a failing query leaves it as an exception.
TFrmAnalBase::Trabajo TFrmAnalCuadro::PreparaRefresco()
{
    const int empresa = sesion_.EmpresaCodigo();
    const int clientes = sesion_.EmpresaClientesEmpresa();
    return [empresa, clientes](db::Connection& c, const Periodo& p1, const Periodo& p2) {
        TDMAnalCuadro dm(c, empresa, clientes);
        ResultadoAnal r;
        // The ending 1 or 2 tells the period, as in the table fields, and Muestra asks for these
        // very names. A misspelt one would raise no error: the headline would just be worked out
        // from a default value.
        r.cifras[QStringLiteral("VENTAS1")] = Dinero(dm.SumaFacturas(p1).first);
        r.cifras[QStringLiteral("VENTAS2")] = Dinero(dm.SumaFacturas(p2).first);
        r.cifras[QStringLiteral("VIAJES1")] = dm.SumaViajes(p1);
        r.cifras[QStringLiteral("VIAJES2")] = dm.SumaViajes(p2);
        // The weight also comes as a Currency, so it has to be wrapped here and read back with
        // ComoDinero, unlike the trip counts above.
        r.cifras[QStringLiteral("PESO1")] = Dinero(dm.SumaPeso(p1));
        r.cifras[QStringLiteral("PESO2")] = Dinero(dm.SumaPeso(p2));
        // Invoicing by country and by month is read for the chosen period only; the tables below
        // take both periods because their rows hold the two side by side.
        r.tablas[kFactPais] = dm.GroupFacturas(p1);
        r.tablas[kFactMensual] = dm.Facturas(p1);
        r.tablas[kMargenUsuario] = dm.MargenUsuario(p1, p2);
        r.tablas[kMargenPais] = dm.MargenPais(p1, p2);
        r.tablas[kMargenVentas] = dm.MargenMensual(p1, p2);
        r.tablas[kCalidad] = dm.CalidadTrans(p1, p2);
        return r;
    };
}

// Shows a finished refresh, looking each figure and table up under the name that PreparaRefresco
// gave it. Differences are the period minus the compared one, so sales of 1200 against 1000 give
// 200, and a fall gives a negative number.
void TFrmAnalCuadro::Muestra(const ResultadoAnal& r)
{
    // A negative setting is taken as no decimals: -1 becomes 0.
    const int dec = std::max(0, sesion_.Empresa().EmpresaDecimalesMostrar);
    const double v1 = ComoDinero(r.cifras.value(QStringLiteral("VENTAS1"))).toDouble();
    const double v2 = ComoDinero(r.cifras.value(QStringLiteral("VENTAS2"))).toDouble();
    FijaCabecera(kVentas, 0, FormatoImporte(v1, dec) + QStringLiteral(" €"));
    // ConSigno gets the number beside the formatted text, so the sign need not be read back from a
    // string that already has separators and a unit.
    FijaCabecera(kVentas, 1, ConSigno(FormatoImporte(v1 - v2, dec) + QStringLiteral(" €"), v1 - v2));
    const double t1 = r.cifras.value(QStringLiteral("VIAJES1")).toDouble();
    const double t2 = r.cifras.value(QStringLiteral("VIAJES2")).toDouble();
    FijaCabecera(kTransportes, 0, FormatoEntero(t1));
    FijaCabecera(kTransportes, 1, ConSigno(FormatoEntero(t1 - t2), t1 - t2));
    const double k1 = ComoDinero(r.cifras.value(QStringLiteral("PESO1"))).toDouble();
    const double k2 = ComoDinero(r.cifras.value(QStringLiteral("PESO2"))).toDouble();
    FijaCabecera(kCarga, 0, FormatoEntero(k1) + QStringLiteral(" Kg."));
    FijaCabecera(kCarga, 1, ConSigno(FormatoEntero(k1 - k2) + QStringLiteral(" Kg."), k1 - k2));

    Panel& pais = PanelDe(kFactPais);
    LlenaRejilla(pais, r.tablas.value(kFactPais));
    Tarta(pais, QStringLiteral("CLIPAISNOMBRE"), QStringLiteral("BASEIMPONIBLE"), 1);
    Panel& mensual = PanelDe(kFactMensual);
    // The order matters here. Barras takes no table of its own, so the monthly sums are put into
    // the panel and charted first; the grid is loaded afterwards with the single invoices. The
    // other panels fill the grid first because grid and chart share one table.
    mensual.tabla = FacturacionPorMes(r.tablas.value(kFactMensual));
    Barras(mensual, QStringLiteral("MES"), {{QStringLiteral("Base imponible"), QStringLiteral("BASEIMPONIBLE")}});
    LlenaRejilla(mensual, r.tablas.value(kFactMensual));
    Panel& usuario = PanelDe(kMargenUsuario);
    LlenaRejilla(usuario, r.tablas.value(kMargenUsuario));
    Tarta(usuario, QStringLiteral("USUNOMBRE"), QStringLiteral("PORCENTMARGEN1"), 2);
    Panel& margenPais = PanelDe(kMargenPais);
    LlenaRejilla(margenPais, r.tablas.value(kMargenPais));
    Tarta(margenPais, QStringLiteral("PAISNOMBRE"), QStringLiteral("PORCENTMARGEN1"), 3);
    Panel& ventas = PanelDe(kMargenVentas);
    LlenaRejilla(ventas, r.tablas.value(kMargenVentas));
    // The compared period is listed before the chosen one, among the bars at least. The two
    // entries marked true are drawn as points, so the percentages are not mixed in as bars beside
    // the amounts.
    Barras(ventas, QStringLiteral("MES1"),
           {{QStringLiteral("Margen comp."), QStringLiteral("MARGEN2")},
            {QStringLiteral("Margen periodo"), QStringLiteral("MARGEN1")},
            {QStringLiteral("% margen periodo"), QStringLiteral("PORCENTMARGEN1"), true},
            {QStringLiteral("% margen comp."), QStringLiteral("PORCENTMARGEN2"), true}});
    Panel& calidad = PanelDe(kCalidad);
    LlenaRejilla(calidad, r.tablas.value(kCalidad));
    // The dashboard charts only the rating of the chosen period, in horizontal bars; the compared
    // rating is left to the grid.
    Barras(calidad, QStringLiteral("TRANSNOMBREELIPSIS"), {{QStringLiteral("Valoración media"), QStringLiteral("CALIDAD1")}}, true);
}

// ---- user and branch ----

TFrmAnalSeleccion::TFrmAnalSeleccion(TContextoSesion& sesion, const QString& titulo, const QString& nombre,
                                     const QString& combo, const QString& sql, QWidget* parent)
    : TFrmAnalBase(sesion, titulo, nombre, parent)
{
    seleccion_ = new QComboBox(this);
    seleccion_->setObjectName(combo);
    seleccion_->setMinimumContentsLength(18);
    // The blank first entry carries 0, which Elegido returns and PuedeRefrescar rejects, so a
    // window opened with no choice made has nothing to query.
    seleccion_->addItem(QString(), 0);
    try {
        db::TransactionOptions o;
        o.readOnly = true;
        db::Transaction tr(sesion_.Conexion(), o);
        db::Query q(tr, sql);
        // Only the branch query is limited to a company. The user query has no such parameter, so
        // binding is done only when the text asks for it.
        if (sql.contains(QLatin1String(":EMPRESA"))) q.bind(QStringLiteral("EMPRESA"), sesion_.EmpresaCodigo());
        q.execute();
        while (q.next()) seleccion_->addItem(q.field(1).asString().trimmed(), q.field(0).asInt());
        tr.commit();
    } catch (const db::Error& e) {
        // The window still opens after a database error, with the blank entry and whatever rows
        // had been added before the failure.
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    auto* refrescar = new QPushButton(QStringLiteral("Refrescar"), this);
    refrescar->setObjectName(QStringLiteral("btnRefrescar"));
    imprimir_ = new QPushButton(QStringLiteral("Imprimir"), this);
    imprimir_->setObjectName(QStringLiteral("btnImprimir"));
    barraExtra->addWidget(seleccion_);
    barraExtra->addWidget(refrescar);
    barraExtra->addWidget(imprimir_);
    MarcaFiltro(seleccion_);
    connect(refrescar, &QPushButton::clicked, this, &TFrmAnalBase::Refresca);
    // Two outcomes are kept apart: false means that no report model could be used and gives a
    // notice on how to define one, while an exception is a real failure and is shown with its
    // text. Catching it here also keeps it from passing through Qt's signal handling, which does
    // not support that.
    connect(imprimir_, &QPushButton::clicked, this, [this] {
        try {
            if (!ImprimeInforme(outPrinterPreview))
                MensajeAviso(QStringLiteral("No existe ningún modelo de informe para imprimir la analítica. "
                                            "Defínalo en los modelos de informe de la empresa."),
                             true);
        } catch (const std::exception& e) {
            MensajeError(QStringLiteral("No se ha podido imprimir la analítica:\r\n") + QString::fromUtf8(e.what()), true);
        }
    });
}

// The code of the chosen user or branch, or 0 for the blank entry; a box with no current entry
// also gives 0, as its data is then an invalid variant.
int TFrmAnalSeleccion::Elegido() const
{
    return seleccion_->currentData().toInt();
}

// Codes are taken to start at 1, so a user or branch stored with 0 or a negative code could be
// picked but never refreshed.
bool TFrmAnalSeleccion::PuedeRefrescar() const
{
    return Elegido() > 0;
}

// Last step of a subclass constructor, after its panels and headlines are added and after any
// preselection, because it ends by asking for the first refresh. The years come from the
// dashboard's data module for the company, not for the chosen user or branch.
void TFrmAnalSeleccion::Abre()
{
    const int ano = reloj::hoy().year();
    QList<int> anos;
    try {
        anos = TDMAnalCuadro(sesion_.Conexion(), sesion_.EmpresaCodigo(), sesion_.EmpresaClientesEmpresa()).Anos();
    } catch (const std::exception&) {
    }
    // As on the dashboard, this keeps indexOf from returning -1, also when the query above failed
    // and the list is empty.
    if (!anos.contains(ano)) anos << ano;
    for (int a : anos) cbAno->addItem(QString::number(a));
    cbAno->setCurrentIndex(anos.indexOf(ano));
    cbPeriodo->setCurrentIndex(reloj::hoy().month() - 1);
    Refresca();
}

// Both subclasses call this at the end of Muestra and must have stored FACT1, FACT2, MORA1 and
// MORA2 with Dinero. They must also have added the kMorosidad headline with three labels: period,
// compared and rate.
void TFrmAnalSeleccion::MuestraMorosidad(const ResultadoAnal& r)
{
    const auto d = [&](const char* n) { return ComoDinero(r.cifras.value(QString::fromLatin1(n))).toDouble(); };
    // The arguments go in pairs of part and whole: overdue and total invoiced for the period, then
    // the same for the compared one. Swapping a pair would turn the ratio upside down.
    const TextosPorcentajes t = MuestraPorcentajes(d("MORA1"), d("FACT1"), d("MORA2"), d("FACT2"));
    FijaCabecera(kMorosidad, 0, t.periodo);
    FijaCabecera(kMorosidad, 1, t.comparado);
    FijaCabecera(kMorosidad, 2, t.tasa);
}

// Sends the selection, both periods and the headline texts to a report model as parameters.
// Headlines are passed as they stand on screen and are not worked out again, so they belong to the
// last refresh shown, while the dates come from the filter bar at this moment. The result is that
// of ImprimeConModelo, and the print button reads false as no model found.
bool TFrmAnalSeleccion::ImprimeInforme(TVelOutputPrinter destino, const QString& fichero)
{
    TVelMultiprint impresora;
    impresora.SetConnection(&sesion_.Conexion());
    impresora.Empresa = sesion_.EmpresaCodigo();
    impresora.Title = windowTitle();
    impresora.ZoomFactor = sesion_.Empresa().UsuarioZoomFactor;
    const Periodo p1 = CorrigeFin(PeriodoActual());
    const Periodo p2 = CorrigeFin(PeriodoComparado());
    impresora.SetReportParam(QStringLiteral("EMPRESA"), sesion_.EmpresaCodigo());
    // The subclass names the parameter that carries the chosen code, so a report model can tell a
    // user from a branch; NOMBRE carries the visible text in both cases.
    impresora.SetReportParam(NombreParametro(), Elegido());
    impresora.SetReportParam(QStringLiteral("NOMBRE"), seleccion_->currentText());
    impresora.SetReportParam(QStringLiteral("FECHADESDE1"), p1.desde);
    impresora.SetReportParam(QStringLiteral("FECHAHASTA1"), p1.hasta);
    impresora.SetReportParam(QStringLiteral("FECHADESDE2"), p2.desde);
    impresora.SetReportParam(QStringLiteral("FECHAHASTA2"), p2.hasta);
    // Parameter names are made from the headline title in capitals with underscores and a number
    // from 1 to 3. The first text of "Transportes con errores" becomes TRANSPORTES_CON_ERRORES1.
    // The same four headlines are asked for in both windows, although the branch window adds only
    // kMorosidad.
    for (const QString& c : {kIncidencias, kConErrores, kInformados, kMorosidad}) {
        QString clave = c.toUpper();
        clave.replace(u' ', u'_');
        for (int i = 0; i < 3; ++i) impresora.SetReportParam(clave + QString::number(i + 1), TextoCabecera(c, i));
    }
    PedidoImpresion pedido;
    pedido.codigoTipo = 7;
    pedido.destino = destino;
    pedido.fichero = fichero;
    return ImprimeConModelo(impresora, sesion_.Conexion(), sesion_.EmpresaCodigo(), pedido);
}

// The selector lists users of the whole database, as its query has no company condition; the
// company is applied later, when the figures are read.
TFrmAnalUsuario::TFrmAnalUsuario(TContextoSesion& sesion, QWidget* parent)
    : TFrmAnalSeleccion(sesion, QStringLiteral("Informes por usuario"), QStringLiteral("FrmAnalUsuario"),
                        QStringLiteral("dbcbUsuario"),
                        QStringLiteral("SELECT USERID, FULLNAME FROM SEGURIDADUSERS ORDER BY FULLNAME"), parent)
{
    const QStringList tasa{QStringLiteral("Periodo"), QStringLiteral("Comparado"), QStringLiteral("Tasa")};
    // The three labels match the positions that Muestra and MuestraMorosidad write: 0 for the
    // period, 1 for the compared one and 2 for the rate.
    for (const QString& t : {kIncidencias, kConErrores, kInformados, kMorosidad}) AnadeCabecera(t, tasa, QStringLiteral("- %"));
    AnadePanel(kVolumen, kColumnasVolumen);
    AnadePanel(kClientes, {{QStringLiteral("CLINOMBRE"), QStringLiteral("Cliente")},
                           {QStringLiteral("VIAJES1"), QStringLiteral("Transportes periodo"), C::Entero},
                           {QStringLiteral("BASEIMPONIBLE1"), QStringLiteral("Base imp. periodo"), C::Importe},
                           {QStringLiteral("MARGEN1"), QStringLiteral("Margen periodo"), C::Importe},
                           {QStringLiteral("PORCENTMARGEN1"), QStringLiteral("% margen periodo"), C::Porcentaje},
                           {QStringLiteral("VIAJES2"), QStringLiteral("Transportes comp."), C::Entero},
                           {QStringLiteral("BASEIMPONIBLE2"), QStringLiteral("Base imp. comp."), C::Importe},
                           {QStringLiteral("MARGEN2"), QStringLiteral("Margen comp."), C::Importe},
                           {QStringLiteral("PORCENTMARGEN2"), QStringLiteral("% margen comp."), C::Porcentaje}});
    AnadePanel(kTransportistas, {{QStringLiteral("TRANSNOMBRE"), QStringLiteral("Transportista")},
                                 {QStringLiteral("VIAJES1"), QStringLiteral("Transportes periodo"), C::Entero},
                                 {QStringLiteral("COMISIONTRANSPORTISTA1"), QStringLiteral("Coste periodo"), C::Importe},
                                 {QStringLiteral("VIAJES2"), QStringLiteral("Transportes comp."), C::Entero},
                                 {QStringLiteral("COMISIONTRANSPORTISTA2"), QStringLiteral("Coste comp."), C::Importe}});
    AnadePanel(kCalidad, kColumnasCalidad);
    AnadePanel(kMargenVentas, kColumnasMensual);
    AnadePanel(kMora, {{QStringLiteral("MES1"), QStringLiteral("Mes periodo")},
                       {QStringLiteral("LINEAS1"), QStringLiteral("Ventas periodo"), C::Importe},
                       {QStringLiteral("MORA1"), QStringLiteral("En mora periodo"), C::Importe},
                       {QStringLiteral("PORCENTMORA1"), QStringLiteral("% mora periodo"), C::Porcentaje},
                       {QStringLiteral("MES2"), QStringLiteral("Mes comp.")},
                       {QStringLiteral("LINEAS2"), QStringLiteral("Ventas comp."), C::Importe},
                       {QStringLiteral("MORA2"), QStringLiteral("En mora comp."), C::Importe},
                       {QStringLiteral("PORCENTMORA2"), QStringLiteral("% mora comp."), C::Porcentaje}});
    AnadePanel(kMargenMora, {{QStringLiteral("MES1"), QStringLiteral("Mes periodo")},
                             {QStringLiteral("MARGEN1"), QStringLiteral("Margen periodo"), C::Importe},
                             {QStringLiteral("MARGENRECTIFICADO1"), QStringLiteral("Margen rectificado periodo"), C::Importe},
                             {QStringLiteral("PORCENTMORAMARGEN1"), QStringLiteral("% mora periodo"), C::Porcentaje},
                             {QStringLiteral("MES2"), QStringLiteral("Mes comp.")},
                             {QStringLiteral("MARGEN2"), QStringLiteral("Margen comp."), C::Importe},
                             {QStringLiteral("MARGENRECTIFICADO2"), QStringLiteral("Margen rectificado comp."), C::Importe},
                             {QStringLiteral("PORCENTMORAMARGEN2"), QStringLiteral("% mora comp."), C::Porcentaje}});
    AnadePanel(kErrores, {{QStringLiteral("TINOMBRE"), QStringLiteral("Tipo de incidencia")},
                          {QStringLiteral("ERRORES1"), QStringLiteral("Errores periodo"), C::Entero},
                          {QStringLiteral("ERRORES2"), QStringLiteral("Errores comp."), C::Entero}});
    // Outside the open security mode the window starts on the user of the session. This has to
    // come before Abre so that the first refresh already has a selection. A user absent from the
    // list gives -1 and leaves the blank entry chosen.
    if (sesion_.ModoSeguridad != TModoSeguridad::msAbierto && sesion_.Usuario > 0) {
        const int i = seleccion_->findData(sesion_.Usuario);
        if (i >= 0) seleccion_->setCurrentIndex(i);
    }
    Abre();
}

// The user and today's date are fixed here, on the window's thread, so a change of selection
// during the queries cannot mix two users in one result. There is no table for kMargenVentas or
// kMargenMora, since Muestra fills both panels from the kMora one.
TFrmAnalBase::Trabajo TFrmAnalUsuario::PreparaRefresco()
{
    const int empresa = sesion_.EmpresaCodigo();
    const int usuario = Elegido();
    const QDate hoy = reloj::hoy();
    return [empresa, usuario, hoy](db::Connection& c, const Periodo& p1, const Periodo& p2) {
        TDMAnalUsuario dm(c, empresa, usuario, hoy);
        ResultadoAnal r;
        r.tablas[kVolumen] = dm.ViajesMensual(p1, p2);
        r.tablas[kClientes] = dm.ViajesCliente(p1, p2);
        r.tablas[kTransportistas] = dm.ViajesTrans(p1, p2);
        r.tablas[kCalidad] = dm.CalidadTrans(p1, p2);
        r.tablas[kMora] = dm.MoraMensual(p1, p2);
        r.tablas[kErrores] = dm.Errores(p1, p2);
        int n = 1;
        for (const Periodo& p : {p1, p2}) {
            const QString s = QString::number(n++);
            r.cifras[QStringLiteral("TODOS") + s] = dm.CuentaViajes(p, {});
            r.cifras[QStringLiteral("TRAFICO") + s] = dm.CuentaViajes(p, {true, false, false});
            r.cifras[QStringLiteral("ADMIN") + s] = dm.CuentaViajes(p, {false, true, false});
            r.cifras[QStringLiteral("INFORMADO") + s] = dm.CuentaViajes(p, {false, false, true});
            r.cifras[QStringLiteral("FACT") + s] = Dinero(dm.SumaFacturas(p, false));
            r.cifras[QStringLiteral("MORA") + s] = Dinero(dm.SumaFacturas(p, true));
        }
        return r;
    };
}

void TFrmAnalUsuario::Muestra(const ResultadoAnal& r)
{
    Panel& volumen = PanelDe(kVolumen);
    LlenaRejilla(volumen, r.tablas.value(kVolumen));
    Barras(volumen, QStringLiteral("MES1"),
           {{QStringLiteral("Base imp. comp."), QStringLiteral("BASEIMPONIBLE2")},
            {QStringLiteral("Base imp. periodo"), QStringLiteral("BASEIMPONIBLE1")},
            {QStringLiteral("% inc. base imp."), QStringLiteral("PORCENTINCBASEIMP"), true}});
    Panel& clientes = PanelDe(kClientes);
    LlenaRejilla(clientes, r.tablas.value(kClientes));
    // The slices are labelled with CLINOMBREELIPSIS and not with the CLINOMBRE of the grid, so the
    // table has to bring both fields.
    Tarta(clientes, QStringLiteral("CLINOMBREELIPSIS"), QStringLiteral("MARGEN1"), 3);
    Panel& trans = PanelDe(kTransportistas);
    LlenaRejilla(trans, r.tablas.value(kTransportistas));
    Tarta(trans, QStringLiteral("TRANSNOMBREELIPSIS"), QStringLiteral("COMISIONTRANSPORTISTA1"), 3);
    Panel& calidad = PanelDe(kCalidad);
    LlenaRejilla(calidad, r.tablas.value(kCalidad));
    Barras(calidad, QStringLiteral("TRANSNOMBREELIPSIS"),
           {{QStringLiteral("Valoración media periodo"), QStringLiteral("CALIDAD1")},
            {QStringLiteral("Valoración media comp."), QStringLiteral("CALIDAD2")}}, true);
    // Fed from the monthly overdue table, which must therefore also carry the base, margin and
    // percentage fields of kColumnasMensual. Three panels share that one query; removing a field
    // from it because the kMora grid does not list it would empty part of another panel.
    Panel& ventas = PanelDe(kMargenVentas);
    LlenaRejilla(ventas, r.tablas.value(kMora));
    Barras(ventas, QStringLiteral("MES1"),
           {{QStringLiteral("Margen comp."), QStringLiteral("MARGEN2")},
            {QStringLiteral("Margen periodo"), QStringLiteral("MARGEN1")},
            {QStringLiteral("% margen periodo"), QStringLiteral("PORCENTMARGEN1"), true},
            {QStringLiteral("% margen comp."), QStringLiteral("PORCENTMARGEN2"), true}});
    SeparaAlRedibujar(ventas.vista->chart());
    Panel& mora = PanelDe(kMora);
    LlenaRejilla(mora, r.tablas.value(kMora));
    // The last two arguments ask for vertical, stacked bars, so the part paid on time and the
    // overdue part of a month build up together. The on-time fields are used only by the chart and
    // are not columns of the grid.
    Barras(mora, QStringLiteral("MES1"),
           {{QStringLiteral("En plazo comp."), QStringLiteral("BASEIMPONIBLEPLAZO2")},
            {QStringLiteral("En mora comp."), QStringLiteral("MORA2")},
            {QStringLiteral("En plazo periodo"), QStringLiteral("BASEIMPONIBLEPLAZO1")},
            {QStringLiteral("En mora periodo"), QStringLiteral("MORA1")}}, false, true);
    // Third use of the overdue table: here the margin after correction is drawn as bars and the
    // overdue percentage of the margin as points.
    Panel& margenMora = PanelDe(kMargenMora);
    LlenaRejilla(margenMora, r.tablas.value(kMora));
    Barras(margenMora, QStringLiteral("MES1"),
           {{QStringLiteral("Margen rectificado comp."), QStringLiteral("MARGENRECTIFICADO2")},
            {QStringLiteral("Margen rectificado periodo"), QStringLiteral("MARGENRECTIFICADO1")},
            {QStringLiteral("% mora periodo"), QStringLiteral("PORCENTMORAMARGEN1"), true},
            {QStringLiteral("% mora comp."), QStringLiteral("PORCENTMORAMARGEN2"), true}});
    Panel& errores = PanelDe(kErrores);
    LlenaRejilla(errores, r.tablas.value(kErrores));
    Tarta(errores, QStringLiteral("TINOMBREELIPSIS"), QStringLiteral("ERRORES1"), 5);

    const auto n = [&](const QString& k) { return r.cifras.value(k).toDouble(); };
    const QList<std::pair<QString, QString>> tasas = {
        {kIncidencias, QStringLiteral("TRAFICO")}, {kConErrores, QStringLiteral("ADMIN")}, {kInformados, QStringLiteral("INFORMADO")}};
    for (const auto& [titulo, clave] : tasas) {
        const TextosPorcentajes t = MuestraPorcentajes(n(clave + u'1'), n(QStringLiteral("TODOS1")), n(clave + u'2'),
                                                       n(QStringLiteral("TODOS2")));
        FijaCabecera(titulo, 0, t.periodo);
        FijaCabecera(titulo, 1, t.comparado);
        FijaCabecera(titulo, 2, t.tasa);
    }
    MuestraMorosidad(r);
}

// Unlike the user window, the selector is limited to the company of the session through :EMPRESA,
// and nothing is preselected, so the window waits for a branch to be chosen before it can refresh.
TFrmAnalDelegacion::TFrmAnalDelegacion(TContextoSesion& sesion, QWidget* parent)
    : TFrmAnalSeleccion(sesion, QStringLiteral("Informes por delegación"), QStringLiteral("FrmAnalDelegacion"),
                        QStringLiteral("dbcbDelegacion"),
                        QStringLiteral("SELECT CODIGO, DELEGACIONESNOMBRE FROM DELEGACIONES WHERE EMPRESA = :EMPRESA "
                                       "ORDER BY DELEGACIONESNOMBRE"),
                        parent)
{
    AnadeCabecera(kMorosidad, {QStringLiteral("Periodo"), QStringLiteral("Comparado"), QStringLiteral("Tasa")},
                  QStringLiteral("- %"));
    AnadePanel(kVentasUsuario, {{QStringLiteral("USUNOMBRE"), QStringLiteral("Usuario")},
                                {QStringLiteral("BASEIMPONIBLE1"), QStringLiteral("Base imp. periodo"), C::Importe},
                                {QStringLiteral("BASEIMPONIBLE2"), QStringLiteral("Base imp. comp."), C::Importe}});
    AnadePanel(kVolumen, kColumnasVolumen);
    AnadePanel(kMargenUsuario, kColumnasMargenUsuario);
    AnadePanel(kMargenFact, kColumnasMensual);
    Abre();
}

// Works as in the user window, with the branch in place of the user. kMargenFact gets no table of
// its own, as its panel uses the one stored under kVolumen.
TFrmAnalBase::Trabajo TFrmAnalDelegacion::PreparaRefresco()
{
    const int empresa = sesion_.EmpresaCodigo();
    const int delegacion = Elegido();
    const QDate hoy = reloj::hoy();
    return [empresa, delegacion, hoy](db::Connection& c, const Periodo& p1, const Periodo& p2) {
        TDMAnalDelegacion dm(c, empresa, delegacion, hoy);
        ResultadoAnal r;
        r.tablas[kVolumen] = dm.ViajesMensual(p1, p2);
        r.tablas[kVentasUsuario] = dm.VentasUsuario(p1, p2);
        r.tablas[kMargenUsuario] = dm.MargenUsuarioDelegacion(p1, p2);
        int n = 1;
        for (const Periodo& p : {p1, p2}) {
            const QString s = QString::number(n++);
            r.cifras[QStringLiteral("FACT") + s] = Dinero(dm.SumaFacturas(p, false));
            r.cifras[QStringLiteral("MORA") + s] = Dinero(dm.SumaFacturas(p, true));
        }
        return r;
    };
}

// Fills the panels from three tables. Both pies are called with a minimum of 0 and with
// abbreviation on, unlike those of the other two windows.
void TFrmAnalDelegacion::Muestra(const ResultadoAnal& r)
{
    Panel& ventas = PanelDe(kVentasUsuario);
    LlenaRejilla(ventas, r.tablas.value(kVentasUsuario));
    Tarta(ventas, QStringLiteral("USUNOMBRE"), QStringLiteral("BASEIMPONIBLE1"), 0, true);
    Panel& volumen = PanelDe(kVolumen);
    LlenaRejilla(volumen, r.tablas.value(kVolumen));
    Barras(volumen, QStringLiteral("MES1"),
           {{QStringLiteral("Base imp. comp."), QStringLiteral("BASEIMPONIBLE2")},
            {QStringLiteral("Base imp. periodo"), QStringLiteral("BASEIMPONIBLE1")},
            {QStringLiteral("% inc. base imp."), QStringLiteral("PORCENTINCBASEIMP"), true}});
    Panel& margen = PanelDe(kMargenUsuario);
    LlenaRejilla(margen, r.tablas.value(kMargenUsuario));
    Tarta(margen, QStringLiteral("USUNOMBRE"), QStringLiteral("MARGEN1"), 0, true);
    Panel& fact = PanelDe(kMargenFact);
    // The volume table is used a second time, so it must bring the margin fields of
    // kColumnasMensual besides the trips and bases shown above.
    LlenaRejilla(fact, r.tablas.value(kVolumen));
    Barras(fact, QStringLiteral("MES1"),
           {{QStringLiteral("Margen comp."), QStringLiteral("MARGEN2")},
            {QStringLiteral("Margen periodo"), QStringLiteral("MARGEN1")},
            {QStringLiteral("% margen periodo"), QStringLiteral("PORCENTMARGEN1"), true},
            {QStringLiteral("% margen comp."), QStringLiteral("PORCENTMARGEN2"), true}});
    MuestraMorosidad(r);
}

} // namespace analitica

namespace output {

namespace {

// Opens a window of type T through the registry, which gets the type name and a function to create
// the window. Without the main data module there is no session to work with, and the result is
// null, which callers of an opener must expect. The window keeps a reference to the session, so
// the session has to outlive it.
template <class T>
QWidget* Abre(const QString& tipo)
{
    TDMPrincipal* dm = DMPrincipal();
    if (!dm) return nullptr;
    TContextoSesion& sesion = dm->Contexto();
    return widgets::openOnce<T>(tipo, [&] {
        auto* w = new T(sesion);
        // Closing destroys the window instead of just hiding it, so a later opening builds a new
        // one with fresh years and its own first refresh.
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

} // namespace

// Registers the windows by name. The session is looked up when an opener runs and not here, so
// this can be called before the main data module exists. Each name is written both as the registry
// key and as the argument of Abre, and again in the window's constructor, so a renaming has to
// cover these places together.
void InstalaVentanasAnalitica()
{
    widgets::registerOpener(QStringLiteral("FrmAnalCuadro"), [] { return Abre<analitica::TFrmAnalCuadro>(QStringLiteral("FrmAnalCuadro")); });
    widgets::registerOpener(QStringLiteral("FrmAnalUsuario"), [] { return Abre<analitica::TFrmAnalUsuario>(QStringLiteral("FrmAnalUsuario")); });
    widgets::registerOpener(QStringLiteral("FrmAnalDelegacion"),
                            [] { return Abre<analitica::TFrmAnalDelegacion>(QStringLiteral("FrmAnalDelegacion")); });
}

} // namespace output
