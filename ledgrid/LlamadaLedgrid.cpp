/*
 * Connects and selects the company first, then builds the modules only when asked: the entries or
 * the link file bring in the sub-accounts module. Both modules work on the one connection, so a
 * change of year frees them before selecting again, and references taken earlier must not be used
 * afterwards. The free functions check the raw values of a C call.
 */
#include "ledgrid/LlamadaLedgrid.h"

#include <cmath>

#include "accounting/HechoContable.h"
#include "base/Excepciones.h"
#include "ledgrid/DModAsientos.h"
#include "ledgrid/DModEmpresas.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/DModSubcuentas.h"
#include "ledgrid/FicheroEnlace.h"

TLlamadaLedgrid::TLlamadaLedgrid(const QString& empresa, int ejercicio)
    : empresa_(empresa), general_(std::make_unique<TDMGeneral>(true))
{
    general_->exigeConexion();
    TDMEmpresas(*general_).CambiaEmpresa(empresa_, QString::number(ejercicio));
}

TLlamadaLedgrid::~TLlamadaLedgrid() { libera(); }

void TLlamadaLedgrid::libera()
{
    // The entries module goes first because it was given a pointer to the sub-accounts module.
    asientos_.reset();
    subcuentas_.reset();
}

TDMSubcuentas& TLlamadaLedgrid::Subcuentas()
{
    if (!subcuentas_) {
        subcuentas_ = std::make_unique<TDMSubcuentas>(*general_);
        subcuentas_->NoMensajes = true;
    }
    return *subcuentas_;
}

TDMAsientos& TLlamadaLedgrid::Asientos()
{
    if (!asientos_) {
        TDMSubcuentas& s = Subcuentas();
        asientos_ = std::make_unique<TDMAsientos>(*general_);
        asientos_->Ledgrid = true;
        asientos_->NoMensajes = true;
        asientos_->SetDLLDMSubcuentas(&s);
    }
    return *asientos_;
}

const TFicheroEnlace& TLlamadaLedgrid::Enlace() { return Subcuentas().Enlace(); }

void TLlamadaLedgrid::CambiaEjercicio(int ejercicio)
{
    libera();
    TDMEmpresas(*general_).CambiaEmpresa(empresa_, QString::number(ejercicio));
}

QString EmpresaDeTexto(const VelTexto255* empresa)
{
    if (!empresa) throw EVelmora(QStringLiteral("No se ha indicado la empresa."));
    return LeeTexto255(*empresa);
}

QDate FechaDeHecho(double serial)
{
    // Written as !(serial > 0) so that NaN is refused too. The upper limit is 31 December 9999;
    // 45292.75 gives 1 January 2024, its time of day dropped.
    if (!(serial > 0) || !std::isfinite(serial) || serial > 2958465) return QDate();
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(serial));
}

void ExigeHecho(const THechoContable* hecho, THechoTipo tipo)
{
    if (!hecho) throw EVelmora(QStringLiteral("No se ha indicado el hecho contable."));
    // Kind and size must both match, so a record of the right kind but another layout size is
    // refused.
    if (hecho->Tipo != static_cast<uint32_t>(tipo) || hecho->Tamano != TamanoHecho(tipo))
        throw EVelmora(QStringLiteral("El hecho contable no es un %1 (tipo %2, tamaño %3).")
                           .arg(NombreClaseHecho(tipo)).arg(hecho->Tipo).arg(hecho->Tamano));
}
