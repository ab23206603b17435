/*
 * Runs the life of a third party's edit window around the steps a kind hands to `configura`.
 * `muestra` checks the window policy, points the documents frame at the record, loads the editors
 * between the kind's hooks and shows the window. Around a save the kind calls the documents and
 * tariffs methods, which do nothing when it has no such part and throw `db::Refused` to stop the
 * save. Child rows all pass through `abreHijo` or `borraHijo`, which end in `hijosCambiados` so
 * the drop-downs follow the rows.
 */
#include "masterdata/ui/FichaTercero.h"

#include "widgets/WindowPolicy.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <memory>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "db/RecordSet.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/VentanasTarifas.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/WindowRegistry.h"

namespace masterdata::fichas {

FichaTercero::FichaTercero(TContextoSesion& sesion, QWidget* parent) : widgets::EditWindow(parent), sesion_(&sesion) {}

// Defined here because `busquedaTransportistas_` holds a type the header only forward declares,
// and a unique_ptr needs the full type to delete it.
FichaTercero::~FichaTercero() = default;

void FichaTercero::filaTransportista(QFormLayout* f, db::RecordSet& registro)
{
    abreConsulta(transportistas_, sesion_->Conexion(),
                 QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                 {{QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()}});
    transportista = new widgets::TVelEditComboButton(this);
    transportista->setObjectName(QStringLiteral("vecTransportista"));
    // The lookup is given the address of `transportistas_`, which is why that list is a member and
    // not a local.
    transportista->SetLookup(&transportistas_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    transportista->SetIncrementalSearch(true);
    f->addRow(QStringLiteral("Transportista:"), transportista);
    widgets::bindLookup(fields(), &registro, transportista, QStringLiteral("CODTRANSPORTISTA"));
    connect(transportista, &widgets::TVelEditComboButton::ButtonClick, this, &FichaTercero::BuscaTransportista);
}

void FichaTercero::bancoPreferidoNuevo(bool aceptado, db::RecordSet& registro, const db::RecordSet& bancos)
{
    if (!aceptado) return;
    const QVariant codigoBanco = bancos.value(QStringLiteral("CODIGO"));
    // The editors are stored before the new account is set: stored afterwards, the account still
    // showing in the drop-down would overwrite it. `hijosCambiados` then refills the lists.
    fields().store();
    registro.setValue(QStringLiteral("BANCOPREFERIDO"), codigoBanco);
    hijosCambiados();
}

void FichaTercero::BuscaTransportista()
{
    // Made on the first search and kept, so later searches reuse the same module.
    if (!busquedaTransportistas_) busquedaTransportistas_ = std::make_unique<TDMTransportistas>(*sesion_);
    TfrmTransportistasBusqueda d(*busquedaTransportistas_, this);
    if (d.exec() != QDialog::Accepted || d.Codigo <= 0) return;
    // Setting the editor's value is followed by an explicit `UpdateRecord`, so the chosen code
    // reaches the record at once and not on a later store.
    transportista->SetValue(QString::number(d.Codigo));
    transportista->UpdateRecord();
}

// Must run before `muestra`. `hayCambios` and `rutaDocumentos` may stay unset because they are
// tested before use; `registro`, `empresa` and `transaccion` are called untested once there is a
// documents frame.
void FichaTercero::configura(Tipo tipo, TframeDocumentos* documentos, const QString& lista)
{
    tipo_ = std::move(tipo);
    documentos_ = documentos;
    lista_ = lista;
}

QTabWidget* FichaTercero::creaPaginas()
{
    paginas_ = new QTabWidget(this);
    body()->insertWidget(body()->count(), paginas_, 1);
    return paginas_;
}

bool FichaTercero::muestra(bool abierto, bool modal)
{
    if (!abierto) return false;
    // Whatever opens it (its list, a button of another window, a search): the policy first.
    if (!widgets::mayOpenWindow(tipo_.ventana, lista_)) return false;
    // A null member pointer means the kind has no documents folder, so the frame is left alone.
    if (documentos_ && tipo_.rutaDocumentos)
        documentos_->ApuntaFicha(sesion_->Empresa(), tipo_.rutaDocumentos, tipo_.tablaDocumentos, tipo_.empresa(),
                                 tipo_.registro().asString(QStringLiteral("CODIGO")), &tipo_.transaccion());
    antesDeCargar();
    fields().load();
    trasCargar();
    start();
    trasIniciar();
    // A modal window returns here and is never registered under `tipo_.ventana`; only the modeless
    // one can be found again by that name.
    if (modal) return exec() == QDialog::Accepted;
    widgets::registerWindow(tipo_.ventana, this);
    widgets::showWindow(this);
    return true;
}

void FichaTercero::documentosAntesDeConfirmar(bool enBaseDeDatos)
{
    if (documentos_ && !documentos_->FichaAntesDeConfirmar(tipo_.registro().asString(QStringLiteral("CODIGO")), enBaseDeDatos))
        throw db::Refused();
}

void FichaTercero::claveCambiada(int empresa, int codigo)
{
    // With no origin table the frame has not been pointed at a record, so there is nothing to
    // move.
    if (documentos_ && !documentos_->OrigenTabla.isEmpty())
        documentos_->CambiaCodigo(QString::number(empresa), QString::number(codigo), QString(), QString());
}

void FichaTercero::documentosTrasGuardar(bool guardado)
{
    if (documentos_) documentos_->FichaTrasGuardar(guardado, tipo_.registro().asString(QStringLiteral("CODIGO")));
}

void FichaTercero::confirmaDocumentos()
{
    if (documentos_ && !documentos_->OrigenTabla.isEmpty() && !documentos_->PostPendiente()) throw db::Refused();
}

void FichaTercero::reject()
{
    // Asks only when the editors are untouched but the kind reports changes of its own; answering
    // no keeps the window open. With modified editors the closing is left wholly to the base
    // class.
    if (tipo_.hayCambios && !isModified() && tipo_.hayCambios() && !MensajePregunta(unsavedQuestion, unsavedDefaultButton, true))
        return;
    widgets::EditWindow::reject();
}

void FichaTercero::codigoEditable(QLineEdit* codigo, bool soloEditando)
{
    // Only one editor is watched: a second call replaces the first.
    codigoEditable_ = codigo;
    soloEditando_ = soloEditando;
    codigo->installEventFilter(this);
}

bool FichaTercero::eventFilter(QObject* watched, QEvent* event)
{
    // Whether "Cancelar" is visible serves as the test for editing in progress.
    if (codigoEditable_ && watched == codigoEditable_ && event->type() == QEvent::MouseButtonDblClick
        && (!soloEditando_ || cancelar->isVisible())) {
        codigoEditable_->setReadOnly(false);
        codigoEditable_->setFocus();
        if (soloEditando_) codigoEditable_->selectAll();
        // The event is consumed, so the line edit's own double click handling, which selects a
        // word, does not undo the selection made here.
        return true;
    }
    return widgets::EditWindow::eventFilter(watched, event);
}

// `pagina` must already have a layout, since the box is added to it unchecked.
void FichaTercero::seccionHijos(QWidget* pagina, const QString& titulo, widgets::GridView* g, const std::function<void()>& nuevo,
                                const std::function<void()>& modifica, const std::function<void()>& elimina, const QString& nombres)
{
    auto* caja = new QGroupBox(titulo, pagina);
    auto* h = new QHBoxLayout(caja);
    h->addWidget(g, 1);
    auto* v = new QVBoxLayout;
    for (const auto& [texto, accion] : {std::pair{QStringLiteral("Nuevo"), nuevo}, std::pair{QStringLiteral("Modificar"), modifica},
                                        std::pair{QStringLiteral("Eliminar"), elimina}}) {
        auto* b = new QPushButton(texto, caja);
        // With the default pattern, "Nuevo" in a section titled "Contactos" is named
        // "btnNuevoContactos", so changing a title changes the object names.
        b->setObjectName(nombres.arg(texto, titulo));
        connect(b, &QPushButton::clicked, this, accion);
        v->addWidget(b);
    }
    v->addStretch();
    h->addLayout(v);
    connect(g, &QAbstractItemView::doubleClicked, this, modifica);
    pagina->layout()->addWidget(caja);
}

bool FichaTercero::dialogoHijo(const std::function<QDialog*()>& crea, db::RecordSet& r, bool nuevo, widgets::GridView* g)
{
    return abreHijo(crea, r, nuevo, g, {});
}

int FichaTercero::nuevoHijo(const std::function<QDialog*()>& crea, db::RecordSet& r, const QString& clave)
{
    int valor = 0;
    // The key is read inside the callback, while `r` still stands on the accepted row.
    abreHijo(crea, r, true, nullptr, [&] { valor = r.value(clave).toInt(); });
    return valor;
}

bool FichaTercero::abreHijo(const std::function<QDialog*()>& crea, db::RecordSet& r, bool nuevo, widgets::GridView* g,
                            const std::function<void()>& aceptado)
{
    // Only an edit needs a current row; a new one never touches `g`, which is why `nuevoHijo` can
    // pass null.
    if (!nuevo && !filaActual(g, r)) return false;
    if (nuevo) r.append();
    else r.edit();
    // The row is put in insert or edit state first, so `crea` builds its dialog over a record that
    // can already be written.
    std::unique_ptr<QDialog> d(crea());
    if (auto* e = qobject_cast<widgets::EditWindow*>(d.get())) e->start();
    const bool ok = d->exec() == QDialog::Accepted;
    if (ok && aceptado) aceptado();
    // Also applies after OK: an accepted dialog must post the row itself or it is cancelled here.
    if (r.state() != db::RecordSet::State::Browse) r.cancel();
    hijosCambiados();
    return ok;
}

void FichaTercero::borraHijo(widgets::GridView* g, db::RecordSet& r, const QString& pregunta)
{
    if (!filaActual(g, r)) return;
    if (MensajePregunta(pregunta, 2, true)) r.remove();
    // Runs even when the answer was no, which merely refills the lists.
    hijosCambiados();
}

void FichaTercero::montaTarifas(QWidget* pagina, const std::function<TfrmTarifas*()>& crea)
{
    // `tarifas_` is a QPointer, so it goes back to null if the page's widget is destroyed and the
    // tariffs could then be mounted again.
    if (!pagina || tarifas_) return;
    tarifas_ = crea();
    pagina->layout()->addWidget(tarifas_);
}

void FichaTercero::montaTarifas(QWidget* pagina, TipoTitular titular, const QString& metodo)
{
    montaTarifas(pagina, [&] {
        // The owner's code is read at this moment, so the record must be open and hold its CODIGO
        // before the page is mounted.
        auto* t = new TfrmTarifas(*sesion_, titular, tipo_.registro().value(QStringLiteral("CODIGO")).toInt(), pagina);
        t->setObjectName(QStringLiteral("tsTarifas"));
        t->AjustarTarifas(metodo);
        return t;
    });
}

TfrmTarifas* FichaTercero::tarifas() const { return tarifas_.data(); }

void FichaTercero::confirmaTarifas()
{
    if (tarifas_) tarifas_->ConfirmaCambios();
}

void FichaTercero::descartaTarifas()
{
    if (tarifas_) tarifas_->DescartaCambios();
}

} // namespace masterdata::fichas
