#pragma once
// Calculated columns of the transport order and the display texts of trip amounts,
// quantities and date-times.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

#include "base/Currency.h"

struct TAjustesEmpresa;

// Street type, street and "Nº " number, each followed by a blank when present.
QString TransDireccionCompleta(const QString& tipoVia, const QString& direccion, const QString& numero);

// Who ships the goods on the order: the customer when the company carries them itself (the trip's
// carrier is the company's own, a setting other than 0), else the company.
struct Cargador {
    QString nombre, direccion, localidad, provincia, cp, telefono, nif;
};
Cargador CargadorOrden(const TAjustesEmpresa& e, int transportista, const Cargador& cliente);

// The seal shown to the customer: the admission seal on exports, else the loading seal.
QString PrecintoCliente(const QString& movimiento, const QString& precinto, const QString& precintoAdmision);

// The loading place with its opening hours after a CR and "Horario: ".
QString DireccionConHorario(const QString& direccion, const QVariant& horario);

// Display of an amount with the company's decimals (negative: 8), thousands separators;
// empty shows 0, or nothing when `vacioEnBlanco`.
QString TextoImporte(const QVariant& valor, int decimales, bool vacioEnBlanco);
// Display of a quantity: up to eight decimals without trailing zeros, thousands separators;
// nothing when empty.
QString TextoCantidadMostrar(const QVariant& valor);
