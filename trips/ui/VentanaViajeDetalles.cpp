/*
 * Adds, edits and deletes the rows that hang from a trip: valued lines, stops, incidents and
 * expenses. The common path is to store the window's editors, make a new or selected row current
 * in the data module, and run a modal dialog that works on that row through the module. Deleting
 * asks for confirmation first. A method returns true only when the dialog was accepted or the row
 * removed, so an empty list or a cancelled dialog gives false. Lines, incidents and expenses end
 * by refreshing the totals; stops skip that step.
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

// ---- child rows

void TfrmViajes::storeAll()
{
    // Writes what the editors hold into the trip record, so that the code that follows reads the
    // values the user sees.
    fields().store();
    widgets::updateLookups(this);
}

bool TfrmViajes::AnadirLinea()
{
    // Must come before the branch check, which reads DELEGACION from the record: a branch just
    // picked counts, and a code of 0 or less stops the line.
    storeAll();
    // A company that values by branch needs the trip's branch before any line.
    if (sesion_->Empresa().EmpresaViajeDelegacionObligatoria && dm_.Viajes().asInt(QStringLiteral("DELEGACION")) <= 0) {
        MensajeAviso(QStringLiteral("No se puede valorar un transporte sin delegación especificada."), true);
        return false;
    }
    dm_.NuevaLinea();
    TfrmViajeLinea d(dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::ModificarLinea()
{
    // Moves the record set to the row selected in the grid; the dialog is given only the module,
    // so without this it could edit another row.
    if (!filaActual(lineas_, dm_.Lineas())) return false;
    storeAll();
    dm_.Lineas().edit();
    TfrmViajeLinea d(dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::EliminarLinea()
{
    if (!filaActual(lineas_, dm_.Lineas())) return false;
    db::RecordSet& l = dm_.Lineas();
    // A side, customer or carrier, counts as invoiced when it has an invoice number and a non-zero
    // amount. FACTURANUMERO 15 with TOTALIMPORTE 0 does not count, while a TOTALIMPORTE of 120
    // needs the permission checked below.
    const bool facturada = (!l.isNull(QStringLiteral("FACTURANUMERO")) && !l.asCurrency(QStringLiteral("TOTALIMPORTE")).isZero())
                           || (!l.isNull(QStringLiteral("FACRECNUMERO")) && !l.asCurrency(QStringLiteral("TOTALTRANSPORTISTA")).isZero());
    if (facturada && !PermisoCambioFacturado(*sesion_)) {
        MensajeAviso(QStringLiteral("No se permite eliminar líneas de transportes ya facturados si afectan al importe."), true);
        return false;
    }
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar esta línea de transporte?"), 2, true)) return false;
    storeAll();
    dm_.EliminaLinea();
    refrescaTotales();
    return true;
}

bool TfrmViajes::AnadirParada()
{
    storeAll();
    dm_.NuevaParada();
    TfrmViajeParada d(dm_, this);
    d.start();
    return corre(d) == QDialog::Accepted;
}

bool TfrmViajes::ModificarParada()
{
    if (!filaActual(paradas_, dm_.Paradas())) return false;
    dm_.Paradas().edit();
    TfrmViajeParada d(dm_, this);
    d.start();
    return corre(d) == QDialog::Accepted;
}

bool TfrmViajes::EliminarParada()
{
    if (!filaActual(paradas_, dm_.Paradas())) return false;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar esta parada?"), 2, true)) return false;
    dm_.Paradas().remove();
    return true;
}

bool TfrmViajes::AnadirIncidencia()
{
    storeAll();
    dm_.NuevaIncidencia();
    TfrmViajeIncidencia d(*sesion_, dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::ModificarIncidencia()
{
    if (!filaActual(incidencias_, dm_.Incidencias())) return false;
    storeAll();
    dm_.Incidencias().edit();
    TfrmViajeIncidencia d(*sesion_, dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::EliminarIncidencia()
{
    if (!filaActual(incidencias_, dm_.Incidencias())) return false;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar esta incidencia?"), 2, true)) return false;
    storeAll();
    // Its invoice links go with it.
    db::RecordSet& f = dm_.IncidFacturas();
    {
        // The hooks of the link records stay off until this block ends and are back before the
        // incident is removed. The loop empties the list, so it relies on the list holding just
        // the current incident's links.
        db::RecordSet::HooksOff sinReglas(f);
        while (f.isOpen() && !f.isEmpty()) f.remove();
    }
    dm_.Incidencias().remove();
    // The trip's total is recalculated only while the trip itself is being changed; in Browse
    // state its fields are left untouched.
    if (dm_.Viajes().state() != db::RecordSet::State::Browse) dm_.RecalculaTotalViaje();
    refrescaTotales();
    return true;
}

bool TfrmViajes::AnadirGasto()
{
    storeAll();
    dm_.NuevoGasto();
    TfrmViajeGasto d(dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::ModificarGasto()
{
    if (!filaActual(gastos_, dm_.Gastos())) return false;
    storeAll();
    dm_.Gastos().edit();
    TfrmViajeGasto d(dm_, this);
    d.start();
    const bool ok = corre(d) == QDialog::Accepted;
    refrescaTotales();
    return ok;
}

bool TfrmViajes::EliminarGasto()
{
    if (!filaActual(gastos_, dm_.Gastos())) return false;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar este gasto?"), 2, true)) return false;
    storeAll();
    // Removed before the recalculation, so that the new total no longer counts it.
    dm_.Gastos().remove();
    if (dm_.Viajes().state() != db::RecordSet::State::Browse) dm_.RecalculaTotalViaje();
    refrescaTotales();
    return true;
}

} // namespace trips
