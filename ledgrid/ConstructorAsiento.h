#pragma once
// What every posting export shares: opening the entry (new, or an existing one rewritten),
// appending lines with their document, origin key and reference, exact tax amounts, and the
// rounding of the company.
#include <QDate>
#include <QString>
#include <optional>

#include "accounting/RegistrosHechos.h"
#include "base/Currency.h"

class TLlamadaLedgrid;
class TDMAsientos;

// A sum of amounts and percentages of amounts, kept exact (units of 10^-10) and taken to four
// decimals, ties to even, only when it is read.
class SumaExacta {
public:
    SumaExacta& mas(Currency importe);
    SumaExacta& menos(Currency importe);
    // + base × tanto / 100
    SumaExacta& masPorcentaje(Currency base, Currency tanto);
    SumaExacta& menosPorcentaje(Currency base, Currency tanto);
    Currency valor() const;

private:
    __int128 v_ = 0;
};

class ConstructorAsiento {
public:
    ConstructorAsiento(TLlamadaLedgrid& llamada, const QString& procedeDe);

    // A new entry when `codigo` < 1; otherwise the entry with that code in the selected year,
    // with its unfinished mark cleared and its lines deleted.
    void Abre(int codigo);
    // Incluir347, date and fiscal date (the date when the fiscal date is missing).
    void Cabecera(bool incluir347, const QDate& fecha, const QDate& fechaFiscal = QDate());

    QString documento;
    QString referencia;

    // Appends and posts a line; answers its code. A non-empty `tipoOperacion` replaces the
    // one the sub-account gave; `recargo` wraps the concept as a surcharge line's.
    int Debe(const QString& subcuenta, Currency importe, const QString& tipoOperacion = QString(), bool recargo = false,
             const std::optional<QString>& concepto = std::nullopt);
    int Haber(const QString& subcuenta, Currency importe, const QString& tipoOperacion = QString(), bool recargo = false,
              const std::optional<QString>& concepto = std::nullopt);

    // The company's rounding of amounts (decimals of the configuration, halves away from zero).
    Currency R(Currency importe) const;
    Currency R(const SumaExacta& suma) const { return R(suma.valor()); }
    // The withholding sub-account of a kind.
    QString SubcuentaRetencion(uint8_t tipoRetencion) const;
    int NivelDesglose() const;
    QString Completa(const QString& codigo) const;

    int Guarda();
    TDMAsientos& Asientos() { return asientos_; }

private:
    int linea(bool debe, const QString& subcuenta, Currency importe, const QString& tipo, bool recargo,
              const std::optional<QString>& concepto);

    TLlamadaLedgrid& llamada_;
    TDMAsientos& asientos_;
    QString procedeDe_;
};

// "Contado" and other texts cut into a fact's Text255.
void EscribeEnHecho(VelTexto255& campo, const QString& texto);
