#pragma once
// The frame of one export call: the connection module, the company and year selected, and the
// sub-accounts and journal-entries modules the call works with (library mode, no questions).
// Everything is freed in reverse order when the frame goes, also when an exception passes.
#include <QDate>
#include <QString>
#include <memory>

#include "accounting/RegistrosHechos.h"

class TDMGeneral;
class TDMSubcuentas;
class TDMAsientos;
class TFicheroEnlace;

class TLlamadaLedgrid {
public:
    // Opens the accounting database from the settings (a failure is shown) and selects the
    // company and year ("Error cambiando empresa: " + reason on failure).
    TLlamadaLedgrid(const QString& empresa, int ejercicio);
    ~TLlamadaLedgrid();
    TLlamadaLedgrid(const TLlamadaLedgrid&) = delete;
    TLlamadaLedgrid& operator=(const TLlamadaLedgrid&) = delete;

    TDMGeneral& General() { return *general_; }
    // Created on first use; the entries module works on the same sub-accounts module.
    TDMSubcuentas& Subcuentas();
    TDMAsientos& Asientos();
    const TFicheroEnlace& Enlace();

    // Selects another year of the same company; the modules are created again, with fresh
    // linking state.
    void CambiaEjercicio(int ejercicio);

private:
    void libera();

    QString empresa_;
    std::unique_ptr<TDMGeneral> general_;
    std::unique_ptr<TDMSubcuentas> subcuentas_;
    std::unique_ptr<TDMAsientos> asientos_;
};

// The company code of an export as text; refused when missing.
QString EmpresaDeTexto(const VelTexto255* empresa);
// A fact date (days since 30 December 1899; 0 or less: none).
QDate FechaDeHecho(double serial);
// Refuses a fact of another kind or record size than the export expects.
void ExigeHecho(const THechoContable* hecho, THechoTipo tipo);
