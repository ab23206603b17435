#pragma once
// Treasury movements built from selected due dates of issued and received invoices: the routines
// the invoice lists, the invoice status window and remittances call, and the installer of the
// movement window's openers.
#include <QList>
#include <QString>
#include <functional>

#include "treasury/ui/CobCobro.h"

class TContextoSesion;

namespace db {
class Transaction;
}

namespace treasury {

// One due date of an issued (recibida false) or received invoice.
struct TVencimientoCobro {
    bool recibida = false;
    int ano = 0;
    QString serie;
    int numero = 0;
    int codigoVencimiento = 0;
};

// "Cobro" / "Pago": one movement for the due dates, added in the order given with their open
// amounts, shown for the user to complete and accept (nothing is written before). An open
// movement window is brought to the front instead (null). A due date of another counterparty
// stops with its warning and no window is left (null).
TFrmCobCobro* CobroVencimientos(TContextoSesion& sesion, const QList<TVencimientoCobro>& vencimientos,
                                TFrmCobCobro::TCobroRefrescar refrescar = {});

// Movements saved at once, one per counterparty tax number and bank, in one transaction: the
// caller's when given (a remittance, whose code `remesa` they carry; the caller commits), else
// one of its own, committed when every movement was saved. Returns the codes of the movements.
// Any failure (its message shown) writes nothing of its own transaction and returns none.
QList<int> CobrosAgrupados(TContextoSesion& sesion, const QList<TVencimientoCobro>& vencimientos,
                           db::Transaction* transaccion = nullptr, int remesa = 0);

// Installs the openers of the movement window for the movement and portfolio lists, and for the
// windows that open a movement of an invoice ("FrmCobCobro" under the main module's session,
// or the session given).
void InstalaVentanaCobro(std::function<TContextoSesion*()> sesion = {});

} // namespace treasury
