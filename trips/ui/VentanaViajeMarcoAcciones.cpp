/*
 * Decides which controls of the trip frame can be used, shows or hides the valuation group by the
 * height at hand, and runs the frame's actions on customers, carriers, drivers and loading places.
 * The actions work on the one trip record set held by dm_, and those that read its columns first
 * store what is still being typed through campos_. Searches and the new-customer action hand a
 * code to the bound lookup, while the place copies write trip columns directly once the record is
 * in edit. The window openers return true when they have opened a window themselves, not when they
 * found one already there.
 */
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/VentanaViajeInterno.h"
#include "trips/ui/Rutas.h"
#include "trips/ui/ViajesPrincipal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QDateTimeEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QAbstractItemView>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/Clientes.h"
#include "masterdata/Conductores.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/VentanasEmpCargaDescarga.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "output/Documentos.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace trips {

using namespace interno;

// Locks the invoiced side of the trip. It only ever disables, so a call with both flags true
// changes nothing and does not give back controls locked before. With permitirFac false and
// permitirFacRec true, the customer and common lists go off and the carrier list is left as it
// was.
void TFrameViajeModo::ControlPermitirCambioFacturado(bool permitirFac, bool permitirFacRec)
{
    // A column can have several controls registered under its name, and a name without controls
    // gives an empty list and is passed over.
    auto apaga = [this](const QStringList& lista) {
        for (const QString& c : lista)
            for (QWidget* w : controles_.values(c)) w->setEnabled(false);
    };
    if (!permitirFac) apaga(bloqueoCliente_);
    if (!permitirFacRec) {
        apaga(bloqueoTransportista_);
        if (varios && varios->isChecked()) varios->setEnabled(false);
    }
    if (!permitirFac || !permitirFacRec) apaga(bloqueoComun_);
}

// Unlike ControlPermitirCambioFacturado, this one switches in both directions: the carrier-side
// controls are on just when the trip has neither several carriers nor a groupage. Either invoice
// lock makes it leave at once, so it cannot reopen what that method has closed.
void TFrameViajeModo::ControlTransportistasVarios(bool varios_, bool grupaje, bool permitirFac, bool permitirFacRec)
{
    // An invoiced trip keeps the lock.
    if (!permitirFac || !permitirFacRec) return;
    if (varios) varios->setEnabled(!grupaje);
    // Several carriers keep carrier, vehicles and driver per line; a groupage fixes them.
    const bool cabecera = !varios_ && !grupaje;
    for (const QString& c : ladoTransportista_)
        for (QWidget* w : controles_.values(c)) w->setEnabled(cabecera);
}

// Works from the TRANSPORTISTASVARIOS column and not from the check box, so the new value must
// have reached the record before this is called.
void TFrameViajeModo::variosCambiado()
{
    db::RecordSet& v = dm_->Viajes();
    if (!v.isOpen() || v.isEmpty()) return;
    const bool permiso = PermisoCambioFacturado(dm_->Sesion());
    // A side is open when it has no invoice or when the session may change invoiced trips.
    // FACTURAS filled without that permission gives fac false, and the call below then leaves the
    // controls untouched.
    const bool fac = vacio(v, QStringLiteral("FACTURAS")) || permiso;
    const bool facRec = vacio(v, QStringLiteral("FACTURASRECIBIDAS")) || permiso;
    ControlTransportistasVarios(v.asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1, dm_->HayGrupaje(), fac, facRec);
}

// Shows the valuation group only while the scroll area is taller than the columns need. With a
// size hint of 400 and margins of 9 and 9 the limit is 418: a height of 419 shows the group and
// 418 hides it.
void TFrameViajeModo::ajustaValoracion()
{
    if (!grupoValoracion || !columnas_) return;
    const QMargins m = columnas_->parentWidget() && columnas_->parentWidget()->layout()
                           ? columnas_->parentWidget()->layout()->contentsMargins()
                           : QMargins();
    HeightLimiteValoracion = columnas_->sizeHint().height() + m.top() + m.bottom();
    const bool ver = desplazable->height() > HeightLimiteValoracion;
    // isHidden() tells the group's own state, whereas isVisible() is also false while a parent is
    // not yet shown. Leaving here when nothing changes keeps ValoracionVisible to real changes.
    if (ver == !grupoValoracion->isHidden()) return;
    grupoValoracion->setVisible(ver);
    emit ValoracionVisible(ver);
}

// Handles two things: a resize of the scroll area, which recalculates the valuation group, and a
// key press in an enabled combo box, which drops its list. The event is not consumed here, so the
// combo still receives the key that opened the list.
bool TFrameViajeModo::eventFilter(QObject* o, QEvent* ev)
{
    if (o == desplazable && ev->type() == QEvent::Resize) ajustaValoracion();
    if (ev->type() == QEvent::KeyPress)
        if (auto* c = qobject_cast<QComboBox*>(o); c && c->isEnabled()) {
            const int k = static_cast<QKeyEvent*>(ev)->key();
            // Keys that confirm, clear, leave the field or merely modify another key must not drop
            // the list.
            const bool ignora = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Delete || k == Qt::Key_Tab ||
                                k == Qt::Key_Backtab || k == Qt::Key_Escape || k == Qt::Key_Shift || k == Qt::Key_Control ||
                                k == Qt::Key_Alt || k == Qt::Key_Meta;
            if (!ignora && !c->view()->isVisible()) c->showPopup();
        }
    return QWidget::eventFilter(o, ev);
}

namespace {

// The trip in edit for a value the frame writes itself.
db::RecordSet& viajeEnEdicion(TDMViajes& dm, widgets::FieldBinder& campos)
{
    // Typed text goes into the record first, so that the value the caller writes afterwards comes
    // last. A record already in edit or insert is not put in edit again.
    campos.store();
    db::RecordSet& v = dm.Viajes();
    if (v.state() == db::RecordSet::State::Browse) v.edit();
    return v;
}

// Writes a code chosen in a search into the frame's lookup of that column.
void ponCodigo(QWidget* control, int codigo)
{
    // The cast also gives null for a null control, so a column without such a lookup is simply not
    // written.
    if (auto* l = qobject_cast<widgets::TVelEditComboButton*>(control)) {
        l->SetValue(QString::number(codigo));
        l->UpdateRecord();
    }
}

} // namespace

// Opens the customer held in the given trip column. False means there was no code, a customer
// window was already open or, outside mode 6, the record could not be loaded.
bool TFrameViajeModo::AbreFichaCliente(const QString& campo)
{
    db::RecordSet& v = dm_->Viajes();
    campos_->store();
    if (!v.isOpen() || v.isEmpty() || v.isNull(campo)) return false;
    const int codigo = int(v.asInt(campo));
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmCliente"))) {
        // Mode 6 opens it modally only when none is open; the others bring it forward.
        if (Modo != 6) widgets::bringToFront(abierta);
        return false;
    }
    if (Modo == 6) {
        masterdata::TfrmCliente f(dm_->Sesion(), nullptr, this);
        // The window lives on the stack here, so Qt must not delete it when it closes.
        f.setAttribute(Qt::WA_DeleteOnClose, false);
        f.ModificaCliente(codigo, true);
        return true;
    }
    auto* f = new masterdata::TfrmCliente(dm_->Sesion());
    if (!f->ModificaCliente(codigo, false)) {
        delete f;
        return false;
    }
    return true;
}

bool TFrameViajeModo::AbreFichaTransportista()
{
    db::RecordSet& v = dm_->Viajes();
    campos_->store();
    if (!v.isOpen() || v.isEmpty() || v.isNull(QStringLiteral("CODTRANSPORTISTA"))) return false;
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmTransportista"))) {
        widgets::bringToFront(abierta);
        MensajeInformacion(QStringLiteral("Ya tenía abierta una ficha de ") + QStringLiteral("transportista") +
                               QStringLiteral(", que es la mostrada."),
                           true);
        return false;
    }
    // The window owns its module: it is freed after the window's editors.
    auto* modulo = new masterdata::TDMTransportistas(dm_->Sesion());
    auto* f = new masterdata::TfrmTransportista(dm_->Sesion(), *modulo);
    // From here on, deleting the window frees the module too, which the failure branch below
    // relies on.
    modulo->setParent(f);
    if (!f->Modifica(int(v.asInt(QStringLiteral("CODTRANSPORTISTA"))))) {
        delete f;
        return false;
    }
    return true;
}

// Works like the carrier version but says nothing when a driver window is already open: that
// window comes forward with the driver it has, and the trip's driver is not loaded into it.
bool TFrameViajeModo::AbreFichaConductor()
{
    db::RecordSet& v = dm_->Viajes();
    campos_->store();
    if (!v.isOpen() || v.isEmpty() || v.isNull(QStringLiteral("CODCONDUCTOR"))) return false;
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmConductor"))) {
        widgets::bringToFront(abierta);
        return false;
    }
    auto* modulo = new masterdata::TDMConductores(dm_->Sesion());
    auto* f = new masterdata::TfrmConductor(dm_->Sesion(), *modulo);
    modulo->setParent(f);
    if (!f->Modifica(int(v.asInt(QStringLiteral("CODCONDUCTOR"))))) {
        delete f;
        return false;
    }
    return true;
}

// The column name decides which lookup receives the code, so one search serves the trip's
// different customer columns.
bool TFrameViajeModo::BuscaCliente(const QString& campo)
{
    // Declared before the dialog that refers to it, so it is destroyed after it.
    masterdata::TDMClientes modulo(dm_->Sesion());
    masterdata::TfrmClienteBusqueda d(modulo, this);
    // Accepting without a positive code counts as a cancelled search.
    if (ejecuta(d) != QDialog::Accepted || d.Codigo <= 0) return false;
    ponCodigo(Control(campo), d.Codigo);
    return true;
}

bool TFrameViajeModo::BuscaTransportista()
{
    masterdata::TDMTransportistas modulo(dm_->Sesion());
    masterdata::TfrmTransportistasBusqueda d(modulo, this);
    if (ejecuta(d) != QDialog::Accepted || d.Codigo <= 0) return false;
    ponCodigo(transportista, d.Codigo);
    return true;
}

bool TFrameViajeModo::BuscaConductor()
{
    masterdata::TDMConductores modulo(dm_->Sesion());
    masterdata::TfrmConductoresBusqueda d(modulo, this);
    if (ejecuta(d) != QDialog::Accepted || d.Codigo <= 0) return false;
    ponCodigo(conductor, d.Codigo);
    return true;
}

// Fills the loading or unloading place from the trip's customer. For an unloading, NOMBRE goes to
// DESTINOEMPRESANOMBRE and LOCALIDAD to POBDESCARGA; for a loading the prefix is ORIGEN and the
// town goes to POBCARGA. The user is asked first if the place already has a company name or a
// town.
bool TFrameViajeModo::CopiaClienteLugar(bool descarga)
{
    if (!dm_->Viajes().isOpen() || dm_->Viajes().isEmpty()) return false;
    db::RecordSet& v = viajeEnEdicion(*dm_, *campos_);
    const QString p = descarga ? QStringLiteral("DESTINO") : QStringLiteral("ORIGEN");
    const QString pob = descarga ? QStringLiteral("POBDESCARGA") : QStringLiteral("POBCARGA");
    if (!v.asString(p + QStringLiteral("EMPRESANOMBRE")).isEmpty() || !v.asString(pob).isEmpty()) {
        const QString pregunta = descarga ? QStringLiteral("¿Desea sobreescribir los datos de la descarga por los del cliente?")
                                          : QStringLiteral("¿Desea sobreescribir los datos de la carga por los del cliente?");
        if (!MensajePregunta(pregunta, 2, true)) return false;
    }
    db::RecordSet& c = dm_->ClienteDirCarga();
    dm_->AbreClienteDirCarga(v.isNull(QStringLiteral("CODCLIENTE")) ? 0 : int(v.asInt(QStringLiteral("CODCLIENTE"))));
    const bool hay = !c.isEmpty();
    // Without a customer row each copied column becomes null, so the place does not keep a mixture
    // of old and new data.
    auto de = [&](const QString& campo) { return hay ? c.value(campo) : QVariant(); };
    const QList<std::pair<QString, QString>> copias = {
        {QStringLiteral("EMPRESANOMBRE"), QStringLiteral("NOMBRE")},   {QStringLiteral("EMPRESANIF"), QStringLiteral("NIF")},
        {QStringLiteral("EMPRESATIPOVIA"), QStringLiteral("TIPOVIA")}, {QStringLiteral("EMPRESANUMERO"), QStringLiteral("NUMERO")},
        {QStringLiteral("EMPRESAPUERTA"), QStringLiteral("PUERTA")},   {QStringLiteral("EMPRESAESCALERA"), QStringLiteral("ESCALERA")},
        {QStringLiteral("EMPRESADIRECCION"), QStringLiteral("DIRECCIONPOSTAL")},
        {QStringLiteral("CODIGOPOSTAL"), QStringLiteral("CODPOSTAL")}, {QStringLiteral("PROVINCIA"), QStringLiteral("PROVINCIA")},
        {QStringLiteral("PAISCODIGO"), QStringLiteral("PAISCODIGO")},  {QStringLiteral("EMPRESATELEFONO"), QStringLiteral("TELEFONO")}};
    for (const auto& [destino, origen] : copias) v.setValue(p + destino, de(origen));
    v.setValue(pob, de(QStringLiteral("LOCALIDAD")));
    // The customer gives no value for these two, and those of the former place would no longer fit
    // the new address.
    v.setValue(p + QStringLiteral("EMPRESADELEGACION"), QVariant());
    v.setValue(p + QStringLiteral("HORARIO"), QVariant());
    c.close();
    return true;
}

// Creates a loading company, offering the name already typed in the trip, and returns its code or
// 0 when none was created. Of the new company, the trip itself receives only the name.
int TFrameViajeModo::NuevaEmpresaLugar(bool descarga)
{
    if (!dm_->Viajes().isOpen() || dm_->Viajes().isEmpty()) return 0;
    campos_->store();
    const QString campo = descarga ? QStringLiteral("DESTINOEMPRESANOMBRE") : QStringLiteral("ORIGENEMPRESANOMBRE");
    masterdata::TfrmEmpCargaDescarga f(dm_->Sesion(), nullptr, this);
    f.muestra = [this](QDialog& d) { return ejecuta(d); };
    const int codigo = f.Nuevo(true, dm_->Viajes().asString(campo));
    if (codigo <= 0) return 0;
    dm_->RefrescarEmpresasDeCarga();
    db::RecordSet& v = viajeEnEdicion(*dm_, *campos_);
    v.setValue(campo, f.ResNombre);
    return codigo;
}

// Refuses while a customer window is open. The new code goes to CONSIGNATARIO for an unloading and
// to REMITENTE for a loading, after the customers have been refreshed.
bool TFrameViajeModo::NuevoClienteLugar(bool descarga)
{
    if (!dm_->Viajes().isOpen() || dm_->Viajes().isEmpty()) return false;
    if (widgets::openWindow(QStringLiteral("frmCliente"))) return false;
    campos_->store();
    masterdata::TfrmCliente f(dm_->Sesion(), nullptr, this);
    f.setAttribute(Qt::WA_DeleteOnClose, false);
    if (!f.NuevoCliente(true) || f.ResCodigo <= 0) return false;
    dm_->RefrescarClientes();
    ponCodigo(Control(descarga ? QStringLiteral("CONSIGNATARIO") : QStringLiteral("REMITENTE")), f.ResCodigo);
    return true;
}

void TFrameViajeModo::EntregueseAdmitase(bool admitase)
{
    db::RecordSet& v = dm_->Viajes();
    if (!v.isOpen() || v.isEmpty()) return;
    campos_->store();
    const QString titulo = admitase ? QStringLiteral("Admítase") : QStringLiteral("Entréguese");
    const QString prefijo = admitase ? QStringLiteral("ADMITASE") : QStringLiteral("ENTREGUESE");
    QDialog d(this);
    d.setObjectName(QStringLiteral("frmViajeEntregueseAdmitaseInfo"));
    d.setWindowTitle(titulo);
    auto* f = new QFormLayout(&d);
    // A second binder over the same trip record. Being declared after the dialog, it is destroyed
    // before the editors it is bound to.
    widgets::FieldBinder b(&v, &d);
    // The empty suffix gives the main column, and the others are added to the prefix: ADMITASE
    // with NIF gives ADMITASENIF.
    for (const auto& [etiqueta, sufijo] : {std::pair{titulo + QStringLiteral(":"), QString()}, std::pair{QStringLiteral("NIF:"), QStringLiteral("NIF")},
                                           std::pair{QStringLiteral("Dirección:"), QStringLiteral("DIRECCION")},
                                           std::pair{QStringLiteral("Población:"), QStringLiteral("POBLACION")}}) {
        auto* ed = new QLineEdit(&d);
        ed->setObjectName(prefijo + sufijo);
        const int i = v.fieldIndex(prefijo + sufijo);
        // A column that is missing or has no declared size leaves the editor without a length
        // limit.
        if (i >= 0 && v.fieldDef(i).size > 0) ed->setMaxLength(v.fieldDef(i).size);
        f->addRow(etiqueta, ed);
        b.bind(ed, prefijo + sufijo);
    }
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), &d);
    aceptar->setDefault(true);
    f->addRow(QString(), aceptar);
    connect(aceptar, &QPushButton::clicked, &d, [&d, &b] {
        if (b.store()) d.accept();
    });
    b.load();
    ejecuta(d);
    // Runs however the dialog was closed, so text typed before closing it without the button is
    // stored as well.
    b.store();
}

} // namespace trips
