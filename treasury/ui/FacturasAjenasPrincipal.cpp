/*
 * Shows the received invoices and expenses of one year, or of all years, in a grid and starts from
 * there the work on them: creating, editing, deleting, copying, paying, printing and reporting.
 * The window owns one data module, whose record set feeds the grid; abre() fills it from the year
 * box and the two toggles, and RefrescaGrid() also renews the years and returns to the current
 * row. Much of the work is done by functions installed beforehand in one shared set, looked up
 * when an action runs. Cells can be edited in place, so sinEdicion() has to succeed before the
 * rows are read again or the window closes.
 */
#include "treasury/ui/FacturasAjenasPrincipal.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/EstadoSII.h"
#include "core/Mensajes.h"
#include "core/ui/Principal.h"
#include "db/Error.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/PagoFacturaAjena.h"
#include "treasury/ui/BusquedaFacturasAjenas.h"
#include "treasury/ui/CobCobroLote.h"
#include "widgets/GridView.h"
#include "widgets/GuardedAction.h"
#include "widgets/GridViewsBand.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "core/Enganches.h"

namespace treasury {

namespace {

// Doubles as the last entry of the year box and as the year text that abre() hands to the data
// module, so both sides must agree on it.
const QString kTodos = QStringLiteral("Todos");
// One name serves as object name, as key for openOnce() and as key of the registered opener; a
// different text in one of them would separate the window from its opener.
const QString kVentanaLista = QStringLiteral("frmFacturasAjenasPrincipal");
constexpr int kFilasPorLectura = 100;
constexpr int kFilasAjuste = 50;

// Built on first use, so installing works however early it happens in the program's start. Until
// something is installed, all its functions are empty, which is why callers test them before
// calling.
TAccionesFacturasAjenas& acciones()
{
    static TAccionesFacturasAjenas a;
    return a;
}


} // namespace

// Uses the cell's value as an index into textos_. With the three INCIDENCIAS texts, 2 gives
// "Incidencias pendientes", while 3 is out of range and is shown as the plain value. Null is
// tested first so that it stays blank and is not taken for code 0.
QString TDelegadoCodigos::displayText(const QVariant& value, const QLocale& locale) const
{
    bool ok = false;
    const int codigo = value.toInt(&ok);
    if (!value.isNull() && ok && codigo >= 0 && codigo < textos_.size()) return textos_[codigo];
    return value.isNull() ? QString() : QStyledItemDelegate::displayText(value, locale);
}

// Replaces the whole set, not single functions. A window already open calls the new functions, but
// keeps the button visibility worked out in its constructor.
void InstalaAccionesFacturasAjenas(TAccionesFacturasAjenas a)
{
    // Must come before the move below, which may leave the functions in a empty.
    enganches::Marca(QStringLiteral("treasury::InstalaAccionesFacturasAjenas"), bool(a.nuevaFactura) && bool(a.modificar));
    acciones() = std::move(a);
}

QString NombreVentanaFacturasAjenasPrincipal() { return kVentanaLista; }

TfrmFacturasAjenasPrincipal::TfrmFacturasAjenasPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), anos(new QComboBox(this)), sesion_(&sesion), dm_(std::make_unique<TDMFacturasAjenas>(sesion))
{
    setObjectName(kVentanaLista);
    setWindowTitle(QStringLiteral("Facturas recibidas y gastos"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addStretch(1);
    // The cast is unchecked: the base window's layout has to be a QVBoxLayout. Index 1 places the
    // filters right after its first item.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);

    const TAccionesFacturasAjenas& h = acciones();
    QToolBar* barra = toolBar();
    facturas = new QAction(QStringLiteral("Facturas"), this);
    gastos = new QAction(QStringLiteral("Gastos"), this);
    // The toggles are checked before their signal is connected; otherwise each setChecked() would
    // call abre() before the year box has been filled.
    for (QAction* a : {facturas, gastos}) {
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::toggled, this, [this] { abre(); });
    }
    barra->insertAction(nuevo, facturas);
    barra->insertAction(nuevo, gastos);
    facturas->setObjectName(QStringLiteral("actFacturas"));
    gastos->setObjectName(QStringLiteral("actGastos"));
    auto* menuNuevo = new QMenu(this);
    nuevaFactura = menuNuevo->addAction(QStringLiteral("Factura recibida"));
    nuevoGasto = menuNuevo->addAction(QStringLiteral("Gasto sin factura"));
    nuevo->setMenu(menuNuevo);
    connect(nuevaFactura, &QAction::triggered, this, [this] { createRecord(); });
    // An invoice window already open is brought forward and ends the request there. Pending cell
    // edits are written last, when nothing else stands in the way of the new window.
    connect(nuevoGasto, &QAction::triggered, this, [this] {
        if (facturaAbierta() || !acciones().nuevoGasto || !sinEdicion()) return;
        sigue(acciones().nuevoGasto());
    });

    // An action whose function is not installed is still created, only hidden, so the member
    // pointers are valid for the toolbar and for connect() in either case.
    auto opcional = [&](QAction*& accion, const char* texto, const char* nombre, bool instalada) {
        accion = new QAction(QString::fromUtf8(texto), this);
        accion->setObjectName(QString::fromLatin1(nombre));
        accion->setVisible(instalada);
    };
    // Keeps a pointer to the member, not a copy of the function, so the one installed at the
    // moment of the click is called. The action is dropped when pending cell edits could not be
    // written.
    auto lanza = [this](std::function<void(TfrmFacturasAjenasPrincipal&)> TAccionesFacturasAjenas::*miembro) {
        return [this, miembro] {
            if (miembro != &TAccionesFacturasAjenas::email && !sinEdicion()) return;
            if (const auto& f = acciones().*miembro) f(*this);
        };
    };
    opcional(copiar, "Copiar", "actCopiar", bool(h.copiar));
    barra->insertAction(refrescar, copiar);
    connect(copiar, &QAction::triggered, this, [this] {
        if (FacturasSeleccionadas().isEmpty() || !acciones().copiar) return;
        acciones().copiar(*this);
        RefrescaGrid();
    });
    edicion = new QAction(QStringLiteral("Edición"), this);
    edicion->setObjectName(QStringLiteral("actEdicion"));
    edicion->setCheckable(true);
    barra->insertAction(refrescar, edicion);
    // When the change of mode is refused, the button goes back to the real state. Without the
    // blocker, setChecked() would enter this slot again.
    connect(edicion, &QAction::toggled, this, [this](bool on) {
        if (!EstableceEdicion(on)) {
            QSignalBlocker b(edicion);
            edicion->setChecked(Editando());
        }
    });
    // A refresh would read the rows again over the cells being edited: they are written first.
    disconnect(refrescar, &QAction::triggered, this, nullptr);
    widgets::connectGuarded(refrescar, &QAction::triggered, this, [this] {
        if (sinEdicion()) refresh();
    });
    buscar = new QAction(QStringLiteral("&Buscar"), this);
    buscar->setObjectName(QStringLiteral("actBuscar"));
    barra->insertAction(imprimir, buscar);
    connect(buscar, &QAction::triggered, this, [this] { Buscar(); });
    opcional(imprimirFacturas, "&Imprimir", "actImprimirFacturas", bool(h.imprimir));
    if (h.otrosFormatos) {
        auto* menuImprimir = new QMenu(this);
        connect(menuImprimir->addAction(QStringLiteral("Formato por defecto")), &QAction::triggered, this, lanza(&TAccionesFacturasAjenas::imprimir));
        connect(menuImprimir->addAction(QStringLiteral("Otros formatos")), &QAction::triggered, this,
                lanza(&TAccionesFacturasAjenas::otrosFormatos));
        imprimirFacturas->setMenu(menuImprimir);
    }
    barra->insertAction(imprimir, imprimirFacturas);
    connect(imprimirFacturas, &QAction::triggered, this, lanza(&TAccionesFacturasAjenas::imprimir));
    opcional(listados, "&Listados", "actListados", bool(h.listados));
    barra->insertAction(imprimir, listados);
    connect(listados, &QAction::triggered, this, lanza(&TAccionesFacturasAjenas::listados));
    // The grid's own preview and export.
    imprimir->setText(QStringLiteral("&Rejilla"));
    opcional(email, "Email", "actEmail", bool(h.email));
    barra->addAction(email);
    // Errors are caught here because an exception must not leave a slot and travel through Qt's
    // event loop.
    connect(email, &QAction::triggered, this, [this] {
        try {
            if (acciones().email) acciones().email(*this);
        } catch (const std::exception& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error enviando el e-mail:\r\n") + TextoErrorUsuario(e));
        }
    });
    pago = barra->addAction(QStringLiteral("Pago"));
    pago->setObjectName(QStringLiteral("actPago"));
    connect(pago, &QAction::triggered, this, [this] { Pagar(); });
    opcional(remesar, "Remesar", "actRemesar", bool(h.remesar));
    barra->addAction(remesar);
    connect(remesar, &QAction::triggered, this, lanza(&TAccionesFacturasAjenas::remesar));
    sii = barra->addAction(QStringLiteral("SII AEAT"));
    sii->setObjectName(QStringLiteral("actSII"));
    connect(sii, &QAction::triggered, this, [this] { InformarSII(); });
    muestraBusqueda = [](TfrmFacturaAjenaBusqueda& d) { return d.exec() == QDialog::Accepted; };

    // Read on demand, a batch of rows as the grid scrolls; a row of this list is wide (every
    // column of the invoice, its issuer and its payments), so the batch is of two screens or so.
    dm_->GridFacRec().setFetchBatch(kFilasPorLectura);
    // The years come first, since abre() reads the year chosen in the box.
    llenaAnos();
    abre();
    // activated is emitted for a choice made by the user, not for setCurrentIndex(). Code that
    // changes the year itself, as Reposiciona() does, has to call abre() afterwards.
    connect(anos, &QComboBox::activated, this, [this] { abre(); });
    db::RecordSet& lista = dm_->GridFacRec();
    // This table decides three things: the titles, which columns start visible, and their order
    // from left to right. Fields not listed here are loaded but hidden.
    const struct {
        const char *campo, *titulo;
    } columnas[] = {{"ANO", "Año"}, {"NUMERO", "Número"}, {"FACTURANUMERO", "Factura/Documento"}, {"FECHA", "Fecha"},
                    {"NOMBREPROVEEDOR", "Nombre"}, {"CONCEPTOGENERAL", "Concepto"}, {"BASEIMPONIBLE", "Base imp."},
                    {"TOTAL", "Total"}, {"FECHARECEPCION", "Recepción"}, {"FORMAPAGOTEXTO", "Forma de pago"}, {"PAGADO", "Pagado"},
                    {"FECHAPAGO", "Fecha pago"}, {"CHEQUE", "Cheque"}, {"ASIENTO", "Asiento"}, {"ASIENTOPAGO", "Asiento pago"},
                    {"SIIESTADOREGISTRO", "SII: Estado"}, {"INCIDENCIAS", "Incidencias"}, {"SERIE", "Serie"}};
    for (const auto& c : columnas) lista.setLabel(QString::fromLatin1(c.campo), QString::fromUtf8(c.titulo));
    // These four fields identify a row. FacturasSeleccionadas() returns keys without EMPRESA, so
    // it is added before such a key goes to focusKey().
    setRecords(&lista, {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO")});
    // Layout and named views stored as "frmFacturasAjenasPrincipal.cxvwFacRecibidas"; the views
    // band beside the years.
    grid()->setObjectName(QStringLiteral("cxvwFacRecibidas"));
    // Position 2 is after the label (0) and the year box (1), and before the stretch.
    filtros->insertWidget(2, enableViews(&sesion));
    for (int c = 0; c < lista.fieldCount(); ++c) {
        const QString nombre = lista.fieldDef(c).name;
        bool visible = false;
        for (const auto& t : columnas) visible = visible || nombre.compare(QLatin1String(t.campo), Qt::CaseInsensitive) == 0;
        const int col = grid()->columnOf(nombre);
        if (col >= 0) grid()->setColumnHidden(col, !visible);
    }
    // Places the columns from left to right, so a move never disturbs those already placed. If ANO
    // stands at visual position 5, it goes to 0 and the former 0 to 4 become 1 to 5; that is why
    // visualIndex() is asked again on each turn.
    for (int i = 0; i < int(std::size(columnas)); ++i) {
        const int col = grid()->columnOf(QString::fromLatin1(columnas[i].campo));
        const int visual = col >= 0 ? grid()->horizontalHeader()->visualIndex(col) : -1;
        if (col >= 0 && visual != i) grid()->horizontalHeader()->moveSection(visual, i);
    }
    // The view does not take ownership of a column delegate, so the window is given as its parent.
    // The same holds for the next one.
    if (const int col = grid()->columnOf(QStringLiteral("SIIESTADOREGISTRO")); col >= 0)
        grid()->setItemDelegateForColumn(
            col, new TDelegadoCodigos(TextosEstadoSII(), this));
    if (const int col = grid()->columnOf(QStringLiteral("INCIDENCIAS")); col >= 0)
        grid()->setItemDelegateForColumn(col, new TDelegadoCodigos({QStringLiteral("Sin incidencias"), QStringLiteral("Incidencias resueltas"),
                                                                    QStringLiteral("Incidencias pendientes")}, this));
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid()->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The default widths fit the rows of the first screen, not the whole batch read.
    grid()->horizontalHeader()->setResizeContentsPrecision(kFilasAjuste);
    // Editando() tests this pointer first, which lets the earlier abre() run before the editing
    // mode exists.
    edicionLista_ = new widgets::ListEditMode(grid(), TDMFacturasAjenas::CamposEdicionLista());
    edicionLista_->save = [this] { dm_->GuardaEdicionLista(); };
    // Styles and date are fetched on each call, so a row can change its look when the day changes.
    // Default styles stand in while there is no main window.
    grid()->setRowStyle([](const db::RecordSet& r, int fila) {
        const TfrmPrincipal* principal = FrmPrincipal();
        static const TEstilosPrincipal defecto;
        return EstiloFila(principal ? principal->Estilos : defecto, r, fila, reloj::hoy());
    });
    // After a commit of the invoice window's data module the list stands on the invoice.
    if (lista.rowCount() > 0) lista.first();
}

TfrmFacturasAjenasPrincipal::~TfrmFacturasAjenasPrincipal() = default;

// Starts from the paid style and departs from it: PAGADO other than "T" is pending, and a paid row
// with MEDIOPAGOCARTERA 1 may be in the portfolio. A field absent from the record set reads as
// null, so a list without PAGADO shows its rows as pending.
widgets::RowStyle TfrmFacturasAjenasPrincipal::EstiloFila(const TEstilosPrincipal& estilos, const db::RecordSet& r, int fila,
                                                          const QDate& hoy)
{
    const auto v = [&](const char* c) {
        const int i = r.fieldIndex(QString::fromLatin1(c));
        return i < 0 ? QVariant() : r.valueAt(fila, i);
    };
    const TEstiloCelda* e = &estilos.cxstyleFacRecPagada;
    if (v("PAGADO").toString().trimmed() != u"T") {
        e = &estilos.cxstyleFacRecPendiente;
    } else if (v("MEDIOPAGOCARTERA").toInt() == 1) {
        // In the portfolio until its last negotiation date (none: for ever).
        const QVariant negociacion = v("MAXNEGOCIACION");
        const QDate limite = negociacion.isNull() ? QDate() : negociacion.toDate();
        // The limit day itself no longer counts: with MAXNEGOCIACION on 10 March, the row has the
        // portfolio style up to 9 March and the paid style from the 10th.
        if (!limite.isValid() || hoy < limite) e = &estilos.cxstyleFacRecCartera;
    }
    return {e->Fondo, e->Texto, e->Negrita};
}

// Refills the box and keeps the choice made before; on the first call, with nothing chosen, it
// looks for the current year.
void TfrmFacturasAjenasPrincipal::llenaAnos()
{
    const QString elegido = anos->currentText();
    QSignalBlocker bloqueo(anos);
    anos->clear();
    QStringList lista;
    try {
        lista = AnosFacturasAjenas(*sesion_);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    anos->addItems(lista);
    anos->addItem(kTodos);
    int i = anos->findText(elegido.isEmpty() ? QString::number(reloj::hoy().year()) : elegido);
    if (i < 0) i = lista.isEmpty() ? 0 : int(lista.size()) - 1;
    anos->setCurrentIndex(i);
}

bool TfrmFacturasAjenasPrincipal::Editando() const { return edicionLista_ && edicionLista_->editing(); }

// Returns false when the mode could not be changed, and then the button is left alone. On success
// the button is brought into line for calls that did not start from it, such as those of
// sinEdicion(), with its signal blocked so the slot does not run again.
bool TfrmFacturasAjenasPrincipal::EstableceEdicion(bool on)
{
    if (!edicionLista_ || !edicionLista_->setEditing(on)) return false;
    if (edicion && edicion->isChecked() != on) {
        QSignalBlocker b(edicion);
        edicion->setChecked(on);
    }
    return true;
}

// Leaves the in-place editing before an action; false when its changes could not be written.
bool TfrmFacturasAjenasPrincipal::sinEdicion() { return !Editando() || EstableceEdicion(false); }

void TfrmFacturasAjenasPrincipal::printList()
{
    if (sinEdicion()) widgets::ListWindow::printList();
}

void TfrmFacturasAjenasPrincipal::exportList()
{
    if (sinEdicion()) widgets::ListWindow::exportList();
}

// The window stays open while edited cells cannot be written, so the changes are not lost.
void TfrmFacturasAjenasPrincipal::closeEvent(QCloseEvent* event)
{
    if (!sinEdicion()) {
        event->ignore();
        return;
    }
    widgets::ListWindow::closeEvent(event);
}

// Reads nothing while pending edits cannot be written. After a database error the grid is
// refreshed all the same. In the constructor's first call no records are attached yet, so the
// refresh is skipped.
void TfrmFacturasAjenasPrincipal::abre()
{
    if (!sinEdicion()) return;
    try {
        dm_->RefrescaGridFacturas(anos->currentText(), facturas ? facturas->isChecked() : true, gastos ? gastos->isChecked() : true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    if (grid() && records()) refresh();
}

void TfrmFacturasAjenasPrincipal::RefrescaGrid()
{
    // Taken before the reload, which may move the current row. It is looked for again only if
    // there was one.
    const QVariantMap actual = currentKey();
    llenaAnos();
    abre();
    if (!actual.isEmpty()) focusKey(actual);
}

// Accepts the key as a variant: one that holds no map becomes an empty map, NUMERO reads as 0, and
// the list is refreshed without moving to another row.
void TfrmFacturasAjenasPrincipal::RefrescaPosiciona(const QVariant& clave)
{
    RefrescaGrid();
    QVariantMap k = clave.toMap();
    if (k.value(QStringLiteral("NUMERO")).toInt() <= 0) return;
    k.insert(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    focusKey(k);
}

// Returns the selected rows or, with none selected, the current one. The keys are copies of the
// values, so they remain usable after the list has been read again.
QList<QVariantMap> TfrmFacturasAjenasPrincipal::FacturasSeleccionadas() const
{
    const db::RecordSet& l = dm_->GridFacRec();
    QList<int> filas = grid()->selectedRecordRows();
    if (filas.isEmpty() && l.isOpen() && l.currentRow() >= 0 && l.rowCount() > 0) filas << l.currentRow();
    const int a = l.fieldIndex(QStringLiteral("ANO")), s = l.fieldIndex(QStringLiteral("SERIE")), n = l.fieldIndex(QStringLiteral("NUMERO"));
    QList<QVariantMap> claves;
    for (int f : filas)
        claves << QVariantMap{{QStringLiteral("ANO"), l.valueAt(f, a).toInt()}, {QStringLiteral("SERIE"), l.valueAt(f, s).toString()},
                              {QStringLiteral("NUMERO"), l.valueAt(f, n).toInt()}};
    return claves;
}

bool TfrmFacturasAjenasPrincipal::Reposiciona(const QVariantMap& clave)
{
    QVariantMap k = clave;
    k.insert(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    if (!focusKey(k)) {
        anos->setCurrentIndex(anos->findText(kTodos));
        abre();
        if (!focusKey(k)) {
            MensajeAviso(QStringLiteral("No se ha podido reposicionar en la factura buscada."));
            return false;
        }
    }
    // The selection is reduced to the row found, because FacturasSeleccionadas() prefers the
    // selection to the current row; an old selection would otherwise receive the next action.
    grid()->clearSelection();
    grid()->selectRow(grid()->currentIndex().row());
    return true;
}

void TfrmFacturasAjenasPrincipal::Buscar()
{
    if (!sinEdicion()) return;
    TfrmFacturaAjenaBusqueda d(*sesion_, dm_.get(), this);
    const bool elegida = muestraBusqueda(d);
    // Copied out before abre() reloads the list, which happens even if the search was cancelled.
    const QVariantMap clave = d.FacturaSeleccionada;
    // The search shares the list's data module: the list is read again.
    abre();
    if (!elegida || clave.value(QStringLiteral("NUMERO")).toInt() <= 0) return;
    if (!Reposiciona(clave)) return;
    // Asks recordWindow(), not facturaAbierta(), so an invoice window already open is neither
    // replaced nor brought to the front.
    if (sesion_->Empresa().EmpresaACCIONDESPUESBUSQUEDA == 1 && !recordWindow()) editRecord(clave);
}

// Gathers the pending due dates of the selected invoices into one payment: two invoices with two
// and one pending give three entries. If reading one of them fails, the whole payment is abandoned
// rather than started with part of the list.
void TfrmFacturasAjenasPrincipal::Pagar()
{
    QList<TVencimientoCobro> vencimientos;
    for (const QVariantMap& c : FacturasSeleccionadas()) {
        const int ano = c.value(QStringLiteral("ANO")).toInt(), numero = c.value(QStringLiteral("NUMERO")).toInt();
        const QString serie = c.value(QStringLiteral("SERIE")).toString();
        try {
            for (int v : dm_->VencimientosPendientes(ano, serie, numero)) vencimientos << TVencimientoCobro{true, ano, serie, numero, v};
        } catch (const db::Error& e) {
            MensajeError(TextoErrorBaseDatos(e), true);
            return;
        }
    }
    // The callback may run after this window has been closed; the QPointer is null by then and the
    // call does nothing.
    QPointer<TfrmFacturasAjenasPrincipal> yo(this);
    CobroVencimientos(*sesion_, vencimientos, [yo](const QVariant& clave) {
        if (yo) yo->RefrescaPosiciona(clave);
    });
}

// The keys are taken before the call, and the list is read again afterwards so that the state
// column shows the result.
void TfrmFacturasAjenasPrincipal::InformarSII()
{
    const QList<QVariantMap> claves = FacturasSeleccionadas();
    if (claves.isEmpty()) return;
    InformarSIIFacturasRecibidas(*sesion_, claves);
    RefrescaGrid();
}

QWidget* TfrmFacturasAjenasPrincipal::recordWindow() const
{
    return acciones().ventanaAbierta ? acciones().ventanaAbierta() : nullptr;
}

// Not a plain query: it also brings the open window to the front. Creating, editing and deleting
// use it as their first barrier, so the user sees what is holding them back.
bool TfrmFacturasAjenasPrincipal::facturaAbierta() const
{
    if (QWidget* abierta = recordWindow()) {
        widgets::bringToFront(abierta);
        return true;
    }
    return false;
}

// Refreshes on destroyed, so it depends on the window being deleted when it closes; one that was
// merely hidden would not renew the list. A null window, when none was opened, is ignored.
void TfrmFacturasAjenasPrincipal::sigue(QWidget* ventana)
{
    if (!ventana) return;
    // The saved invoice shows when the window goes.
    QPointer<TfrmFacturasAjenasPrincipal> yo(this);
    connect(ventana, &QObject::destroyed, this, [yo] {
        if (yo) yo->RefrescaGrid();
    });
}

void TfrmFacturasAjenasPrincipal::createRecord()
{
    if (facturaAbierta() || !acciones().nuevaFactura || !sinEdicion()) return;
    sigue(acciones().nuevaFactura());
}

void TfrmFacturasAjenasPrincipal::editRecord(const QVariantMap& key)
{
    if (key.value(QStringLiteral("NUMERO")).toInt() <= 0 || facturaAbierta() || !acciones().modificar) return;
    // A double click on a cell being edited stays in the cell.
    if (Editando() && grid()->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != grid()) return;
    if (!sinEdicion()) return;
    sigue(acciones().modificar(key));
}

// The key received is ignored: what is deleted is the selection, or the current row if there is
// none. More than one invoice at a time needs the company's setting.
void TfrmFacturasAjenasPrincipal::deleteRecord(const QVariantMap&)
{
    if (facturaAbierta()) return;
    const QList<QVariantMap> claves = FacturasSeleccionadas();
    if (claves.isEmpty() || !acciones().eliminar) return;
    if (!sesion_->Empresa().EmpresaViajesPermitirEliminarMultiple && claves.size() > 1) {
        MensajeInformacion(QStringLiteral("No es posible eliminar múltiples facturas recibidas."));
        return;
    }
    const QString pregunta = claves.size() == 1
        ? QStringLiteral("¿Seguro que desea eliminar la factura recibida seleccionada?")
        : QStringLiteral("¿Seguro que desea eliminar las %1 facturas recibidas seleccionadas?").arg(claves.size());
    // The question comes before sinEdicion(), so answering no leaves the editing mode as it was.
    if (!MensajePregunta(pregunta, 2, true) || !sinEdicion()) return;
    // Override cursors are stacked, so this needs its matching restore. Catching the exception
    // below makes sure that the restore is reached and that the list is read again after a failure
    // too.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        acciones().eliminar(claves);
    } catch (const std::exception& e) {
        MensajeError(TextoErrorUsuario(e));
    }
    QApplication::restoreOverrideCursor();
    RefrescaGrid();
}

// The window deletes itself on closing, so the pointer returned must not be kept beyond that.
TfrmFacturasAjenasPrincipal* AbreFacturasAjenasPrincipal(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmFacturasAjenasPrincipal>(kVentanaLista, [&] {
        auto* w = new TfrmFacturasAjenasPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

// The session is looked up when the window is asked for, not at registration, so this may be
// called before the main data module exists. Without that module the opener returns null.
void InstalaVentanaFacturasAjenas()
{
    widgets::registerOpener(kVentanaLista, []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreFacturasAjenasPrincipal(dm->Contexto()) : nullptr;
    });
}

} // namespace treasury
