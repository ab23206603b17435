#pragma once
// The simplified-invoice receipt of a small ESC/POS printer on a serial port: 42 columns,
// Windows-1252 text (the euro sign is byte 0x80), CR LF line ends.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include "base/Currency.h"

struct TLineaTicket {
    QVariant unidades;   // as stored (eight decimals)
    QString concepto;
    Currency importe;
};

struct TDatosTicket {
    QString empresa, cif, telefono, direccion;
    QDate fecha;
    int ano = 0;
    int numero = 0;
    QList<TLineaTicket> lineas;
    QList<Currency> tiposIVA;   // rates of the invoice's brackets, in bracket order
    Currency base, iva, total;
};

// "#.#0": two decimals with a comma, no thousands separator, no digit before the comma below 1.
QString ImporteTicket(Currency importe);
// A quantity as "#,##0.########".
QString CantidadTicket(const QVariant& unidades);
// "IVA 21%: ", "IVA 21%/10%: " ... from the invoice's own rates.
QString EtiquetaIVATicket(const QList<Currency>& tipos);
// The receipt's bytes. Characters without a Windows-1252 byte print as "?".
QByteArray ComponeTicket(const TDatosTicket& datos);
// Writes the bytes to the device (a terminal is put in raw mode first); the device is closed
// whatever happens. Throws EVelmora naming the device when it cannot be opened or written.
void EnviaTicket(const QString& dispositivo, const QByteArray& bytes);
// The receipt printer's device: the user's setting "PuertoTicket" under "Facturacion", else
// the fourth serial port.
QString PuertoTicket();
