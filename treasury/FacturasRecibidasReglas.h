#pragma once
// Plain rules of received invoices: concept templates of trips and groupages, the header's tax
// brackets and totals from its lines, and the operation date of intra-community issuers.
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <optional>

#include "base/Currency.h"

// Default concept templates, used when the company leaves its own empty.
inline const QString kPlantillaViajeSimple =
    QStringLiteral("Transporte [TRANSPORTE.ANO]/[TRANSPORTE.CODIGO]    [TRANSPORTE.POBCARGA] - [TRANSPORTE.POBDESCARGA] "
                   "ref. [TRANSPORTE.ORDERCLIENTE]");
inline const QString kPlantillaViajeDetallada =
    QStringLiteral("Transporte [TRANSPORTE.ANO]/[TRANSPORTE.CODIGO] - [TRANSPORTELINEA.CONCEPTO]");
inline const QString kPlantillaGrupaje = QStringLiteral("Grupaje [GRUPAJE.ANO]/[GRUPAJE.CODIGO] ref. [GRUPAJE.REFERENCIA]");

struct TConceptoExpandido {
    QString texto;
    QString error;   // empty when every placeholder was found
};

// Rows a template may name, by table ("TRANSPORTE", "TRANSPORTELINEA", "GRUPAJE"); column names
// in upper case.
using TFilasPlantilla = QMap<QString, QVariantMap>;

// Copies the template, replacing each "[TABLE.FIELD]" by the text of that column of the row of
// that table (exact table name; column compared without regard to case). A table that is not
// given adds nothing. A column the row lacks stops the expansion there: the text built so far
// and the error. An unclosed "[" ends the text.
TConceptoExpandido ExpandeConcepto(const QString& plantilla, const TFilasPlantilla& filas);
// A column value as a concept shows it: numbers without trailing zeros and with a decimal comma,
// dates as dd/MM/yyyy (with the time when not midnight).
QString TextoValorPlantilla(const QVariant& v);

// ---- brackets and totals ----

struct TLineaRecibida {
    Currency importe;
    int tipoImpuesto = 0;
    Currency tipoIva;
    bool suplido = false;
    bool deducible = true;
};

struct TCabeceraRecibida {
    Currency descuento, re, retencion;
    bool retencionImpuestosIncluidos = false;
    bool inversionSujetoPasivo = false;
    int decimalesTramos = 2;   // d: DecMostrar when the bases are rounded to it, else DecCalculosIntermedios
};

struct TTramoRecibida {
    Currency subtotal, base, re, iva, tipoIva;
    int tipoImpuesto = 0;
};

struct TTotalesRecibida {
    std::array<std::optional<TTramoRecibida>, 4> tramos;
    Currency totalSuplido, totalDeducible;
    QMap<int, Currency> totalImpuesto;     // TOTALIMPUESTOn by tax type code 1..4
    std::optional<Currency> siiCuotaDeducible;   // empty when all the VAT is deductible
    Currency subtotal, baseImponible, reTotal, ivaTotal, retencionTotal, total;
};

// Brackets in order of first appearance of (tax type, rate); disbursements outside them. A
// fifth pair throws EVelmora. `tiposImpuesto` are the company's tax type codes. With reverse
// charge the VAT is computed but left out of TOTAL.
TTotalesRecibida CalculaTotalesRecibida(const QList<TLineaRecibida>& lineas, const TCabeceraRecibida& cabecera,
                                       const QList<int>& tiposImpuesto);

// ---- operation date of an intra-community issuer ----

// The first day of the month that still counts for the summary declaration of intra-community
// operations on `hoy`: the previous month after the limit day, the one before up to it.
QDate InicioPeriodo349(const QDate& hoy, int diaLimite);
