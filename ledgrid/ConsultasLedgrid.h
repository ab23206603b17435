#pragma once
// The query exports of the library: entry numbers, operation types, sub-accounts, default
// operation types, each answered on the company and year the call selected.
#include <QString>
#include <cstdint>

class TDMGeneral;

// The number of the entry with that code; "No se encuentra el asiento con código N" when none.
int NumeroAsiento(TDMGeneral& general, int codigo);
// Data packets (Windows-1252 text read back one character per byte).
QString XMLNumeroAsiento(TDMGeneral& general);
// `campo` must name a flag column of TIPOOPERACION (IVAS, IVAR, REQS, REQR, OTRS, OTRR, ASIENTOISP).
QString XMLTipoOperacion(TDMGeneral& general, const QString& campo);
QString XMLSubcuentas(TDMGeneral& general);
// Column "TIPOOP" + sufijo of the company's configuration (IVAS, IVAR, REQS, REQR); empty
// without a configuration row.
QString TipoOperacionDefecto(TDMGeneral& general, const QString& sufijo);

// Code of the entry of the year whose lines carry that origin key (the highest when several);
// 0 when none does.
int AsientoProcedeDe(TDMGeneral& general, const QString& procedeDe);

// Copies the packet and a terminating NUL into `buffer` of `tamano` UTF-16 characters; when it
// does not fit, throws `sinMemoria` and leaves the buffer untouched.
void CopiaPaquete(const QString& paquete, char16_t* buffer, int32_t tamano, const QString& sinMemoria);
