/*
 * Base window for analyses that compare two date periods, with a filter bar, header boxes and
 * panels that pair a chart with a grid. Refresca takes a job from PreparaRefresco and runs it on a
 * worker thread with a connection of its own; Terminado receives the result on the window's thread
 * and passes it to Muestra or shows the error. The flags cambiado_ and pendiente_ decide when a
 * refresh is due and when it has to wait. Panels have to be added before the window is first
 * shown, since showEvent restores grid layouts once. LlenaRejilla has to run before Tarta or
 * Barras, which draw from the table it stores.
 */
#include "output/ui/AnalVentana.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLabel>
#include <QPieSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollArea>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <QtConcurrent/QtConcurrentRun>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "core/Seguridad.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace analitica {

// Builds the window from top to bottom and connects the filter signals last, so that filling the
// combos and setting the initial dates does not count as a change by the user.
TFrmAnalBase::TFrmAnalBase(TContextoSesion& sesion, const QString& titulo, const QString& nombre, QWidget* parent)
    : QWidget(parent), sesion_(sesion)
{
    setObjectName(nombre);
    setWindowTitle(titulo);
    auto* raiz = new QVBoxLayout(this);

    barra_ = new QWidget(this);
    barra_->setObjectName(QStringLiteral("pnlFiltro"));
    auto* filtro = new QHBoxLayout(barra_);
    filtro->setContentsMargins(0, 0, 0, 0);
    cbAno = new QComboBox(barra_);
    cbAno->setObjectName(QStringLiteral("cbAno"));
    cbPeriodo = new QComboBox(barra_);
    cbPeriodo->setObjectName(QStringLiteral("cbPeriodo"));
    cbPeriodo->addItems(ItemsPeriodo());
    auto fecha = [&](const char* n) {
        auto* d = new widgets::DateBox(reloj::hoy(), barra_);
        d->setObjectName(QString::fromLatin1(n));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        return d;
    };
    desde1_ = fecha("deDesde");
    hasta1_ = fecha("deHasta");
    desde2_ = fecha("deDesdeComp");
    hasta2_ = fecha("deHastaComp");
    filtro->addWidget(new QLabel(QStringLiteral("Periodo:"), barra_));
    filtro->addWidget(cbAno);
    filtro->addWidget(cbPeriodo);
    filtro->addWidget(new QLabel(QStringLiteral("Desde:"), barra_));
    filtro->addWidget(desde1_);
    filtro->addWidget(new QLabel(QStringLiteral("hasta"), barra_));
    filtro->addWidget(hasta1_);
    filtro->addWidget(new QLabel(QStringLiteral("Comparar:"), barra_));
    // Buttons -1, -3 and -12. The lambda copies meses, because the loop variable is gone by the
    // time of the click.
    for (int meses : {1, 3, 12}) {
        auto* b = new QPushButton(QStringLiteral("-%1").arg(meses), barra_);
        b->setObjectName(QStringLiteral("btnComparar%1").arg(meses));
        b->setMaximumWidth(40);
        connect(b, &QPushButton::clicked, this, [this, meses] { Compara(meses); });
        filtro->addWidget(b);
    }
    filtro->addWidget(new QLabel(QStringLiteral("meses"), barra_));
    filtro->addWidget(new QLabel(QStringLiteral("Comparativa:"), barra_));
    filtro->addWidget(desde2_);
    filtro->addWidget(new QLabel(QStringLiteral("hasta"), barra_));
    filtro->addWidget(hasta2_);
    // Placed before the stretch, so controls added to it later sit next to the dates and not at
    // the far right.
    barraExtra = new QHBoxLayout;
    filtro->addLayout(barraExtra);
    filtro->addStretch();
    raiz->addWidget(barra_);

    auto* empresa = new QLabel(QStringLiteral("Empresa: ") + sesion_.Empresa().EmpresaNombre, this);
    empresa->setObjectName(QStringLiteral("lblEmpresa"));
    raiz->addWidget(empresa);

    cabeceras_ = new QHBoxLayout;
    raiz->addLayout(cabeceras_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* contenido = new QWidget(scroll);
    paneles_ = new QVBoxLayout(contenido);
    scroll->setWidget(contenido);
    raiz->addWidget(scroll, 1);

    auto* pie = new QHBoxLayout;
    pie->addStretch();
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    connect(aceptar, &QPushButton::clicked, this, &QWidget::close);
    pie->addWidget(aceptar);
    raiz->addLayout(pie);

    // The casts give both elements one type, which a braced list in a range for needs.
    for (QWidget* w : {static_cast<QWidget*>(cbAno), static_cast<QWidget*>(cbPeriodo)}) MarcaFiltro(w);
    for (QDateEdit* d : {desde1_, hasta1_, desde2_, hasta2_}) {
        MarcaFiltro(d);
        // Also fires when code sets a date, so Refresca clears the flag after its own correction
        // of the dates.
        connect(d, &QDateEdit::dateChanged, this, [this] { cambiado_ = true; });
    }
    connect(cbAno, &QComboBox::currentIndexChanged, this, &TFrmAnalBase::CambioPeriodo);
    connect(cbPeriodo, &QComboBox::currentIndexChanged, this, &TFrmAnalBase::CambioPeriodo);
    // This signal covers the whole application, so FocoCambiado has to sort out the changes that
    // concern this window.
    connect(qApp, &QApplication::focusChanged, this, &TFrmAnalBase::FocoCambiado);
    connect(&vigilante_, &QFutureWatcher<ResultadoAnal>::finished, this, &TFrmAnalBase::Terminado);
    resize(1100, 760);
}

// The focus signal is cut first, so nothing calls back into a window being torn down. Then it
// blocks until a running query ends, so that the worker does not outlive the window. The Panel
// records are freed here; their widgets belong to the Qt parent tree and go with it.
TFrmAnalBase::~TFrmAnalBase()
{
    disconnect(qApp, nullptr, this, nullptr);
    vigilante_.waitForFinished();
    qDeleteAll(lista_);
}

void TFrmAnalBase::MarcaFiltro(QWidget* control)
{
    control->installEventFilter(this);
}

bool TFrmAnalBase::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            auto* combo = qobject_cast<QComboBox*>(o);
            // While the list of a combo is open, Enter has to reach it to choose the item.
            // Otherwise the key starts a refresh and is consumed. For the date boxes the cast
            // gives null, so they refresh directly.
            if (!combo || !combo->view()->isVisible()) {
                Refresca();
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

// Refreshes once the user leaves the filter bar after a change, not after each edited field.
void TFrmAnalBase::FocoCambiado(QWidget* antes, QWidget* ahora)
{
    if (!cambiado_ || !antes || !barra_->isAncestorOf(antes)) return;
    // Moving within the bar, or to another window such as a calendar popup, does not count as
    // leaving; cambiado_ stays set for later. A null ahora, as when the application loses focus,
    // does count and refreshes.
    if (ahora && (barra_->isAncestorOf(ahora) || !isAncestorOf(ahora))) return;
    Refresca();
}

// Copies the period chosen in the combos to the first pair of dates and leaves the comparison
// dates alone. It does not query: the refresh follows on Enter or when the focus leaves the bar.
// While cargando_ is set the combos have no effect; Refresca clears it.
void TFrmAnalBase::CambioPeriodo()
{
    if (cargando_) return;
    const Periodo p = PeriodoDeItem(cbAno->currentText().toInt(), cbPeriodo->currentText());
    // An item that yields no start date leaves the dates as they are.
    if (!p.desde.isValid()) return;
    EstablecePeriodos(p, PeriodoComparado());
    // Set explicitly, because setDate emits no signal when the date stays the same.
    cambiado_ = true;
}

void TFrmAnalBase::Compara(int meses)
{
    EstablecePeriodos(PeriodoActual(), Retrasa(PeriodoActual(), meses));
    // Puts the focus inside the bar, so that leaving it afterwards triggers the refresh through
    // FocoCambiado.
    desde2_->setFocus();
    cambiado_ = true;
}

Periodo TFrmAnalBase::PeriodoActual() const
{
    return {desde1_->date(), hasta1_->date()};
}

Periodo TFrmAnalBase::PeriodoComparado() const
{
    return {desde2_->date(), hasta2_->date()};
}

void TFrmAnalBase::EstablecePeriodos(const Periodo& p1, const Periodo& p2)
{
    desde1_->setDate(p1.desde);
    hasta1_->setDate(p1.hasta);
    desde2_->setDate(p2.desde);
    hasta2_->setDate(p2.hasta);
}

bool TFrmAnalBase::Refrescando() const
{
    return vigilante_.isRunning();
}

// Starts one query at a time. It needs the window's thread, since it reads the date boxes and sets
// the cursor, and it returns before the data is there.
void TFrmAnalBase::Refresca()
{
    cargando_ = false;
    if (!PuedeRefrescar()) return;
    // Requests made during a query collapse into a single flag, so five of them cause one further
    // run. Terminado starts it with the dates shown at that moment.
    if (vigilante_.isRunning()) {
        pendiente_ = true;
        return;
    }
    // An end before the start is moved up to it: 10/05 to 03/05 becomes 10/05 to 10/05.
    if (hasta1_->date() < desde1_->date()) hasta1_->setDate(desde1_->date());
    // Has to follow the setDate above, whose signal would set the flag again and cause a second
    // refresh on leaving the bar.
    cambiado_ = false;
    // The corrected periods go to the query only; the date boxes keep what the user sees.
    const Periodo p1 = CorrigeFin(PeriodoActual());
    const Periodo p2 = CorrigeFin(PeriodoComparado());
    // Called before the thread starts, so this is the place to read controls; the returned job
    // runs on the worker, where widgets must not be touched.
    Trabajo trabajo = PreparaRefresco();
    const db::ConnectionParams params = sesion_.Conexion().params();
    // Override cursors are stacked, so each run started here needs the one restore in Terminado.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Captures by value and without this, so the worker shares neither the widgets nor the
    // session's connection. Exceptions derived from db::Error or std::exception become the error
    // text of the result, because a throw would not reach the user from here.
    vigilante_.setFuture(QtConcurrent::run([trabajo, params, p1, p2]() {
        try {
            db::Connection conexion;
            conexion.open(params);
            return trabajo(conexion, p1, p2);
        } catch (const db::Error& e) {
            ResultadoAnal r;
            r.error = TextoErrorBaseDatos(e);
            return r;
        } catch (const std::exception& e) {
            ResultadoAnal r;
            r.error = QString::fromUtf8(e.what());
            return r;
        }
    }));
}

void TFrmAnalBase::Terminado()
{
    QApplication::restoreOverrideCursor();
    const ResultadoAnal r = vigilante_.result();
    if (!r.error.isEmpty()) MensajeError(r.error, true);
    else Muestra(r);
    // Listeners of Refrescado are not told about a run that is already out of date. The flag is
    // cleared before the new run starts, or each finished run would start another without end.
    if (pendiente_) {
        pendiente_ = false;
        Refresca();
        return;
    }
    emit Refrescado();
}

// The title is the key by which the other methods find the panel. The list stores pointers, so the
// returned reference stays valid when more panels are added, until the window is destroyed.
TFrmAnalBase::Panel& TFrmAnalBase::AnadePanel(const QString& titulo, const QList<ColumnaAnal>& columnas)
{
    auto* p = new Panel;
    p->titulo = titulo;
    p->columnas = columnas;
    auto* caja = new QGroupBox(titulo, paneles_->parentWidget());
    auto* fila = new QHBoxLayout(caja);
    p->vista = new QChartView(caja);
    p->vista->setRenderHint(QPainter::Antialiasing);
    p->vista->setMinimumHeight(280);
    p->vista->chart()->setTitle(titulo);
    auto* botones = new QVBoxLayout;
    auto* grafica = new QPushButton(QStringLiteral("Gráfica"), caja);
    grafica->setToolTip(QStringLiteral("Guardar la gráfica como imagen"));
    auto* excel = new QPushButton(QStringLiteral("Excel"), caja);
    excel->setToolTip(QStringLiteral("Exportar la rejilla a Excel"));
    botones->addWidget(grafica);
    botones->addWidget(excel);
    botones->addStretch();
    p->registros = new db::RecordSet(caja);
    QStringList sumas;
    for (const ColumnaAnal& c : columnas) {
        db::FieldDef f;
        f.name = c.campo;
        f.label = c.titulo;
        f.readOnly = true;
        switch (c.formato) {
        case ColumnaAnal::Texto: f.type = db::FieldType::String; break;
        case ColumnaAnal::Fecha: f.type = db::FieldType::Date; break;
        case ColumnaAnal::Entero: f.type = db::FieldType::Integer; break;
        case ColumnaAnal::Importe: f.type = db::FieldType::Currency; f.scale = 2; break;
        default: f.type = db::FieldType::Double; break;
        }
        // The footer adds up amounts and whole numbers; columns of the remaining formats get no
        // sum.
        if (c.formato == ColumnaAnal::Importe || c.formato == ColumnaAnal::Entero) sumas << c.campo;
        p->registros->addField(f);
        // Copied, because c refers to the caller's column list, which may be gone when a cell is
        // painted.
        const ColumnaAnal::Formato formato = c.formato;
        p->registros->onGetText(c.campo, [formato](const db::RecordSet&, const QVariant& v) { return TextoCelda(v, formato); });
    }
    // Opened once the fields exist, so the grid finds its columns when it receives the records.
    p->registros->openEmpty();
    p->rejilla = new widgets::GridView(caja);
    // Numbered in the order of creation: the first panel gets cxGrid1, and its field Total would
    // be the component cxGrid1Total. Changing the order in which panels are added therefore
    // changes the names that permissions refer to.
    p->rejilla->setObjectName(QStringLiteral("cxGrid%1").arg(lista_.size() + 1));
    p->rejilla->setRecords(p->registros);
    p->rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p->rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    p->rejilla->verticalHeader()->hide();
    p->rejilla->setFooterSums(sumas);
    // Each column is a component of the window's permission policy: grid name + field.
    for (const ColumnaAnal& c : columnas) p->rejilla->columnComponent(c.campo, p->rejilla->objectName() + c.campo);
    fila->addWidget(p->vista, 1);
    fila->addLayout(botones);
    fila->addWidget(p->rejilla, 1);
    paneles_->addWidget(caja);
    connect(grafica, &QPushButton::clicked, this, [this, p] { ExportaGrafica(sesion_.Empresa().RDPRutaInicialGestor, p->vista); });
    connect(excel, &QPushButton::clicked, this,
            [this, p] { p->rejilla->exportToExcel(sesion_.Empresa().RDPRutaInicialGestor, p->titulo); });
    lista_.append(p);
    return *p;
}

// Throws for an unknown title, unlike the const lookups below, which return an empty value, null
// or -1. With equal titles the first panel added wins.
TFrmAnalBase::Panel& TFrmAnalBase::PanelDe(const QString& titulo)
{
    for (Panel* p : lista_)
        if (p->titulo == titulo) return *p;
    throw std::logic_error("panel desconocido");
}

// Adds a box with one value label per entry of etiquetas. The first value is the main figure, in
// bold and 1.4 times as large, so 10 points become 14.
void TFrmAnalBase::AnadeCabecera(const QString& titulo, const QStringList& etiquetas, const QString& inicial)
{
    auto* caja = new QGroupBox(titulo, this);
    auto* l = new QGridLayout(caja);
    QList<QLabel*> valores;
    for (int i = 0; i < etiquetas.size(); ++i) {
        // An empty caption leaves out the caption label only. The value is still created, so the
        // indexes used by FijaCabecera match the positions in etiquetas.
        if (!etiquetas[i].isEmpty()) l->addWidget(new QLabel(etiquetas[i], caja), i, 0);
        auto* v = new QLabel(inicial, caja);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = v->font();
        f.setBold(i == 0);
        f.setPointSizeF(f.pointSizeF() * (i == 0 ? 1.4 : 1.0));
        v->setFont(f);
        l->addWidget(v, i, 1);
        valores << v;
    }
    cabeceras_->addWidget(caja, 1);
    etiquetasCabecera_.insert(titulo, valores);
}

// The index counts from 0. An unknown title or an index past the last value is ignored without an
// error.
void TFrmAnalBase::FijaCabecera(const QString& titulo, int indice, const QString& texto)
{
    const auto it = etiquetasCabecera_.constFind(titulo);
    if (it != etiquetasCabecera_.cend() && indice < it->size()) it->at(indice)->setText(texto);
}

QString TFrmAnalBase::TextoCabecera(const QString& panel, int indice) const
{
    const auto it = etiquetasCabecera_.constFind(panel);
    return it != etiquetasCabecera_.cend() && indice < it->size() ? it->at(indice)->text() : QString();
}

TablaAnal TFrmAnalBase::TablaPanel(const QString& titulo) const
{
    for (const Panel* p : lista_)
        if (p->titulo == titulo) return p->tabla;
    return {};
}

QChartView* TFrmAnalBase::GraficaPanel(const QString& titulo) const
{
    for (const Panel* p : lista_)
        if (p->titulo == titulo) return p->vista;
    return nullptr;
}

int TFrmAnalBase::FilasRejilla(const QString& titulo) const
{
    for (const Panel* p : lista_)
        if (p->titulo == titulo) return p->rejilla->shownRowCount();
    // Tells an unknown panel apart from a grid that shows no rows, which gives 0.
    return -1;
}

widgets::GridView* TFrmAnalBase::RejillaPanel(const QString& titulo) const
{
    for (const Panel* p : lista_)
        if (p->titulo == titulo) return p->rejilla;
    return nullptr;
}

// Layouts are restored at the first show, when derived constructors have run and the panels exist.
// disenos_ doubles as the mark that this has been done, so hiding and showing the window again
// keeps the current layout. Permissions come after the restore, so they have the last word on the
// columns.
void TFrmAnalBase::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (disenos_) return;
    disenos_ = std::make_unique<widgets::StoredGridLayouts>();
    QList<widgets::GridView*> rejillas;
    for (Panel* p : lista_) rejillas << p->rejilla;
    disenos_->restore(rejillas, &sesion_);
    if (TdmSeguridad* seguridad = DMSeguridad()) seguridad->AplicaPermisos(this);
}

void TFrmAnalBase::closeEvent(QCloseEvent* e)
{
    // Null if the window was not shown; there is then no layout to save.
    if (disenos_) disenos_->save();
    QWidget::closeEvent(e);
}

void TFrmAnalBase::LlenaRejilla(Panel& p, const TablaAnal& t)
{
    // Stored first because Tarta and Barras read p.tabla and not the grid.
    p.tabla = t;
    // The header keeps the user's layout across the reset: the fields stay the same.
    p.registros->openEmpty();
    QList<QVariantList> filas;
    filas.reserve(t.filasCount());
    for (int i = 0; i < t.filasCount(); ++i) {
        QVariantList fila;
        // Values follow the order of p.columnas, the same order in which AnadePanel added the
        // fields; appendRows gets them without names.
        for (const ColumnaAnal& c : p.columnas) fila << t.valor(i, c.campo);
        filas << fila;
    }
    // Loaded in one call and marked Unchanged, so the rows do not count as edits.
    p.registros->appendRows(filas, db::RecordSet::RowStatus::Unchanged);
    // The layout as designed fits its columns to the first rows (the user's own is kept).
    if (!p.ajustada && p.rejilla->showsDefaultLayout() && !filas.isEmpty()) {
        p.ajustada = true;
        for (int c = 0; c < p.columnas.size(); ++c) {
            p.rejilla->resizeColumnToContents(c);
            p.rejilla->setColumnWidth(c, std::min(p.rejilla->columnWidth(c), 400));
        }
    }
    if (p.rejilla->shownRowCount() > 0) p.rejilla->setCurrentIndex(p.rejilla->model()->index(0, 0));
}

namespace {

// Replaces the chart instead of emptying it, so no series or axes from the last refresh remain.
// The title is carried over from the old chart, which has to be read before it is deleted.
QChart* NuevaGrafica(QChartView* vista)
{
    const QString titulo = vista->chart()->title();
    auto* g = new QChart;
    g->setTitle(titulo);
    g->setAnimationOptions(QChart::NoAnimation);
    QChart* vieja = vista->chart();
    vista->setChart(g);
    // setChart gives ownership of the previous chart back to the caller, so without this line each
    // refresh would leak one.
    delete vieja;
    return g;
}

} // namespace

// Draws one slice per row of the table, after AgrupaOtros has processed the slices with
// minimoOtros.
void TFrmAnalBase::Tarta(Panel& p, const QString& campoEtiqueta, const QString& campoValor, double minimoOtros, bool abrevia)
{
    QChart* g = NuevaGrafica(p.vista);
    QList<Porcion> porciones;
    for (int i = 0; i < p.tabla.filasCount(); ++i) {
        QString etiqueta = p.tabla.valor(i, campoEtiqueta).toString().trimmed();
        if (etiqueta.isEmpty()) etiqueta = QStringLiteral("(sin nombre)");
        porciones.append({abrevia ? AbreviaTexto(etiqueta) : etiqueta, p.tabla.numero(i, campoValor)});
    }
    auto* serie = new QPieSeries;
    double total = 0;
    const QList<Porcion> agrupadas = AgrupaOtros(porciones, minimoOtros);
    // Summed over the grouped slices, so the percentages refer to what the pie shows. The total
    // has to be complete before the first label is built.
    for (const Porcion& q : agrupadas) total += q.valor;
    for (const Porcion& q : agrupadas) {
        auto* s = serie->append(q.etiqueta, q.valor);
        // Both values go into one arg call, so a label that itself contains %2 is not taken for a
        // placeholder.
        s->setLabel(QStringLiteral("%1: %2 %").arg(q.etiqueta, FormatoPorcentaje(PorcentajeSobre(q.valor, total))));
        s->setLabelVisible(true);
    }
    g->addSeries(serie);
    g->legend()->hide();
}

// Draws series with puntos set as points on a percentage axis of their own, and the others as
// bars. When horizontal is set, apiladas has no effect.
void TFrmAnalBase::Barras(Panel& p, const QString& campoCategoria, const QList<Serie>& series, bool horizontal, bool apiladas)
{
    QChart* g = NuevaGrafica(p.vista);
    QStringList categorias;
    for (int i = 0; i < p.tabla.filasCount(); ++i) {
        const QString c = p.tabla.valor(i, campoCategoria).toString().trimmed();
        // A row without a name gets its number, counted from 1, so its bars can still be told
        // apart.
        categorias << (c.isEmpty() ? QStringLiteral("%1").arg(i + 1) : c);
    }
    QAbstractBarSeries* barras = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                 : apiladas ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                            : static_cast<QAbstractBarSeries*>(new QBarSeries);
    // Starting at 0 and 1 keeps the zero line in the range of the points and gives a usable range
    // when there are no rows. Bars do not affect it.
    double minimo = 0, maximo = 1;
    QList<QScatterSeries*> puntos;
    for (const Serie& s : series) {
        if (s.puntos) {
            auto* sp = new QScatterSeries;
            sp->setName(s.nombre);
            sp->setMarkerSize(9);
            for (int i = 0; i < p.tabla.filasCount(); ++i) {
                const double v = p.tabla.numero(i, s.campo);
                sp->append(i, v);
                minimo = std::min(minimo, v);
                maximo = std::max(maximo, v);
            }
            sp->setPointLabelsFormat(QStringLiteral("@yPoint"));
            sp->setPointLabelsVisible(true);
            puntos << sp;
            continue;
        }
        auto* set = new QBarSet(s.nombre);
        for (int i = 0; i < p.tabla.filasCount(); ++i) {
            const double v = p.tabla.numero(i, s.campo);
            *set << v;
        }
        barras->append(set);
    }
    g->addSeries(barras);
    auto* ejeCat = new QBarCategoryAxis;
    ejeCat->append(categorias);
    auto* ejeVal = new QValueAxis;
    if (horizontal) {
        g->addAxis(ejeCat, Qt::AlignLeft);
        g->addAxis(ejeVal, Qt::AlignBottom);
    } else {
        g->addAxis(ejeCat, Qt::AlignBottom);
        g->addAxis(ejeVal, Qt::AlignLeft);
    }
    // Axes can be attached only after both they and the series belong to the chart, hence
    // addSeries and addAxis come first, here and for the points below.
    barras->attachAxis(ejeCat);
    barras->attachAxis(ejeVal);
    if (!puntos.isEmpty()) {
        auto* ejeX = new QValueAxis;
        // Points sit at x = row index, and this hidden axis lines them up with the bar categories:
        // four rows give -0.5 to 3.5, so each point falls in the middle of its category. The
        // minimum of 1 avoids a range of zero width when the table is empty.
        ejeX->setRange(-0.5, std::max<qsizetype>(1, p.tabla.filasCount()) - 0.5);
        ejeX->setVisible(false);
        auto* ejeP = new QValueAxis;
        // Rounded outwards plus one unit, so points and their labels do not touch the edge: -3.2
        // to 12.4 becomes -5 to 14.
        ejeP->setRange(std::floor(minimo) - 1, std::ceil(maximo) + 1);
        ejeP->setTitleText(QStringLiteral("%"));
        g->addAxis(ejeX, Qt::AlignTop);
        g->addAxis(ejeP, Qt::AlignRight);
        for (QScatterSeries* sp : puntos) {
            g->addSeries(sp);
            sp->attachAxis(ejeX);
            sp->attachAxis(ejeP);
        }
    }
    g->legend()->setAlignment(Qt::AlignBottom);
}

} // namespace analitica
