/*
 * Lists the payment instruments and edits one of them at a time in a separate window. The list
 * window owns the TDMMedioPago module and the edit window only borrows it, so the edit window has
 * to go before the module does. Opening a row runs editRecord, which has Modificar load the record
 * and then registers and shows the window. Saving and cancelling go back to the module, whose
 * Guardado signal makes the list refresh on the saved code. Both windows are looked up by
 * registered name, so a second opening lands on the one already open.
 */
#include "treasury/ui/MedioPago.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Transaction.h"
#include "treasury/RemUtil.h"
#include "widgets/WindowRegistry.h"

namespace treasury {

namespace {
// Names in the window registry. Ficha() finds the edit window by kFicha, so registering and
// looking up must use the same constant.
const QString kLista = QStringLiteral("frmMedioPagoPrincipal");
const QString kFicha = QStringLiteral("FrmMedioPago");
}

// Draws the cell's panel first and a check box over it. Only the exact text "1" counts as marked;
// "0", an empty cell or other text gives an unmarked box.
void TCasillaRejilla::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const bool marcada = o.text == QLatin1String("1");
    o.text.clear();
    QApplication::style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, p, o.widget);
    QStyleOptionButton c;
    c.state = QStyle::State_Enabled | (marcada ? QStyle::State_On : QStyle::State_Off);
    const QSize tam = QApplication::style()->sizeFromContents(QStyle::CT_CheckBox, &c, QSize());
    // The box is square and no taller than the row: a 16 pixel box in a 12 pixel row shrinks to
    // 12, and is then moved back by 6 from the centre in both directions.
    const int lado = qMin(tam.height(), option.rect.height());
    c.rect = QRect(option.rect.center() - QPoint(lado / 2, lado / 2), QSize(lado, lado));
    QApplication::style()->drawControl(QStyle::CE_CheckBox, &c, p);
}

// ---------------------------------------------------------------- edit window

TFrmMedioPago::TFrmMedioPago(TDMMedioPago& modulo, QWidget* parent) : widgets::EditWindow(parent), modulo_(&modulo)
{
    setObjectName(kFicha);
    setWindowTitle(QStringLiteral("Instrumento de pago"));
    setAttribute(Qt::WA_DeleteOnClose);
    setRecords(&modulo.MedioPago());
    nombre = new QLabel(this);
    QFont negrita = nombre->font();
    negrita.setBold(true);
    nombre->setFont(negrita);
    // A QLabel has no double-click signal, so the label and its edit box are both watched through
    // eventFilter.
    nombre->installEventFilter(this);
    nombreEdicion = new QLineEdit(this);
    nombreEdicion->setMaxLength(50);
    nombreEdicion->installEventFilter(this);
    nombreEdicion->hide();
    fields().bind(nombreEdicion, QStringLiteral("NOMBRE"));
    auto* filaNombre = new QHBoxLayout;
    filaNombre->addWidget(nombre, 1);
    filaNombre->addWidget(nombreEdicion, 1);
    form()->addRow(filaNombre);
    // The label is not bound to the field; it follows the record through this signal. With the
    // window as context the connection ends with it, while the module lives on in the list window.
    connect(&modulo.MedioPago(), &db::RecordSet::fieldChanged, this,
            [this] { nombre->setText(modulo_->MedioPago().asString(QStringLiteral("NOMBRE"))); });

    sistema = addCheck(QStringLiteral("Sistema"), QStringLiteral("SISTEMA"));
    automatizar = addCheck(QStringLiteral("Automatizar movimientos de tesorería"), QStringLiteral("COBROAUTO"));
    fechaAsentar = new QComboBox(this);
    // The text is what the user sees; the rule's code travels as the item's data.
    for (const TReglaAsientoFecha& r : ReglasAsientoFecha()) fechaAsentar->addItem(r.texto, r.codigo);
    form()->addRow(QStringLiteral("Fecha a asentar:"), fechaAsentar);
    fields().bind(fechaAsentar, QStringLiteral("ASIENTOFECHA"));
    fields().clearOnDelete(fechaAsentar);
    limitarVencimiento = addCheck(QStringLiteral("Limitar vencimiento según la fecha de servicio"), QStringLiteral("FECHALIMITEVENCIMIENTO"));
    cartera = addCheck(QStringLiteral("Gestionar en cartera"), QStringLiteral("CARTERA"));
    auto* subcuentas = new QFormLayout;
    subctaCobro = new QLineEdit(this);
    subctaCobro->setMaxLength(15);
    subctaPago = new QLineEdit(this);
    subctaPago->setMaxLength(15);
    subcuentas->addRow(QStringLiteral("Subcta. cartera cobro:"), subctaCobro);
    subcuentas->addRow(QStringLiteral("Subcta. cartera pago:"), subctaPago);
    body()->addLayout(subcuentas);
    fields().bind(subctaCobro, QStringLiteral("SUBCUENTACARTERACOBRO"));
    fields().bind(subctaPago, QStringLiteral("SUBCUENTACARTERAPAGO"));
}

// The module must have the record before anything is shown. On false the window has been neither
// registered nor shown, and the caller deletes it.
bool TFrmMedioPago::Modificar(int codigo)
{
    if (!modulo_->Modificar(codigo)) return false;
    nombre->setText(modulo_->MedioPago().asString(QStringLiteral("NOMBRE")));
    muestraEdicionNombre(false);
    start();
    return true;
}

void TFrmMedioPago::muestraEdicionNombre(bool edicion)
{
    nombre->setVisible(!edicion);
    nombreEdicion->setVisible(edicion);
    if (edicion) nombreEdicion->setFocus();
}

// A double-click on the label opens the edit box, and one on the box returns to the label.
// Returning true swallows the event, so the box does not also select a word.
bool TFrmMedioPago::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (watched == nombre || watched == nombreEdicion)) {
        // Stores the typed name in the record before the label reappears, so that the label shows
        // the new text.
        if (watched == nombreEdicion) fields().store();
        muestraEdicionNombre(watched == nombre);
        return true;
    }
    return widgets::EditWindow::eventFilter(watched, event);
}

void TFrmMedioPago::saveRecord()
{
    modulo_->GuardarMedioPago();
}

// A validation error is told as a warning and leaves the transaction alone; other errors first
// roll back a transaction still active.
bool TFrmMedioPago::handleSaveError(const db::Error& e)
{
    if (e.isValidation()) {
        MensajeAviso(QStringLiteral("Error de validación:\r\n") + e.message(), true);
    } else {
        if (modulo_->Transaccion().isActive()) modulo_->Transaccion().rollback();
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
    }
    // Back in edit with the user's values, to correct them and accept again.
    if (modulo_->MedioPago().state() == db::RecordSet::State::Browse) modulo_->MedioPago().edit();
    return true;
}

void TFrmMedioPago::cancelRecord()
{
    modulo_->CancelaMedioPago();
}

// ---------------------------------------------------------------- list window

TFrmMedioPagoPrincipal::TFrmMedioPagoPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), modulo_(new TDMMedioPago(sesion, this))
{
    setObjectName(kLista);
    setWindowTitle(QStringLiteral("Instrumentos de pago"));
    modulo_->AbreLista();
    // CODIGO identifies a row although its column is hidden: editRecord reads it from the key, and
    // the refresh after saving searches by it.
    setRecords(&modulo_->Lista(), {QStringLiteral("CODIGO")});
    // This one list decides both which columns show and their order from left to right.
    const QStringList visibles{"NOMBRE", "SISTEMA", "COBROAUTO", "STRASIENTOFECHA", "CARTERA", "SUBCUENTACARTERACOBRO",
                               "SUBCUENTACARTERAPAGO", "FECHALIMITEVENCIMIENTO"};
    db::RecordSet& l = modulo_->Lista();
    for (int c = 0; c < l.fieldCount(); ++c) grid()->setColumnHidden(c, !visibles.contains(l.fieldDef(c).name, Qt::CaseInsensitive));
    // A view does not take ownership of its delegates, so each has the grid as parent and is freed
    // with it.
    for (const char* campo : {"SISTEMA", "COBROAUTO", "CARTERA", "FECHALIMITEVENCIMIENTO"})
        grid()->setItemDelegateForColumn(grid()->columnOf(QString::fromLatin1(campo)), new TCasillaRejilla(grid()));
    // Columns in the order of the list.
    for (int i = 0; i < visibles.size(); ++i) {
        // moveSection works with visual positions, hence the conversion from the logical column.
        // Going up from 0 keeps the columns already placed: moving one from position 5 to 1 shifts
        // only those at 1 to 4.
        const int logical = grid()->columnOf(visibles.at(i));
        grid()->horizontalHeader()->moveSection(grid()->horizontalHeader()->visualIndex(logical), i);
    }
    grid()->setColumnWidth(grid()->columnOf(QStringLiteral("NOMBRE")), 200);
    grid()->setColumnWidth(grid()->columnOf(QStringLiteral("STRASIENTOFECHA")), 280);
    grid()->takeDefaultLayout();
    // Instruments come with the database: neither created nor deleted here.
    for (QAction* a : {nuevo, eliminar}) {
        a->setEnabled(false);
        // Whenever something enables the action again, it is disabled at once. Disabling emits
        // changed a second time, but isEnabled() is then false and the chain ends.
        connect(a, &QAction::changed, this, [a] {
            if (a->isEnabled()) a->setEnabled(false);
        });
    }
    connect(modulo_, &TDMMedioPago::Guardado, this, [this](int codigo) { refresh({{QStringLiteral("CODIGO"), codigo}}); });
}

TFrmMedioPagoPrincipal::~TFrmMedioPagoPrincipal()
{
    // Disconnected first, so that changes to the actions during the teardown below no longer run
    // the handler.
    for (QAction* a : {nuevo, eliminar}) disconnect(a, &QAction::changed, this, nullptr);
    // The edit window points to the module, so it is deleted before it.
    if (TFrmMedioPago* f = Ficha()) delete f;
    // The module goes while the window's actions still exist (closing its list resets the grid).
    delete modulo_;
}

TFrmMedioPago* TFrmMedioPagoPrincipal::Ficha() const
{
    return qobject_cast<TFrmMedioPago*>(widgets::openWindow(kFicha));
}

// The module holds one instrument in edit, so an open edit window is brought to the front even
// when another row was chosen. An empty list or key is ignored.
void TFrmMedioPagoPrincipal::editRecord(const QVariantMap& key)
{
    if (modulo_->Lista().isEmpty() || key.isEmpty()) return;
    if (TFrmMedioPago* f = Ficha()) {
        widgets::bringToFront(f);
        return;
    }
    auto* f = new TFrmMedioPago(*modulo_);
    if (!f->Modificar(key.value(QStringLiteral("CODIGO")).toInt())) {
        delete f;
        return;
    }
    // Registered only after Modificar succeeded, so Ficha() does not find a window without a
    // record.
    widgets::registerWindow(kFicha, f);
    widgets::showWindow(f);
}

TFrmMedioPagoPrincipal* AbreMediosPago(TContextoSesion& sesion)
{
    return widgets::openOnce<TFrmMedioPagoPrincipal>(kLista, [&]() -> TFrmMedioPagoPrincipal* {
        auto* w = new TFrmMedioPagoPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanasMedioPago()
{
    widgets::registerOpener(QStringLiteral("FrmMedioPagoPrincipal"), []() -> QWidget* {
        // Without a main module there is no session to work on, and no window is opened.
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreMediosPago(dm->Contexto()) : nullptr;
    });
}

} // namespace treasury
