#pragma once
// Posting settlements as journal entries: the collection of an issued invoice, the payment of
// a supplier or creditor invoice, the bank charges of a remittance (each a new entry in the
// year of its own date), treasury movements (one entry, and a second one when a portfolio
// movement has been paid in) and remittances.
#include <QString>

#include "accounting/RegistrosHechos.h"

int CobroFacCli(const QString& empresa, const TCobroFacCli& hecho);
int PagoFacProv(const QString& empresa, const TPagoFacProv& hecho);
int PagoFacAcre(const QString& empresa, const TPagoFacAcre& hecho);
int GastoBancario(const QString& empresa, const TGastoBancario& hecho);

// Year and code of each entry: read (code >= 1 rewrites that entry) and written for every entry
// saved. When the second entry fails, the first pair already names the first entry.
struct ParAsiento {
    int32_t ejercicio = 0;
    int32_t codigo = 0;
};
void Tesoreria(const QString& empresa, ParAsiento& primero, ParAsiento& segundo, TTesoreria& hecho,
               const TDetalleTesoreria* detalle, int count);
int Remesa(const QString& empresa, int ejercicio, int asiento, TRemesa& hecho, const TDetalleRemesa* detalle, int count);
