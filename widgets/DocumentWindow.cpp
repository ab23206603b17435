/*
 * Runs the editing of a document with lines and due items over the functions and record sets given
 * in partes_. A window builds its grids, connects their buttons and calls configuraDocumento
 * before any command runs. modo_ decides what is allowed: commands start from browsing, entraModo
 * locks the rest of the window while a grid row is edited, and accepting or cancelling the row
 * goes through saleModo. saveRecord turns database errors into messages and throws db::Refused
 * when nothing was saved, while cancelRecord and cierraDocumento drop the entry.
 */
#include "widgets/DocumentWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "widgets/FieldGrid.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/RowEditing.h"
#include "widgets/StoredGridLayouts.h"

namespace widgets {

namespace {

// The row being edited dropped.
void sueltaFila(db::RecordSet& r)
{
    if (r.state() != db::RecordSet::State::Browse) r.cancel();
}

// Case does not matter. With a ModoLineas that is neither "Ventana" nor "Rejilla", comandoLinea
// starts no edit.
bool esModo(const QString& modo, const char* valor)
{
    return modo.compare(QLatin1String(valor), Qt::CaseInsensitive) == 0;
}

// Lines are found again by this field, since row positions can change when a line is saved or
// dropped.
const QString kCodigoLinea = QStringLiteral("CODIGOLINEA");

} // namespace

DocumentWindow::DocumentWindow(QWidget* parent) : EditWindow(parent) {}

QString DocumentWindow::preguntaFactura()
{
    return QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta factura.\r\n"
                          "¿Esta seguro de que desea cancelar?");
}

void DocumentWindow::presenta(const QString& nombre, const QString& titulo, db::RecordSet* cabecera, const QString& pregunta)
{
    setObjectName(nombre);
    setWindowTitle(titulo);
    unsavedQuestion = pregunta;
    unsavedDefaultButton = 2;
    setRecords(cabecera);
}

// Grids and row editors left null keep those set earlier by conectaLineas and conectaVencimientos.
// Everything else is replaced as a whole, so a second call has to give all the other parts again.
void DocumentWindow::configuraDocumento(Partes partes)
{
    if (!partes.lineas) partes.lineas = partes_.lineas;
    if (!partes.vencimientos) partes.vencimientos = partes_.vencimientos;
    if (!partes.filaLineas) partes.filaLineas = filaLineas_;
    if (!partes.filaVencimientos) partes.filaVencimientos = filaVencimientos_;
    partes_ = std::move(partes);
    filaLineas_ = partes_.filaLineas;
    filaVencimientos_ = partes_.filaVencimientos;
}

// ---------------------------------------------------------------- starting

bool DocumentWindow::iniciaDocumento(const QString& problema, const std::function<void()>& inicia)
{
    QString motivo;
    try {
        inicia();
        return true;
    } catch (const db::Refused& r) {
        motivo = r.message();
    } catch (const db::Error& e) {
        motivo = TextoErrorBaseDatos(e);
    } catch (const EVelmora& e) {
        motivo = e.message();
    }
    // The edit is dropped before the reason is told, so no half-started document is held while the
    // message shows. An empty reason shows nothing, but the result is still false.
    partes_.cancela();
    if (!motivo.isEmpty()) MensajeError(problema + motivo, true);
    return false;
}

bool DocumentWindow::abreDocumento(const std::function<bool()>& abre)
{
    try {
        if (abre()) return true;
        // Finding no document is not told here; just a database error gets a message.
        partes_.cancela();
    } catch (const db::Error& e) {
        partes_.cancela();
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    return false;
}

// ---------------------------------------------------------------- editing modes

void DocumentWindow::entraModo(Modo m)
{
    modo_ = m;
    const bool enLineas = m == Modo::EditandoLineas;
    for (QWidget* w : partes_.bloqueadasAlEditar)
        if (w) w->setEnabled(false);
    // The page of the grid not being edited is disabled. The page in use stays enabled, or its row
    // could not be edited.
    if (QWidget* p = enLineas ? partes_.paginaVencimientos : partes_.paginaLineas) p->setEnabled(false);
    // The grid edits the record's current row only: the focus goes to it and stays there.
    if (enLineas) filaLineas_->begin((*partes_.registroLineas).currentRow());
    else filaVencimientos_->begin((*partes_.registroVencimientos).currentRow());
}

// Also called when no row editor was started, as when a line is accepted while browsing; then
// antes is Navegando and neither editor is ended.
void DocumentWindow::saleModo()
{
    const Modo antes = modo_;
    modo_ = Modo::Navegando;
    for (QWidget* w : partes_.bloqueadasAlEditar)
        if (w) w->setEnabled(true);
    for (QWidget* p : {partes_.paginaLineas, partes_.paginaVencimientos})
        if (p) p->setEnabled(true);
    if (antes == Modo::EditandoLineas) filaLineas_->end();
    else if (antes == Modo::EditandoVencimientos) filaVencimientos_->end();
    // Runs last because everything was enabled above: trasEditar puts back the locks of a posted
    // document, which would be undone if it ran earlier.
    trasEditar();
}

// ---------------------------------------------------------------- lines

void DocumentWindow::comandoLinea(bool nueva)
{
    db::RecordSet& l = (*partes_.registroLineas);
    // A new line needs no current row, so an empty document accepts it; editing needs one. While a
    // grid row is being edited the command is ignored.
    if (modo_ != Modo::Navegando || (!nueva && l.isEmpty())) return;
    if (!antesDeLinea()) return;
    GridView* rejilla = partes_.lineas;
    // The record is brought to the row chosen in the grid, since edit() and value() work on the
    // record's current row.
    if (!nueva) rejilla->moveToCurrentRow(l);
    avisaRechazo([&] {
        if (esModo(ModoLineas, "Ventana")) {
            abreDialogoLinea(nueva);
        } else if (esModo(ModoLineas, "Rejilla") && !filaLineas_) {
            // Edited in place: the new or current line in edit, the grid focused.
            if (nueva) partes_.nuevaLinea();
            else if (l.state() == db::RecordSet::State::Browse) l.edit();
            rejilla->setFocus();
        } else if (esModo(ModoLineas, "Rejilla")) {
            if (nueva) {
                // Cancelled, the focus goes back to the line focused now.
                const QModelIndex i = rejilla->currentIndex();
                // The grid's row is translated to the record's row before the value is read, as
                // the two can differ. With no current row the value is null, and enfocaLinea then
                // just focuses the grid.
                lineaVuelta_ = i.isValid() ? l.valueAt(rejilla->recordRowAt(i.row()), l.fieldIndex(kCodigoLinea)) : QVariant();
                partes_.nuevaLinea();
            } else {
                if (l.state() == db::RecordSet::State::Browse) l.edit();
                lineaVuelta_ = l.value(kCodigoLinea);
            }
            // Inside the guarded command on purpose: a refusal thrown by nuevaLinea or edit skips
            // this call, so the window stays in browsing with nothing locked.
            entraModo(Modo::EditandoLineas);
        }
    });
    muestraTotales();
}

void DocumentWindow::avisaRechazo(const std::function<void()>& comando)
{
    try {
        comando();
    } catch (const db::Refused& r) {
        // An empty refusal was told already.
        if (!r.message().isEmpty()) MensajeAviso(r.message(), true);
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
    }
}

void DocumentWindow::NuevaLinea()
{
    comandoLinea(true);
}

void DocumentWindow::EditarLinea()
{
    comandoLinea(false);
}

// Common end of accepting and cancelling a line. The focus is set last, once the pages are enabled
// again and the row editor has let the grid go.
void DocumentWindow::trasLinea()
{
    saleModo();
    muestraTotales();
    if (partes_.vuelveALinea) enfocaLinea(lineaVuelta_);
}

bool DocumentWindow::AceptaLinea()
{
    db::RecordSet& l = (*partes_.registroLineas);
    // A line that is not posted leaves the mode as it was, so the user can correct the row or
    // cancel it.
    if (!postRow(l)) return false;
    // The posted line keeps the focus, wherever saving left the record.
    if (modo_ == Modo::EditandoLineas) lineaVuelta_ = l.value(kCodigoLinea);
    trasLinea();
    return true;
}

void DocumentWindow::CancelaLinea()
{
    // After a new line is dropped, trasLinea returns to the line that was current before it, whose
    // code comandoLinea kept in lineaVuelta_.
    sueltaFila(*partes_.registroLineas);
    trasLinea();
}

void DocumentWindow::enfocaLinea(const QVariant& codigoLinea)
{
    db::RecordSet& l = (*partes_.registroLineas);
    GridView* rejilla = partes_.lineas;
    // Negative when the lines have no such field; the search is then skipped and the grid just
    // gets the focus.
    const int c = l.fieldIndex(kCodigoLinea);
    int fila = -1;
    if (!codigoLinea.isNull() && codigoLinea.isValid() && c >= 0)
        for (int r = 0; r < l.rowCount() && fila < 0; ++r)
            if (l.valueAt(r, c) == codigoLinea) fila = r;
    // A record row found but not shown by the grid gives a negative position, and then neither the
    // record nor the current cell moves.
    const int visible = fila >= 0 ? rejilla->shownRowOf(fila) : -1;
    if (visible >= 0) {
        l.moveTo(fila);
        const QModelIndex actual = rejilla->currentIndex();
        // Keeps the column the user was in; the first one when the grid has no current cell.
        const QModelIndex destino = rejilla->model()->index(visible, actual.isValid() ? actual.column() : 0);
        rejilla->setCurrentIndex(destino);
        rejilla->scrollTo(destino);
    }
    rejilla->setFocus();
}

void DocumentWindow::EliminarLinea()
{
    db::RecordSet& l = (*partes_.registroLineas);
    if (modo_ != Modo::Navegando || l.isEmpty()) return;
    partes_.lineas->moveToCurrentRow(l);
    // All three conditions must hold to refuse. A line with a zero amount can go from a posted
    // invoice, and with the accounting kept in step any line can.
    if (!sincronizaContabilidad() && contabilizada() && !l.asCurrency(QStringLiteral("IMPORTE")).isZero()) {
        MensajeAviso(QStringLiteral("No se permite eliminar líneas de facturas ya contabilizadas si afectan al importe."),
                     partes_.avisosInmediatos);
        return;
    }
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar la línea seleccionada?"), partes_.botonEliminarLinea, true))
        return;
    avisaRechazo(partes_.eliminaLinea);
    muestraTotales();
}

// ---------------------------------------------------------------- due items

void DocumentWindow::NuevoVencimiento()
{
    if (modo_ != Modo::Navegando) return;
    // Locks are taken only when a due item was really started; otherwise the window stays in
    // browsing.
    if (partes_.nuevoVencimiento()) entraModo(Modo::EditandoVencimientos);
}

void DocumentWindow::EditarVencimiento()
{
    db::RecordSet& v = (*partes_.registroVencimientos);
    if (modo_ != Modo::Navegando || v.isEmpty()) return;
    partes_.vencimientos->moveToCurrentRow(v);
    if (v.state() == db::RecordSet::State::Browse) v.edit();
    entraModo(Modo::EditandoVencimientos);
}

bool DocumentWindow::AceptaVencimiento()
{
    if (!postRow((*partes_.registroVencimientos))) return false;
    saleModo();
    muestraTotales();
    return true;
}

void DocumentWindow::CancelaVencimiento()
{
    sueltaFila(*partes_.registroVencimientos);
    saleModo();
}

void DocumentWindow::EliminarVencimiento()
{
    db::RecordSet& v = (*partes_.registroVencimientos);
    if (modo_ != Modo::Navegando || v.isEmpty()) return;
    partes_.vencimientos->moveToCurrentRow(v);
    // Refused only when the header has its settlement entry and the due item has its entry, its
    // VTOREAL and an amount other than zero. If one of these is missing, or the accounting is kept
    // in step, the deletion goes on.
    if (!sincronizaContabilidad() && !(*partes_.cabecera).isNull(partes_.campoAsientoLiquidacion)
        && !v.isNull(QStringLiteral("ASIENTO")) && !v.isNull(QStringLiteral("VTOREAL"))
        && !v.asCurrency(QStringLiteral("IMPORTE")).isZero()) {
        MensajeAviso(partes_.textoVencimientoLiquidado, partes_.avisosInmediatos);
        return;
    }
    avisaRechazo(partes_.eliminaVencimiento);
}

// ---------------------------------------------------------------- saving and closing

void DocumentWindow::reject()
{
    // Stops before the base class, so no question about unsaved changes comes up until the row is
    // accepted or cancelled.
    if (modo_ != Modo::Navegando) return;
    EditWindow::reject();
}

void DocumentWindow::cierraSinGuardar()
{
    // Deferred to the event loop because saveRecord still has to throw after asking for the close.
    // QDialog::reject is called directly, which skips this class's check of the mode and the base
    // window's handling of unsaved changes.
    QTimer::singleShot(0, this, [this] { QDialog::reject(); });
}

void DocumentWindow::saveRecord()
{
    updateLookups(this);
    db::RecordSet& f = (*partes_.cabecera);
    // What a failed save wrote is undone; the entry stays in the window, in edit.
    const auto deshace = [&] {
        // The save may fail before or after its transaction starts, and before or after the header
        // is posted. So the rollback needs an active transaction, and edit() is called only if the
        // header went back to browsing.
        db::Transaction& t = partes_.transaccion();
        if (t.isActive()) t.rollback();
        if (f.isOpen() && !f.isEmpty() && f.state() == db::RecordSet::State::Browse) f.edit();
    };
    const Guardado& g = guardado_;
    try {
        partes_.guarda();
    } catch (const db::Error& e) {
        // A successful renumera leaves the handler normally and the method goes on to emit
        // Aceptado, as after a plain save. What is thrown inside this handler does not reach the
        // catch blocks below it, so deshace is not run a second time by them.
        if (db::isDuplicateKey(e)) {
            if (!partes_.renumera()) {
                deshace();
                // Thrown without a message, since the reason was told already; it only stops the
                // caller from treating the record as saved.
                throw db::Refused();
            }
        } else if (e.code() == db::codes::kDeadlock || e.code() == db::codes::kUpdateConflict) {
            // The entry cannot be kept here: it is dropped, the user is told, and the window
            // closes once the exception has unwound.
            partes_.cancela();
            MensajeAviso(g.textoConflicto, g.conflictoInmediato);
            cierraSinGuardar();
            throw db::Refused();
        } else if (e.code() == db::codes::kLockConflict) {
            // Unlike the conflict above, the entry stays in edit, so the user can save again when
            // the other user is done.
            deshace();
            MensajeAviso(g.textoBloqueo, g.bloqueoInmediato);
            throw db::Refused();
        } else if (e.code() == db::codes::kValidation) {
            deshace();
            MensajeAviso(QStringLiteral("Error de validación:\r\n") + e.message(), g.validacionInmediata);
            throw db::Refused();
        } else if (e.code() == db::codes::kException && g.excepcionPropia) {
            deshace();
            MensajeAviso(e.message(), true);
            throw db::Refused();
        } else {
            // With otroErrorCierra the entry is dropped and the window closed after the message;
            // otherwise the entry returns to edit and the window stays open. An exception raised
            // by a database rule also ends here when excepcionPropia is off.
            if (g.otroErrorCierra) partes_.cancela();
            else deshace();
            MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
            if (g.otroErrorCierra) cierraSinGuardar();
            throw db::Refused();
        }
    } catch (const db::Refused&) {
        // A refusal by the save itself is passed on unchanged, so its message reaches the caller
        // after the undo.
        deshace();
        throw;
    } catch (const EVelmora& e) {
        deshace();
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
        throw db::Refused();
    }
    // Read after the save, because renumbering may have changed the document's number.
    const Clave c = claveDocumento();
    emit Aceptado(int(f.asInt(QStringLiteral("EMPRESA"))), c.ano, c.serie, c.numero);
}

void DocumentWindow::cancelRecord()
{
    antesDeCancelar();
    if (partes_.sueltaDocumentos) partes_.sueltaDocumentos();
    try {
        // A failure here is told but not passed on, so the cancel carries on for the caller.
        partes_.cancela();
    } catch (const std::exception& e) {
        const auto* d = dynamic_cast<const db::Error*>(&e);
        MensajeError(QStringLiteral("Ha ocurrido un error durante la cancelación. Revise si se han producido cambios indeseados.\r\n\r\n")
                         + (d ? TextoErrorBaseDatos(*d) : QString::fromUtf8(e.what())),
                     true);
    }
}

bool DocumentWindow::contabilizada() const
{
    const db::RecordSet& f = *partes_.cabecera;
    return !f.isNull(QStringLiteral("ASIENTO")) || !f.isNull(partes_.campoAsientoLiquidacion);
}

void DocumentWindow::conectaLineas(const Botones& b)
{
    conectaRejilla(b, false);
}

void DocumentWindow::conectaVencimientos(const Botones& b)
{
    conectaRejilla(b, true);
}

void DocumentWindow::conectaRejilla(const Botones& b, bool vencimientos)
{
    // The lack of an accept button is what marks a grid as edited in place. It then gets no row
    // editor, which is how comandoLinea tells the two forms of "Rejilla" apart.
    const bool enSitio = !b.aceptar;
    (vencimientos ? partes_.vencimientos : partes_.lineas) = b.rejilla;
    if (!enSitio)
        (vencimientos ? filaVencimientos_ : filaLineas_) =
            new InPlaceRowEdit(b.rejilla, {b.nueva, b.editar, b.eliminar}, {b.aceptar, b.cancelar});
    connect(b.nueva, &QPushButton::clicked, this, [this, vencimientos] { vencimientos ? NuevoVencimiento() : NuevaLinea(); });
    connect(b.editar, &QPushButton::clicked, this, [this, vencimientos] { vencimientos ? EditarVencimiento() : EditarLinea(); });
    connect(b.eliminar, &QPushButton::clicked, this, [this, vencimientos] { vencimientos ? EliminarVencimiento() : EliminarLinea(); });
    if (!enSitio) {
        connect(b.aceptar, &QPushButton::clicked, this, [this, vencimientos] { vencimientos ? AceptaVencimiento() : AceptaLinea(); });
        connect(b.cancelar, &QPushButton::clicked, this, [this, vencimientos] { vencimientos ? CancelaVencimiento() : CancelaLinea(); });
    }
    connect(b.rejilla, &QAbstractItemView::doubleClicked, this, [this, vencimientos, enSitio] {
        // A grid edited in place edits the clicked cell itself.
        if (modo_ != Modo::Navegando || (enSitio && !esModo(ModoLineas, "Ventana"))) return;
        if (vencimientos) EditarVencimiento();
        else EditarLinea();
    });
}

DoubleClickEdit* DocumentWindow::construyeClave(QHBoxLayout* fila, QWidget* padre, QWidget* codigo, int largoSerie)
{
    claveAno = textEditor(fields(), padre, "ANO");
    claveSerie = textEditor(fields(), padre, "SERIE", largoSerie);
    claveNumero = textEditor(fields(), padre, "NUMERO");
    for (QLineEdit* e : {claveAno, claveSerie, claveNumero}) {
        e->setMaximumWidth(70);
        fila->addWidget(e);
    }
    return new DoubleClickEdit(codigo, {claveAno, claveSerie, claveNumero}, this);
}

QString DocumentWindow::importeTexto(const db::RecordSet& r, const QString& campo, int decimales)
{
    // The field's presence is tested before isNull, so a record without that column gives an empty
    // text.
    if (!r.isOpen() || r.isEmpty() || r.fieldIndex(campo) < 0 || r.isNull(campo)) return QString();
    return FormateaImporte(r.asCurrency(campo), decimales);
}

void DocumentWindow::muestraTramos(QLabel* const* tramos, std::initializer_list<const char*> columnas)
{
    if (!partes_.cabecera) return;
    const int n = int(columnas.size());
    for (int t = 0; t < 4; ++t) {
        int c = 0;
        // Labels run row by row. With three columns, t = 1 fills labels 3 to 5 from the fields
        // ending in "2", so the array must hold four times as many labels as columns.
        for (const char* columna : columnas)
            tramos[t * n + c++]->setText(importeTexto(*partes_.cabecera, QString::fromLatin1(columna) + QString::number(t + 1)));
    }
}

void DocumentWindow::muestraImportes(std::initializer_list<Importe> importes)
{
    if (!partes_.cabecera) return;
    for (const Importe& i : importes) i.etiqueta->setText(importeTexto(*partes_.cabecera, i.campo));
}

void DocumentWindow::rotulaColumnaImpuesto(const QString& nombre)
{
    if (!partes_.lineas) return;
    const int c = partes_.lineas->columnOf(QStringLiteral("TIPOIVA"));
    if (c >= 0) partes_.lineas->model()->setHeaderData(c, Qt::Horizontal, QStringLiteral("% ") + nombre);
}

void DocumentWindow::empiezaRejillas(StoredGridLayouts& rejillas, TContextoSesion* sesion)
{
    // Both grids must be set by now. The designed columns are taken as the default before the
    // stored layouts change them, and this happens once even if the window starts several
    // documents.
    if (!rejillas.restored()) {
        for (GridView* g : {partes_.lineas, partes_.vencimientos}) g->takeDefaultLayout();
        rejillas.restore({partes_.lineas, partes_.vencimientos}, sesion);
    }
    modo_ = Modo::Navegando;
}

void DocumentWindow::recargaCampos()
{
    // The module's rules change several fields at once: shown together once they are done.
    if (recargaPendiente_) return;
    recargaPendiente_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the reload, so a field changed during it can schedule another one. Until
        // then, five changes in one event lead to a single reload.
        recargaPendiente_ = false;
        // The header may have been closed or emptied between the request and the timer.
        if (!partes_.cabecera || !partes_.cabecera->isOpen() || partes_.cabecera->isEmpty()) return;
        if (partes_.antesDeRecargar) partes_.antesDeRecargar();
        fields().load();
        if (partes_.trasRecargar) partes_.trasRecargar();
        muestraTotales();
    });
}

void DocumentWindow::cierraDocumento()
{
    if (partes_.sueltaDocumentos) partes_.sueltaDocumentos();
    try {
        // An error while dropping the entry is neither told nor passed on, unlike in cancelRecord,
        // so the closing of the window is not interrupted.
        partes_.cancela();
    } catch (const std::exception&) {
    }
}

} // namespace widgets
