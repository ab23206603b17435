/*
 * Shows the due items of issued and received invoices in one filtered, coloured grid and starts
 * collections, remittances, invoice windows and printed lists from it. Every filter control ends
 * in RefrescaEstado, which gathers the controls into one filter and has the data module reload the
 * rows the grid is bound to. Cell editing is a mode: TerminaEdicion leaves it and confirms the
 * edits, and it runs before rows are reloaded, collected, remitted, printed or exported. Work done
 * in other windows comes back through callbacks that reload the list if it still exists.
 */
#include "treasury/ui/EstadoFact.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/PreferenciasUsuario.h"
#include "core/ui/Principal.h"
#include "db/Error.h"
#include "masterdata/Clientes.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "output/VelMultiprint.h"
#include "output/ui/ImpresionListados.h"
#include "sales/DModFacturasComun.h"
#include "treasury/ui/RemRemesa.h"
#include "treasury/ui/VentanasAcreedores.h"
#include "widgets/DateBox.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/GridStore.h"
#include "widgets/GridView.h"
#include "widgets/RecordSetModel.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "core/Enganches.h"

namespace treasury {

using facturas::comoFecha;

namespace {

// One name for three uses that must agree: the object name, the openOnce key and the kind
// registered with the opener.
const QString kVentana = QStringLiteral("frmEstadoFact");

// Empty until InstalaAperturaFacturaEstado fills it, so editRecord tests it before calling. Being
// a local static, it is built on first use, whatever order the program installs things in.
TAbreFacturaEstado& apertura()
{
    static TAbreFacturaEstado a;
    return a;
}

// Never offered to the user.
const QStringList& retenidas()
{
    // Withheld from the grid's user but still present in the rows: TIPOFACTURA, for one, is part
    // of the key and is read by Seleccionados.
    static const QStringList l{"EMPRESA", "TIPOFACTURA", "IMPORTE", "USUARIOPPALVIAJES", "BANCOENTIDAD"};
    return l;
}

// An invoice can have several due items, so its type, year, series and number do not identify a
// row without CODIGOVENCIMIENTO.
const QStringList kClave{"EMPRESA", "TIPOFACTURA", "ANO", "SERIE", "NUMERO", "CODIGOVENCIMIENTO"};

// Without a main window the default styles are used. They are static because a reference is
// returned.
const TEstilosPrincipal& estilos()
{
    static const TEstilosPrincipal defecto;
    const TfrmPrincipal* principal = FrmPrincipal();
    return principal ? principal->Estilos : defecto;
}

widgets::RowStyle comoEstilo(const TEstiloCelda& e)
{
    return {e.Fondo, e.Texto, e.Negrita};
}

} // namespace

// The order matters as well as the names: the constructor places the columns in this sequence and
// hides the fields that are not listed.
const QStringList& TFrmEstadoFact::ColumnasVisibles()
{
    static const QStringList l{"TIPOFACTURASTRING", "FACTURANUMERO", "FECHA", "CONTRACODIGO", "CONTRANOMBRE",
                               "CONTRACADUCIDADCERTIFICADO", "TOTALIMPORTE", "OBSERVACIONES", "FECHAENVIO",
                               "FECHAVENCIMIENTO", "FECHACOBRO", "PAGADO", "CODIGOBANCO", "VIAJES", "INCIDENCIAS", "TOTALIVA"};
    return l;
}

// Cell rules come before the row colour: a certificate or payment limit that calls for attention
// returns its own style, and everything else falls through to the paid mark. Static and given the
// day as an argument, it depends on nothing in the window.
widgets::RowStyle TFrmEstadoFact::EstiloCelda(const TEstilosPrincipal& e, const db::RecordSet& r, int fila, const QString& campo,
                                              bool soloPendientes, const QDate& hoy)
{
    // A field the rows do not have reads as a null value instead of being fetched at index -1.
    const auto v = [&](const char* c) {
        const int i = r.fieldIndex(QString::fromLatin1(c));
        return i < 0 ? QVariant() : r.valueAt(fila, i);
    };
    const QString c = campo.toUpper();
    if (c == QLatin1String("CONTRACADUCIDADCERTIFICADO") || c == QLatin1String("CONTRACADUCIDADCERTIFICADOSS")) {
        const QDate caducidad = comoFecha(v(c == QLatin1String("CONTRACADUCIDADCERTIFICADO") ? "CONTRACADUCIDADCERTIFICADO"
                                                                                             : "CONTRACADUCIDADCERTIFICADOSS"));
        // A certificate date that is missing gets the red background whether or not the list is
        // limited to pending items.
        if (!caducidad.isValid()) return comoEstilo(e.cxstyleFondoRojo);
        // The expiry day itself still counts as valid: on 10/03 a certificate of 09/03 is marked
        // and one of 10/03 is not. The red variant is kept for the pending list, where no row
        // colour competes with it.
        if (caducidad < hoy) return comoEstilo(soloPendientes ? e.cxstyleNegritaRojo : e.cxstyleNegrita);
    } else if (c == QLatin1String("FECHALIMITEPAGO")) {
        const QDate limite = comoFecha(v("FECHALIMITEPAGO")), cobro = comoFecha(v("FECHACOBRO"));
        // Marks a collection dated after the limit; on the limit day, or with either date missing,
        // the cell keeps its row colour.
        if (limite.isValid() && cobro.isValid() && limite < cobro) return comoEstilo(e.cxstyleNegritaRojo);
    }
    // The paid and unpaid colours are only used when both kinds may be listed.
    if (soloPendientes) return {};
    // The whole row by its paid mark.
    return v("PAGADO").toString().trimmed() == QLatin1String("T") ? widgets::RowStyle{QColor(153, 255, 153)}
                                                                   : widgets::RowStyle{QColor(255, 153, 153)};
}

void InstalaAperturaFacturaEstado(TAbreFacturaEstado abre)
{
    // Registers whether a function is present before the move on the next line, since a moved-from
    // function can no longer be relied on for that test.
    enganches::Marca(QStringLiteral("treasury::InstalaAperturaFacturaEstado"), bool(abre));
    apertura() = std::move(abre);
}

// Order matters here: the controls are created and filled first, then connected, then creado_ lets
// RefrescaEstado work, and the grid is set up last because its columns come from the loaded rows.
TFrmEstadoFact::TFrmEstadoFact(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(&sesion), dm_(std::make_unique<TDMEstadoFact>(sesion))
{
    setObjectName(kVentana);
    setWindowTitle(QStringLiteral("Estado de facturación"));
    nuevo->setVisible(false);
    eliminar->setVisible(false);
    imprimir->setText(QStringLiteral("Rejilla"));

    emitidas = new QAction(QStringLiteral("Emitidas"), this);
    recibidas = new QAction(QStringLiteral("Recibidas"), this);
    for (QAction* a : {emitidas, recibidas}) {
        a->setCheckable(true);
        a->setChecked(true);
        toolBar()->insertAction(modificar, a);
        // triggered, unlike toggled, answers to the user and not to setChecked, so code can set
        // these marks without a reload.
        connect(a, &QAction::triggered, this, [this] { RefrescaEstado(); });
    }
    toolBar()->insertSeparator(modificar);
    edicion = new QAction(QStringLiteral("Edición"), this);
    edicion->setCheckable(true);
    cobro = new QAction(QStringLiteral("Cobro"), this);
    remesa = new QAction(QStringLiteral("Remesa"), this);
    listado = new QAction(QStringLiteral("Listado"), this);
    auto* menuListado = new QMenu(this);
    listadoVencimiento = menuListado->addAction(QStringLiteral("Ordenado por vencimiento"));
    listadoRejilla = menuListado->addAction(QStringLiteral("Ordenado como en la rejilla"));
    listado->setMenu(menuListado);
    for (QAction* a : {edicion, cobro, remesa, listado}) toolBar()->insertAction(imprimir, a);
    // The button itself prints by due date, and its arrow opens the menu with both orders.
    if (auto* b = qobject_cast<QToolButton*>(toolBar()->widgetForAction(listado))) b->setPopupMode(QToolButton::MenuButtonPopup);
    connect(listado, &QAction::triggered, this, [this] { Listado(true); });
    connect(listadoVencimiento, &QAction::triggered, this, [this] { Listado(true); });
    connect(listadoRejilla, &QAction::triggered, this, [this] { Listado(false); });
    // Switching off by hand goes through TerminaEdicion, which also switches the action off
    // itself; the signal blocker there keeps the two from calling each other.
    connect(edicion, &QAction::toggled, this, [this](bool on) {
        if (!on) {
            TerminaEdicion();
            return;
        }
        // One row at a time while editing; TerminaEdicion restores the extended selection that
        // collections and remittances use.
        grid()->clearSelection();
        grid()->setSelectionMode(QAbstractItemView::SingleSelection);
        grid()->setEditTriggers(QAbstractItemView::AllEditTriggers);
    });
    connect(cobro, &QAction::triggered, this, [this] { Cobro(); });
    connect(remesa, &QAction::triggered, this, [this] { Remesa(); });

    // Filter band.
    auto* banda = new QWidget(this);
    auto* fila = new QHBoxLayout(banda);
    fila->setContentsMargins(6, 2, 6, 2);
    anos = new QComboBox(banda);
    desde = new widgets::DateBox(banda);
    hasta = new widgets::DateBox(banda);
    for (widgets::DateBox* d : {desde, hasta}) d->setAllowEmpty(true);
    contraTipo = new QComboBox(banda);
    // Index 0 is tested by position. The other texts are also data: they go as TIPO into the
    // counterpart query and are compared in BuscaContraparte, so rewording one breaks both.
    contraTipo->addItems({QStringLiteral("Todos"), QStringLiteral("Cliente"), QStringLiteral("Transportista"),
                          QStringLiteral("Proveedor"), QStringLiteral("Acreedor")});
    contrapartes = new QComboBox(banda);
    contrapartes->setEditable(true);
    contrapartes->setMinimumWidth(260);
    contraCodigo = new widgets::TVelEditComboButton(banda);
    contraCodigo->setObjectName(QStringLiteral("lcbContraparte"));
    contraCodigo->SetWidthEdit(60);
    contraCodigo->setMinimumWidth(300);
    contrapartesTipo_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NOMBRE, NIF FROM CLIACREPROVTRANS WHERE EMPRESA = :EMPRESA AND TIPO = :TIPO ORDER BY NOMBRE"));
    contraCodigo->SetLookup(&contrapartesTipo_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    contraCodigo->SetIncrementalSearch(true);
    // Each search dialog is shown through this function, which returns true only when it was
    // accepted; replacing it replaces the way all four are shown.
    muestraBusqueda = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
    connect(contraCodigo, &widgets::TVelEditComboButton::ButtonClick, this, [this] { BuscaContraparte(); });
    agrupaNIF = new QCheckBox(QStringLiteral("Agrupar NIF"), banda);
    soloPendientes = new QCheckBox(QStringLiteral("Sólo pdtes."), banda);
    contados = new QCheckBox(QStringLiteral("Contados"), banda);
    soloPendientes->setChecked(true);
    contados->setChecked(true);
    fila->addWidget(new QLabel(QStringLiteral("Año fact. mín."), banda));
    fila->addWidget(anos);
    fila->addWidget(new QLabel(QStringLiteral("Vto. desde"), banda));
    fila->addWidget(desde);
    fila->addWidget(new QLabel(QStringLiteral("hasta"), banda));
    fila->addWidget(hasta);
    fila->addWidget(new QLabel(QStringLiteral("Contraparte"), banda));
    fila->addWidget(contraTipo);
    fila->addWidget(contrapartes);
    fila->addWidget(contraCodigo);
    fila->addWidget(agrupaNIF);
    fila->addWidget(soloPendientes);
    fila->addWidget(contados);
    fila->addStretch();
    // The cast is not checked at run time: the base window's layout has to be a vertical box.
    // Position 1 puts the band second in it.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, banda);

    {
        const QSignalBlocker b1(anos), b2(contraTipo);
        anos->addItems(dm_->Ejercicios());
        anos->addItem(QStringLiteral("Todos"));
        const int actual = anos->findText(QString::number(reloj::hoy().year()));
        anos->setCurrentIndex(actual >= 0 ? actual : anos->count() - 1);
        RefrescaContrapartes();
        contraTipo->setCurrentIndex(0);
        agrupaNIF->setChecked(sesion.Empresa().EmpresaFacturaCalculoRiesgoNIF);
    }
    tipoElegido();
    connect(anos, &QComboBox::currentIndexChanged, this, [this] { AplicaAno(); });
    connect(contraTipo, &QComboBox::currentIndexChanged, this, [this] {
        // A code belongs to one counterpart type, so it is emptied before the list changes to
        // another; otherwise code 12 of a customer would filter carrier 12.
        contraCodigo->SetValue(QString());
        tipoElegido();
        RefrescaEstado();
    });
    for (QCheckBox* c : {agrupaNIF, soloPendientes, contados})
        connect(c, &QCheckBox::toggled, this, [this] { RefrescaEstado(); });
    connect(contrapartes, &QComboBox::activated, this, [this] { RefrescaEstado(); });
    connect(contraCodigo, &widgets::TVelEditComboButton::Exited, this, [this] { RefrescaEstado(); });
    for (widgets::DateBox* d : {desde, hasta}) connect(d, &QDateTimeEdit::editingFinished, this, [this] { RefrescaEstado(); });

    // From here RefrescaEstado does its work, and AplicaAno makes the first load. That load has to
    // come before setRecords and the column loop below, which walks the fields of the loaded rows.
    creado_ = true;
    AplicaAno();
    setRecords(&dm_->EstadoFact(), kClave);

    widgets::GridView* g = grid();
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Cell edits are not posted as they are made; they wait for the Confirma call in
    // TerminaEdicion.
    g->recordModel()->setPostOnEdit(false);
    sumaSeleccion();
    db::RecordSet& l = dm_->EstadoFact();
    for (int c = 0; c < l.fieldCount(); ++c) {
        const QString campo = l.fieldDef(c).name.toUpper();
        if (retenidas().contains(campo)) g->withholdColumn(campo);
        g->setColumnHidden(c, !ColumnasVisibles().contains(campo));
    }
    g->setFooterSums({QStringLiteral("BASEIMPONIBLE"), QStringLiteral("IVATOTAL"), QStringLiteral("IRPFTOTAL"),
                      QStringLiteral("TOTALIMPORTE"), QStringLiteral("TOTALPAGADO"), QStringLiteral("IMPORTEPENDIENTE"),
                      QStringLiteral("TOTALIVA")});
    // The filter mark and the day are read on each call, so the colours follow the check box and a
    // change of date without setting the style again.
    g->setCellStyle([this](const db::RecordSet& r, int f, const QString& campo) {
        return EstiloCelda(estilos(), r, f, campo, soloPendientes->isChecked(), reloj::hoy());
    });
    const QIcon resueltas = style()->standardIcon(QStyle::SP_DialogApplyButton);
    const QIcon pendientes = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    g->setIconColumn(QStringLiteral("INCIDENCIAS"), [resueltas, pendientes](const QVariant& v) {
        return v.toInt() == 1 ? resueltas : v.toInt() == 2 ? pendientes : QIcon();
    });
    // The same codes as the icons, 1 resolved and 2 pending; other values give no text.
    l.onGetText(QStringLiteral("INCIDENCIAS"), [](const db::RecordSet&, const QVariant& v) {
        return v.toInt() == 1 ? QStringLiteral("Incidencias resueltas")
            : v.toInt() == 2  ? QStringLiteral("Incidencias pendientes")
                              : QString();
    });
    // The visible columns in their order, the rest after them.
    QHeaderView* cabecera = g->horizontalHeader();
    for (int i = 0; i < ColumnasVisibles().size(); ++i) {
        const int col = g->columnOf(ColumnasVisibles().at(i));
        // Positions are filled from left to right, so a move only shifts columns not yet placed.
        // With A, B, C shown and C, A wanted, C moves from 2 to 0, giving C, A, B, and A is
        // already in place at 1.
        if (col >= 0 && cabecera->visualIndex(col) != i) cabecera->moveSection(cabecera->visualIndex(col), i);
    }
    // Comes last so that the default layout includes the hidden columns and the order set above.
    g->takeDefaultLayout();
}

// Members are destroyed before the base class deletes its child widgets, so contrapartesTipo_
// would be gone while the control still pointed to it. Deleting a child takes it off its parent,
// which then does not delete it again.
TFrmEstadoFact::~TFrmEstadoFact()
{
    // The lookup control goes before the rows it shows.
    delete contraCodigo;
}

// Rebuilds the list without losing the choice, which is recognised by its data (type and code
// joined by "|") and not by its position. A choice that is no longer listed gives -1 from
// findData, raised to 0, the blank entry.
void TFrmEstadoFact::RefrescaContrapartes()
{
    const QVariant actual = contrapartes->currentData();
    const QSignalBlocker b(contrapartes);
    contrapartes->clear();
    contrapartes->addItem(QString(), QVariant());
    // Name and tax number go in a single arg call, so a "%4" inside a name is not taken for the
    // next place to fill.
    for (const TDMEstadoFact::TContraparte& c : dm_->Contrapartes())
        contrapartes->addItem(QStringLiteral("%1 %2 %3 %4").arg(c.tipo).arg(c.codigo).arg(c.nombre, c.nif),
                              QStringLiteral("%1|%2").arg(c.tipo).arg(c.codigo));
    contrapartes->setCurrentIndex(qMax(0, contrapartes->findData(actual)));
}

// Only one of the two counterpart controls is visible at a time, and filtro reads that same one,
// by the same test on index 0.
void TFrmEstadoFact::tipoElegido()
{
    const bool todos = contraTipo->currentIndex() == 0;
    contrapartes->setVisible(todos);
    contraCodigo->setVisible(!todos);
    abreContrapartesTipo();
}

void TFrmEstadoFact::abreContrapartesTipo()
{
    try {
        // Closed before the parameters change, so the rows are read again for the new type. The
        // combo is refreshed only after every row is fetched; on a database error it is not
        // refreshed and the user is told.
        contrapartesTipo_.close();
        contrapartesTipo_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
        contrapartesTipo_.setParam(QStringLiteral("TIPO"), contraTipo->currentText());
        contrapartesTipo_.open(sesion_->Conexion());
        contrapartesTipo_.fetchAll();
        contraCodigo->RefrescaCombo();
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e));
    }
}

void TFrmEstadoFact::BuscaContraparte()
{
    const QString tipo = contraTipo->currentText();
    int codigo = -1;
    if (tipo == QLatin1String("Cliente")) {
        masterdata::TDMClientes modulo(*sesion_);
        masterdata::TfrmClienteBusqueda d(modulo, this);
        if (muestraBusqueda(d)) codigo = d.Codigo;
    } else if (tipo == QLatin1String("Transportista")) {
        masterdata::TDMTransportistas modulo(*sesion_);
        masterdata::TfrmTransportistasBusqueda d(modulo, this);
        if (muestraBusqueda(d)) codigo = d.Codigo;
    } else if (tipo == QLatin1String("Proveedor")) {
        TFrmProveedoresBusqueda d(*sesion_, this);
        if (muestraBusqueda(d)) codigo = d.Codigo;
    } else if (tipo == QLatin1String("Acreedor")) {
        TFrmAcreedoresBusqueda d(*sesion_, this);
        if (muestraBusqueda(d)) codigo = d.Codigo;
    }
    if (codigo <= 0) return;
    contraCodigo->SetValue(QString::number(codigo));
    RefrescaEstado();
}

void TFrmEstadoFact::AplicaAno()
{
    const int actual = reloj::hoy().year();
    int ano = anos->currentText().toInt();
    if (anos->currentText() == QLatin1String("Todos")) ano = anos->count() > 1 ? anos->itemText(0).toInt() : actual;
    desde->setValue(QDate(ano, 1, 1));
    hasta->setValue(QDate(actual + 1, 12, 31));
    RefrescaEstado();
}

TFiltroEstadoFact TFrmEstadoFact::filtro() const
{
    TFiltroEstadoFact f;
    f.ano = anos->currentText();
    f.contraTipo = contraTipo->currentText();
    if (contraTipo->currentIndex() == 0) {
        // The blank entry has no data, and splitting an empty text gives one part instead of two,
        // so type and code are both left empty and no counterpart is asked for.
        const QStringList par = contrapartes->currentData().toString().split(QLatin1Char('|'));
        f.contraTipo = par.size() == 2 ? par[0] : QString();
        f.contraCodigo = par.size() == 2 ? par[1] : QString();
    } else {
        f.contraCodigo = contraCodigo->Value().trimmed();
    }
    f.agrupaNIF = agrupaNIF->isChecked();
    f.soloPendientes = soloPendientes->isChecked();
    f.contados = contados->isChecked();
    f.emitidas = emitidas->isChecked();
    f.recibidas = recibidas->isChecked();
    f.vencimientoDesde = desde->value();
    f.vencimientoHasta = hasta->value();
    return f;
}

void TFrmEstadoFact::RefrescaEstado()
{
    // Ignores calls made while the window is being built and calls made during a reload: moving
    // the focus to the grid below makes a date box emit editingFinished, which would start a
    // second reload inside the first.
    if (!creado_ || refrescando_) return;
    refrescando_ = true;
    try {
        // Edits are confirmed before the rows are replaced, and the current key is taken before
        // the reload because row positions do not survive it.
        TerminaEdicion();
        const QVariantMap clave = currentKey();
        dm_->RefrescaGrid(filtro());
        if (grid()) {
            if (!clave.isEmpty()) focusKey(clave);
            grid()->setFocus();
        }
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e));
    }
    refrescando_ = false;
}

// Can be called at any time, in edit mode or not, and leaves the grid read-only with extended
// selection. Failures are told here and not passed on, so the calling operation continues.
void TFrmEstadoFact::TerminaEdicion()
{
    widgets::GridView* g = grid();
    if (g) {
        g->setCurrentIndex(g->currentIndex()); // commits an open cell editor
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (edicion->isChecked()) {
        // Without the blocker, unchecking the action would emit toggled and enter this method
        // again.
        const QSignalBlocker b(edicion);
        edicion->setChecked(false);
    }
    try {
        dm_->Confirma();
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e));
    } catch (const db::Refused& e) {
        MensajeError(e.message());
    }
}

QList<TVencimientoCobro> TFrmEstadoFact::Seleccionados() const
{
    QList<TVencimientoCobro> l;
    const db::RecordSet& r = const_cast<TFrmEstadoFact*>(this)->dm_->EstadoFact();
    const auto valor = [&](int fila, const char* campo) { return r.valueAt(fila, r.fieldIndex(QString::fromLatin1(campo))); };
    // These are row numbers of the record set, not positions in the grid, so sorting or filtering
    // does not mix up the items. The braces fill by position: received (type 2), year, series,
    // number and due item. No selection gives an empty list.
    for (int fila : grid()->selectedRecordRows())
        l << TVencimientoCobro{valor(fila, "TIPOFACTURA").toInt() == 2, valor(fila, "ANO").toInt(),
                               valor(fila, "SERIE").toString(), valor(fila, "NUMERO").toInt(),
                               valor(fila, "CODIGOVENCIMIENTO").toInt()};
    return l;
}

void TFrmEstadoFact::refrescaYEnfoca(const QVariant& clave)
{
    Q_UNUSED(clave)
    RefrescaEstado();
}

void TFrmEstadoFact::Cobro()
{
    TerminaEdicion();
    const QList<TVencimientoCobro> vtos = Seleccionados();
    if (vtos.isEmpty()) return;
    // The collection may report back after this window has closed and deleted itself; the guarded
    // pointer is then null and the callback does nothing.
    QPointer<TFrmEstadoFact> yo(this);
    CobroVencimientos(*sesion_, vtos, [yo](const QVariant& clave) {
        if (yo) yo->refrescaYEnfoca(clave);
    });
}

void TFrmEstadoFact::Remesa()
{
    TerminaEdicion();
    const QList<TVencimientoCobro> vtos = Seleccionados();
    if (vtos.isEmpty()) return;
    // Guarded for the same reason as in Cobro: the callback can outlive the window.
    QPointer<TFrmEstadoFact> yo(this);
    RemesaVencimientos(*sesion_, vtos, this, [yo](const QVariant& clave) {
        if (yo) yo->refrescaYEnfoca(clave);
    });
}

void TFrmEstadoFact::editRecord(const QVariantMap& key)
{
    // In edit mode opening a row belongs to the cell editor, so no invoice window is opened.
    if (edicion->isChecked()) return;
    TerminaEdicion();
    const bool recibida = key.value(QStringLiteral("TIPOFACTURA")).toInt() == 2;
    const int ano = key.value(QStringLiteral("ANO")).toInt(), numero = key.value(QStringLiteral("NUMERO")).toInt();
    const QString serie = key.value(QStringLiteral("SERIE")).toString();
    QWidget* w = nullptr;
    if (apertura())
        w = apertura()(*sesion_, recibida, ano, serie, numero);
    // Null when no opener is installed or when it returned no window; there is then nothing to
    // wait for.
    if (!w) return;
    // The list follows what the invoice window accepted once it closes.
    QPointer<TFrmEstadoFact> yo(this);
    // Relies on the invoice window being deleted when it closes, not merely hidden. The key is
    // captured by value, since the reload may move the row and focusKey has to find it again.
    connect(w, &QObject::destroyed, this, [yo, key] {
        if (!yo) return;
        yo->RefrescaEstado();
        yo->focusKey(key);
    });
}

// The footer sums the selected rows only while rows are selected.
void TFrmEstadoFact::sumaSeleccion()
{
    // Reads the current options and changes one of them, so the rest are kept.
    widgets::OpcionesRejilla o = grid()->options();
    o.GridSumaSeleccion = true;
    grid()->setOptions(o);
}

void TFrmEstadoFact::showEvent(QShowEvent* event)
{
    widgets::ListWindow::showEvent(event);
    // Applied again after the base class has handled the show, so the option holds whatever that
    // handling did to the grid's options.
    sumaSeleccion();
}

// Describes the filter for the heading of the printed list, for example "Vencimiento desde
// 01/01/2024 hasta 31/12/2025; Cliente 12 y mismo NIF; Sólo pendientes". An empty date leaves its
// place blank.
QString TFrmEstadoFact::TextoFiltro() const
{
    const auto fecha = [](const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); };
    QString texto = QStringLiteral("Vencimiento desde ") + fecha(desde->value()) + QStringLiteral(" hasta ") + fecha(hasta->value());
    const TFiltroEstadoFact f = filtro();
    if (!f.contraCodigo.isEmpty()) {
        texto += QStringLiteral("; ") + f.contraTipo + u' ' + f.contraCodigo;
        if (agrupaNIF->isChecked()) texto += QStringLiteral(" y mismo NIF");
    }
    if (soloPendientes->isChecked()) texto += QStringLiteral("; Sólo pendientes");
    return texto;
}

// Prints a copy of the shown rows, so the order by due date does not touch the grid. Returns true
// only when a model was found and used; each other outcome is told to the user and returns false.
bool TFrmEstadoFact::Listado(bool porVencimiento, PedidoImpresion pedido)
{
    TerminaEdicion();
    const db::RecordSet& l = dm_->EstadoFact();
    // The rows as the grid shows them (filters and order), as plain values.
    QList<int> filas;
    // Grid positions are turned into record rows, and a position without a record (negative) is
    // skipped.
    for (int i = 0; i < grid()->shownRowCount(); ++i)
        if (const int f = grid()->recordRowAt(i); f >= 0) filas << f;
    if (porVencimiento) {
        const int vto = l.fieldIndex(QStringLiteral("FECHAVENCIMIENTO")), nombre = l.fieldIndex(QStringLiteral("CONTRANOMBRE"));
        std::stable_sort(filas.begin(), filas.end(), [&](int a, int b) {
            const QDate da = comoFecha(l.valueAt(a, vto)), dbb = comoFecha(l.valueAt(b, vto));
            // Items without a due date come first, then the earliest: 10/02, none and 05/01 become
            // none, 05/01 and 10/02. Equal dates go by name, and the stable sort leaves equal
            // names in grid order.
            if (da != dbb) return !da.isValid() ? dbb.isValid() : dbb.isValid() && da < dbb;
            return QString::localeAwareCompare(l.valueAt(a, nombre).toString(), l.valueAt(b, nombre).toString()) < 0;
        });
    }
    db::RecordSet datos;
    for (int c = 0; c < l.fieldCount(); ++c) {
        db::FieldDef d = l.fieldDef(c);
        // Calculated, read-only and required are cleared because the copy takes finished values,
        // including those of calculated fields and any blanks.
        d.calculated = false;
        d.readOnly = false;
        d.required = false;
        datos.addField(d);
    }
    datos.openEmpty();
    QList<QVariantList> valores;
    for (int f : filas) {
        QVariantList v;
        // Values follow the field order in which the copy was defined; appendRows has no names to
        // match them by.
        for (int c = 0; c < l.fieldCount(); ++c) v << l.valueAt(f, c);
        valores << v;
    }
    if (!valores.isEmpty()) datos.appendRows(valores, db::RecordSet::RowStatus::Unchanged);
    try {
        db::RecordSet empresa;
        empresa.setSelectSql(QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = :CODIGO"));
        empresa.setParam(QStringLiteral("CODIGO"), sesion_->EmpresaCodigo());
        empresa.open(sesion_->Conexion());
        // Declared after both record sets it is given pointers to, so it is destroyed before them.
        TVelMultiprint impresora;
        impresora.Empresa = sesion_->EmpresaCodigo();
        impresora.Title = windowTitle();
        impresora.SetConnection(&sesion_->Conexion());
        // Mailed from the preview as a PDF through the company's account.
        impresora.OnFormPreviewEmailClick = [this](TVelMultiprint& p) { CorreoVistaPrevia(*sesion_, p, this); };
        impresora.SetDataset(QStringLiteral("EstadoFact"), &datos);
        impresora.SetDataset(QStringLiteral("Empresa"), &empresa);
        // The engine takes parameters as values: the text itself, never an expression.
        impresora.SetReportParam(QStringLiteral("FiltroTexto"), TextoFiltro());
        // Overrides whatever type code the caller's request carried; the request is a by-value
        // parameter, so the caller's own is unchanged.
        pedido.codigoTipo = TipoInformeImpresion(5);
        if (ImprimeConModelo(impresora, sesion_->Conexion(), sesion_->EmpresaCodigo(), pedido)) return true;
        MensajeAviso(QStringLiteral("No hay ningún modelo de listado de estado de facturación para esta empresa."), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error imprimiendo el listado:\r\n") + QString::fromUtf8(e.what()), true);
    }
    return false;
}

void TFrmEstadoFact::printList()
{
    // Confirms and closes an open cell editor first, so the printed grid includes the last edit.
    TerminaEdicion();
    widgets::ListWindow::printList();
}

void TFrmEstadoFact::exportList()
{
    TerminaEdicion();
    widgets::ListWindow::exportList();
}

void TFrmEstadoFact::closeEvent(QCloseEvent* event)
{
    TerminaEdicion();
    widgets::ListWindow::closeEvent(event);
    // A refused close leaves the window in use, so its rows are closed only once the event is
    // accepted.
    if (event->isAccepted()) dm_->Cierra();
}

TFrmEstadoFact* AbreEstadoFact(TContextoSesion& sesion)
{
    return widgets::openOnce<TFrmEstadoFact>(kVentana, [&]() -> TFrmEstadoFact* {
        auto* w = new TFrmEstadoFact(sesion);
        // Deletion on close is what ends the window, so the returned pointer must not be kept
        // beyond that.
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanaEstadoFact(std::function<TContextoSesion*()> sesion)
{
    if (!sesion)
        sesion = []() -> TContextoSesion* {
            // Looked up at each opening, not at installation, so the window can be registered
            // before there is a main module; until then the opener returns null.
            TDMPrincipal* dm = DMPrincipal();
            return dm ? &dm->Contexto() : nullptr;
        };
    widgets::registerOpener(kVentana, [sesion]() -> QWidget* {
        TContextoSesion* s = sesion();
        return s ? AbreEstadoFact(*s) : nullptr;
    });
}

} // namespace treasury
