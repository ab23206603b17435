#pragma once
// Display texts and derived values of issued invoices, their lines and due items: the line
// kinds, source-document references, chargeable weight, increments, list columns, printed
// header fields, payment and due-item texts.
#include <QDate>
#include <QString>
#include <QVariant>

#include "base/Currency.h"

struct TAjustesEmpresa;

// "TRANSPORTE" -> "Transporte" ... any other kind -> "Otros".
QString TextoTipoAlbaran(const QString& tipoAlbaran);
// "2024/A/15", or "2024/15" without series; empty when the number is not above 0.
QString TextoAlbaran(int ano, const QString& serie, int numero);
// The kind's text and the reference; empty when the number is not above 0.
QString TextoOrigen(const QString& tipoAlbaran, int ano, const QString& serie, int numero);
// The larger of the weight and volume × factor (the volume side when the weight is below it).
Currency PesoFacturable(Currency peso, Currency volumen, Currency factor);
// Amount without the trip's increment percentage, four decimals.
Currency PrecioSinIncremento(Currency importe, Currency incremento);
// The first non-empty of the trip line's order, the line's reference, else the trip's order.
QString RefClienteLinea(const QString& ordenLineaViaje, const QString& refLinea, const QString& ordenViaje);

// List columns.
QString TipoVentaNombre(const QVariant& tipoVenta);
int IndicadorIncidencias(int incidencias, int pendientes);

// Printed header fields.
QString AnoDosCifras(int ano);
QString NumeroFormateado(int numero, int digitos);
QString ProvinciaPais(const QString& provincia, const QString& pais);

// "Transferencia a 30 días", or the name alone for term 0.
QString TextoFormaPago(const QString& medio, int plazo);
// "Factura 2024/A/7, vto. 1" ...; "(ninguno)" without a number.
QString TextoVencimiento(const QString& tipo, const QString& ano, const QString& serie, const QString& numero,
                         const QString& codigo);

// The company's printable invoice code.
QString CodigoFactura(const TAjustesEmpresa& e, int ano, const QString& serie, int numero);
