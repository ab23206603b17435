#pragma once
// One company's turn of the Valencia connection service on its open transport database: login
// when no session ticket is held, the list of incoming messages and their download into the
// receive queue, the queue steps (purge, expiry, classification, sending of the outbox,
// linking of acknowledgements and follow-up messages to trips) and the close of the session.
// Every changed queue row is committed on its own; a linked row and the trip's changes are
// committed together.
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QString>

#include "servicehost/ColaMensajes.h"
#include "servicehost/IRegistroTurno.h"
#include "vlclink/ciclo/ClienteValencia.h"

namespace db {
class Connection;
}
class tDNdataSet;

namespace vlclink {

// Where the turn's log lines go.
using IRegistroValencia = servicehost::IRegistroTurno;

// The settings of one configured company.
struct EmpresaValencia {
    QString wsUserLogin;
    QString wsPassword;
    QString wsOrganizationCode;   // the company's Valencia code (EMPRESAS.VPPCSCODE)
    bool wsTest = false;
    QString base;                 // services folder; empty: the production or test one by wsTest
    QString ficheroCA;            // extra trusted certificates (PEM); empty: the system's
};

// Day counts read again before every turn; 0 turns the step off.
using DiasColaValencia = servicehost::DiasCola;

// The services folder a company uses.
QString URLBaseValencia(const EmpresaValencia& empresa);

// Resident memory of the process in bytes (0 when the system does not say).
qint64 MemoriaProceso();
// "Memoria inicial: A  |  Memoria final: B  |  Diferencia: B-A"
QString LineaMemoria(qint64 inicial, qint64 final);
// Every table of a DataSet answer: name, row count, each row's fields one a line; the values of
// the fields named in `ocultos` are left out.
QString VolcadoDataSet(const tDNdataSet& ds, const QStringList& ocultos = {});

// How long an upload may still be on its way (a call's deadline and a margin): a row whose
// upload began longer ago and that the peer does not hold is uploaded again.
inline constexpr qint64 kEsperaConciliacionMs = 180000;

class CicloValencia {
public:
    explicit CicloValencia(IRegistroValencia& registro);

    // A company's turn on its open database. `ticket` is the company's session ticket: empty
    // logs in; it is empty again at the end, the session closed, also after a failure. Errors
    // never escape: the turn's failure is written as a warning with the last exchange, masked.
    void Turno(db::Connection& conexion, const EmpresaValencia& empresa, QString& ticket, const DiasColaValencia& dias);

    // The queue steps on their own.
    // Appends a downloaded message in state 0 and commits, with its key (the MessageGUID it was
    // listed under); false when it is or was stored, also by another process at that moment. A
    // row stored with the same text before keys were kept takes the key instead. Without a
    // GUID, false when the same text is stored.
    static bool GuardaMensajeRecibido(db::Connection& conexion, const QString& guid, const QString& xml);
    static bool GuardaMensajeRecibido(db::Connection& conexion, const QString& xml);
    void EliminaMensajesAntiguos(db::Connection& conexion, const QString& org, int dias);
    void CaducaMensajes(db::Connection& conexion, const QString& org, int dias);
    void ProcesaMensajesRecibidos(db::Connection& conexion, const QString& org);
    // Uploads the company's queued messages, the attempt committed before each upload. Rows
    // whose upload was begun and never seen accepted are looked for first among the messages
    // the peer holds from the company (listed with In = Out): found, they are marked sent;
    // missing and begun longer ago than kEsperaConciliacionMs, they are uploaded again.
    void EnviaMensajes(db::Connection& conexion, const QString& org, ClienteValencia& cliente, const QString& ticket);
    void Concilia(db::Connection& conexion, const QString& org, ClienteValencia& cliente, const QString& ticket);
    void EnlazaACK(db::Connection& conexion, const QString& org);
    void EnlazaDUTNoOriginales(db::Connection& conexion, const QString& org);
    void EnlazaOE(db::Connection& conexion, const QString& org);
    void EnlazaOA(db::Connection& conexion, const QString& org);

private:
    enum class Enlace { Ack, Dut, Oe, Oa };
    void enlaza(db::Connection& conexion, const QString& org, Enlace tipo);
    void descarga(db::Connection& conexion, const EmpresaValencia& empresa, ClienteValencia& cliente, QString& ticket);
    void interrumpeDescarga(const QString& prefijo, const QString& motivo);

    IRegistroValencia& log_;
    // Per company, the messages a failed exchange ended the downloads at, in that order: they
    // are downloaded after the others, so one the peer always fails on holds none back.
    QHash<QString, QStringList> alFinal_;
};

} // namespace vlclink
