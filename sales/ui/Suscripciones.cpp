/*
 * Lets the user edit subscriptions with their service lines, browse them, and renew or merge the
 * pending ones. TfrmSuscripcion works on its own TdmSuscripcion: Nuevo(), Modificar() and
 * Consultar() load the record and then run the dialog, and lines are changed in a separate mode
 * that has to be ended before the dialog's own buttons work again. TfrmSuscripcionesPrincipal
 * creates such a dialog for each operation and reloads its list by key afterwards.
 * TfrmSuscripcionesGestion lists what is pending on a date and passes the selected codes to
 * TRenovacionSuscripciones. The closing functions open each list once and register it by name.
 */
#include "sales/ui/Suscripciones.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/VentanasClientes.h"
#include "sales/Suscripciones.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/LookupSearch.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace sales {

namespace {

// Both texts are literals: the field name is ASCII, the title UTF-8.
struct Columna {
    const char* campo;
    const char* titulo;
};

// Titles the given columns and hides every other one.
void columnas(widgets::GridView* g, std::initializer_list<Columna> visibles)
{
    QAbstractItemModel* m = g->model();
    // Everything is hidden first, so a field added to the query later stays out of sight until it
    // is named in the list.
    for (int c = 0; c < m->columnCount(); ++c) g->setColumnHidden(c, true);
    for (const Columna& c : visibles) {
        const int col = g->columnOf(QString::fromLatin1(c.campo));
        // A field the records do not have is passed over without a message.
        if (col < 0) continue;
        m->setHeaderData(col, Qt::Horizontal, QString::fromUtf8(c.titulo));
        g->setColumnHidden(col, false);
    }
}

} // namespace

// ---------------------------------------------------------------- edit window

TfrmSuscripcion::TfrmSuscripcion(TContextoSesion& sesion, QWidget* parent)
    : widgets::EditWindow(parent), sesion_(&sesion), dm_(std::make_unique<TdmSuscripcion>(sesion))
{
    setObjectName(QStringLiteral("frmSuscripcion"));
    setWindowTitle(QStringLiteral("Suscripción"));
    // The tables are opened before the controls below are tied to their record sets.
    dm_->AbreTablas();
    setRecords(&dm_->Suscripcion());
    addText(QStringLiteral("Código:"), QStringLiteral("ID"))->setReadOnly(true);
    addText(QStringLiteral("Descripción:"), QStringLiteral("DESCRIPCION"), 255);
    cliente = new widgets::TVelEditComboButton(this);
    cliente->setObjectName(QStringLiteral("lcbCliente"));
    cliente->SetLookup(&dm_->Clientes(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    cliente->SetIncrementalSearch(true);
    form()->addRow(QStringLiteral("Cliente:"), cliente);
    widgets::bindLookup(fields(), &dm_->Suscripcion(), cliente, QStringLiteral("CLIENTE"));
    // The search is run through a replaceable function that returns whether it was accepted; this
    // default shows the dialog modally. BuscaCliente() relies on it being set.
    muestraBusquedaCliente = [](masterdata::TfrmClienteBusqueda& d) { return d.exec() == QDialog::Accepted; };
    connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmSuscripcion::BuscaCliente);
    addText(QStringLiteral("Serie Fac.:"), QStringLiteral("FACSERIE"), 2);
    periodicidad = new widgets::TVelEditComboButton(this);
    periodicidad->setObjectName(QStringLiteral("lcbPeriodicidad"));
    periodicidad->SetLookup(&dm_->Periodicidades(), QStringLiteral("ID"), QStringLiteral("DESCRIPCION"));
    form()->addRow(QStringLiteral("Periodicidad:"), periodicidad);
    widgets::bindLookup(fields(), &dm_->Suscripcion(), periodicidad, QStringLiteral("PERIODICIDAD"));
    widgets::enableLookupSearch(periodicidad, QStringLiteral("Periodicidades"));
    addDate(QStringLiteral("Alta:"), QStringLiteral("ALTA"));
    addDate(QStringLiteral("Baja:"), QStringLiteral("BAJA"));
    addDate(QStringLiteral("Renovación:"), QStringLiteral("RENOVACION"));

    lineas = new widgets::GridView(this);
    lineas->setObjectName(QStringLiteral("cxGridLineas"));
    lineas->setRecords(&dm_->Lineas());
    columnas(lineas, {{"SERVICIO", "Servicio"}, {"DESCRIPCION", "Descripción"}, {"CANTIDAD", "Cantidad"},
                      {"SERVICIOPRECIO", "Precio"}, {"DESCUENTO", "Dto."}, {"TOTAL", "Total"}});
    lineas->setFooter({widgets::FooterSummary{QStringLiteral("TOTAL"), widgets::FooterSummary::Kind::Sum, QString(), 2}});
    // The grid cannot be typed into until ActivaEdicionLineas() turns the triggers on.
    lineas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    body()->addWidget(lineas, 1);
    auto* botones = new QHBoxLayout;
    nueva = new QPushButton(QStringLiteral("&Nueva"), this);
    editar = new QPushButton(QStringLiteral("&Editar"), this);
    eliminarLinea = new QPushButton(QStringLiteral("E&liminar"), this);
    aceptarLinea = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancelarLinea = new QPushButton(QStringLiteral("&Cancelar"), this);
    for (QPushButton* b : {nueva, editar, eliminarLinea, aceptarLinea, cancelarLinea}) {
        // Push buttons in a QDialog are auto-default, so without this the Enter key in a field
        // could start one of the line actions.
        b->setAutoDefault(false);
        botones->addWidget(b);
    }
    botones->addStretch(1);
    body()->addLayout(botones);
    // The five buttons form two groups of which one is visible at a time: the first three while
    // browsing lines, these two while editing one.
    aceptarLinea->hide();
    cancelarLinea->hide();
    connect(nueva, &QPushButton::clicked, this, [this] { ActivaEdicionLineas(true); });
    connect(editar, &QPushButton::clicked, this, [this] { ActivaEdicionLineas(false); });
    connect(lineas, &QAbstractItemView::doubleClicked, this, [this] {
        // During a line edit a double click belongs to the cell editor; starting the mode again
        // would call edit() on a row already being changed.
        if (!editandoLineas_) ActivaEdicionLineas(false);
    });
    connect(aceptarLinea, &QPushButton::clicked, this, [this] { DesactivaEdicionLineas(true); });
    connect(cancelarLinea, &QPushButton::clicked, this, [this] { DesactivaEdicionLineas(false); });
    connect(eliminarLinea, &QPushButton::clicked, this, [this] {
        // With no lines there is nothing to confirm. The removal concerns the current line and
        // needs a yes.
        if (dm_->Lineas().isEmpty()) return;
        if (MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar la línea seleccionada?"), 2, true)) dm_->Lineas().remove();
    });
    // Asked by reject() when there are unsaved changes.
    unsavedQuestion = QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta suscripción. "
                                     "¿Esta seguro de que desea cancelar?");
    unsavedDefaultButton = 2;
    resize(720, 520);
}

// Members such as dm_ are destroyed before the QWidget base deletes its children. Left to Qt, both
// controls would still point to record sets that are gone; deleting a child by hand also takes it
// off its parent's list, so it is not deleted twice.
TfrmSuscripcion::~TfrmSuscripcion()
{
    // The lookup controls go before the module whose rows they show.
    delete cliente;
    delete periodicidad;
}

// Enters line editing, on a new line or on the current one. It does nothing in a read-only view,
// and nothing when asked to edit an empty list. DesactivaEdicionLineas() is its counterpart and
// must restore everything changed here.
void TfrmSuscripcion::ActivaEdicionLineas(bool nuevaLinea)
{
    if (isReadOnlyView()) return;
    db::RecordSet& l = dm_->Lineas();
    if (nuevaLinea) l.append();
    else if (l.isEmpty()) return;
    else l.edit();
    editandoLineas_ = true;
    for (QPushButton* b : {nueva, editar, eliminarLinea}) b->hide();
    aceptarLinea->show();
    cancelarLinea->show();
    // The dialog's own buttons stay off while a line is open, so the line is accepted or cancelled
    // before the subscription is.
    aceptar->setEnabled(false);
    cancelar->setEnabled(false);
    lineas->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The grid may show the rows in another order than the record set holds them, so the current
    // record is translated to its shown row. Record row 4 may be shown as row 0, for example; a
    // negative result, meaning it is not shown, falls back to the first row.
    const int fila = lineas->shownRowOf(l.currentRow());
    lineas->setCurrentIndex(lineas->model()->index(fila < 0 ? 0 : fila, lineas->columnOf(QStringLiteral("SERVICIO"))));
    lineas->setFocus();
}

// Leaves line editing, posting the open line or dropping it. The mode ends only when that
// succeeds.
void TfrmSuscripcion::DesactivaEdicionLineas(bool aceptarCambios)
{
    db::RecordSet& l = dm_->Lineas();
    try {
        // A line already out of edit or insert state needs neither call, and only the buttons and
        // triggers are put back.
        if (l.state() != db::RecordSet::State::Browse) aceptarCambios ? l.post() : l.cancel();
    } catch (const db::Refused& e) {
        // A refused line keeps the mode on, with its values still in the grid, so the user can
        // correct or cancel it. A refusal without text is taken silently. Other database errors
        // are not caught here.
        if (!e.message().isEmpty()) MensajeAviso(e.message(), true);
        return;
    }
    editandoLineas_ = false;
    for (QPushButton* b : {nueva, editar, eliminarLinea}) b->show();
    aceptarLinea->hide();
    cancelarLinea->hide();
    aceptar->setEnabled(true);
    cancelar->setEnabled(true);
    lineas->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TfrmSuscripcion::BuscaCliente()
{
    // The button of the customer box stays connected in a read-only view, so the check has to be
    // made here.
    if (isReadOnlyView()) return;
    // Declared before the dialog that uses it, so it is also destroyed after it.
    masterdata::TDMClientes modulo(*sesion_);
    masterdata::TfrmClienteBusqueda b(modulo, this);
    if (!muestraBusquedaCliente(b) || b.Codigo <= 0) return;
    cliente->SetValue(QString::number(b.Codigo));
    // Setting the control is followed by writing its value to the subscription, so the record has
    // the new customer without waiting for the save.
    cliente->UpdateRecord();
}

void TfrmSuscripcion::saveRecord()
{
    if (editandoLineas_) DesactivaEdicionLineas(true);
    // The lookups hand over their values before Guarda(), so a customer or period chosen last is
    // part of what is stored.
    widgets::updateLookups(this);
    dm_->Guarda();
}

bool TfrmSuscripcion::handleSaveError(const db::Error& e)
{
    // The text of the database follows a heading that names the operation.
    MensajeError(QStringLiteral("Ha ocurrido un error guardando la suscripción:\r\n") + TextoErrorBaseDatos(e), true);
    return true;
}

void TfrmSuscripcion::cancelRecord()
{
    // A new subscription was never stored: dropping it leaves no row.
    dm_->Cancela();
}

// Covers every way of dismissing the dialog that ends in reject(), such as the Escape key. It
// calls QDialog::reject() directly, not the base window's version, because the question and the
// undo are already done here.
void TfrmSuscripcion::reject()
{
    // Nothing can have been changed in a read-only view, so it closes without asking.
    if (isReadOnlyView()) {
        dm_->Cancela();
        QDialog::reject();
        return;
    }
    // Both sources are needed: isModified() belongs to the edit window, while HayCambios() asks
    // the module, which also holds the lines. A "no" returns before anything is undone, so an open
    // line edit goes on as it was.
    if ((isModified() || dm_->HayCambios()) && !MensajePregunta(unsavedQuestion, unsavedDefaultButton, true)) return;
    // The open line is dropped first, which also restores the buttons; then the whole subscription
    // is undone.
    if (editandoLineas_) DesactivaEdicionLineas(false);
    cancelRecord();
    QDialog::reject();
}

bool TfrmSuscripcion::ejecuta()
{
    // start() prepares the window for the record already loaded, so the callers load theirs before
    // coming here.
    start();
    return exec() == QDialog::Accepted;
}

bool TfrmSuscripcion::Nuevo()
{
    dm_->Nuevo();
    // The key is taken from the new record before the dialog runs, so it does not depend on where
    // the record set stands after saving. Clave receives it only on acceptance; after a cancel it
    // keeps its former value.
    const QVariantMap clave{{QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()}, {QStringLiteral("ID"), dm_->Suscripcion().value(QStringLiteral("ID"))}};
    if (!ejecuta()) return false;
    Clave = clave;
    return true;
}

// Returns true only when the dialog was accepted. A missing row or a database error is told to the
// user here and gives false, without showing the window.
bool TfrmSuscripcion::Modificar(int id)
{
    try {
        if (!dm_->Abre(id)) {
            MensajeError(QStringLiteral("Ha ocurrido un error modificando la suscripción:\r\nNo se ha encontrado el registro con clave %1, %2")
                             .arg(sesion_->EmpresaCodigo())
                             .arg(id));
            return false;
        }
        // Inside the try block on purpose: an error on entering edit is reported like one on
        // loading, and the dialog never opens.
        dm_->Suscripcion().edit();
    } catch (const db::Error& e) {
        // The lock conflict is recognised by the message text, in any letter case: "Lock conflict"
        // and "deadlock" both match. Anything else is shown with the database's own text.
        if (e.message().contains(QLatin1String("lock"), Qt::CaseInsensitive))
            MensajeAviso(QStringLiteral("La suscripción está siendo modificada por otro usuario."));
        else
            MensajeError(QStringLiteral("Ha ocurrido un error modificando la suscripción:\r\n") + TextoErrorBaseDatos(e));
        return false;
    }
    // Outside the try block, so errors raised while the dialog is open are not announced as a
    // failure to open it.
    return ejecuta();
}

void TfrmSuscripcion::Consultar(int id)
{
    try {
        // A subscription that is not found simply shows nothing, whereas Modificar() reports it.
        if (!dm_->Abre(id)) return;
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error consultando la suscripción:\r\n") + TextoErrorBaseDatos(e), true);
        return;
    }
    // This flag is also what stops the double click on a line and the customer search, whose
    // signals remain connected.
    setReadOnlyView(true);
    lineas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // All five are hidden, because neither group of line buttons has a use here.
    for (QPushButton* b : {nueva, editar, eliminarLinea, aceptarLinea, cancelarLinea}) b->hide();
    start();
    exec();
}

// The result tells whether the user confirmed, not whether the row is gone: a failure is reported
// here and still gives true, so the list reloads in both cases.
bool TfrmSuscripcion::Eliminar(int id)
{
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar la suscripción seleccionada?"), 2, true)) return false;
    try {
        // A static operation on the session: the subscription is not loaded into this window,
        // which is never shown for a deletion.
        TdmSuscripcion::Elimina(*sesion_, id);
    } catch (const db::Error& e) {
        // Either the constraint's name in the text or the general foreign key code leads to this
        // notice, so another table that still refers to the subscription gives the same words.
        if (e.message().contains(QLatin1String("FK_FACTURAS_SUSCRIPCION"), Qt::CaseInsensitive) || e.hasCode(db::codes::kForeignKey))
            MensajeAviso(QStringLiteral("La suscripción tiene facturas emitidas relacionadas, por lo que no puede ser eliminada."), true);
        else
            MensajeError(QStringLiteral("Ha ocurrido un error eliminando la suscripción:\r\n") + TextoErrorBaseDatos(e), true);
    }
    return true;
}

// ---------------------------------------------------------------- list

TfrmSuscripcionesPrincipal::TfrmSuscripcionesPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmSuscripcionesPrincipal"));
    setWindowTitle(QStringLiteral("Suscripciones"));
    // BASEIMPONIBLE adds up the lines at the current price of each service. Quantity 3 at 10.50
    // makes 31.50, and a discount of 10 leaves 31.50 * 90 / 100 = 28.35; a null discount counts as
    // 0, and a subscription without lines has a null total. Customers are matched under their own
    // company, :CLIEMPRESA, and the left joins keep rows whose customer or period is missing.
    lista_.setSelectSql(QStringLiteral(
        "SELECT S.EMPRESA, S.ID, S.DESCRIPCION, S.CLIENTE, S.PERIODICIDAD, S.ALTA, S.BAJA, S.RENOVACION, S.FACSERIE, "
        "C.NOMBRE AS CLIENTENOMBRE, P.DESCRIPCION AS PERIODICIDADDESCRIPCION, "
        "(SELECT SUM(CAST(CAST(L.CANTIDAD * SV.PRECIO AS NUMERIC(18,4)) * (100 - COALESCE(L.DESCUENTO, 0)) / 100 AS NUMERIC(18,4))) "
        " FROM SUSCRIPCIONLINEA L JOIN SERVICIO SV ON SV.EMPRESA = L.EMPRESA AND SV.ID = L.SERVICIO "
        " WHERE L.EMPRESA = S.EMPRESA AND L.SUSCRIPCION = S.ID) AS BASEIMPONIBLE "
        "FROM SUSCRIPCION S LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIEMPRESA AND C.CODIGO = S.CLIENTE "
        "LEFT JOIN PERIODICIDAD P ON P.EMPRESA = S.EMPRESA AND P.ID = S.PERIODICIDAD "
        "WHERE S.EMPRESA = :EMPRESA ORDER BY S.EMPRESA, S.ID"));
    lista_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    lista_.setParam(QStringLiteral("CLIEMPRESA"), sesion.EmpresaClientesEmpresa());
    lista_.open(sesion.Conexion());
    // These two fields form the key that the grid passes to the record methods below and that
    // refresh() receives.
    setRecords(&lista_, {QStringLiteral("EMPRESA"), QStringLiteral("ID")});
    columnas(grid(), {{"DESCRIPCION", "Descripción"}, {"CLIENTENOMBRE", "Cliente"}, {"PERIODICIDADDESCRIPCION", "Periodicidad"},
                      {"ALTA", "Alta"}, {"BAJA", "Baja"}, {"RENOVACION", "Renovación"}, {"BASEIMPONIBLE", "Base imp."}});
    // The first view is by description, whatever order the query gives.
    grid()->sortByColumn(grid()->columnOf(QStringLiteral("DESCRIPCION")), Qt::AscendingOrder);
    setSearchColumn(grid()->columnOf(QStringLiteral("DESCRIPCION")));
    refrescar->setVisible(false);
}

void TfrmSuscripcionesPrincipal::createRecord()
{
    TfrmSuscripcion w(*sesion_, this);
    // Clave is filled once the new subscription is accepted, so the reload can be given the key of
    // a row the list has not seen yet.
    if (w.Nuevo()) refresh(w.Clave);
}

void TfrmSuscripcionesPrincipal::editRecord(const QVariantMap& key)
{
    if (key.isEmpty()) return;
    TfrmSuscripcion w(*sesion_, this);
    // The list is read again only after an accepted edit; a cancelled one leaves it as it is.
    if (w.Modificar(key.value(QStringLiteral("ID")).toInt())) refresh(key);
}

void TfrmSuscripcionesPrincipal::consultRecord(const QVariantMap& key)
{
    if (key.isEmpty()) return;
    TfrmSuscripcion w(*sesion_, this);
    // Looking changes nothing, so no reload follows.
    w.Consultar(key.value(QStringLiteral("ID")).toInt());
}

void TfrmSuscripcionesPrincipal::deleteRecord(const QVariantMap& key)
{
    if (key.isEmpty()) return;
    TfrmSuscripcion w(*sesion_, this);
    // The dialog object serves only to ask and delete. The reload gets the key of the deleted row,
    // which may no longer be there.
    if (w.Eliminar(key.value(QStringLiteral("ID")).toInt())) refresh(key);
}

// ---------------------------------------------------------------- management

TfrmSuscripcionesGestion::TfrmSuscripcionesGestion(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmSuscripcionesGestion"));
    setWindowTitle(QStringLiteral("Suscripciones"));
    edtFecha = new widgets::DateBox(reloj::hoy(), this);
    edtFecha->setObjectName(QStringLiteral("edtFecha"));
    edtFecha->setCalendarPopup(true);
    edtFecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    toolBar()->addSeparator();
    toolBar()->addWidget(new QLabel(QStringLiteral(" Fecha: "), this));
    toolBar()->addWidget(edtFecha);
    renovar = toolBar()->addAction(QStringLiteral("Renovar"));
    fusionar = toolBar()->addAction(QStringLiteral("Fusionar"));
    // The date box has to exist by now, since its date decides which subscriptions the first load
    // brings.
    AbreSuscripcionesPendientes(lista_, sesion.Conexion(), sesion.EmpresaCodigo(), edtFecha->date());
    setRecords(&lista_, {QStringLiteral("EMPRESA"), QStringLiteral("ID")});
    columnas(grid(), {{"DESCRIPCION", "Descripción"}, {"CLIENTENOMBRE", "Cliente"}, {"PERIODICIDADDESCRIPCION", "Periodicidad"},
                      {"ALTA", "Alta"}, {"BAJA", "Baja"}, {"RENOVACION", "Renovación"}, {"RESTANTE", "Restante"}});
    // Several rows can be marked, because Renovar() and Fusionar() work on the whole selection.
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid()->sortByColumn(grid()->columnOf(QStringLiteral("RESTANTE")), Qt::AscendingOrder);
    grid()->setRowStyle([](const db::RecordSet& r, int fila) {
        widgets::RowStyle s;
        // An ended subscription is grey whatever time it has left, because BAJA is tested first.
        // Of the others, those with nothing remaining are reddish: RESTANTE 0 or -3 is coloured, 5
        // is not. A null RESTANTE converts to 0 and is coloured as well.
        if (!r.valueAt(fila, r.fieldIndex(QStringLiteral("BAJA"))).isNull()) s.background = QColor(170, 170, 170);
        else if (r.valueAt(fila, r.fieldIndex(QStringLiteral("RESTANTE"))).toInt() <= 0) s.background = QColor(255, 153, 153);
        return s;
    });
    nuevo->setVisible(false);
    eliminar->setVisible(false);
    // Connected after the first load. The lambda drops the new date, as the reload reads it from
    // the box.
    connect(edtFecha, &QDateEdit::dateChanged, this, [this] { RefrescaSuscripcionesPendientes(); });
    connect(renovar, &QAction::triggered, this, [this] { Renovar(); });
    connect(fusionar, &QAction::triggered, this, [this] { Fusionar(); });
}

void TfrmSuscripcionesGestion::RefrescaSuscripcionesPendientes()
{
    setEnabled(false);
    // Only the date changes between loads; the company stays as given when the list was opened.
    // Passing the current key lets the reload return to the same subscription.
    lista_.setParam(QStringLiteral("FECHA"), edtFecha->date());
    refresh(currentKey());
    setEnabled(true);
}

QList<int> TfrmSuscripcionesGestion::Seleccionadas() const
{
    QList<int> ids;
    const int id = lista_.fieldIndex(QStringLiteral("ID"));
    // These are rows of the record set, not positions on the screen, so the codes are right
    // however the grid is sorted.
    for (int fila : grid()->selectedRecordRows()) ids << lista_.valueAt(fila, id).toInt();
    return ids;
}

// Renews the selected subscriptions one by one on the date of the box. The codes are copied at the
// start, so nothing depends on the selection while the work runs.
void TfrmSuscripcionesGestion::Renovar()
{
    const QList<int> ids = Seleccionadas();
    if (ids.isEmpty()) return;
    TRenovacionSuscripciones r(*sesion_);
    r.Fecha = edtFecha->date();
    // A failure does not stop the rest. With 5 selected and 2 failing, the notice says 3 of the 5
    // were renewed and 2 could not be.
    int fallidas = 0;
    for (int id : ids)
        if (!r.Renovar(id)) ++fallidas;
    // Each failure has been told by its own notice; the summary says how many went through.
    if (fallidas == 0)
        MensajeInformacion(QStringLiteral("Se ha generado las facturas para las suscripciones seleccionadas."), true);
    else
        MensajeAviso(QStringLiteral("Se han renovado %1 de las %2 suscripciones seleccionadas; %3 no se han podido renovar.")
                         .arg(ids.size() - fallidas)
                         .arg(ids.size())
                         .arg(fallidas),
                     true);
    // Reloaded after partial failures too, since the others may have gone through.
    RefrescaSuscripcionesPendientes();
}

// Renews the whole selection in a single call, unlike Renovar(), so there is one outcome for all
// of it.
void TfrmSuscripcionesGestion::Fusionar()
{
    const QList<int> ids = Seleccionadas();
    if (ids.isEmpty()) return;
    TRenovacionSuscripciones r(*sesion_);
    r.Fecha = edtFecha->date();
    try {
        r.RenovarJuntas(ids);
    } catch (const ESuscripcion& e) {
        // The refusal is told with its own text and the list is left unread, with the selection in
        // place for another try. Success gives no message; the reloaded list shows it.
        MensajeError(e.message(), true);
        return;
    }
    RefrescaSuscripcionesPendientes();
}

void TfrmSuscripcionesGestion::editRecord(const QVariantMap& key)
{
    if (key.isEmpty()) return;
    TfrmSuscripcion w(*sesion_, this);
    // Reloads through the date-aware method, since an edit can change whether the subscription is
    // still pending.
    if (w.Modificar(key.value(QStringLiteral("ID")).toInt())) RefrescaSuscripcionesPendientes();
}

// ---------------------------------------------------------------- openers

TfrmSuscripcionesPrincipal* AbreSuscripciones(TContextoSesion& sesion)
{
    // The name is the key under which an open window is found again, so it must match the one set
    // in the constructor. Closing deletes the window.
    return widgets::openOnce<TfrmSuscripcionesPrincipal>(QStringLiteral("frmSuscripcionesPrincipal"), [&] {
        auto* w = new TfrmSuscripcionesPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

TfrmSuscripcionesGestion* AbreSuscripcionesGestion(TContextoSesion& sesion)
{
    // Registered under a name of its own, so both lists can be open at the same time.
    return widgets::openOnce<TfrmSuscripcionesGestion>(QStringLiteral("frmSuscripcionesGestion"), [&] {
        auto* w = new TfrmSuscripcionesGestion(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanasSuscripciones()
{
    // Each opener asks for the main module when it is called, and gives null if there is none.
    widgets::registerOpener(QStringLiteral("frmSuscripcionesPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreSuscripciones(dm->Contexto()) : nullptr;
    });
    widgets::registerOpener(QStringLiteral("frmSuscripcionesGestion"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreSuscripcionesGestion(dm->Contexto()) : nullptr;
    });
}

} // namespace sales
