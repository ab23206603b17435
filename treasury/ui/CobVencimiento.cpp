/*
 * Edits one due item of a treasury movement, offering the open items of the counterparty to pick
 * from. Two record sets of the shared data module drive it: CobVtosLoc fills the grid of open
 * items, and CobVtos holds the item being edited, shown in the labels and the bound amount.
 * Nuevo() or Modificar() puts CobVtos into editing, prepares the open items and shows the window;
 * Seleccionar() copies the chosen row across, and Aceptar() or closing ends the editing by posting
 * or cancelling. Eliminar() and the longer Nuevo() change the data without showing anything.
 */
#include "treasury/ui/CobVencimiento.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "treasury/DModCobro.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace treasury {

namespace {

// True while the record set has an edit or insertion under way, the condition checked before each
// post or cancel here.
bool enEdicion(const db::RecordSet& r)
{
    return r.state() == db::RecordSet::State::Edit || r.state() == db::RecordSet::State::Insert;
}

} // namespace

QString NombreVentanaVencimiento()
{
    return QStringLiteral("FrmCobVencimiento");
}

// Works on the frames around both windows when they have one, as in a work area. Positions are
// relative to the parent, so it does nothing if the frames have different parents. For example, an
// owner at (100, 50) sized 800 x 600 has its centre at (499, 349); a 640 x 420 window, with its
// own centre at (319, 209), moves to (180, 140).
void CentraEnPropietario(QWidget* ventana, QWidget* propietario)
{
    if (!ventana || !propietario || !propietario->isVisible()) return;
    QWidget* marco = ventana->parentWidget() ? ventana->parentWidget() : ventana;
    QWidget* marcoPropietario = propietario->parentWidget() ? propietario->parentWidget() : propietario;
    if (marco->parentWidget() != marcoPropietario->parentWidget()) return;
    marco->move(marcoPropietario->geometry().center() - marco->rect().center());
}

// Created without a Qt parent even when an owner is given, so its lifetime is tied to the owner by
// the connection at the end. The data module is borrowed and must outlive the window.
TFrmCobVencimiento::TFrmCobVencimiento(QWidget* owner, TDMCobCobro& dm)
    : QWidget(nullptr), disponibles(new widgets::GridView(this)), seleccionar(new QPushButton(QStringLiteral("Seleccionar"), this)),
      origen(new QLabel(this)), vtoTeorico(new QLabel(this)), demora(new QLabel(this)), importe(new QLineEdit(this)),
      aceptar(new QPushButton(QStringLiteral("Aceptar"), this)), cancelar(new QPushButton(QStringLiteral("Cancelar"), this)), owner_(owner),
      dm_(&dm), binder_(new widgets::FieldBinder(&dm.CobVtos(), this))
{
    setObjectName(NombreVentanaVencimiento());
    setWindowTitle(QStringLiteral("Vencimiento"));
    setProperty("cobCobro", QVariant::fromValue<QObject*>(owner));
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Vencimientos disponibles para asignar:"), this));
    disponibles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    disponibles->setSelectionBehavior(QAbstractItemView::SelectRows);
    disponibles->setSelectionMode(QAbstractItemView::SingleSelection);
    disponibles->setRecords(&dm.CobVtosLoc());
    disponibles->setFooter({widgets::FooterSummary{QStringLiteral("IMPORTE"), widgets::FooterSummary::Kind::Sum, {}, 2, {}}});
    l->addWidget(disponibles, 1);
    auto* medio = new QHBoxLayout;
    medio->addStretch();
    medio->addWidget(seleccionar);
    l->addLayout(medio);
    auto* f = new QFormLayout;
    QFont negrita = origen->font();
    negrita.setBold(true);
    origen->setFont(negrita);
    f->addRow(QStringLiteral("Origen:"), origen);
    f->addRow(QStringLiteral("Vto. teórico:"), vtoTeorico);
    auto* filaDemora = new QHBoxLayout;
    filaDemora->addWidget(demora);
    filaDemora->addWidget(new QLabel(QStringLiteral("días"), this));
    filaDemora->addStretch();
    f->addRow(QStringLiteral("Demora:"), filaDemora);
    importe->setAlignment(Qt::AlignRight);
    f->addRow(QStringLiteral("Importe:"), importe);
    l->addLayout(f);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    l->addLayout(botones);
    aceptar->setDefault(true);
    binder_->bindMoney(importe, QStringLiteral("IMPORTE"));

    disponibles->showColumns({{QStringLiteral("FacTipoString"), QStringLiteral("Tipo doc.")},
                             {QStringLiteral("FACANO"), QStringLiteral("Año")},
                             {QStringLiteral("FACSERIE"), QStringLiteral("Serie")},
                             {QStringLiteral("FACNUMERO"), QStringLiteral("Número")},
                             {QStringLiteral("CODIGOVENCIMIENTO"), QStringLiteral("Cód. vto.")},
                             {QStringLiteral("FACTURASCONTRAPARTE"), QStringLiteral("Fact. s/contrap.")},
                             {QStringLiteral("IMPORTE"), QStringLiteral("Importe")},
                             {QStringLiteral("IMPORTEASIGNADO"), QStringLiteral("Asignado")},
                             {QStringLiteral("ImportePendiente"), QStringLiteral("Pendiente")}});
    // Any field change in the item, including those made by picking an open one, refreshes the
    // labels and the amount.
    connect(&dm.CobVtos(), &db::RecordSet::fieldChanged, this, [this] { muestraVencimiento(); });
    connect(seleccionar, &QPushButton::clicked, this, &TFrmCobVencimiento::Seleccionar);
    connect(disponibles, &QAbstractItemView::doubleClicked, this, &TFrmCobVencimiento::Seleccionar);
    connect(aceptar, &QPushButton::clicked, this, &TFrmCobVencimiento::Aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    // The owner is not the Qt parent, so without this the window would stay behind when the owner
    // is destroyed.
    if (owner) connect(owner, &QObject::destroyed, this, [this] { delete this; });
    resize(640, 420);
}

TFrmCobVencimiento::~TFrmCobVencimiento() = default;

bool TFrmCobVencimiento::editando() const
{
    return enEdicion(dm_->CobVtos());
}

// Shows the current due item, or blank labels when there is none, then reloads the amount from the
// record.
void TFrmCobVencimiento::muestraVencimiento()
{
    const db::RecordSet& v = dm_->CobVtos();
    const bool hay = v.isOpen() && !v.isEmpty();
    origen->setText(hay ? v.text(QStringLiteral("StrVencimiento")) : QString());
    vtoTeorico->setText(hay ? v.text(QStringLiteral("VTOTEORICO")) : QString());
    demora->setText(hay ? v.text(QStringLiteral("Demora")) : QString());
    binder_->load();
}

// Needs CobVtos already in editing. The snapshot comes last, so values filled in while preparing
// do not count as the user's changes when closeEvent compares.
void TFrmCobVencimiento::prepara()
{
    dm_->PreparaPendientes();
    db::RecordSet& loc = dm_->CobVtosLoc();
    if (loc.isOpen() && !loc.isEmpty()) disponibles->selectRow(disponibles->shownRowOf(loc.currentRow()));
    muestraVencimiento();
    inicial_ = dm_->CobVtos().snapshot();
}

void TFrmCobVencimiento::muestra()
{
    // Set only when the window is shown. An object used just for Eliminar() or the longer Nuevo()
    // is never shown, so its creator has to delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    widgets::registerWindow(NombreVentanaVencimiento(), this);
    widgets::showWindow(this);
    // Centring follows showing, because the frame and final size it measures may not exist before.
    CentraEnPropietario(this, owner_);
}

void TFrmCobVencimiento::Nuevo()
{
    dm_->NuevoVencimiento();
    prepara();
    muestra();
}

bool TFrmCobVencimiento::Modificar()
{
    db::RecordSet& v = dm_->CobVtos();
    if (!v.isOpen() || v.isEmpty()) return false;
    // Editing starts before prepara(), so the snapshot and any later selection work on a record
    // that accepts changes.
    v.edit();
    prepara();
    muestra();
    return true;
}

bool TFrmCobVencimiento::Eliminar()
{
    if (!dm_->EliminaVencimiento()) return false;
    if (OnRefrescar) OnRefrescar(QVariant());
    return true;
}

void TFrmCobVencimiento::Nuevo(const QString& VtoFacTipo, int VtoFacAno, const QString& VtoFacSerie, int VtoFacNumero,
                               int VTOCodigoVencimiento, Currency Importe, const QString& FacturaSContraparte, const QDate& FechaServicio)
{
    dm_->NuevoVencimiento(VtoFacTipo, VtoFacAno, VtoFacSerie, VtoFacNumero, VTOCodigoVencimiento, Importe, FacturaSContraparte, FechaServicio);
}

void TFrmCobVencimiento::Seleccionar()
{
    db::RecordSet& loc = dm_->CobVtosLoc();
    if (!loc.isOpen() || loc.isEmpty() || !editando()) return;
    // The data module takes the pending item from the current record of CobVtosLoc, so the grid's
    // row must become the current one first.
    disponibles->moveToCurrentRow(loc);
    try {
        dm_->SeleccionaPendiente();
    } catch (const db::Refused& r) {
        // A refusal without text is silent: nothing is assigned and the user is not told.
        if (!r.message().isEmpty()) MensajeAviso(r.message(), true);
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
    }
    muestraVencimiento();
}

// Closes the window whatever happens and returns whether the item was kept. If the amount cannot
// be stored, or posting fails, the edit is cancelled, so no half-entered item remains in the
// movement.
bool TFrmCobVencimiento::Aceptar()
{
    db::RecordSet& v = dm_->CobVtos();
    bool ok = false;
    if (binder_->store()) {
        QString error;
        try {
            if (enEdicion(v)) v.post();
            ok = true;
        } catch (const db::Refused& r) {
            error = r.message();
        } catch (const db::Error& e) {
            error = e.message() + QLatin1Char(' ') + e.detail();
        } catch (const std::exception& e) {
            error = TextoExcepcion(e);
        }
        if (ok) {
            if (OnRefrescar) OnRefrescar(QVariant());
        } else {
            // The edit is dropped before the message appears, so the record set is out of editing
            // while the user reads it.
            if (enEdicion(v)) v.cancel();
            // A primary key violation is recognised by the "PK_" in the constraint name within the
            // error text, and means that the same due item is already assigned to this movement.
            if (error.contains(QLatin1String("PK_")))
                MensajeAviso(QStringLiteral("No puede haber dos vencimientos de la misma factura asignados. En su lugar, modifique el importe."),
                             true);
            else
                MensajeError(QStringLiteral("Ha ocurrido un error guardando el vencimiento:\r\n") + error, true);
        }
    } else if (enEdicion(v)) {
        v.cancel();
    }
    // Tells closeEvent that the outcome is already settled, so it does not ask about losing
    // changes.
    cerrando_ = true;
    close();
    return ok;
}

void TFrmCobVencimiento::closeEvent(QCloseEvent* e)
{
    db::RecordSet& v = dm_->CobVtos();
    if (!cerrando_ && enEdicion(v)) {
        // Brings an amount still being typed into the record, so that it counts in the comparison.
        // Changing 100.00 to 80.00 and closing asks the question; closing untouched does not.
        binder_->store();
        if (!v.changedFields(inicial_).isEmpty()
            && !MensajePregunta(QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en este vencimiento.\r\n"
                                               "¿Esta seguro de que desea cancelar?"),
                                1, true)) {
            // Answering no keeps the window open with the record still in editing, so the user can
            // carry on.
            e->ignore();
            return;
        }
    }
    // Closing without accepting discards the edit; for a newly inserted item this removes it
    // again.
    if (enEdicion(v)) v.cancel();
    e->accept();
}

} // namespace treasury
