#pragma once
// Status messages (IFTSTA) of a trip to the customer that ordered it by EDI: the sending is
// numbered from the company's counter, written into the company's outgoing EDI folder and
// recorded in EDIENVIOS.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include "base/Reloj.h"

namespace db {
class RecordSet;
}
class TContextoSesion;

// The statuses offered, in order, with their codes: 321, 6, 7, 21, 253.
QStringList TiposEnvioEDI();
int CodigoTipoEnvioEDI(int indice);
// The index of a status code; -1 when the code is not one of them.
int IndiceTipoEnvioEDI(int codigo);

struct TEnvioEDI {
    QString origen, destino, icr, idControl, idMensaje, codigoEnviador, codigoReceptor, sidOriginal;
    int tipo = -1;  // index in TiposEnvioEDI
    // The sending's row.
    int empresa = 0, ano = 0, codigo = 0;
    QDate fechaEnvio;
    QTime horaEnvio;
};

class TEnviosEDIViaje {
public:
    // The trip's row and its lines (as the trips module holds them).
    TEnviosEDIViaje(TContextoSesion& sesion, const db::RecordSet& viaje, const db::RecordSet& lineas);

    // A new sending: the next number of the company's counter (committed at once, never given
    // back) and the trip's mailboxes, codes and references.
    TEnvioEDI Nuevo(const QDateTime& ahora = reloj::ahora());

    enum class Resultado { Enviado, Refusado, RefusadoCerrar };
    // Checks the fields, writes the interchange into the company's "salida" folder and records
    // the sending; the file stays only when its row was committed. `aviso` gets the notice of a
    // refusal; `texto` the interchange written. Write and database failures throw.
    Resultado Envia(const TEnvioEDI& envio, QString& aviso, QString& texto,
                    const QDateTime& ahora = reloj::ahora());

    // Folder and name of a sending's file.
    QString Fichero(const TEnvioEDI& envio) const;

private:
    TContextoSesion* sesion_;
    const db::RecordSet* viaje_;
    const db::RecordSet* lineas_;
};
