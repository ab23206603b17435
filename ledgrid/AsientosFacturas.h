#pragma once
// Posting invoices as journal entries: issued invoices and credit notes of customers, received
// invoices of suppliers and of creditors (with expense details). Each answers the code of the
// entry written; `asiento` < 1 creates one, otherwise the entry of that code is rewritten.
// The counterpart's name is written back into the fact.
#include <QString>

#include "accounting/RegistrosHechos.h"

int FacturaCliente(const QString& empresa, int ejercicio, int asiento, TFacturaCliente& hecho);
int AbonoCliente(const QString& empresa, int ejercicio, TFacturaCliente& hecho);
int FacturaProveedor(const QString& empresa, int ejercicio, int asiento, TFacturaProveedor& hecho);
// Only the first `count` details are read; they must merge into at most 1000 expense lines.
int FacturaAcreedor(const QString& empresa, int ejercicio, int asiento, TFacturaAcreedor& hecho,
                    const TDetalleFacturaAcreedor* detalle, int count);
