/*
 * Shows treasury movements in a grid, either by due year or as the portfolio on a date, and lets
 * the user filter, open, delete and print them. One class serves both lists: a flag given to the
 * protected constructor picks the filter control, the columns and the query. The data module's
 * record set feeds the grid, and changing a filter queries it again and refreshes the grid. New,
 * edit and print go through the hooks of AperturaCobro(), which receive a callback that refreshes
 * this list; deletion uses its hook too, or the data module directly when that hook is empty.
 */
#include "treasury/ui/CobPrincipal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/PreferenciasUsuario.h"
#include "core/ui/Principal.h"
#include "db/Error.h"
#include "output/ImpresionModelo.h"
#include "output/VelMultiprint.h"
#include "treasury/CobroListas.h"
#include "treasury/DModCobro.h"
#include "treasury/ui/AperturaCobro.h"
#include "treasury/ui/MedioPago.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace treasury {

namespace {

const QString kCodigo = QStringLiteral("CODIGO");
// Rows per batch while the grid scrolls: a list of 450 rows would arrive as 200, 200 and 50,
// unless something such as the portfolio listing asks for all of them at once.
constexpr int kFilasPorLectura = 200;
// Report model type of the portfolio listing.
constexpr int kTipoListadoCartera = 48;

// Restores the cursor and the drawing however the deletion ends.
struct Reloj {
    // Qt stacks override cursors, so each one set here must be restored exactly once; tying the
    // pair to a scope keeps that true on early returns and exceptions.
    Reloj() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Reloj() { QApplication::restoreOverrideCursor(); }
};

// Columns the movements list shows at first. The names must be in upper case, because
// configuraRejilla upper-cases each field name and then looks it up here with a case-sensitive
// comparison.
const QStringList& visiblesMovimientos()
{
    static const QStringList c{"MEDIOPAGONOMBRE", "CONTRANOMBRE", "VENCIMIENTO", "IMPORTE", "GASTOS", "IMPORTEPENDIENTE",
                               "VENCIMIENTOS", "REMESA"};
    return c;
}

// The portfolio's counterpart of visiblesMovimientos, under the same upper-case rule. A field in
// neither this list nor ocultas() is merely hidden, not withheld.
const QStringList& visiblesCartera()
{
    static const QStringList c{"MEDIOPAGONOMBRE", "CONTRANOMBRE", "VENCIMIENTO", "IMPORTE", "VENCIMIENTOS",
                               "VENCIMIENTOSCONTRAPARTE", "RECEPCION", "IMPRESION", "PAGARENUMEROSTRING", "NEGOCIACION"};
    return c;
}

// Fields never offered as columns.
const QStringList& ocultas()
{
    static const QStringList c{"EMPRESA", "MEDIOPAGO", "PAGARENUMERO", "PAGARENUMERODC", "PAGARECODIGODOC", "PAGARECODIGODOCDC",
                               "ASIENTO2CODIGO"};
    return c;
}

// A cell drawn in one of the shared styles, chosen per row.
class TDelegadoEstilo : public QStyledItemDelegate {
public:
    using Eleccion = std::function<const TEstiloCelda*(const TEstilosPrincipal& estilos, const db::RecordSet& r, int fila)>;
    // The grid is also the parent, which gives the delegate an owner: setItemDelegateForColumn
    // does not take ownership of what it receives.
    TDelegadoEstilo(widgets::GridView* grid, Eleccion eleccion) : QStyledItemDelegate(grid), grid_(grid), eleccion_(std::move(eleccion)) {}

protected:
    // Lets the base fill in the option first, then overrides only what the chosen style sets: bold
    // when asked, and text or background colour when valid. A null choice leaves the cell as the
    // base drew it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const db::RecordSet* r = grid_->records();
        // The view's row number is not the record's, since the grid maps between them; a view row
        // without a record gives a negative number and keeps its plain look.
        const int fila = grid_->recordRowAt(index.row());
        if (!r || fila < 0 || fila >= r->rowCount()) return;
        const TfrmPrincipal* principal = FrmPrincipal();
        // Stands in when there is no main window to take the shared styles from. It is static
        // because the choice returns a pointer into the styles, which must still be valid below.
        static const TEstilosPrincipal defecto;
        const TEstiloCelda* e = eleccion_(principal ? principal->Estilos : defecto, *r, fila);
        if (!e) return;
        if (e->Negrita) option->font.setBold(true);
        if (e->Texto.isValid()) option->palette.setColor(QPalette::Text, e->Texto);
        if (e->Fondo.isValid()) option->backgroundBrush = QBrush(e->Fondo);
    }

private:
    widgets::GridView* grid_;
    Eleccion eleccion_;
};

// Reads a date field whether it comes as a date or as a date with time; the time is dropped, so
// comparisons go by whole days. A null or invalid value gives an invalid QDate, which callers test
// with isValid().
QDate fechaDe(const db::RecordSet& r, int fila, const char* campo)
{
    const QVariant v = r.valueAt(fila, r.fieldIndex(QString::fromLatin1(campo)));
    if (!v.isValid() || v.isNull()) return {};
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

} // namespace

TFrmCobPrincipal::TFrmCobPrincipal(TContextoSesion& sesion, QWidget* parent) : TFrmCobPrincipal(sesion, false, parent) {}

TFrmCarteraPrincipal::TFrmCarteraPrincipal(TContextoSesion& sesion, QWidget* parent) : TFrmCobPrincipal(sesion, true, parent) {}

// Builds either list. The filter controls get their starting values before their signals are
// connected, so AplicaFiltros cannot run while the other controls are still missing and the grid
// has no records.
TFrmCobPrincipal::TFrmCobPrincipal(TContextoSesion& sesion, bool cartera, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(&sesion), cartera_(cartera)
{
    setObjectName(cartera ? QStringLiteral("FrmCarteraPrincipal") : QStringLiteral("FrmCobPrincipal"));
    setWindowTitle(cartera ? QStringLiteral("Cartera") : QStringLiteral("Movimientos de tesorería"));
    modulo_ = AbreModuloCobPrincipal(modulos_, sesion, cartera);

    cobros = new QAction(QStringLiteral("Cobros"), this);
    pagos = new QAction(QStringLiteral("Pagos"), this);
    for (QAction* a : {cobros, pagos}) {
        a->setCheckable(true);
        // Checked before the connection below is made, so this does not trigger a query. Both
        // directions start included, matching the two true values passed to the first filter.
        a->setChecked(true);
        // Inserted before the "nuevo" action, so the bar reads Cobros, Pagos, a separator and then
        // the actions of the base window.
        toolBar()->insertAction(nuevo, a);
        connect(a, &QAction::toggled, this, [this] { AplicaFiltros(); });
    }
    toolBar()->insertSeparator(nuevo);
    if (cartera) {
        listado = new QAction(QStringLiteral("Listado"), this);
        toolBar()->insertAction(imprimir, listado);
        connect(listado, &QAction::triggered, this, [this] { ImprimeCartera(); });
    }

    // Filter band under the tool bar.
    auto* banda = new QWidget(this);
    auto* fila = new QHBoxLayout(banda);
    fila->setContentsMargins(6, 2, 6, 2);
    if (cartera) {
        fechaCartera = new widgets::DateBox(reloj::hoy(), banda);
        fechaCartera->setCalendarPopup(true);
        fila->addWidget(new QLabel(QStringLiteral("Fecha de cartera:"), banda));
        fila->addWidget(fechaCartera);
        connect(fechaCartera, &QDateEdit::dateChanged, this, [this] { AplicaFiltros(); });
    } else {
        anos = new QComboBox(banda);
        const QStringList lista = modulo_->Anos();
        anos->addItems(lista);
        const int actual = anos->findText(QString::number(reloj::hoy().year()));
        anos->setCurrentIndex(actual >= 0 ? actual : anos->count() - 1);
        fila->addWidget(new QLabel(QStringLiteral("Años:"), banda));
        fila->addWidget(anos);
        connect(anos, &QComboBox::currentIndexChanged, this, [this] { AplicaFiltros(); });
    }
    fila->addStretch();
    // The cast is unchecked: it relies on the base window using a QVBoxLayout whose first item, at
    // index 0, is to stay above the band.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, banda);

    // The movements are read on demand, a batch as the grid scrolls; the portfolio too, in its
    // statement's order (by due date).
    modulo_->Lista().setFetchBatch(kFilasPorLectura);
    if (cartera)
        modulo_->FiltraCartera(fechaCartera->date(), true, true);
    else
        modulo_->Filtra(anos->currentText() == QLatin1String("Todos") ? QString() : anos->currentText(), true, true);
    // CODIGO alone identifies a row; currentKey() and the key passed to refresh() use this same
    // field. The call must come before configuraRejilla, which looks up grid columns by field
    // name.
    setRecords(&modulo_->Lista(), {kCodigo});
    configuraRejilla();
}

TFrmCobPrincipal::~TFrmCobPrincipal()
{
    // Runs while the base window and its grid still exist, as base destructors come after this
    // body. The module behind modulo_ belongs to this list and must not be used afterwards.
    CierraDMs(modulos_);
}

// Sets up columns, delegates, colours and footer once, after the records are assigned. Filtering
// later only changes the rows, so nothing here is repeated by AplicaFiltros.
void TFrmCobPrincipal::configuraRejilla()
{
    widgets::GridView* g = grid();
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    db::RecordSet& l = modulo_->Lista();
    const QStringList& visibles = cartera_ ? visiblesCartera() : visiblesMovimientos();
    for (int c = 0; c < l.fieldCount(); ++c) {
        const QString campo = l.fieldDef(c).name.toUpper();
        // Withholding goes further than hiding: the column is not offered to the user at all,
        // while one that is only hidden can still be chosen.
        if (ocultas().contains(campo)) g->withholdColumn(campo);
        g->setColumnHidden(c, !visibles.contains(campo));
    }
    // The payment limit earlier than the due date, in bold red.
    g->setItemDelegateForColumn(g->columnOf(QStringLiteral("FECHALIMITEPAGO")),
                                new TDelegadoEstilo(g, [](const TEstilosPrincipal& e, const db::RecordSet& r, int fila) -> const TEstiloCelda* {
                                    // Both dates must be present. A limit of 10 March with a due
                                    // date of 15 March is marked; equal dates, or either one
                                    // missing, leave the cell plain.
                                    const QDate limite = fechaDe(r, fila, "FECHALIMITEPAGO"), vto = fechaDe(r, fila, "VENCIMIENTO");
                                    return limite.isValid() && vto.isValid() && limite < vto ? &e.cxstyleNegritaRojo : nullptr;
                                }));
    // Portfolio: the carrier's certificates, missing or expired.
    if (cartera_)
        for (const char* campo : {"CONTRACADUCIDADCERTIFICADO", "CONTRACADUCIDADCERTIFICADOSS"})
            g->setItemDelegateForColumn(
                g->columnOf(QString::fromLatin1(campo)),
                new TDelegadoEstilo(g, [campo](const TEstilosPrincipal& e, const db::RecordSet& r, int fila) -> const TEstiloCelda* {
                    const QDate caduca = fechaDe(r, fila, campo);
                    // A missing date is treated as a missing certificate and gets the red
                    // background. One that expires today is still in force, so only dates before
                    // today reach the code below.
                    if (!caduca.isValid()) return &e.cxstyleFondoRojo;
                    if (caduca >= reloj::hoy()) return nullptr;
                    const QVariant pendiente = r.valueAt(fila, r.fieldIndex(QStringLiteral("IMPORTEPENDIENTE")));
                    const bool saldado = pendiente.isNull() || pendiente.value<Currency>() == Currency();
                    return saldado ? &e.cxstyleNegritaRojo : &e.cxstyleNegrita;
                }));
    for (const char* campo : {"CANCELADO", "NONEGOCIADO"})
        g->setItemDelegateForColumn(g->columnOf(QString::fromLatin1(campo)), new TCasillaRejilla(g));
    g->setColumnWidth(g->columnOf(QStringLiteral("CONTRANOMBRE")), 220);
    g->setColumnWidth(g->columnOf(QStringLiteral("VENCIMIENTOS")), 260);
    g->setFooterSums({QStringLiteral("IMPORTE"), QStringLiteral("IMPORTEPENDIENTE")});
    // The figures over the movements alone, without the counterparty and instrument lookups.
    g->setFooterStatement(cartera_ ? &TDMCobPrincipal::SentenciaPieCartera : &TDMCobPrincipal::SentenciaPie);
    // Pending amount in light red; cancelled in grey, which wins.
    g->setRowStyle([](const db::RecordSet& r, int fila) {
        widgets::RowStyle s;
        const auto valor = [&](const char* campo) { return r.valueAt(fila, r.fieldIndex(QString::fromLatin1(campo))); };
        if (valor("CANCELADO").toInt() == 1)
            s.background = QColor(170, 170, 170);
        else if (!valor("IMPORTEPENDIENTE").isNull() && valor("IMPORTEPENDIENTE").value<Currency>() != Currency())
            s.background = QColor(255, 153, 153);
        return s;
    });
    // The portfolio comes by due date from the database: the header shows it without sorting
    // (which would read every row) until the user sorts by a column.
    if (cartera_) {
        // setSortIndicator emits a signal that views use to sort. Blocking the header's signals
        // for this block lets the arrow appear without that request; they resume when the block
        // ends.
        const QSignalBlocker sinOrdenar(g->horizontalHeader());
        g->horizontalHeader()->setSortIndicator(g->columnOf(QStringLiteral("VENCIMIENTO")), Qt::AscendingOrder);
    }
    // Stays last, so that the hidden columns, widths and header state set above are already in
    // place when the grid takes its default layout.
    g->takeDefaultLayout();
}

void TFrmCobPrincipal::AplicaFiltros()
{
    // Taken before the query runs, because filtering replaces the rows and with them the current
    // one; refresh() then receives the key of the row the user was on.
    const QVariantMap clave = currentKey();
    if (cartera_)
        modulo_->FiltraCartera(fechaCartera->date(), cobros->isChecked(), pagos->isChecked());
    else
        modulo_->Filtra(anos->currentText() == QLatin1String("Todos") ? QString() : anos->currentText(), cobros->isChecked(),
                        pagos->isChecked());
    refresh(clave);
}

QList<int> TFrmCobPrincipal::CodigosSeleccionados() const
{
    QList<int> codigos;
    const db::RecordSet& l = modulo_->Lista();
    for (int fila : grid()->selectedRecordRows()) codigos << l.valueAt(fila, l.fieldIndex(kCodigo)).toInt();
    return codigos;
}

// Tells whether a movement window is already open, asking the hook that brings it to the front.
// The record actions stop when this is true. An empty hook counts as no window.
bool TFrmCobPrincipal::ventanaAbierta() const
{
    const TAperturaCobro& a = AperturaCobro();
    return a.alFrente && a.alFrente();
}

// Makes the callback handed to the movement window. It holds a QPointer because this list deletes
// itself on closing and may be gone when the call comes. A null key keeps the current row; a key
// such as 57 becomes {CODIGO: 57} and is passed to refresh() instead.
std::function<void(const QVariant&)> TFrmCobPrincipal::refrescar()
{
    QPointer<TFrmCobPrincipal> yo(this);
    return [yo](const QVariant& clave) {
        if (!yo) return;
        yo->refresh(clave.isNull() || !clave.isValid() ? yo->currentKey() : QVariantMap{{kCodigo, clave}});
    };
}

void TFrmCobPrincipal::createRecord()
{
    if (ventanaAbierta()) return;
    if (!AperturaCobro().nuevo) {
        MensajeAviso(QStringLiteral("La ventana de movimientos de tesorería no está disponible."), true);
        return;
    }
    AperturaCobro().nuevo(this, refrescar());
}

void TFrmCobPrincipal::editRecord(const QVariantMap& key)
{
    if (key.isEmpty() || ventanaAbierta()) return;
    if (!AperturaCobro().modificar) {
        MensajeAviso(QStringLiteral("La ventana de movimientos de tesorería no está disponible."), true);
        return;
    }
    AperturaCobro().modificar(this, key.value(kCodigo).toInt(), refrescar());
}

// The portfolio deletes only the row in the key and leaves the question to eliminaCodigos. The
// movements list ignores the key and works on the whole selection: it asks here, with the number
// of rows, and passes false so the user is not asked twice.
void TFrmCobPrincipal::deleteRecord(const QVariantMap& key)
{
    if (ventanaAbierta()) return;
    if (cartera_) {
        if (!key.isEmpty()) eliminaCodigos({key.value(kCodigo).toInt()}, true);
        return;
    }
    const QList<int> codigos = CodigosSeleccionados();
    if (codigos.isEmpty()) return;
    // Deleting several at once depends on a setting of the company; a single row is not subject to
    // it.
    if (codigos.size() > 1 && !sesion_->Empresa().EmpresaViajesPermitirEliminarMultiple) {
        MensajeInformacion(QStringLiteral("No es posible eliminar múltiples movimientos de tesorería."), true);
        return;
    }
    const QString pregunta = codigos.size() == 1
                                 ? QStringLiteral("¿Seguro que desea eliminar el movimiento de tesorería seleccionado?")
                                 : QStringLiteral("¿Seguro que desea eliminar los %1 movimientos de tesorería seleccionados?").arg(codigos.size());
    if (!MensajePregunta(pregunta, 2, true)) return;
    eliminaCodigos(codigos, false);
}

// Hands the work to the movement window's hook when there is one, together with the question still
// to be asked and the refresh callback. Otherwise it asks, deletes through its own data module and
// refreshes the list itself.
void TFrmCobPrincipal::eliminaCodigos(const QList<int>& codigos, bool confirmar)
{
    if (AperturaCobro().eliminar) {
        Reloj reloj;
        AperturaCobro().eliminar(this, codigos, confirmar, refrescar());
        return;
    }
    if (confirmar && !MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar el movimiento de tesorería seleccionado?"), 2, true))
        return;
    {
        // The enclosing block ends before refresh(), so the wait cursor and the temporary module
        // are released first.
        Reloj reloj;
        TDMCobCobro dm(*sesion_);
        for (int codigo : codigos) {
            // The try is inside the loop so that one failure does not stop the others: with codes
            // 10, 11 and 12, if 11 is refused its message is shown and 12 is still attempted.
            try {
                dm.EliminarCobro(codigo);
            } catch (const db::Refused& r) {
                MensajeAviso(r.message(), true);
            } catch (const db::Error& e) {
                MensajeError(QStringLiteral("Ha ocurrido un error eliminando el movimiento de tesorería:\r\n") + e.message(), true);
            }
        }
    }
    refresh(currentKey());
}

void TFrmCobPrincipal::printList()
{
    const QVariantMap key = currentKey();
    if (key.isEmpty()) return;
    if (!AperturaCobro().imprimir) {
        MensajeAviso(QStringLiteral("La ventana de movimientos de tesorería no está disponible."), true);
        return;
    }
    AperturaCobro().imprimir(this, key.value(kCodigo).toInt(), refrescar());
}

// Copies the grid's rows into a separate record set owned by the caller, so the listing follows
// the user's sorting and does not move the list's current row. With no rows the result is open but
// empty.
std::unique_ptr<db::RecordSet> TFrmCobPrincipal::DatosCartera() const
{
    static const QStringList campos{"CODIGO", "ASIENTO", "MEDIOPAGO", "VENCIMIENTO", "IMPORTE", "CONTRATIPO", "CONTRACODIGO",
                                    "IMPORTEASIGNADO", "CANCELADO", "GASTOS", "CONTRANOMBRE", "MEDIOPAGONOMBRE", "IMPORTEPENDIENTE",
                                    "REMESA", "VENCIMIENTOS", "VENCIMIENTOSCONTRAPARTE", "OBSERVACIONES", "IMPRESION", "PAGARESERIE",
                                    "PAGARENUMERO", "PAGARENUMERODC", "PAGARECODIGODOC", "PAGARECODIGODOCDC", "PAGARENUMEROSTRING",
                                    "PAGARECODIGODOCSTRING", "NEGOCIACION", "NONEGOCIADO", "RECEPCION"};
    // Every row of the portfolio, not only those read so far.
    modulo_->Lista().fetchAll();
    const db::RecordSet& l = modulo_->Lista();
    auto datos = std::make_unique<db::RecordSet>();
    QStringList presentes;
    for (const QString& c : campos) {
        // Fields the query does not bring are left out; "presentes" records those kept, so values
        // are later added in the same order as the fields.
        if (l.fieldIndex(c) < 0) continue;
        db::FieldDef d = l.fieldDef(c);
        // The copy holds plain values, so a field calculated in the list has to become an ordinary
        // one here to store what was computed.
        d.calculated = false;
        d.readOnly = false;
        d.required = false;
        datos->addField(d);
        presentes << c;
    }
    datos->openEmpty();
    QList<QVariantList> filas;
    for (int i = 0; i < grid()->shownRowCount(); ++i) {
        const int fila = grid()->recordRowAt(i);
        // Skips grid rows that stand for no record.
        if (fila < 0) continue;
        QVariantList valores;
        for (const QString& c : presentes) valores << l.valueAt(fila, l.fieldIndex(c));
        filas << valores;
    }
    if (!filas.isEmpty()) datos->appendRows(filas, db::RecordSet::RowStatus::Unchanged);
    return datos;
}

// Returns true only when a model was found and the printing call succeeded. A missing model or an
// exception from printing shows a message and gives false; the movements list gives false
// silently, as it has no portfolio date to print.
bool TFrmCobPrincipal::ImprimeCartera()
{
    if (!cartera_) return false;
    std::unique_ptr<db::RecordSet> datos = DatosCartera();
    // This set and "datos" are declared before the printer, which receives pointers to them.
    // Locals are destroyed in reverse order, so both outlive it.
    db::RecordSet empresa;
    empresa.setSelectSql(QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = :CODIGO"));
    empresa.setParam(kCodigo, sesion_->EmpresaCodigo());
    empresa.open(sesion_->Conexion());
    TVelMultiprint impresora;
    impresora.Empresa = sesion_->EmpresaCodigo();
    impresora.Title = windowTitle();
    impresora.SetConnection(&sesion_->Conexion());
    impresora.SetDataset(QStringLiteral("Cartera"), datos.get());
    impresora.SetDataset(QStringLiteral("Empresa"), &empresa);
    impresora.SetReportParam(QStringLiteral("FiltroTexto"),
                             QStringLiteral("Cartera en fecha %1").arg(fechaCartera->date().toString(QStringLiteral("dd/MM/yyyy"))));
    PedidoImpresion pedido;
    pedido.codigoTipo = kTipoListadoCartera;
    try {
        if (ImprimeConModelo(impresora, sesion_->Conexion(), sesion_->EmpresaCodigo(), pedido)) return true;
        MensajeAviso(QStringLiteral("No hay ningún modelo de listado de cartera para esta empresa."), true);
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error imprimiendo el listado de cartera:\r\n") + QString::fromUtf8(e.what()), true);
    }
    return false;
}

TFrmCobPrincipal* AbreMovimientosTesoreria(TContextoSesion& sesion)
{
    return widgets::openOnce<TFrmCobPrincipal>(QStringLiteral("FrmCobPrincipal"), [&]() -> TFrmCobPrincipal* {
        auto* w = new TFrmCobPrincipal(sesion);
        // The window has no owner to free it, so it must delete itself on closing. The pointer
        // returned to the caller is valid only until then.
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

TFrmCarteraPrincipal* AbreCartera(TContextoSesion& sesion)
{
    return widgets::openOnce<TFrmCarteraPrincipal>(QStringLiteral("FrmCarteraPrincipal"), [&]() -> TFrmCarteraPrincipal* {
        auto* w = new TFrmCarteraPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

// Must run before the menu asks for these windows by name. The session is looked up when a window
// is opened, not now, so this may be called before the main data module exists; opening without
// one returns null.
void InstalaVentanasCobros()
{
    widgets::registerOpener(QStringLiteral("FrmCobPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreMovimientosTesoreria(dm->Contexto()) : nullptr;
    });
    widgets::registerOpener(QStringLiteral("FrmCarteraPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreCartera(dm->Contexto()) : nullptr;
    });
    InstalaVentanasMedioPago();
}

} // namespace treasury
