#pragma once
// "Remesa": the edit window of one remittance over its own data module (DModRemRemesa.h), its
// movement picker "Asignar movimiento a remesa", the SEPA file generation, and the remittance
// built from the due dates selected in an invoice list.
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "treasury/ui/CobCobroLote.h"

class QWidget;
class TContextoSesion;

namespace treasury {

class TFrmRemRemesa;

// "FrmRemRemesa".
QString NombreVentanaRemesa();
// The open remittance window, or null.
TFrmRemRemesa* VentanaRemesaAbierta();

using TRemesaRefrescar = std::function<void(const QVariant& Clave)>;

// Openers (one remittance window at a time: an open one is brought to the front and null is
// returned).
TFrmRemRemesa* AbreNuevaRemesa(TContextoSesion& sesion, TRemesaRefrescar refrescar = {});
TFrmRemRemesa* AbreRemesa(TContextoSesion& sesion, int codigo, TRemesaRefrescar refrescar = {});
// Deletion and file generation on a hidden window; true when done.
bool EliminaRemesa(TContextoSesion& sesion, int codigo, TRemesaRefrescar refrescar = {});
bool GeneraRemesa(TContextoSesion& sesion, int codigo, TRemesaRefrescar refrescar = {});

// "Remesa" of an invoice list: a new remittance holding one movement per counterparty tax
// number and bank for the selected due dates, built inside the remittance's transaction with a
// progress window over `padre` ("Creando remesa"), then shown for the user to accept or cancel.
// Null (nothing written) when a movement or remittance window is open, the user cancels the
// progress, or a due date fails.
TFrmRemRemesa* RemesaVencimientos(TContextoSesion& sesion, const QList<TVencimientoCobro>& vencimientos,
                                  QWidget* padre = nullptr, TRemesaRefrescar refrescar = {});

// Installs the openers of AperturaRemesa.h (remittance list) under the main module's session,
// or the session given. Menu/component name "FrmRemRemesa".
void InstalaVentanasRemesa(std::function<TContextoSesion*()> sesion = {});

} // namespace treasury
