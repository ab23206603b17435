#pragma once
// Shared routines of the library: sub-account utility codes, VAT kinds, completion of a typed
// sub-account code, names and balances read from the accounting database.
#include <QDate>
#include <QString>

#include "base/Currency.h"

class TDMGeneral;

enum class TSubctaUtilidad {
    suIVARepercutido, suIVASoportado, suRecEqRepercutido, suRecEqSoportado, suClienteContado,
    suGastosFinancieros, suSuplidosFacturados, suPerdidasYGanancias, suIVAOtrosSoportado, suIVAOtrosRepercutido
};
enum class TTipoIVA { tiRepercutido, tiSoportado, tiOtrosRepercutido, tiOtrosSoportado };

TSubctaUtilidad UtilidadDeCodigo(const QString& codigo);
QString TextoUtilidad(TSubctaUtilidad utilidad);
QString CodigoUtilidad(TSubctaUtilidad utilidad);
QString DescripcionUtilidad(const QString& codigo); // never throws
QString CodigoTipoIVA(TTipoIVA tipo);

// The typed code with the decimal separator standing for the zeros up to the breakdown level.
QString CompletaSubcuenta(const QString& codigo, int nivelDesglose);
QString CompletaSubcuenta(const QString& codigo, int nivelDesglose, QChar separador);
bool EsSubcuentaCompleta(const QString& codigo, int nivelDesglose);

QString NombreTipoOperacion(TDMGeneral& general, const QString& codigo);
QString DescripcionDeSubcuenta(TDMGeneral& general, const QString& codigo);
Currency SumaDebeSubcuenta(TDMGeneral& general, const QString& codigo, bool sinCierres, const QDate& fecha);
Currency SumaHaberSubcuenta(TDMGeneral& general, const QString& codigo, bool sinCierres, const QDate& fecha);
