/*
 * Opens the treasury movement behind a due item from a button in the grid's COBROS cells. The
 * button makes the clicked row current, Abre takes the first code of that row's text and passes
 * AbreCobro a callback, and a reported change leads to one message and one run of the window's
 * cancel function.
 */
#include "treasury/ui/CobrosVencimiento.h"

#include "core/Mensajes.h"
#include "db/RecordSet.h"
#include "treasury/ui/CobCobro.h"
#include "widgets/GridView.h"
#include "widgets/RowEditing.h"

namespace treasury {

namespace {
const QString kCobros = QStringLiteral("COBROS");
}

int PrimerCobro(const QString& cobros)
{
    // "123,456" gives 123 and " 7 " gives 7; "" and "abc,5" give 0, which Abre takes as no
    // movement.
    bool numero = false;
    const int codigo = cobros.section(QLatin1Char(','), 0, 0).trimmed().toInt(&numero);
    return numero ? codigo : 0;
}

TCobrosVencimientos::TCobrosVencimientos(TContextoSesion& sesion, widgets::GridView* vencimientos, std::function<void()> cancela)
    : QObject(vencimientos), sesion_(&sesion), vencimientos_(vencimientos), cancela_(std::move(cancela))
{
}

void TCobrosVencimientos::InstalaBoton()
{
    widgets::addCellButton(vencimientos_, kCobros, [this](int fila) {
        db::RecordSet* v = vencimientos_->records();
        if (!v) return;
        // Abre reads the current record, so the clicked row has to be current before it runs.
        if (fila != v->currentRow()) v->moveTo(fila);
        Abre();
    });
}

void TCobrosVencimientos::Abre()
{
    const db::RecordSet* v = vencimientos_->records();
    if (!v || !v->isOpen() || v->isEmpty() || v->fieldIndex(kCobros) < 0) return;
    const int movimiento = PrimerCobro(v->asString(kCobros));
    if (movimiento <= 0) return;
    // This object is a child of the grid and can be gone when the callback comes; the guarded
    // pointer then makes it do nothing.
    QPointer<TCobrosVencimientos> yo(this);
    AbreCobro(*sesion_, movimiento, [yo](const QVariant&) {
        if (yo) yo->MovimientoTesoreriaModificado();
    });
}

void TCobrosVencimientos::MovimientoTesoreriaModificado()
{
    if (cancelada_) return;
    // Set before the message and the cancel, so a report arriving during either returns at once.
    cancelada_ = true;
    MensajeInformacion(QStringLiteral("Se han modificado datos desde un movimiento de tesorería asociado a la factura, que será "
                                      "cancelada para refrescar los cambios."));
    if (cancela_) cancela_();
}

} // namespace treasury
