#pragma once
// The receive-queue steps both connection services run in a company's turn, on a queue table
// with ID, RECEPCION, XML and ESTADO (0 received, 1 classified, 2 linked, 3 expired). Every
// changed row is committed on its own; a step's failure is a warning and the turn goes on.
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <functional>
#include <optional>

#include "db/Transaction.h"
#include "servicehost/IRegistroTurno.h"

namespace db {
class Connection;
}

namespace servicehost {

// Day counts read again before every turn; 0 turns the step off.
struct DiasCola {
    int caducidad = 0;
    int eliminacion = 0;
};

// The text of an error, the database's own message for a database error.
QString TextoError(const std::exception& e);
// Row transactions never wait for a lock held by the main program: the row is retried next cycle.
db::TransactionOptions SinEspera();
// "Empresa " + org + ": "
QString PrefijoEmpresa(const QString& org);
// Regional date-time text of the log lines.
QString FechaHoraRegistro(const QDateTime& d);
// The IDs a step takes, read and committed before the rows are worked one by one; `org`, when
// given, is bound to :ORG.
QList<int> IdsDe(db::Connection& conexion, const QString& sql, const QString& org = {});

// Keys of the messages a queue took from its peer (table MENSAJESPUERTO, by queue table and the
// peer's identifier). A message is stored in the transaction that takes its key, so it is
// stored once whoever stores it, and its key outlives the purge of its row.
enum class EstadoMensaje { Nuevo, Guardado, Descartado };
// A message's state; a queue row stored under the identifier before keys were kept counts as
// stored (and gets its key).
EstadoMensaje EstadoDeMensaje(db::Connection& conexion, const QString& cola, const QString& id);
// The peer lists these messages now.
void MarcaVistos(db::Connection& conexion, const QString& cola, const QStringList& ids);
// Takes the message's key and has `inserta` write its row, in one no-wait transaction; false,
// with nothing written, when the message is stored already (also by another process at the
// same moment).
bool GuardaConClave(db::Connection& conexion, const QString& cola, const QString& id,
                    const std::function<void(db::Transaction&)>& inserta);
// The peer answered a download of the message of company `empresa` with a failure: its reason
// is kept and, with `cuenta` (the answer was about the message), counted. True when this is the
// `maximo`-th counted failure in a row: the message is left aside from now on
// (EstadoMensaje::Descartado), until the office asks for it again from the received-messages
// window (DESCARTADO back to 0, FALLOS to 0: TdmPortic::VuelveAPedir).
bool AnotaFallo(db::Connection& conexion, const QString& cola, const QString& id, int empresa, const QString& motivo,
                bool cuenta, int maximo);
// The messages of a company that failed and are neither stored nor left aside: a turn asks for
// each of them by itself, listed by the peer or not. Keys kept before companies were (no
// company) become this company's.
QStringList PorPedir(db::Connection& conexion, const QString& cola, int empresa);
// In the purge: keys of stored messages the peer has not listed since `hasta` and whose row is
// gone. The key of a message never stored stays: it is all that is left of it.
void OlvidaClaves(db::Transaction& t, const QString& cola, const QDateTime& hasta);

// Deletes what is older than `dias` days in one transaction; `borra` runs the deletes.
void EliminaMensajesAntiguos(db::Connection& conexion, IRegistroTurno& log, const QString& prefijo, int dias,
                             const std::function<void(db::Transaction&, const QDateTime& hasta)>& borra);

// Marks rows in state 0 or 1 older than `dias` days as expired (3), each with its own line;
// `condicion`, when given, is an SQL condition on the rows (":ORG" bound to `org`).
void CaducaMensajes(db::Connection& conexion, IRegistroTurno& log, const QString& prefijo, const QString& tabla,
                    const QString& condicion, const QString& org, int dias);

// Column values a classification writes, in order.
using ColumnasCola = QList<QPair<QString, QVariant>>;

// Classifies every row in state 0: its columns written and state 1; a row that cannot be
// classified stays and is reported.
void ProcesaMensajesRecibidos(db::Connection& conexion, IRegistroTurno& log, const QString& prefijo, const QString& tabla,
                              const std::function<ColumnasCola(const QString& xml)>& clasifica);

// The trip a queue row is linked to.
struct ViajeCola {
    int empresa = 0, ano = 0, codigo = 0;
};

// Links a classified row (state 1) to its trip and sets state 2 in `t`; false when the row was
// taken meanwhile.
bool MarcaEnlazado(db::Transaction& t, const QString& tabla, int id, const ViajeCola& viaje);

// A linking step: the rows it takes and its lines.
struct EnlaceCola {
    QString tabla;
    QString condicion;                 // rows to link; ":ORG" is `org` when given
    std::optional<QString> org;
    QString nombre;                    // the message kind in the row lines
    QString inicio, fin, error;        // the step's first and last lines, the step failure's start
    bool sinViajeEsTraza = false;      // "No se ha encontrado un viaje" is written as a trace
};

// Maps a row's message onto its trip in `t` and returns the trip with the line to write (after
// the prefix); nothing leaves the row for a later turn.
using EnlazaFila = std::function<std::optional<ViajeCola>(db::Transaction& t, int id, const QString& xml, QString& linea)>;

// Links every row the step selects, each in its own no-wait transaction that commits the row's
// state with the trip's changes or neither; a row that cannot be linked is reported and stays.
void EnlazaMensajes(db::Connection& conexion, IRegistroTurno& log, const QString& prefijo, const EnlaceCola& paso,
                    const EnlazaFila& enlaza);

} // namespace servicehost
