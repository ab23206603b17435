/*
 * Runs one turn of message exchange with the Valenciaport web service for a company. Turno opens a
 * session if needed, downloads the messages not stored yet, then purges, expires, classifies,
 * sends and links through the database, and closes the session. Received rows are stored raw, get
 * their columns from clasifica and are then tied to a trip by enlaza. Outgoing rows carry a mark
 * of an upload begun, which Concilia uses to settle attempts whose result is unknown before
 * EnviaMensajes sends more. Most failures are logged and end only the message or step concerned.
 */
#include "vlclink/ciclo/CicloValencia.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "portmessages/ValenciaportACK.h"
#include "portmessages/ValenciaportDUT.h"
#include "portmessages/ValenciaportOA.h"
#include "portmessages/ValenciaportOE.h"
#include "portmessages/ValenciaportUtil.h"
#include "servicehost/ColaMensajes.h"
#include "servicehost/Parada.h"
#include "trips/ValenciaportViaje.h"
#include "base/Excepciones.h"
#include "vlclink/DataDocBuilder.h"

#include <QFile>
#include <QTimeZone>
#include <algorithm>
#include <QVariant>
#include <unistd.h>
#include "base/Reloj.h"

namespace vlclink {

namespace {

using servicehost::IdsDe;
using servicehost::SinEspera;
using servicehost::TextoError;

// Serves as the queue name in the servicehost calls; the SQL in this code writes the same name
// out.
const QString kCola = QStringLiteral("VALENCIAPORTRECIBIDO");
// Received rows a company's purge and expiry take: its own, and those no company of the
// database can take (not classified, or for a recipient no company has as its code).
const QString kDeLaEmpresa = QStringLiteral(
    "R.HEADERRECIPIENT = :ORG OR R.HEADERRECIPIENT IS NULL OR NOT EXISTS "
    "(SELECT 1 FROM EMPRESAS E WHERE E.VPPCSCODE = R.HEADERRECIPIENT)");

QString prefijo(const QString& org)
{
    return servicehost::PrefijoEmpresa(org);
}

// A message's value as a column value; dates as the wall-clock time written in the message.
QVariant columna(const TValenciaportMensaje& m, const char* propiedad)
{
    // The property is looked up by name at run time, so a misspelt name in the lists below is not
    // caught by the compiler.
    const ValorPropiedad v = m.Valor(QString::fromLatin1(propiedad));
    return std::visit(
        [](const auto& x) -> QVariant {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, QDateTime>) {
                // A date the message does not really carry becomes a null that still has the
                // date-time type.
                if (!ValenciaportUtil::FechaPositiva(x)) return QVariant(QMetaType(QMetaType::QDateTime));
                // Rebuilding from date and time drops the offset without converting: 10:00 at
                // +02:00 is stored as 10:00 on any machine.
                return QDateTime(x.date(), x.time());
            } else if constexpr (std::is_same_v<T, Currency>) {
                return QVariant::fromValue(x);
            } else {
                return QVariant(x);
            }
        },
        v);
}

using Columnas = servicehost::ColumnasCola;

// Each pair is a column and the message property that fills it. Pairs are appended without looking
// for duplicates, so a caller must not name a column twice.
void anade(Columnas& c, const TValenciaportMensaje& m, std::initializer_list<std::pair<const char*, const char*>> pares)
{
    for (const auto& [col, prop] : pares) c.append({QString::fromLatin1(col), columna(m, prop)});
}

// The columns that transport documents, release orders and acceptance orders share. The document
// numbers are left to clasifica, because each kind takes them from another property.
void comunesOrden(Columnas& c, const TValenciaportMensaje& m)
{
    anade(c, m, {{"BOOKINGNUMBER", "BookingNumber"},
                 {"CLOSINGTIME", "ClosingTimeValidDate"},
                 {"BLNUMBER", "BLNumber"},
                 {"CONTAINERPROVIDERPCSCODE", "ContainerProvider_PCSCode"},
                 {"CONTAINERPROVIDERNAME", "ContainerProvider_Name"},
                 {"CONTAINERPROVIDERREFERENCE", "ContainerProvider_DocumentReference"},
                 {"LOGISTICSOPERATORPCSCODE", "LogisticsOperator_PCSCode"},
                 {"LOGISTICSOPERATORNAME", "LogisticsOperator_Name"},
                 {"FORWARDERFILENUMBER", "ForwarderFileNumber"},
                 {"CONTAINER1ITEMNUMBER", "Container1_ItemNumber"},
                 {"CONTAINER1PLATENUMBER", "Container1_PlateNumber"},
                 {"CONTAINER1ISOTYPE", "Container1_ISOType"}});
}

// The columns of a received message by its kind; a message that cannot be classified raises.
Columnas clasifica(const QString& xml)
{
    // Parsed first as a general message, just to learn the root name and the common header; each
    // branch below parses the text again as its own kind.
    const auto base = TValenciaportMensaje::CreateXML(xml);
    const QString raiz = base->NombreRaiz();
    Columnas c;
    c.append({QStringLiteral("TIPO"), raiz});
    anade(c, *base, {{"HEADERSENDER", "Header_SenderIdentification"},
                     {"HEADERRECIPIENT", "Header_RecipientIdentification"},
                     {"HEADERNUMBER", "Header_Number"},
                     {"HEADERDATEANDTIME", "Header_DateAndTime"}});
    if (raiz == QLatin1String("UnifiedInlandTransportDocument")) {
        const auto m = TValenciaportDUT::CreateXML(xml);
        anade(c, *m, {{"HEADERTYPE", "Header_Type"},
                      {"HEADERFUNCTION", "Header_Function"},
                      {"PCSDOCUMENTNUMBER", "PCSDocumentNumber"}});
        comunesOrden(c, *m);
        anade(c, *m, {{"RELEASEPCSDOCUMENTNUMBER", "Release_PCSDocumentNumber"},
                      {"OELOCATORCODE", "Release_LocatorCode"},
                      {"ACCEPTANCEPCSDOCUMENTNUMBER", "Acceptance_PCSDocumentNumber"},
                      {"OALOCATORCODE", "Acceptance_LocatorCode"},
                      {"LOADINGUNLOADINGCITY", "Container1_LoadingUnloading1_City"},
                      {"LOADINGUNLOADINGDATEANDTIME", "Container1_LoadingUnloading1_DateAndTimeContracting"}});
    } else if (raiz == QLatin1String("ReleaseOrder")) {
        const auto m = TValenciaportOE::CreateXML(xml);
        // The release number goes into PCSDOCUMENTNUMBER as well as its own column, because enlaza
        // searches received rows by PCSDOCUMENTNUMBER for both release and acceptance orders.
        anade(c, *m, {{"HEADERFUNCTION", "Header_Function"}, {"PCSDOCUMENTNUMBER", "Release_PCSDocumentNumber"}});
        comunesOrden(c, *m);
        anade(c, *m, {{"RELEASEPCSDOCUMENTNUMBER", "Release_PCSDocumentNumber"}, {"OELOCATORCODE", "Release_LocatorCode"}});
    } else if (raiz == QLatin1String("AcceptanceOrder")) {
        const auto m = TValenciaportOA::CreateXML(xml);
        // Here PCSDOCUMENTNUMBER is the acceptance number. The release order it belongs to is not
        // stored as a column; enlaza reads that from the XML again.
        anade(c, *m, {{"HEADERFUNCTION", "Header_Function"}, {"PCSDOCUMENTNUMBER", "Acceptance_PCSDocumentNumber"}});
        comunesOrden(c, *m);
        anade(c, *m, {{"ACCEPTANCEPCSDOCUMENTNUMBER", "Acceptance_PCSDocumentNumber"}, {"OALOCATORCODE", "Acceptance_LocatorCode"}});
    } else if (raiz == QLatin1String("Acknowledgment")) {
        const auto m = TValenciaportACK::CreateXML(xml);
        // The document number and the container item are the pair by which enlaza looks for the
        // trip of an acknowledgment.
        anade(c, *m, {{"HEADERFUNCTION", "Header_Function"},
                      {"PCSDOCUMENTNUMBER", "PCSDocumentNumber"},
                      {"CONTAINER1ITEMNUMBER", "Container1_ItemNumber"}});
    } else if (raiz == QLatin1String("InlandTransportDetails")) {
        throw EVelmora(QStringLiteral("Mensaje de tipo ") + raiz + QStringLiteral(", desconocido."));
    } else {
        ValenciaportUtil::StringToTipoMensaje(raiz);   // raises "Tipo de mensaje desconocido."
        // Reached only if the call above returns, so that no unknown root leaves this function
        // with a set of columns.
        throw EVelmora(QStringLiteral("Tipo de mensaje desconocido."));
    }
    return c;
}

using Viaje = servicehost::ViajeCola;

} // namespace

QString URLBaseValencia(const EmpresaValencia& empresa)
{
    QString b = empresa.base;
    // A base address set for the company wins over the test flag, which only chooses between the
    // two defaults.
    if (b.isEmpty()) b = QLatin1String(empresa.wsTest ? kBasePruebas : kBaseProduccion);
    // Ends with exactly the slash that a relative path needs: "host/ws" becomes "host/ws/", and an
    // address that already has one is unchanged.
    if (!b.endsWith(QLatin1Char('/'))) b += QLatin1Char('/');
    return b;
}

// Resident memory in bytes, or 0 when it cannot be read. The second field of statm counts pages:
// 2560 pages of 4096 bytes give 10485760.
qint64 MemoriaProceso()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> campos = f.readAll().simplified().split(' ');
    if (campos.size() < 2) return 0;
    return campos[1].toLongLong() * sysconf(_SC_PAGESIZE);
}

// The difference is final minus initial, so it is negative when the process has shrunk.
QString LineaMemoria(qint64 inicial, qint64 final)
{
    return QStringLiteral("Memoria inicial: %1  |  Memoria final: %2  |  Diferencia: %3").arg(inicial).arg(final).arg(final - inicial);
}

QString VolcadoDataSet(const tDNdataSet& ds, const QStringList& ocultos)
{
    QString r;
    for (int i = 0; i < ds.TableCount(); ++i) {
        tDNdataSetTable* t = ds.GetDataTable(i);
        r += t->Name() + QStringLiteral(" (%1 registros):\r").arg(t->RecordCount());
        // Moves the table's own cursor and leaves it at the end, so a caller that reads the table
        // afterwards has to call First again, as Turno does.
        for (t->First(); !t->Eof(); t->Next()) {
            for (int f = 0; f < t->FieldCount(); ++f) {
                const QString nombre = t->FieldDef(f).name;
                r += nombre + QLatin1Char('=');
                // A hidden column keeps its name in the dump and loses only its value. Turno uses
                // this to keep the session ticket out of the login trace.
                if (!ocultos.contains(nombre, Qt::CaseInsensitive)) r += t->AsString(nombre);
                r += QLatin1Char('\r');
            }
        }
        r += QLatin1Char('\r');
    }
    return r;
}

CicloValencia::CicloValencia(IRegistroValencia& registro)
    : log_(registro)
{
}

// The ticket is the caller's variable: a ticket passed in skips the login, and it is empty again
// on return, whether the turn went well or failed with a standard exception. Such an exception is
// logged and not passed on, so the caller can go on with another company.
void CicloValencia::Turno(db::Connection& conexion, const EmpresaValencia& empresa, QString& ticket, const DiasColaValencia& dias)
{
    const QString& org = empresa.wsOrganizationCode;
    const QString p = prefijo(org);
    ClienteValencia cliente({URLBaseValencia(empresa), empresa.ficheroCA});
    // Filled only by invoca. When the turn fails elsewhere, the two traces in the outer handler
    // show them empty.
    QString peticionFallida, respuestaFallida;
    // Login and ListMessages failures: the error, then the turn's failure with the exchange.
    const auto invoca = [&](const auto& llamada) {
        try {
            return llamada();
        } catch (const std::exception& e) {
            // Copied at once, since the client keeps just its latest exchange. The exception then
            // goes on to the outer handler, which logs the copies.
            peticionFallida = cliente.UltimaPeticion();
            respuestaFallida = cliente.UltimaRespuesta();
            log_.Error(QStringLiteral("Ha ocurrido un error invocando al webservice:\r\n") + TextoError(e));
            throw;
        }
    };
    try {
        const qint64 c = MemoriaProceso();
        if (ticket.isEmpty()) {
            log_.Traza(p + QStringLiteral("Intentando login a Valenciaport..."));
            const auto ds = invoca([&] { return cliente.Login(empresa.wsUserLogin, empresa.wsPassword, org); });
            log_.Traza(p + QStringLiteral("Datos recibidos de Login: \r\r") + VolcadoDataSet(*ds, {QStringLiteral("TicketGUID")}));
            tDNdataSetTable* sesion = ds->GetDataTable(QStringLiteral("UserSession"));
            // The table pointer is tested before it is used; a missing table, an empty one and one
            // without the ticket column all count as a failed login.
            if (ds->TableCount() == 0 || !sesion || sesion->RecordCount() == 0 || sesion->FieldIndex(QStringLiteral("TicketGUID")) < 0)
                throw ErrorValencia(QStringLiteral("No se han devuelto datos correctos al hacer login."));
            // The dump above has left the cursor on the end, so the table is rewound before the
            // ticket is read.
            sesion->First();
            ticket = sesion->AsString(QStringLiteral("TicketGUID"));
            if (ticket.isEmpty()) throw ErrorValencia(QStringLiteral("No se han devuelto datos correctos al hacer login."));
            log_.Traza(p + QStringLiteral("LOGIN: ") + LineaMemoria(c, MemoriaProceso()));
        }

        const qint64 f = MemoriaProceso();
        {
            const auto ds = invoca([&] { return cliente.ListMessages(MessageStates::All, MessageDirection::In_, ticket); });
            log_.Traza(p + QStringLiteral("Datos recibidos de ListMessages: \r\r") + VolcadoDataSet(*ds));
            if (ds->TableCount() == 0)
                throw ErrorValencia(QStringLiteral("No se han devuelto datos correctos al recuperar los mensajes."));
            // An answer with tables but no "Messages" table is not an error; there is just nothing
            // to download.
            if (tDNdataSetTable* mensajes = ds->GetDataTable(QStringLiteral("Messages"))) {
                QStringList guids;
                for (mensajes->First(); !mensajes->Eof(); mensajes->Next()) guids << mensajes->AsString(QStringLiteral("MessageGUID"));
                // The list names every incoming message, also those stored (and purged) before.
                servicehost::MarcaVistos(conexion, kCola, guids);
                // Messages whose download broke the exchange in an earlier turn, kept per company
                // between turns.
                QStringList& alFinal = alFinal_[org];
                // Identifiers not in alFinal have index -1 and come first in list order, the
                // others follow in the order they failed. With guids A, B, C and alFinal holding
                // B, A the result is C, B, A. So one message that keeps breaking the exchange does
                // not hold up the rest.
                std::stable_sort(guids.begin(), guids.end(), [&](const QString& a, const QString& b) {
                    return alFinal.indexOf(a) < alFinal.indexOf(b);
                });
                for (const QString& guid : std::as_const(guids)) {
                    // Checked before each message. A requested stop ends the loop silently, while
                    // an expired deadline is also written to the log.
                    if (servicehost::NoEmpezarMas()) {
                        if (!servicehost::ParadaSolicitada()) interrumpeDescarga(p, servicehost::TextoPlazoAgotado());
                        break;
                    }
                    try {
                        // A message without an identifier cannot be looked up by key, so it is
                        // downloaded and left for GuardaMensajeRecibido to compare by its text.
                        if (!guid.isEmpty() && servicehost::EstadoDeMensaje(conexion, kCola, guid) != servicehost::EstadoMensaje::Nuevo) {
                            alFinal.removeAll(guid);
                            log_.Traza(p + QStringLiteral("El mensaje ") + guid + QStringLiteral(" ya estaba guardado; no se descarga de nuevo."));
                            continue;
                        }
                        const QString xml = cliente.Download(guid, ticket);
                        log_.Traza(p + QStringLiteral("Datos recibidos de Download: \r\r") + xml);
                        // Once the download has worked the message loses its place at the end,
                        // even if storing it fails below.
                        alFinal.removeAll(guid);
                        if (!GuardaMensajeRecibido(conexion, guid, xml))
                            log_.Traza(p + QStringLiteral("El mensaje ") + guid + QStringLiteral(" ya estaba guardado; no se guarda de nuevo."));
                    } catch (const std::exception& e) {
                        log_.Advertencia(p + QStringLiteral("Error descargando el mensaje ") + guid + QStringLiteral(": ") + TextoError(e));
                        // The exchange itself failed (no answer, an outage, a time-out): the
                        // others would fail the same way, one deadline each; they wait for the
                        // next cycle, as this one does.
                        const auto* web = dynamic_cast<const ErrorValencia*>(&e);
                        // An error that is not about the exchange, such as a refused message or a
                        // database failure, concerns this message alone, and the loop goes on.
                        if (web && web->delIntercambio()) {
                            // A failure while stopping or past the deadline says nothing about the
                            // message, so it is not moved to the end for it. One already listed
                            // keeps its place.
                            if (!servicehost::NoEmpezarMas() && !alFinal.contains(guid)) alFinal.append(guid);
                            interrumpeDescarga(p, QStringLiteral("no se puede descargar de Valenciaport"));
                            break;
                        }
                    }
                }
            }
        }
        log_.Traza(p + QStringLiteral("MENSAJES: ") + LineaMemoria(f, MemoriaProceso()));

        const qint64 h = MemoriaProceso();
        // The order matters from here on: classification fills the type and recipient columns that
        // the linking steps select by, so it runs before them.
        EliminaMensajesAntiguos(conexion, org, dias.eliminacion);
        CaducaMensajes(conexion, org, dias.caducidad);
        ProcesaMensajesRecibidos(conexion, org);
        EnviaMensajes(conexion, org, cliente, ticket);
        EnlazaACK(conexion, org);
        EnlazaDUTNoOriginales(conexion, org);
        // Release orders go before acceptance orders, because an acceptance order finds its trip
        // through received rows with its release order's number that already have one.
        EnlazaOE(conexion, org);
        EnlazaOA(conexion, org);
        log_.Traza(p + QStringLiteral("PROCESADOS: ") + LineaMemoria(h, MemoriaProceso()));

        const qint64 r = MemoriaProceso();
        if (!ticket.isEmpty() && servicehost::PlazoAgotado()) {
            // No call starts after the deadline: the session is left to expire at the peer.
            ticket.clear();
            log_.Traza(p + QStringLiteral("La sesión no se cierra: ") + servicehost::TextoPlazoAgotado() + QStringLiteral("."));
        }
        if (!ticket.isEmpty()) {
            const QString cerrar = ticket;
            // Cleared before the call, so if CloseSession throws, the outer handler finds no
            // ticket and does not try to close the same session again.
            ticket.clear();
            const bool cerrada = cliente.CloseSession(cerrar);
            log_.Traza(p + QStringLiteral("Datos recibidos de CloseSession: \r") + (cerrada ? QStringLiteral("True") : QStringLiteral("False"))
                       + QLatin1Char('\r'));
        }
        log_.Traza(p + QStringLiteral("LOGOUT: ") + LineaMemoria(r, MemoriaProceso()));
    } catch (const std::exception& e) {
        log_.Advertencia(p + QStringLiteral("Ha ocurrido un error: ") + TextoError(e));
        log_.Traza(QStringLiteral("Última petición realizada:\r\n") + peticionFallida);
        log_.Traza(QStringLiteral("Última respuesta recibida:\r\n") + respuestaFallida);
        // A session opened in this turn is closed, so it does not stay open on the server.
        if (servicehost::PlazoAgotado()) ticket.clear();
        if (!ticket.isEmpty()) {
            const QString cerrar = ticket;
            ticket.clear();
            // A failure to close is only traced, so it cannot escape from the handler.
            try {
                const bool cerrada = cliente.CloseSession(cerrar);
                log_.Traza(p + QStringLiteral("Datos recibidos de CloseSession: \r") + (cerrada ? QStringLiteral("True") : QStringLiteral("False"))
                           + QLatin1Char('\r'));
            } catch (const std::exception& e2) {
                log_.Traza(p + QStringLiteral("No se ha podido cerrar la sesión: ") + TextoError(e2));
            }
        }
    }
}

// Only writes the warning; leaving the loop is up to the caller.
void CicloValencia::interrumpeDescarga(const QString& p, const QString& motivo)
{
    log_.Advertencia(p + QStringLiteral("La descarga se interrumpe: ") + motivo
                     + QStringLiteral("; los mensajes que faltan se pedirán en la próxima revisión."));
}

bool CicloValencia::GuardaMensajeRecibido(db::Connection& conexion, const QString& xml)
{
    return GuardaMensajeRecibido(conexion, QString(), xml);
}

// Returns true only when a new row was inserted, and false when the identifier was already known
// or an existing row was adopted. The work is one lambda, so that a message with an identifier and
// one without are stored by the same statements.
bool CicloValencia::GuardaMensajeRecibido(db::Connection& conexion, const QString& guid, const QString& xml)
{
    bool adoptada = false;
    const auto inserta = [&](db::Transaction& t) {
        // A row stored with the same text before identifiers were kept takes the identifier.
        db::Query a(t, QStringLiteral("UPDATE VALENCIAPORTRECIBIDO SET MENSAJEID = :GUID WHERE ID = (SELECT FIRST 1 ID FROM "
                                      "VALENCIAPORTRECIBIDO WHERE MENSAJEID IS NULL AND XML = :XML ORDER BY ID)"));
        // Without an identifier this writes null over null, yet the row still counts as affected.
        // That is how a repeated text without identifier is recognised and not inserted twice.
        a.bind(QStringLiteral("GUID"), guid.isEmpty() ? db::Value(db::Null{}) : db::Value(guid));
        a.bind(QStringLiteral("XML"), xml);
        a.execute();
        // The subquery picks at most one row, the one with the lowest ID, so two stored rows with
        // the same text can be adopted by two different identifiers.
        adoptada = a.rowsAffected() > 0;
        if (adoptada) return;
        db::Query q(t, QStringLiteral("INSERT INTO VALENCIAPORTRECIBIDO (ID, RECEPCION, XML, ESTADO, MENSAJEID) "
                                      "VALUES (GEN_ID(GEN_VALENCIAPORT, 1), :RECEPCION, :XML, 0, :GUID)"));
        // The row starts in state 0 with no type or recipient; clasifica supplies those columns
        // later from the XML.
        q.bind(QStringLiteral("RECEPCION"), reloj::ahora());
        q.bind(QStringLiteral("XML"), xml);
        q.bind(QStringLiteral("GUID"), guid.isEmpty() ? db::Value(db::Null{}) : db::Value(guid));
        q.execute();
    };
    // There is no key to guard, so the lambda runs in a plain transaction of its own.
    if (guid.isEmpty()) {
        db::Transaction t(conexion);
        inserta(t);
        t.commit();
        return !adoptada;
    }
    // The order of the operands matters: inserta sets adoptada while GuardaConClave runs, and the
    // flag is read only afterwards.
    return servicehost::GuardaConClave(conexion, kCola, guid, inserta) && !adoptada;
}

void CicloValencia::EliminaMensajesAntiguos(db::Connection& conexion, const QString& org, int dias)
{
    servicehost::EliminaMensajesAntiguos(conexion, log_, prefijo(org), dias, [&org](db::Transaction& t, const QDateTime& hasta) {
        // The condition is a chain of ORs, so the brackets are needed; without them the date limit
        // would apply to its first part only. It also relies on the table alias R.
        db::Query r(t, QStringLiteral("DELETE FROM VALENCIAPORTRECIBIDO R WHERE RECEPCION < :HASTA AND (%1)").arg(kDeLaEmpresa));
        r.bind(QStringLiteral("ORG"), org);
        r.bind(QStringLiteral("HASTA"), hasta);
        r.execute();
        // The keys go in the same transaction as the rows and by the same date limit.
        servicehost::OlvidaClaves(t, kCola, hasta);
        // A row whose ENVIO is null does not satisfy the comparison, so a message that has not
        // been sent is kept however old it is.
        db::Query e(t, QStringLiteral("DELETE FROM VALENCIAPORTENVIADO WHERE HEADERSENDER = :ORG AND ENVIO < :HASTA"));
        e.bind(QStringLiteral("ORG"), org);
        e.bind(QStringLiteral("HASTA"), hasta);
        e.execute();
    });
}

void CicloValencia::CaducaMensajes(db::Connection& conexion, const QString& org, int dias)
{
    // Takes the same set of rows as the purge, the company's own and those no company can claim,
    // with its own number of days.
    servicehost::CaducaMensajes(conexion, log_, prefijo(org), kCola, kDeLaEmpresa, org, dias);
}

void CicloValencia::ProcesaMensajesRecibidos(db::Connection& conexion, const QString& org)
{
    // clasifica is handed over as the function that turns a stored XML into column values; it
    // reports a message it cannot classify by throwing.
    servicehost::ProcesaMensajesRecibidos(conexion, log_, prefijo(org), kCola, clasifica);
}

namespace {

// Who wrote an outgoing message and under what number, to tell it among the peer's copies.
struct Firma {
    QString raiz, emisor, numero;
    bool operator==(const Firma&) const = default;
};

// Gives no signature for text that cannot be parsed or has no number. Two such messages must not
// be taken for the same one, so only their text can match them.
std::optional<Firma> firmaDe(const QString& xml)
{
    try {
        const auto m = TValenciaportMensaje::CreateXML(xml);
        Firma f{m->NombreRaiz(), m->Header_SenderIdentification(), m->Header_Number()};
        if (f.numero.isEmpty()) return std::nullopt;
        return f;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Blanks and line breaks around the document are ignored when two copies are compared.
QString recortado(const QString& xml)
{
    return xml.trimmed();
}

// Milliseconds from a local time stored without its zone to `ahora`. One stored in the hour the
// clocks repeat reads as its first occurrence, so the wall clocks' difference is taken when it is
// the smaller; the real one when the wall clock has gone back since.
qint64 msDesde(const QDateTime& guardada, const QDateTime& ahora)
{
    // Puts the same clock digits in UTC, so the difference counts clock time without any
    // daylight-saving jump.
    const auto pared = [](const QDateTime& d) { return QDateTime(d.date(), d.time(), QTimeZone::utc()); };
    const qint64 real = guardada.msecsTo(ahora);
    const qint64 segunPared = pared(guardada).msecsTo(pared(ahora));
    // Clocks going back from 03:00 to 02:00: stored 02:30 in the second pass and now 02:35 gives
    // 65 minutes real and 5 by the wall, so 5. Stored 02:50 in the first pass and now 02:10 in the
    // second gives -40 by the wall, so the real 20 minutes are used.
    return segunPared < 0 ? real : std::min(real, segunPared);
}

// The row may be uploaded again: its upload did not reach the peer.
void olvidaIntento(db::Connection& conexion, int id)
{
    db::Transaction t(conexion, SinEspera());
    db::Query u(t, QStringLiteral("UPDATE VALENCIAPORTENVIADO SET INTENTOENVIO = NULL WHERE ID = :ID AND ESTADO = 0"));
    u.bind(QStringLiteral("ID"), id);
    u.execute();
    t.commit();
}

} // namespace

// Settles the uploads that were begun and have no known result, by comparing them with the
// outgoing messages the peer lists. An exception from a call to the peer leaves the attempts not
// yet settled marked, and EnviaMensajes then passes over them.
void CicloValencia::Concilia(db::Connection& conexion, const QString& org, ClienteValencia& cliente, const QString& ticket)
{
    const QString p = prefijo(org);
    struct Intento {
        int id;
        QString xml;
        QDateTime cuando;
        std::optional<Firma> firma;
    };
    QList<Intento> intentos;
    {
        db::TransactionOptions o;
        o.readOnly = true;
        db::Transaction t(conexion, o);
        // State 0 with an attempt time is the sign of an upload begun and not confirmed.
        db::Query q(t, QStringLiteral("SELECT ID, XML, INTENTOENVIO FROM VALENCIAPORTENVIADO WHERE HEADERSENDER = :ORG AND ESTADO = 0 "
                                      "AND INTENTOENVIO IS NOT NULL ORDER BY ID"));
        q.bind(QStringLiteral("ORG"), org);
        q.execute();
        while (q.next()) {
            const QString xml = q.field(1).asString();
            // The signature is worked out once per row here, as each row may be compared with many
            // downloaded copies.
            intentos.append({q.field(0).asInt(), xml, q.field(2).asDateTime(), firmaDe(xml)});
        }
        q.close();
        t.commit();
    }
    // With nothing to settle, which is the usual case, the peer is not asked at all and no session
    // is needed.
    if (intentos.isEmpty()) return;
    if (ticket.isEmpty()) throw ErrorValencia(QStringLiteral("No hay una sesión abierta con Valenciaport."));
    // What the peer holds of the company's uploads.
    const auto ds = cliente.ListMessages(MessageStates::All, MessageDirection::Out_, ticket);
    QStringList guids;
    if (tDNdataSetTable* mensajes = ds->GetDataTable(QStringLiteral("Messages")))
        for (mensajes->First(); !mensajes->Eof(); mensajes->Next()) guids << mensajes->AsString(QStringLiteral("MessageGUID"));
    for (const QString& guid : std::as_const(guids)) {
        if (intentos.isEmpty() || servicehost::NoEmpezarMas()) break;
        const QString xml = cliente.Download(guid, ticket);
        const std::optional<Firma> firma = firmaDe(xml);
        for (qsizetype i = 0; i < intentos.size(); ++i) {
            const Intento& a = intentos[i];
            // Equal text is enough, and so is the same root, sender and number, which still
            // matches when the peer returns the document written differently. A missing signature
            // on either side matches nothing.
            if (recortado(a.xml) != recortado(xml) && !(a.firma && firma && *a.firma == *firma)) continue;
            db::Transaction t(conexion, SinEspera());
            // The sending time becomes the time the attempt began, as the moment of acceptance is
            // not known.
            db::Query u(t, QStringLiteral("UPDATE VALENCIAPORTENVIADO SET ESTADO = 1, ENVIO = INTENTOENVIO, INTENTOENVIO = NULL "
                                          "WHERE ID = :ID AND ESTADO = 0 AND INTENTOENVIO IS NOT NULL"));
            u.bind(QStringLiteral("ID"), a.id);
            u.execute();
            t.commit();
            log_.Informacion(p + QStringLiteral("El mensaje %1 ya había llegado a Valenciaport (%2); se marca como enviado sin "
                                                "volver a enviarlo.").arg(a.id).arg(guid));
            intentos.removeAt(i);
            // One copy at the peer settles one attempt. Leaving the loop here also ends the use of
            // the reference into the list, which removeAt has made invalid.
            break;
        }
    }
    // Not at the peer: an upload begun longer ago than a call may last can no longer arrive,
    // so it is sent again; a later one may still be on its way (another process's) and waits.
    const QDateTime ahora = reloj::ahora();
    for (const Intento& a : std::as_const(intentos)) {
        if (msDesde(a.cuando, ahora) < kEsperaConciliacionMs) {
            log_.Traza(p + QStringLiteral("El envío del mensaje %1 empezado a las %2 aún no consta en Valenciaport; se comprobará "
                                          "en la próxima revisión.").arg(a.id).arg(servicehost::FechaHoraRegistro(a.cuando)));
            continue;
        }
        olvidaIntento(conexion, a.id);
        log_.Traza(p + QStringLiteral("El mensaje %1 no llegó a Valenciaport; se envía de nuevo.").arg(a.id));
    }
}

// Does not let a standard exception out, so the linking steps that Turno runs afterwards still
// take place.
void CicloValencia::EnviaMensajes(db::Connection& conexion, const QString& org, ClienteValencia& cliente, const QString& ticket)
{
    const QString p = prefijo(org);
    log_.Traza(p + QStringLiteral("Comienza el envío de mensajes."));
    try {
        // Uploads begun and never seen accepted (the service died, or the answer never came)
        // are first looked for at the peer: a message is uploaded once.
        try {
            Concilia(conexion, org, cliente, ticket);
        } catch (const std::exception& e) {
            log_.Advertencia(p + QStringLiteral("No se ha podido comprobar qué mensajes ha recibido ya Valenciaport: ") + TextoError(e));
        }
        // Read after Concilia, so a row whose attempt was cleared there is sent in this same turn.
        // Rows with an attempt still open are left out.
        const QList<int> ids = IdsDe(conexion, QStringLiteral("SELECT ID FROM VALENCIAPORTENVIADO WHERE HEADERSENDER = :ORG AND ESTADO = 0 "
                                                              "AND INTENTOENVIO IS NULL ORDER BY ID"), org);
        for (const int id : ids) {
            // The stop is checked between messages, so an upload already begun is carried through
            // and recorded.
            if (servicehost::NoEmpezarMas()) break;
            try {
                // Thrown before the row is marked, so without a session the messages stay as they
                // are and wait for another turn.
                if (ticket.isEmpty()) throw ErrorValencia(QStringLiteral("No hay una sesión abierta con Valenciaport."));
                // The attempt is committed before the upload, so a service that dies meanwhile
                // (or another one at the same moment) never uploads the row again blindly.
                QString xml;
                {
                    db::Transaction t(conexion, SinEspera());
                    db::Query u(t, QStringLiteral("UPDATE VALENCIAPORTENVIADO SET INTENTOENVIO = :AHORA WHERE ID = :ID AND ESTADO = 0 "
                                                  "AND INTENTOENVIO IS NULL"));
                    u.bind(QStringLiteral("AHORA"), reloj::ahora());
                    u.bind(QStringLiteral("ID"), id);
                    // The conditions make this a claim on the row: of two processes that try it,
                    // only one gets an affected row, and the other goes on to its next message.
                    u.execute();
                    if (u.rowsAffected() != 1) continue;   // taken meanwhile
                    db::Query q(t, QStringLiteral("SELECT XML FROM VALENCIAPORTENVIADO WHERE ID = :ID"));
                    q.bind(QStringLiteral("ID"), id);
                    q.execute();
                    // The text is read in the same transaction that claimed the row.
                    if (q.next()) xml = q.field(0).asString();
                    q.close();
                    t.commit();
                }
                try {
                    cliente.Upload(xml, ticket);
                } catch (const ErrorValencia& e) {
                    // The peer answered, or was never reached: the message can go again.
                    if (!e.enviada()) {
                        // The mark is taken off, so the row is picked up again by the next turn's
                        // query without going through Concilia.
                        olvidaIntento(conexion, id);
                        throw;
                    }
                    // The mark stays, as the peer may have received the message. The row now waits
                    // for Concilia, and the warning tells the user so.
                    throw ErrorValencia(e.mensaje() + QStringLiteral(" Antes de volver a enviarlo se comprobará si Valenciaport lo recibió."),
                                        true);
                }
                // If this last update fails, the message has been sent but the attempt is still
                // marked, so Concilia can find it at the peer and not send it twice.
                db::Transaction t(conexion, SinEspera());
                db::Query u(t, QStringLiteral("UPDATE VALENCIAPORTENVIADO SET ENVIO = :ENVIO, ESTADO = 1, INTENTOENVIO = NULL "
                                              "WHERE ID = :ID AND ESTADO = 0"));
                u.bind(QStringLiteral("ENVIO"), reloj::ahora());
                u.bind(QStringLiteral("ID"), id);
                u.execute();
                t.commit();
            } catch (const std::exception& e) {
                log_.Advertencia(p + QStringLiteral("El mensaje %1 no ha podido ser enviado: ").arg(id) + TextoError(e));
            }
        }
    } catch (const std::exception& e) {
        log_.Advertencia(p + QStringLiteral("Ha ocurrido un error durante el envío de mensajes: ") + TextoError(e));
    }
    log_.Traza(p + QStringLiteral("El envío de mensajes ha terminado."));
}

void CicloValencia::EnlazaACK(db::Connection& conexion, const QString& org)
{
    enlaza(conexion, org, Enlace::Ack);
}

void CicloValencia::EnlazaDUTNoOriginales(db::Connection& conexion, const QString& org)
{
    enlaza(conexion, org, Enlace::Dut);
}

void CicloValencia::EnlazaOE(db::Connection& conexion, const QString& org)
{
    enlaza(conexion, org, Enlace::Oe);
}

void CicloValencia::EnlazaOA(db::Connection& conexion, const QString& org)
{
    enlaza(conexion, org, Enlace::Oa);
}

// Links the received messages of one kind to their trip. Acknowledgments and transport documents
// look in VIAJES by document number and container item. Release and acceptance orders look for a
// received row that already has a trip. The surrounding loop is servicehost::EnlazaMensajes; what
// differs by kind is set here.
void CicloValencia::enlaza(db::Connection& conexion, const QString& org, Enlace tipo)
{
    const bool porDocumento = tipo == Enlace::Ack || tipo == Enlace::Dut;
    QString nombre, inicio, fin, error, condicion;
    switch (tipo) {
    case Enlace::Ack:
        nombre = QStringLiteral("ACK");
        inicio = QStringLiteral("Comienza el enlazado de mensajes ACK.");
        fin = QStringLiteral("El enlazado de mensajes ACK ha terminado.");
        error = QStringLiteral("Ha ocurrido un error durante el enlazado de mensajes ACK: ");
        condicion = QStringLiteral("TIPO = 'Acknowledgment'");
        break;
    case Enlace::Dut:
        nombre = QStringLiteral("DUT");
        inicio = QStringLiteral("Comienza el enlazado de mensajes DUT no originales.");
        fin = QStringLiteral("El enlazado de mensajes DUT no originales ha terminado.");
        error = QStringLiteral("Ha ocurrido un error durante el enlazado de mensajes DUT no originales: ");
        // In SQL a null function does not satisfy this comparison either, so a document that
        // states no function is left out as well.
        condicion = QStringLiteral("TIPO = 'UnifiedInlandTransportDocument' AND HEADERFUNCTION <> 'ORIGINAL'");
        break;
    case Enlace::Oe:
        nombre = QStringLiteral("OE");
        inicio = QStringLiteral("Comienza el enlazado de mensajes OE no originales.");
        fin = QStringLiteral("El enlazado de mensajes OE ha terminado.");
        error = QStringLiteral("Ha ocurrido un error durante el enlazado de mensajes OE: ");
        condicion = QStringLiteral("TIPO = 'ReleaseOrder'");
        break;
    case Enlace::Oa:
        nombre = QStringLiteral("OA");
        inicio = QStringLiteral("Comienza el enlazado de mensajes OA.");
        fin = QStringLiteral("El enlazado de mensajes OA ha terminado.");
        error = QStringLiteral("Ha ocurrido un error durante el enlazado de mensajes OA: ");
        condicion = QStringLiteral("TIPO = 'AcceptanceOrder'");
        break;
    }
    servicehost::EnlaceCola paso;
    paso.tabla = QStringLiteral("VALENCIAPORTRECIBIDO");
    // State 1 and the recipient are tested for every kind, so rows that are still unclassified,
    // and other companies' rows, are not taken.
    paso.condicion = QStringLiteral("HEADERRECIPIENT = :ORG AND ESTADO = 1 AND ") + condicion;
    paso.org = org;
    paso.nombre = nombre;
    paso.inicio = inicio;
    paso.fin = fin;
    paso.error = error;
    paso.sinViajeEsTraza = tipo == Enlace::Dut;
    // The function ends in one of three ways for each message: it returns the trip, returns
    // nothing when the trip cannot be known yet, or throws when the search is wrong or ambiguous.
    servicehost::EnlazaMensajes(conexion, log_, prefijo(org), paso,
                                [&](db::Transaction& t, int id, const QString& xml, QString& linea) -> std::optional<Viaje> {
        QString numero, referencia;
        QList<Viaje> viajes;
        if (porDocumento) {
            int item = 0;
            if (tipo == Enlace::Ack) {
                const auto m = TValenciaportACK::CreateXML(xml);
                numero = m->PCSDocumentNumber();
                item = m->Container1_ItemNumber();
            } else {
                const auto m = TValenciaportDUT::CreateXML(xml);
                numero = m->PCSDocumentNumber();
                item = m->Container1_ItemNumber();
            }
            // The argument is put into the suffix before it is joined to the number, so a percent
            // sign in the number is not taken for a placeholder.
            referencia = numero + QStringLiteral(" #%1").arg(item);
            // One document can cover several containers, so the number alone would not tell their
            // trips apart.
            db::Query q(t, QStringLiteral("SELECT EMPRESA, ANO, CODIGO FROM VIAJES WHERE PCSDOCNUM = :NUM "
                                          "AND CONTENEDORITEMNUMBER = :ITEM ORDER BY EMPRESA, ANO, CODIGO"));
            q.bind(QStringLiteral("NUM"), numero);
            q.bind(QStringLiteral("ITEM"), item);
            q.execute();
            while (q.next()) viajes.append({q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt()});
            const QString cual = QStringLiteral("con Nº Doc. PCS ") + numero + QStringLiteral(" e ItemNumber %1.").arg(item);
            // An empty number names no trip, whatever trips lack one.
            if (viajes.isEmpty() || numero.isEmpty())
                throw EVelmora(QStringLiteral("No se ha encontrado un viaje ") + cual);
            // With two candidates none is chosen, since writing the message to the wrong trip
            // would be worse than leaving it unlinked.
            if (viajes.size() > 1) throw EVelmora(QStringLiteral("Se ha encontrado más de un viaje ") + cual);
        } else {
            if (tipo == Enlace::Oe) {
                const auto m = TValenciaportOE::CreateXML(xml);
                numero = m->Release_PCSDocumentNumber();
                referencia = numero;
            } else {
                const auto m = TValenciaportOA::CreateXML(xml);
                // An acceptance order is searched by the number of its release order, while the
                // log line names it by its own number.
                numero = m->ReleaseOrderDocumentNumber();
                referencia = m->Acceptance_PCSDocumentNumber();
            }
            // Orders without a number are left unlinked without an error, unlike the document
            // kinds above, which throw.
            if (numero.isEmpty()) return std::nullopt;
            // DISTINCT makes several messages of one trip count once: three rows linked to the
            // same trip give one result, and only rows of different trips lead to the error below.
            db::Query q(t, QStringLiteral("SELECT DISTINCT VIAJEEMPRESA, VIAJEANO, VIAJECODIGO FROM VALENCIAPORTRECIBIDO "
                                          "WHERE PCSDOCUMENTNUMBER = :NUM AND VIAJEEMPRESA IS NOT NULL AND VIAJEANO IS NOT NULL "
                                          "AND VIAJECODIGO IS NOT NULL ORDER BY 1, 2, 3"));
            q.bind(QStringLiteral("NUM"), numero);
            q.execute();
            while (q.next()) viajes.append({q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt()});
            if (viajes.isEmpty()) return std::nullopt;   // the earlier message is not linked yet
            if (viajes.size() > 1)
                throw EVelmora(QStringLiteral("Se ha encontrado más de un viaje asociado con la órden de entrega con Nº Doc. PCS ")
                               + numero + QLatin1Char('.'));
        }
        // Both branches leave exactly one trip in the list by now, so first() is valid.
        const Viaje v = viajes.first();
        TValenciaportViaje mapa(t, v.empresa);
        mapa.XML = xml;
        mapa.AnoViaje = v.ano;
        mapa.CodigoViaje = v.codigo;
        // Needs the XML, year and code set beforehand. The mapper was built on the transaction t,
        // so the trip is changed in the transaction given for this message.
        mapa.MensajeToViaje();
        const QString viaje = QStringLiteral("%1/%2/%3.").arg(v.empresa).arg(v.ano).arg(v.codigo);
        if (porDocumento)
            linea = QStringLiteral("Asignado el ") + nombre + QStringLiteral(" %1 (").arg(id) + referencia
                + QStringLiteral(") al viaje ") + viaje;
        else
            linea = QStringLiteral("Asignada la ") + nombre + QStringLiteral(" %1 (").arg(id) + referencia
                + QStringLiteral(")  al viaje ") + viaje;
        return v;
    });
}

} // namespace vlclink
