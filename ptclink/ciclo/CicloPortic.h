#pragma once
// One company's turn of the Portic connection service on its open transport database:
// authentication when no ticket is held for the company, download of the pending messages into
// the receive queue, then the queue steps (purge, expiry, classification) and the linking of
// acknowledgements and amendments to trips. Every changed queue row is committed on its own;
// a linked row and the trip's changes are committed together.
#include "ptclink/ciclo/ClientePortic.h"
#include "servicehost/ColaMensajes.h"
#include "servicehost/IRegistroTurno.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace ptclink {

// Where the turn's log lines go.
using IRegistroPortic = servicehost::IRegistroTurno;

// The settings of one configured company.
struct EmpresaPortic {
    QString wsUserLogin;
    QString wsPassword;
    QString wsOrganizationCode;   // country code and tax number
    bool wsTest = false;
    bool wsInvertirAE = false;
    int bdCodigoEmpresa = 1;      // its EMPRESAS row
    QString url;                  // endpoint; empty: the production or test one by wsTest
    QString ficheroCA;            // extra trusted certificates (PEM); empty: the system's
};

// Day counts read again before every turn; 0 turns the step off.
using DiasCola = servicehost::DiasCola;

// Endpoints of the Portic service.
QString URLServicioWeb(const EmpresaPortic& empresa);

// Regional date-time text of the log lines.
using servicehost::FechaHoraRegistro;

// Cycles in a row the peer may answer a message with a failure about that very message (an error
// status, a fault naming it, a payload that is not Base64 or not XML) before it is left aside:
// logged once, no longer asked for, so it no longer holds back the reception date; the
// received-messages window shows it and asks for it again. A failure of the exchange itself (no
// answer, an HTTP error, a time-out) ends the download and counts against no message.
inline constexpr int kIntentosMensaje = 3;

class CicloPortic {
public:
    explicit CicloPortic(IRegistroPortic& registro);

    // A company's turn on its open database (steps after the connection). Errors never escape:
    // whatever the steps do not handle themselves is written as a warning and the company's
    // ticket is dropped.
    void Turno(db::Connection& conexion, const EmpresaPortic& empresa, const DiasCola& dias);

    // The ticket held for a company (empty: none).
    QString Ticket(const EmpresaPortic& empresa) const;
    void OlvidaTickets() { tickets_.clear(); }
    void OlvidaTicket(const EmpresaPortic& empresa);

    // The steps on their own, for a host that runs them apart.
    bool Autentica(const EmpresaPortic& empresa);
    void Descarga(db::Connection& conexion, const EmpresaPortic& empresa);
    void EliminaMensajesAntiguos(db::Connection& conexion, const EmpresaPortic& empresa, int dias);
    void CaducaMensajes(db::Connection& conexion, const EmpresaPortic& empresa, int dias);
    void ProcesaMensajesRecibidos(db::Connection& conexion, const EmpresaPortic& empresa);
    void EnlazaAPERAK(db::Connection& conexion, const EmpresaPortic& empresa);
    void EnlazaIFTMINNoOriginales(db::Connection& conexion, const EmpresaPortic& empresa);

    // The company's reception date (1 January 2019 when it has none) and its update.
    static QDateTime LeeFechaRecepcion(db::Connection& conexion, int empresa);
    static void GuardaFechaRecepcion(db::Connection& conexion, int empresa, const QDateTime& fecha);
    // Appends a downloaded message in state 0 and commits, with its key; false when a message
    // with the same identifier is or was stored, also by another process at that moment (an
    // empty identifier is always stored).
    static bool GuardaMensajeRecibido(db::Connection& conexion, const QString& identificador, const QString& xml);
    // Why a downloaded text is not an XML document the queue can read; empty when it is one.
    static QString ProblemaXML(const QString& xml);

private:
    enum class Enlace { Aperak, Iftmin };
    void enlaza(db::Connection& conexion, const EmpresaPortic& empresa, Enlace tipo);
    static QString clave(const EmpresaPortic& empresa);

    IRegistroPortic& log_;
    QHash<QString, QString> tickets_;
    // Per company, the messages a failed exchange ended the download at, in that order: they
    // are asked for after the others, so one the peer always fails on holds none back.
    QHash<QString, QStringList> alFinal_;
};

} // namespace ptclink
