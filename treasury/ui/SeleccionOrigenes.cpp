/*
 * Builds three modal pickers over one shared dialog: a filter drives a query, the pending rows go
 * into a grid, and the rows picked are remembered in the order they were chosen. An entry function
 * at the end makes the picker on the stack, fills and locks its filter from the open invoice, runs
 * the first query and only then shows it. Consultar passes its records to MuestraRejilla, which
 * resets the selection order and rewires the selection signal, so it has to run after each query.
 * For trips and refuellings, Anadir turns the chosen rows into ids and calls the invoice data
 * module through ejecuta, closing on success.
 */
#include "treasury/ui/SeleccionOrigenes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "treasury/SeleccionOrigenes.h"
#include "treasury/ui/FacturaAjena.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"

namespace treasury {

namespace {

// Literals are read as UTF-8, which accented captions such as "Añadir" and "Vehículo:" depend on.
QString c(const char* s) { return QString::fromUtf8(s); }

// The function-local static is created on first use, so there is no initialisation order to mind.
// The reference returned lets the installer below assign to the same object that muestra reads.
std::function<void(TfrmSeleccionOrigen&)>& muestraInstalada()
{
    static std::function<void(TfrmSeleccionOrigen&)> f;
    return f;
}

// The callers pass a picker that lives on their stack, so an installed function must not keep the
// reference after it returns.
void muestra(TfrmSeleccionOrigen& v)
{
    if (muestraInstalada()) muestraInstalada()(v);
    else v.exec();
}

widgets::DateBox* caja(QWidget* padre, const QDate& fecha)
{
    auto* d = new widgets::DateBox(padre);
    d->setCalendarPopup(true);
    d->setValue(fecha);
    return d;
}

QComboBox* lista(QWidget* padre, const QStringList& entradas, int indice)
{
    auto* l = new QComboBox(padre);
    l->addItems(entradas);
    // A combo box selects its first entry by itself when entries are added to an empty one, so "no
    // choice" has to be set explicitly. With two entries, index 1 picks the second, while 2 or -1
    // leaves the box blank.
    l->setCurrentIndex(indice >= 0 && indice < entradas.size() ? indice : -1);
    return l;
}

// Gives 0 for text that is empty, not a whole number or too large for an int: " 12 " gives 12,
// "12a" gives 0. Callers therefore can't tell a typed 0 from bad input.
int entero(const QString& texto)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Runs `trabajo` with the grid and buttons hidden, the text shown and the busy cursor; the cursor
// comes back also on failure, which is told in the user's words. True when it worked.
bool ejecuta(TfrmSeleccionOrigen& v, const QString& texto, const std::function<void()>& trabajo)
{
    QList<QWidget*> ocultos;
    // Only widgets not already hidden are noted and hidden, so that a button a picker has hidden
    // for good does not reappear afterwards. isHidden() looks at the widget's own flag, so this
    // also works while the dialog itself is not on screen.
    for (QWidget* w : QList<QWidget*>{v.rejilla, v.selTodos, v.terminar, v.anadir, v.consultar})
        if (!w->isHidden()) {
            ocultos << w;
            w->hide();
        }
    v.mensaje->setText(texto);
    v.mensaje->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool hecho = false;
    try {
        trabajo();
        // Reached only if the work ends without throwing; the handlers below leave it false, which
        // is what keeps the picker open in Anadir.
        hecho = true;
    } catch (const db::Refused& e) {
        // A refusal without text shows no notice, but still counts as not done.
        if (!e.message().isEmpty()) MensajeAviso(e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    }
    QApplication::restoreOverrideCursor();
    v.mensaje->hide();
    for (QWidget* w : ocultos) w->show();
    return hecho;
}

} // namespace

// Installing an empty function brings back the normal modal run, because muestra tests the
// function before calling it.
void InstalaMuestraSeleccionOrigen(std::function<void(TfrmSeleccionOrigen&)> f) { muestraInstalada() = std::move(f); }

// ---------------------------------------------------------------- common layout

TfrmSeleccionOrigen::TfrmSeleccionOrigen(TContextoSesion& sesion, TDMFacturasAjenas& factura, const QString& nombre, QWidget* parent)
    : QDialog(parent), filtro(new QGroupBox(this)), consultar(new QPushButton(c("Consultar"), this)),
      rejilla(new widgets::GridView(this)), opciones(new QGroupBox(c("Opciones"), this)),
      concepto(lista(this, {c("Simple"), c("Detallado")}, -1)), selTodos(new QPushButton(c("Sel. todos"), this)),
      terminar(new QPushButton(c("&Terminar"), this)), anadir(new QPushButton(c("&Añadir"), this)), mensaje(new QLabel(this)),
      sesion_(&sesion), factura_(&factura), layouts_(std::make_unique<widgets::StoredGridLayouts>())
{
    setObjectName(nombre);
    rejilla->setObjectName(c("cxGrid"));
    rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    rejilla->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rejilla->setContextMenuPolicy(Qt::CustomContextMenu);
    // In an item view the position arrives in viewport coordinates, so it is mapped from the
    // viewport; mapping it from the grid would shift the menu by the size of the headers.
    connect(rejilla, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        menu.addAction(c("Volver a configuración por defecto"), this, [this] { RejillaPorDefecto(); });
        menu.exec(rejilla->viewport()->mapToGlobal(p));
    });
    mensaje->setAlignment(Qt::AlignCenter);
    mensaje->hide();
    anadir->setEnabled(false);
    connect(selTodos, &QPushButton::clicked, this, [this] { SeleccionarTodos(); });
    connect(terminar, &QPushButton::clicked, this, &QDialog::reject);
    // ActualizaAnadir is virtual and is called when the signal fires, so a picker's own rule is
    // applied here without connecting again.
    connect(concepto, &QComboBox::currentIndexChanged, this, [this] { ActualizaAnadir(); });

    auto* o = new QHBoxLayout(opciones);
    o->addWidget(new QLabel(c("Concepto de las líneas:"), opciones));
    o->addWidget(concepto);
    o->addStretch();
    auto* botones = new QHBoxLayout;
    botones->addWidget(selTodos);
    botones->addStretch();
    botones->addWidget(anadir);
    botones->addWidget(terminar);
    auto* v = new QVBoxLayout(this);
    v->addWidget(filtro);
    v->addWidget(rejilla, 1);
    // The label has the same stretch as the grid, so it takes over the grid's space while ejecuta
    // has the grid hidden.
    v->addWidget(mensaje, 1);
    v->addWidget(opciones);
    v->addLayout(botones);
    resize(900, 560);
}

TfrmSeleccionOrigen::~TfrmSeleccionOrigen() = default;

// accept() and reject() both end in done(), so the column layout is saved whichever way the dialog
// closes. If no query was ever shown, the stored layout was not restored either, and saving is
// skipped so as not to overwrite it with an unprepared grid.
void TfrmSeleccionOrigen::done(int r)
{
    if (layoutRestaurado_) layouts_->save();
    QDialog::done(r);
}

void TfrmSeleccionOrigen::MuestraRejilla(db::RecordSet* registros, const QStringList& visibles)
{
    rejilla->setRecords(registros);
    // Fields outside the list stay in the record set and are merely not shown, so code can still
    // read them, as the refuelling picker does with CODIGO. Names are matched without regard to
    // case.
    for (int i = 0; i < registros->fieldCount(); ++i)
        rejilla->setColumnHidden(i, !visibles.contains(registros->fieldDef(i).name, Qt::CaseInsensitive));
    // The order matters: the default is taken after the columns are hidden and before the user's
    // layout is applied, so that RejillaPorDefecto goes back to the list in `visibles` and not to
    // the user's own arrangement. The flag limits this to the first query and also allows done()
    // to save.
    if (!layoutRestaurado_) {
        rejilla->takeDefaultLayout();
        layouts_->restore({rejilla}, sesion_);
        layoutRestaurado_ = true;
    }
    // The remembered numbers are record rows of the previous query and would point at other
    // records in the new one. The old connection is dropped so that the handler does not run twice
    // per change; on the first call there is none yet and disconnecting does nothing.
    orden_.clear();
    disconnect(seleccion_);
    if (rejilla->selectionModel())
        seleccion_ = connect(rejilla->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            // Rows still selected keep their earlier order and newly selected ones go behind them.
            // With orden_ at 5, 2 and rows 2, 7, 3 now selected, 5 drops out and 2 stays; if 3 is
            // shown above 7, the result is 2, 3, 7.
            const QList<int> ahora = rejilla->selectedRecordRows();
            QList<int> orden;
            for (int f : orden_)
                if (ahora.contains(f)) orden << f;
            QList<int> nuevas;
            for (int f : ahora)
                if (!orden.contains(f)) nuevas << f;
            // Rows that arrive together, as with a Shift range, have no click order of their own,
            // so they follow their position on screen, which can differ from the record order once
            // the grid is sorted.
            std::sort(nuevas.begin(), nuevas.end(), [this](int a, int b) { return rejilla->shownRowOf(a) < rejilla->shownRowOf(b); });
            orden_ = orden + nuevas;
            ActualizaAnadir();
        });
    // The order has just been emptied, so this turns the add button off until rows of the new
    // query are picked.
    ActualizaAnadir();
}

// Clearing first empties orden_ through the selection signal, so all rows then count as new and
// end up in screen order. Without it, rows picked earlier would stay at the front.
void TfrmSeleccionOrigen::SeleccionarTodos()
{
    rejilla->clearSelection();
    rejilla->selectAll();
}

QList<int> TfrmSeleccionOrigen::FilasSeleccionadas() const { return orden_; }

void TfrmSeleccionOrigen::RejillaPorDefecto()
{
    // Without records MuestraRejilla has not yet run, so there is no default layout to go back to.
    if (rejilla->records()) rejilla->restoreDefaultLayout();
}

// The shared rule asks for selected rows only and does not look at the concept; the refuelling
// picker overrides it.
void TfrmSeleccionOrigen::ActualizaAnadir() { anadir->setEnabled(!orden_.isEmpty()); }

// ---------------------------------------------------------------- trips

TfrmFacturaAjenaViajes::TfrmFacturaAjenaViajes(TContextoSesion& sesion, TDMFacturasAjenas& factura, QWidget* parent)
    : TfrmSeleccionOrigen(sesion, factura, c("frmFacturaAjenaViajes"), parent),
      tipo(lista(this, {c("Conductor"), c("Transportista")}, 1)), codigo(new widgets::TVelEditComboButton(this)),
      fechaCarga(new QCheckBox(c("Fecha de carga:"), this)), desde(caja(this, reloj::hoy().addDays(-30))),
      hasta(caja(this, reloj::hoy())), etiquetaVehiculo(new QLabel(c("Vehículo:"), this)), vehiculo(new QComboBox(this)),
      sinIncidencias(new QCheckBox(c("Sin incidencias pendientes"), this)), delegacion(new QComboBox(this)),
      incrementos(new QCheckBox(c("Crear incrementos como línea adicional"), this)),
      dm_(std::make_unique<TDMFacturarViajesAjenas>(sesion))
{
    setWindowTitle(c("Añadir transportes a factura recibida"));
    filtro->setTitle(c("Filtrado de transportes"));
    const TAjustesEmpresa& e = sesion.Empresa();
    // Used for the branch list only; carriers and drivers are read with the company's own code.
    // With EmpresaCodigo 3, a client company of 7 lists the branches of 7, and a value of 0 falls
    // back to 3.
    const int empresaCli = e.EmpresaClientesEmpresa > 0 ? e.EmpresaClientesEmpresa : e.EmpresaCodigo;
    transportistas_.setSelectSql(c("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    transportistas_.setParam(c("EMPRESA"), e.EmpresaCodigo);
    transportistas_.open(sesion.Conexion());
    // In SQL, joining a null to text gives null, so without COALESCE a driver lacking a second
    // surname would have no name at all. TRIM removes the outer spaces left by empty parts, and
    // ORDER BY 2 sorts by the joined name.
    conductores_.setSelectSql(c("SELECT CODIGO, TRIM(COALESCE(NOMBRE, '') || ' ' || COALESCE(APELLIDO1, '') || ' ' || "
                                "COALESCE(APELLIDO2, '')) AS NOMBRE FROM CONDUCTORES WHERE EMPRESA = :EMPRESA ORDER BY 2"));
    conductores_.setParam(c("EMPRESA"), e.EmpresaCodigo);
    conductores_.open(sesion.Conexion());
    codigo->SetLookup(&transportistas_, c("CODIGO"), c("NOMBRE"));
    // The blank entry holds a null value, which is what the filter receives when no branch is
    // chosen.
    delegacion->addItem(QString(), QVariant());
    {
        db::RecordSet d;
        d.setSelectSql(c("SELECT CODIGO, DELEGACIONESNOMBRE FROM DELEGACIONES WHERE EMPRESA = :EMPRESA ORDER BY DELEGACIONESNOMBRE"));
        d.setParam(c("EMPRESA"), empresaCli);
        d.open(sesion.Conexion());
        for (d.first(); !d.eof(); d.next()) delegacion->addItem(d.asString(c("DELEGACIONESNOMBRE")), int(d.asInt(c("CODIGO"))));
    }
    // A setting of 1 selects "Simple", 2 selects "Detallado" and other values leave the concept
    // unchosen. The signal is connected further down, so the visibility of the increments box has
    // to be set by hand for this starting value.
    concepto->setCurrentIndex(e.EmpresaFacturaRecibidaDetalleLineas == 2 ? 1 : e.EmpresaFacturaRecibidaDetalleLineas == 1 ? 0 : -1);
    incrementos->setChecked(e.EmpresaFacturarIncrementosEspecialesAjenas == 2);
    incrementos->setVisible(concepto->currentIndex() == 0);
    connect(concepto, &QComboBox::currentIndexChanged, this, [this] { incrementos->setVisible(concepto->currentIndex() == 0); });
    connect(tipo, &QComboBox::currentIndexChanged, this, [this] { SeleccionarTipo(); });
    connect(codigo, &widgets::TVelEditComboButton::Exited, this, [this] { RefrescaVehiculos(); });
    connect(consultar, &QPushButton::clicked, this, [this] { Consultar(); });
    connect(anadir, &QPushButton::clicked, this, [this] { Anadir(); });

    // The fields were created as children of the dialog; adding them to the group box's layout
    // makes the group box their parent.
    auto* g = new QGridLayout(filtro);
    g->addWidget(tipo, 0, 0);
    g->addWidget(codigo, 0, 1, 1, 3);
    g->addWidget(fechaCarga, 1, 0);
    g->addWidget(desde, 1, 1);
    g->addWidget(new QLabel(c("hasta"), filtro), 1, 2);
    g->addWidget(hasta, 1, 3);
    g->addWidget(etiquetaVehiculo, 2, 0);
    g->addWidget(vehiculo, 2, 1);
    g->addWidget(sinIncidencias, 2, 3);
    g->addWidget(new QLabel(c("Delegación:"), filtro), 3, 0);
    g->addWidget(delegacion, 3, 1);
    g->addWidget(consultar, 3, 3);
    opciones->layout()->addWidget(incrementos);
    RefrescaVehiculos();
}

TfrmFacturaAjenaViajes::~TfrmFacturaAjenaViajes() = default;

void TfrmFacturaAjenaViajes::SeleccionarTipo()
{
    // The entry's text is compared here, in RefrescaVehiculos and in Consultar, and is also handed
    // to the query, so rewording an entry means changing these places together.
    const bool conductor = tipo->currentText() == c("Conductor");
    codigo->SetLookup(conductor ? &conductores_ : &transportistas_, c("CODIGO"), c("NOMBRE"));
    etiquetaVehiculo->setVisible(!conductor);
    vehiculo->setVisible(!conductor);
}

void TfrmFacturaAjenaViajes::RefrescaVehiculos()
{
    // Vehicles are offered for carriers only. For a driver the old list stays in the hidden box,
    // and Consultar sends a null vehicle instead.
    if (tipo->currentText() != c("Transportista")) return;
    dm_->RefrescaVehiculos(entero(codigo->Value()));
    vehiculo->clear();
    vehiculo->addItem(QString(), QVariant());
    db::RecordSet& v = dm_->Vehiculos();
    for (v.first(); !v.eof(); v.next()) vehiculo->addItem(v.asString(c("MATRICULA")), int(v.asInt(c("CODIGO"))));
}

void TfrmFacturaAjenaViajes::Filtrar(const QVariant& deleg, const QVariant& transportista)
{
    // A null or zero branch leaves the box free. Otherwise it is locked, and a code that is not in
    // the list leaves the current entry as it was.
    if (!deleg.isNull() && deleg.toInt() > 0) {
        const int i = delegacion->findData(deleg.toInt());
        if (i >= 0) delegacion->setCurrentIndex(i);
        delegacion->setEnabled(false);
    }
    if (!transportista.isNull() && !transportista.toString().isEmpty()) {
        // The type goes first: if it changes, its signal switches the lookup to carriers before
        // the code is set.
        tipo->setCurrentIndex(1);
        codigo->SetValue(transportista.toString());
        tipo->setEnabled(false);
        codigo->setEnabled(false);
    }
    RefrescaVehiculos();
    // The type and vehicle keep the defaults of TFiltroViajesAjenos in this first query, whereas
    // Consultar fills in both. Both id lists are passed on below, so they must be set before
    // Filtrar is called.
    TFiltroViajesAjenos f;
    f.codigo = transportista.isNull() ? 0 : transportista.toInt();
    f.desde = desde->value();
    f.hasta = hasta->value();
    f.filtrarFecha = fechaCarga->isChecked();
    f.sinIncidenciasPendientes = sinIncidencias->isChecked();
    f.delegacion = delegacion->currentData();
    dm_->ViajesSinFacturaAjena(f, IdsViajesFacturados, IdsViajesEliminados);
    MuestraRejilla(&dm_->Pendientes(), {c("TipoStr"), c("ANO"), c("CODIGO"), c("CODIGOLINEA"), c("FECHAESTIMADACARGA"),
                                        c("MATRICULACAMION"), c("MATRICULAREMOLQUE"), c("COMISIONTRANSPORTISTA"),
                                        c("NOMBRECONDUCTOR"), c("ESTADO"), c("CLAVE"), c("Incidencias"), c("OBSERVACIONESGENERALES")});
}

void TfrmFacturaAjenaViajes::Consultar()
{
    TFiltroViajesAjenos f;
    f.tipo = tipo->currentText();
    f.codigo = entero(codigo->Value());
    // isVisible() is false while the dialog is not on screen, even for a box that will be shown,
    // so the type is tested as well. For a driver both tests fail and no vehicle is sent.
    f.vehiculo = vehiculo->isVisible() || tipo->currentText() == c("Transportista") ? vehiculo->currentData() : QVariant();
    f.desde = desde->value();
    f.hasta = hasta->value();
    f.filtrarFecha = fechaCarga->isChecked();
    f.sinIncidenciasPendientes = sinIncidencias->isChecked();
    f.delegacion = delegacion->currentData();
    dm_->ViajesSinFacturaAjena(f, IdsViajesFacturados, IdsViajesEliminados);
    MuestraRejilla(&dm_->Pendientes(), {c("TipoStr"), c("ANO"), c("CODIGO"), c("CODIGOLINEA"), c("FECHAESTIMADACARGA"),
                                        c("MATRICULACAMION"), c("MATRICULAREMOLQUE"), c("COMISIONTRANSPORTISTA"),
                                        c("NOMBRECONDUCTOR"), c("ESTADO"), c("CLAVE"), c("Incidencias"), c("OBSERVACIONESGENERALES")});
}

void TfrmFacturaAjenaViajes::Anadir()
{
    const TFALineasSeleccionadas seleccion = dm_->Seleccion(FilasSeleccionadas());
    if (seleccion.isEmpty()) return;
    // An unchosen concept, index -1, counts as not detailed, the same as "Simple".
    const bool detallado = concepto->currentIndex() == 1;
    const bool incrementoLinea = incrementos->isChecked();
    const QVariant deleg = delegacion->currentData();
    // Each trip's progress text in the picker's message while the lines are made.
    factura_->ProgresoViaje = [this](const QString& texto) {
        mensaje->setText(texto);
        // The work blocks the event loop, so an ordinary update would not be painted until it had
        // finished; repaint() draws the text at once.
        mensaje->repaint();
    };
    const bool hecho = ejecuta(*this, c("Añadiendo transportes seleccionados a la factura recibida"),
                               [&] { factura_->FacturarViajesYGrupajes(seleccion, detallado, incrementoLinea, deleg); });
    // The callback captures this picker, while the data module outlives it, so it must be removed
    // before the dialog is destroyed.
    factura_->ProgresoViaje = {};
    if (hecho) accept();
}

// ---------------------------------------------------------------- refuellings

TFrmRepostajesFacturar::TFrmRepostajesFacturar(TContextoSesion& sesion, TDMFacturasAjenas& factura, QWidget* parent)
    : TfrmSeleccionOrigen(sesion, factura, c("FrmRepostajesFacturar"), parent), proveedor(new widgets::TVelEditComboButton(this)),
      fechaRepostaje(new QCheckBox(c("Fecha repostaje:"), this)), desde(caja(this, reloj::hoy().addDays(-30))),
      hasta(caja(this, reloj::hoy())), dm_(std::make_unique<TDMRepostajesFacturar>(sesion))
{
    setWindowTitle(c("Facturar repostajes"));
    filtro->setTitle(c("Filtrado"));
    rejilla->setIncrementalSearchColumn(0);
    // This reads a different company setting from the trips picker. Values other than 1 and 2
    // leave the concept blank, and the add button then stays off until the user chooses one.
    const int detalle = sesion.Empresa().EmpresaFacturaDetalleLineas;
    concepto->setCurrentIndex(detalle == 1 ? 0 : detalle == 2 ? 1 : -1);
    dm_->AbreProveedores();
    proveedor->SetLookup(&dm_->Proveedores(), c("CODIGO"), c("NOMBRE"));
    connect(consultar, &QPushButton::clicked, this, [this] { Consultar(); });
    connect(anadir, &QPushButton::clicked, this, [this] { Anadir(); });
    auto* g = new QGridLayout(filtro);
    g->addWidget(new QLabel(c("Proveedor:"), filtro), 0, 0);
    g->addWidget(proveedor, 0, 1, 1, 3);
    g->addWidget(fechaRepostaje, 1, 0);
    g->addWidget(desde, 1, 1);
    g->addWidget(new QLabel(c("Hasta:"), filtro), 1, 2);
    g->addWidget(hasta, 1, 3);
    g->addWidget(consultar, 1, 4);
}

TFrmRepostajesFacturar::~TFrmRepostajesFacturar() = default;

// Both conditions are needed: three selected rows with a blank concept leave the button off. The
// base class calls this on a change of concept as well as of selection.
void TFrmRepostajesFacturar::ActualizaAnadir() { anadir->setEnabled(concepto->currentIndex() >= 0 && !orden_.isEmpty()); }

void TFrmRepostajesFacturar::AnadirRepostajes(int prov, const TRepostajesId& enFactura, const TRepostajesId& eliminados)
{
    proveedor->SetValue(QString::number(prov));
    proveedor->setEnabled(false);
    // Both lists go in before Consultar, because the query runs at once and the data module has to
    // hold them by then.
    dm_->SetRepostajesFacturados(enFactura);
    dm_->SetRepostajesEliminados(eliminados);
    Consultar();
}

void TFrmRepostajesFacturar::Consultar()
{
    const bool fechas = fechaRepostaje->isChecked();
    // Null dates stand for an unticked date box here, while the trips filter sends its dates
    // anyway together with a flag.
    dm_->Consulta(entero(proveedor->Value()), fechas ? desde->value() : QDate(), fechas ? hasta->value() : QDate());
    MuestraRejilla(&dm_->Pendientes(), {c("MATRICULA"), c("KILOMETROS"), c("NOMBREPROVEEDOR"), c("FECHAREPOSTAJE"), c("LITROS"),
                                        c("PRECIO"), c("BASEIMPONIBLE"), c("TOTAL"), c("SURTIDORPROPIO"), c("TIPOCOMBUSTIBLE")});
}

void TFrmRepostajesFacturar::Anadir()
{
    TRepostajesId ids;
    const int cCodigo = dm_->Pendientes().fieldIndex(c("CODIGO"));
    // The row numbers are valid for Pendientes() because MuestraRejilla empties the order at each
    // query. The ids keep the order in which the rows were picked.
    for (int f : FilasSeleccionadas()) ids << TIdRepostaje{dm_->Pendientes().valueAt(f, cCodigo).toInt()};
    if (ids.isEmpty()) return;
    if (ejecuta(*this, c("Añadiendo repostajes seleccionados a la factura recibida"), [&] { factura_->FacturarRepostajes(ids); }))
        accept();
}

// ---------------------------------------------------------------- goods-in notes

TFrmFacRecFacturarAlbEntrada::TFrmFacRecFacturarAlbEntrada(TContextoSesion& sesion, TDMFacturasAjenas& factura, QWidget* parent)
    : TfrmSeleccionOrigen(sesion, factura, c("FrmFacRecFacturarAlbEntrada"), parent),
      proveedor(new widgets::TVelEditComboButton(this)), fechaAlbaran(new QCheckBox(c("Fecha albarán:"), this)),
      desde(caja(this, reloj::hoy().addDays(-30))), hasta(caja(this, reloj::hoy()))
{
    setWindowTitle(c("Facturar albaranes de entrada"));
    filtro->setTitle(c("Filtrado"));
    rejilla->setIncrementalSearchColumn(0);
    const int detalle = sesion.Empresa().EmpresaFacturaDetalleLineas;
    concepto->setCurrentIndex(detalle == 1 ? 0 : detalle == 2 ? 1 : -1);
    anadir->hide();
    proveedores_.setSelectSql(c("SELECT CODIGO, NOMBRE FROM PROVEEDORES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    proveedores_.setParam(c("EMPRESA"), sesion.EmpresaCodigo());
    proveedores_.open(sesion.Conexion());
    proveedor->SetLookup(&proveedores_, c("CODIGO"), c("NOMBRE"));
    // These names double as the keys that Consultar looks up in each note's map, so they must
    // match what AlbaranesEntradaPendientes returns. EMPRESA and PROVCODIGO are held but not
    // shown. Names not singled out below become integers, such as ANO and NUMERO.
    for (const char* campo : {"ANO", "SERIE", "NUMERO", "FECHA", "NUMALBPROVEEDOR", "PROVRAZONSOCIAL", "TOTAL", "EMPRESA", "PROVCODIGO"}) {
        const QString n = c(campo);
        const db::FieldType t = n == c("FECHA") ? db::FieldType::Date
                                : n == c("TOTAL") ? db::FieldType::Currency
                                : (n == c("SERIE") || n == c("NUMALBPROVEEDOR") || n == c("PROVRAZONSOCIAL")) ? db::FieldType::String
                                                                                                               : db::FieldType::Integer;
        albaranes_.addField({n, t, 0, 0, false, QString(), true});
    }
    albaranes_.setCachedUpdates(true);
    connect(consultar, &QPushButton::clicked, this, [this] { Consultar(); });
    auto* g = new QGridLayout(filtro);
    g->addWidget(new QLabel(c("Proveedor:"), filtro), 0, 0);
    g->addWidget(proveedor, 0, 1, 1, 3);
    g->addWidget(fechaAlbaran, 1, 0);
    g->addWidget(desde, 1, 1);
    g->addWidget(new QLabel(c("Hasta:"), filtro), 1, 2);
    g->addWidget(hasta, 1, 3);
    g->addWidget(consultar, 1, 4);
}

TFrmFacRecFacturarAlbEntrada::~TFrmFacRecFacturarAlbEntrada() = default;

void TFrmFacRecFacturarAlbEntrada::AnadirAlbaranes(int prov)
{
    proveedor->SetValue(QString::number(prov));
    proveedor->setEnabled(false);
    Consultar();
}

void TFrmFacRecFacturarAlbEntrada::Consultar()
{
    const bool fechas = fechaAlbaran->isChecked();
    // Closing and reopening empty drops the rows of the previous query, so that results do not
    // pile up.
    albaranes_.close();
    albaranes_.openEmpty();
    QList<QVariantList> filas;
    for (const QVariantMap& a : factura_->AlbaranesEntradaPendientes(entero(proveedor->Value()), fechas ? desde->value() : QDate(),
                                                                     fechas ? hasta->value() : QDate())) {
        QVariantList fila;
        // Values are laid out in field order, since a row is a plain list without names. A key
        // absent from the map gives an invalid QVariant in that position.
        for (int i = 0; i < albaranes_.fieldCount(); ++i) fila << a.value(albaranes_.fieldDef(i).name);
        filas << fila;
    }
    // The rows are marked unchanged because they mirror existing notes and are not edits made by
    // the user.
    albaranes_.appendRows(filas, db::RecordSet::RowStatus::Unchanged);
    albaranes_.first();
    MuestraRejilla(&albaranes_, {c("ANO"), c("SERIE"), c("NUMERO"), c("FECHA"), c("NUMALBPROVEEDOR"), c("PROVRAZONSOCIAL"), c("TOTAL")});
}

// ---------------------------------------------------------------- from the invoice window

void AnadirViajesFacturaAjena(TDMFacturasAjenas& factura, QWidget* padre)
{
    TfrmFacturaAjenaViajes v(factura.Sesion(), factura, padre);
    // The picker takes copies of the invoice's lists, and needs them before Filtrar, which already
    // runs the query.
    v.SetViajesFacturados(factura.ViajesInsertados);
    v.SetViajesEliminados(factura.ViajesEliminados);
    db::RecordSet& f = factura.FacRec();
    v.Filtrar(f.value(c("DELEGACION")), f.value(c("ACREPROVCODIGO")));
    // The dialog's result is not needed: by the time this returns, Anadir has either put the lines
    // on the invoice or nothing was accepted.
    muestra(v);
}

void AnadirRepostajesFacturaAjena(TDMFacturasAjenas& factura, QWidget* padre)
{
    TFrmRepostajesFacturar v(factura.Sesion(), factura, padre);
    v.AnadirRepostajes(int(factura.FacRec().asInt(c("ACREPROVCODIGO"))), factura.RepostajesInsertados, factura.RepostajesEliminados);
    muestra(v);
}

void AnadirAlbaranesFacturaAjena(TDMFacturasAjenas& factura, QWidget* padre)
{
    TFrmFacRecFacturarAlbEntrada v(factura.Sesion(), factura, padre);
    v.AnadirAlbaranes(int(factura.FacRec().asInt(c("ACREPROVCODIGO"))));
    muestra(v);
}

// What is registered are plain functions without state, so a new picker is built from the
// invoice's current data at each call.
void InstalaSeleccionOrigenesFacturaAjena()
{
    TfrmFacturaAjena::InstalaAnadirViajes(AnadirViajesFacturaAjena);
    TfrmFacturaAjena::InstalaAnadirRepostajes(AnadirRepostajesFacturaAjena);
    TfrmFacturaAjena::InstalaAnadirAlbaranes(AnadirAlbaranesFacturaAjena);
}

} // namespace treasury
