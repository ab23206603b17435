/*
 * Runs one company's turn against the Portic web service and its local queue, the PORTICRECIBIDO
 * table. Turno obtains a ticket if none is held, downloads pending messages, deletes and expires
 * old ones, fills in the columns of the new ones and links answers and changes to their trips.
 * Rows are inserted in state 0 and linking selects those in state 1, so classification must run
 * before linking. Tickets, and the messages to ask for last, are kept between turns under a key
 * made from the service address, organization and login. Most table and retry handling is left to
 * servicehost, which receives the Portic-specific parts as lambdas.
 */
#include "ptclink/ciclo/CicloPortic.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "portmessages/PorticError.h"
#include "portmessages/PorticUtil.h"
#include "porttrips/PorticViaje.h"
#include "ptclink/MensajePortic.h"
#include "servicehost/ColaMensajes.h"
#include "servicehost/Parada.h"
#include "xml/XmlDocument.h"
#include "xml/XmlError.h"

#include <QMap>
#include <algorithm>
#include <QRegularExpression>
#include <QSet>
#include <QVariant>
#include <optional>
#include "base/Reloj.h"

namespace ptclink {

using PorticUtil::TPtTipoMensaje;

namespace {

using servicehost::IdsDe;

// Serves both as the table's name and as the queue's name in the servicehost calls that track
// message identifiers, so the two must stay equal.
const QString kCola = QStringLiteral("PORTICRECIBIDO");
using servicehost::SinEspera;
using servicehost::TextoError;

// Columns a classification writes; a missing entry keeps the row's value.
using Columnas = QMap<QString, QVariant>;

void cabeceraEdi(const TMensajePortic& m, Columnas& c)
{
    c[QStringLiteral("HEADERSENDER")] = m.emisor;
    c[QStringLiteral("HEADERRECIPIENT")] = m.receptor;
    c[QStringLiteral("HEADERNUMBER")] = m.numeroMensaje;
    // A date with another qualifier adds no entry, so the column keeps what the row already had.
    if (m.fechaCabecera.calificador == QLatin1String("137"))
        c[QStringLiteral("HEADERDATEANDTIME")] = PorticUtil::FechaEDI(m.fechaCabecera.valor);
    c[QStringLiteral("HEADERTYPE")] = m.tipoMensaje;
    c[QStringLiteral("HEADERFUNCTION")] = m.funcion;
}

void instruccion(const TMensajePortic& m, Columnas& c)
{
    const bool traslado = m.traslado();
    cabeceraEdi(m, c);
    c[QStringLiteral("DOCUMENTNUMBER")] = m.numeroDocumento;
    static const QMap<QString, QString> referencias = {{"AAS", "TRANSPORTNUMBER"},
                                                       {"BN", "BOOKINGNUMBER"},
                                                       {"AAJ", "RELEASENUMBER"},
                                                       {"ACA", "ACCEPTANCENUMBER"}};
    // References are applied in order, so with two BN entries the second one ends up in
    // BOOKINGNUMBER. Qualifiers outside the map are ignored.
    for (const TCalificadoPortic& r : m.referencias) {
        const auto col = referencias.find(r.calificador);
        if (col != referencias.end()) c[*col] = r.valor;
    }
    // Built on each call, unlike the static map above, because two of its keys depend on the kind.
    // A transfer's SF party fills RELEASEIDENTIFICATION and RELEASENAME, which TR fills in the
    // other kinds.
    const QMap<QString, QString> partes = {{"CN", "AGENT"},
                                           {"GA", "CARRIER"},
                                           {traslado ? "SF" : "TR", "RELEASE"},
                                           {traslado ? "ST" : "CR", "ACCEPTANCE"}};
    for (const TPartePortic& p : m.partes) {
        const auto col = partes.find(p.calificador);
        if (col == partes.end()) continue;
        c[*col + QStringLiteral("IDENTIFICATION")] = p.id;
        c[*col + QStringLiteral("NAME")] = p.nombre;
    }
    // A transfer without equipment leaves the container columns as they are, whereas an export or
    // import writes them even when empty.
    if (!traslado || m.equipos > 0) {
        c[QStringLiteral("CONTAINERPLATENUMBER")] = m.contenedor;
        c[QStringLiteral("CONTAINERISOTYPE")] = m.tipoISO;
    }
    // Each kind takes its loading date from its own qualifiers, and the later one in the list
    // wins. For IFTMINE03, a 200 that carries only a time refines the date given by 133.
    const QDateTime d = m.tipo == TPtTipoMensaje::IFTMINE03    ? m.fecha({QStringLiteral("133"), QStringLiteral("200")})
                        : m.tipo == TPtTipoMensaje::IFTMIN2I05 ? m.fecha({QStringLiteral("76"), QStringLiteral("200")})
                                                               : m.fecha({QStringLiteral("201")});
    // The zero date-time means that no usable date was found, so it must not reach the column.
    if (d > PorticUtil::FechaCero()) c[QStringLiteral("FECHAESTIMADACARGA")] = d;
}

void aperak(const TMensajePortic& m, Columnas& c)
{
    c[QStringLiteral("HEADERSENDER")] = m.emisor;
    c[QStringLiteral("HEADERRECIPIENT")] = m.receptor;
    c[QStringLiteral("HEADERNUMBER")] = m.numeroMensaje;
    // An APERAK's date comes without a qualifier, so the 137 test of cabeceraEdi would drop it;
    // this is why the header columns are written here separately.
    c[QStringLiteral("HEADERDATEANDTIME")] = PorticUtil::FechaEDI(m.fechaCabecera.valor);
    c[QStringLiteral("HEADERTYPE")] = m.tipoMensaje;
    c[QStringLiteral("HEADERFUNCTION")] = m.funcion;
    c[QStringLiteral("DOCUMENTNUMBER")] = m.numeroDocumento;
    c[QStringLiteral("AGENTIDENTIFICATION")] = m.agenteNIF;
    // Without a name element the entry is left out, which keeps the row's value; a name that is
    // present but empty is written.
    if (m.agenteConNombre) c[QStringLiteral("AGENTNAME")] = m.agenteNombre;
}

// The columns of a received message by its kind; a message that cannot be classified raises.
Columnas clasifica(const QString& xml)
{
    // Checked before parsing so that the error says the text is empty instead of reporting an XML
    // fault.
    if (xml.isEmpty()) throw PorticError(QStringLiteral("El contenido XML está vacío."));
    const TMensajePortic m = LeeMensajePortic(xml);
    Columnas c;
    switch (m.tipo) {
    case TPtTipoMensaje::COPARNE01:
        cabeceraEdi(m, c);
        break;
    case TPtTipoMensaje::IFTMINE03:
    case TPtTipoMensaje::IFTMIN2I05:
    case TPtTipoMensaje::IFTMINT03:
        instruccion(m, c);
        break;
    case TPtTipoMensaje::APERAK:
        aperak(m, c);
        break;
    case TPtTipoMensaje::Acknowledgment:
        // The reader accepts this kind, but there is nothing in it to classify, so it is refused
        // here.
        throw PorticError(QStringLiteral("Mensaje de tipo ") + m.raiz + QStringLiteral(", desconocido."));
    }
    // TIPO takes the root element's name, not the header's type. The conditions in enlaza select
    // on it, and an APERAK's HEADERTYPE would mislead them.
    c[QStringLiteral("TIPO")] = m.raiz;
    return c;
}

using Viaje = servicehost::ViajeCola;

// Finds the one trip with this Portic document number. None or several both raise, so a message is
// never linked to a trip picked at random.
Viaje viajePorDocumento(db::Transaction& t, const QString& numero)
{
    // An empty number names no trip, whatever trips lack one.
    if (numero.isEmpty()) throw PorticError(QStringLiteral("No se ha encontrado un viaje con nº doc. Portic ."));
    db::Query q(t, QStringLiteral("SELECT EMPRESA, ANO, CODIGO FROM VIAJES WHERE PORTICDOCNUM = :NUM "
                                  "ORDER BY EMPRESA, ANO, CODIGO"));
    q.bind(QStringLiteral("NUM"), numero);
    q.execute();
    if (!q.next()) throw PorticError(QStringLiteral("No se ha encontrado un viaje con nº doc. Portic ") + numero + QStringLiteral("."));
    // The key is copied out before the next call to next() moves to another row.
    Viaje v{q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt()};
    // A second row means the number is ambiguous, and the ORDER BY must not be taken as a way of
    // choosing.
    if (q.next())
        throw PorticError(QStringLiteral("Se ha encontrado más de un viaje con nº doc. Portic ") + numero + QStringLiteral("."));
    return v;
}

} // namespace

QString URLServicioWeb(const EmpresaPortic& empresa)
{
    // A configured address is used exactly as it stands, with no route added, and makes wsTest
    // irrelevant.
    if (!empresa.url.isEmpty()) return empresa.url;
    return empresa.wsTest ? QStringLiteral("https://wstest.portic.net") + QLatin1String(kRutaRouter)
                          : QStringLiteral("https://ws.portic.net") + QLatin1String(kRutaRouter);
}

CicloPortic::CicloPortic(IRegistroPortic& registro)
    : log_(registro)
{
}

// Companies with the same address, organization and login share one ticket and one list of
// messages to ask for last. The line break between the parts keeps "A" + "BC" apart from "AB" +
// "C".
QString CicloPortic::clave(const EmpresaPortic& empresa)
{
    return URLServicioWeb(empresa) + QLatin1Char('\n') + empresa.wsOrganizationCode + QLatin1Char('\n') + empresa.wsUserLogin;
}

QString CicloPortic::Ticket(const EmpresaPortic& empresa) const
{
    // A missing entry gives an empty text, which Turno takes as the need to authenticate.
    return tickets_.value(clave(empresa));
}

void CicloPortic::OlvidaTicket(const EmpresaPortic& empresa)
{
    tickets_.remove(clave(empresa));
}

static QString prefijo(const EmpresaPortic& e)
{
    return servicehost::PrefijoEmpresa(e.wsOrganizationCode);
}

// The steps run in order inside one try: an exception in one skips the rest until the next turn
// and drops the ticket. Descarga catches its own exceptions, so a failed download does not stop
// the work on messages already stored.
void CicloPortic::Turno(db::Connection& conexion, const EmpresaPortic& empresa, const DiasCola& dias)
{
    const QString p = prefijo(empresa);
    try {
        // A ticket from an earlier turn is reused. If authentication fails the whole turn ends,
        // including the steps that need only the database.
        if (Ticket(empresa).isEmpty() && !Autentica(empresa)) return;
        Descarga(conexion, empresa);
        EliminaMensajesAntiguos(conexion, empresa, dias.eliminacion);
        CaducaMensajes(conexion, empresa, dias.caducidad);
        // Must precede the two linking steps, which look only at classified rows; a message
        // downloaded in this turn can then be linked in the same turn.
        ProcesaMensajesRecibidos(conexion, empresa);
        EnlazaAPERAK(conexion, empresa);
        EnlazaIFTMINNoOriginales(conexion, empresa);
    } catch (const std::exception& e) {
        log_.Advertencia(p + QStringLiteral("Ha ocurrido un error: ") + TextoError(e));
        tickets_.remove(clave(empresa));
    }
}

bool CicloPortic::Autentica(const EmpresaPortic& empresa)
{
    const QString p = prefijo(empresa);
    // The old ticket goes first, so a failed attempt leaves none behind and the next turn tries
    // again.
    tickets_.remove(clave(empresa));
    try {
        const ClientePortic cliente({URLServicioWeb(empresa), empresa.ficheroCA});
        const RespuestaPortic r = cliente.authenticate(empresa.wsUserLogin, empresa.wsPassword, empresa.wsOrganizationCode);
        // Only the status is logged, because the payload of a correct reply is the ticket itself.
        log_.Traza(p + QStringLiteral("Datos recibidos de Authenticate: ") + r.estado());
        // A correct reply with an empty payload counts as a failure: stored, it would look the
        // same as having no ticket.
        if (r.correcta() && !r.carga().isEmpty()) {
            tickets_.insert(clave(empresa), r.carga());
            return true;
        }
        // Only a failed reply is shown: it carries no ticket.
        log_.Advertencia(QStringLiteral("El servicio web ha devuelto una respuesta inesperada autenticando: ")
                         + (r.correcta() ? r.estado() : r.texto));
    } catch (const std::exception& e) {
        log_.Error(QStringLiteral("Ha ocurrido un error autenticando en el servicio web: ") + TextoError(e));
    }
    return false;
}

namespace {

// Whether a fault's text names the message: its identifier as a word of its own.
bool nombraMensaje(const QString& texto, const QString& id)
{
    // An empty identifier would give a pattern that matches at almost any place in the text.
    if (id.isEmpty()) return false;
    // The characters on either side must not be ASCII letters or digits: "123" is found in
    // "mensaje 123." but not in "A1234". Escaping keeps punctuation in the identifier from acting
    // as pattern syntax.
    const QRegularExpression palabra(QStringLiteral("(?<![A-Za-z0-9])") + QRegularExpression::escape(id)
                                     + QStringLiteral("(?![A-Za-z0-9])"));
    return palabra.match(texto).hasMatch();
}

// How the peer failed a message it was asked for.
enum class TipoFallo {
    DelMensaje,   // a fault naming it, a payload that is not Base64 or not XML: counted
    Estado,       // an error status: counted, unless every message got the same one
    SinContar,    // a fault that does not name it: kept as its last reason, not counted
};

// Failures are gathered and judged only after the loop, because whether an error status counts
// against a message depends on what the others got. The field estado is filled only for
// TipoFallo::Estado.
struct FalloDescarga {
    QString id, motivo, estado;
    TipoFallo tipo;
    bool listado;
};

} // namespace

// Asks for the list of pending messages since the stored reception date, fetches each one not yet
// stored and moves the date on only when no listed message is left to retry. Keeping the date
// makes the service list them again, and those already stored are recognised by their identifier.
// Exceptions end here: they are logged and the ticket is dropped.
void CicloPortic::Descarga(db::Connection& conexion, const EmpresaPortic& empresa)
{
    const QString p = prefijo(empresa);
    const QString ticket = Ticket(empresa);
    try {
        const ClientePortic cliente({URLServicioWeb(empresa), empresa.ficheroCA});
        const QDateTime desde = LeeFechaRecepcion(conexion, empresa.bdCodigoEmpresa);
        log_.Traza(p + QStringLiteral("Recuperando mensajes desde ") + FechaHoraRegistro(desde) + QStringLiteral("."));
        const RespuestaPortic lista = cliente.getPendingMessages(ticket, empresa.wsOrganizationCode, desde);
        log_.Traza(p + QStringLiteral("Datos recibidos de GetPendingMessages: ") + lista.texto);
        if (!lista.correcta()) throw ErrorPortic(QStringLiteral("Error descargando lista de mensajes: ") + lista.texto);
        const ListaPendientes pendientes = LeeListaPendientes(lista.carga());
        servicehost::MarcaVistos(conexion, kCola, pendientes.identificadores);
        // The listed messages, then those that failed before and are no longer listed (asked
        // for again from the received-messages window, or listed before the date moved on).
        struct Pedido {
            QString id;
            bool listado;
        };
        QList<Pedido> pedidos;
        // Listed messages keep listado = true, since only they can hold back the reception date.
        for (const QString& id : pendientes.identificadores) pedidos.append({id, true});
        for (const QString& id : servicehost::PorPedir(conexion, kCola, empresa.bdCodigoEmpresa))
            if (!pendientes.identificadores.contains(id)) pedidos.append({id, false});
        // A reference into the member, so changes made below last until later turns.
        QStringList& alFinal = alFinal_[clave(empresa)];
        // Identifiers not in alFinal get index -1 and go first, in their existing order because
        // the sort is stable. With alFinal = [B], the requests A, B, C become A, C, B. One message
        // that breaks the exchange thus can't keep blocking those behind it.
        std::stable_sort(pedidos.begin(), pedidos.end(),
                         [&](const Pedido& a, const Pedido& b) { return alFinal.indexOf(a.id) < alFinal.indexOf(b.id); });

        QList<FalloDescarga> fallos;
        // The list may repeat an identifier; the second request would only fetch the same message
        // again.
        QSet<QString> pedidosYa;
        QString interrupcion;   // the exchange itself failed: nothing more is asked for
        int guardados = 0, listadosSinGuardar = 0;
        for (const Pedido& pedido : std::as_const(pedidos)) {
            const QString& id = pedido.id;
            // Tested before each request, so a message already being fetched is finished. A
            // requested stop is routine and only traced, while running out of time is a warning;
            // both leave the reception date unchanged.
            if (servicehost::NoEmpezarMas()) {
                const bool parada = servicehost::ParadaSolicitada();
                interrupcion = parada ? QStringLiteral("el servicio se está deteniendo") : servicehost::TextoPlazoAgotado();
                const QString texto = p + QStringLiteral("La descarga se interrumpe: ") + interrupcion
                    + QStringLiteral("; los mensajes que faltan se pedirán en la próxima revisión.");
                if (parada) log_.Traza(texto);
                else log_.Advertencia(texto);
                break;
            }
            // Without an identifier a message can't be recognised as a duplicate or as set aside,
            // so it is fetched each time it is listed.
            if (!id.isEmpty()) {
                if (pedidosYa.contains(id)) continue;
                pedidosYa.insert(id);
                const servicehost::EstadoMensaje estado = servicehost::EstadoDeMensaje(conexion, kCola, id);
                // Happens when the date did not move after an earlier download. Skipping it here
                // also keeps it out of the failure counts.
                if (estado == servicehost::EstadoMensaje::Guardado) {
                    alFinal.removeAll(id);
                    log_.Traza(p + QStringLiteral("El mensaje ") + id + QStringLiteral(" ya estaba guardado; no se descarga de nuevo."));
                    continue;
                }
                // A message set aside doesn't raise listadosSinGuardar, so it can't hold the
                // reception date back for ever.
                if (estado == servicehost::EstadoMensaje::Descartado) {
                    log_.Traza(p + QStringLiteral("El mensaje ") + id + QStringLiteral(" está apartado; no se pide de nuevo."));
                    continue;
                }
            }
            // Each message on its own: one the peer cannot give does not stop the others; a
            // failure of the exchange itself (no answer, an HTTP error, an outage, the deadline)
            // ends the download and the date stays, so nothing is held against a message.
            std::optional<FalloDescarga> fallo;
            QString xml;
            try {
                const RespuestaPortic r = cliente.getMessage(ticket, empresa.wsOrganizationCode, id);
                // Only the first 50 characters go to the log, as the reply carries the entire
                // message.
                log_.Traza(p + QStringLiteral("Datos parciales recibidos de GetMessage: ") + r.texto.left(50));
                if (!r.correcta()) {
                    fallo = FalloDescarga{id,
                                          QStringLiteral("El servicio web ha devuelto una respuesta inesperada descargando el mensaje ")
                                              + id + QStringLiteral(": ") + r.texto,
                                          r.estado(), TipoFallo::Estado, pedido.listado};
                } else {
                    // Decoding has its own catch so that its error is held against this message.
                    // In the outer catch it would be judged by whether its text names the
                    // identifier, and might not count.
                    try {
                        xml = DecodificaBase64(r.carga());
                    } catch (const ErrorPortic& e) {
                        fallo = FalloDescarga{id, QStringLiteral("El mensaje ") + id + QStringLiteral(" no se ha podido decodificar: ") + e.mensaje(),
                                              {}, TipoFallo::DelMensaje, pedido.listado};
                    }
                    if (!fallo) {
                        // Checked before storing, so unreadable text is retried as a failed
                        // download instead of becoming a row that can't be classified.
                        const QString problema = ProblemaXML(xml);
                        if (!problema.isEmpty())
                            fallo = FalloDescarga{id, QStringLiteral("El mensaje ") + id + QStringLiteral(" no es un documento XML legible: ") + problema,
                                                  {}, TipoFallo::DelMensaje, pedido.listado};
                    }
                }
            } catch (const ErrorPortic& e) {
                // A failure of the exchange says nothing about this message, so it isn't added to
                // fallos; the loop ends and interrupcion keeps the date from moving.
                if (e.delIntercambio()) {
                    interrupcion = e.mensaje();
                    log_.Error(QStringLiteral("Ha ocurrido un error recuperando los mensajes: ") + interrupcion);
                    // Asked for after the others next time (the deadline or a stop is no reason).
                    if (!id.isEmpty() && !servicehost::NoEmpezarMas() && !alFinal.contains(id)) alFinal.append(id);
                    break;
                }
                // Other faults count against the message only when their text names it; otherwise
                // the reason is recorded without using up an attempt.
                fallo = FalloDescarga{id, e.mensaje(), {}, nombraMensaje(e.mensaje(), id) ? TipoFallo::DelMensaje : TipoFallo::SinContar,
                                      pedido.listado};
            }
            if (fallo) {
                log_.Error(QStringLiteral("Ha ocurrido un error recuperando los mensajes: ") + fallo->motivo);
                // A message without an identifier cannot be asked for again by itself.
                if (id.isEmpty()) continue;
                fallos.append(*fallo);
                if (pedido.listado) ++listadosSinGuardar;
                continue;
            }
            // Counts what the service delivered, even if the row turns out to be stored already.
            // One delivery is enough to show that the service works, which rules out mismoEstado
            // below.
            ++guardados;
            alFinal.removeAll(id);
            if (GuardaMensajeRecibido(conexion, id, xml))
                log_.Traza(p + QStringLiteral("Mensaje XML guardado para su posterior procesado."));
            else
                log_.Traza(p + QStringLiteral("El mensaje ") + id + QStringLiteral(" ya estaba guardado; no se guarda de nuevo."));
        }

        // One error status for every message asked for, none given: the service's failure (a
        // session it no longer takes, say), not each message's.
        bool mismoEstado = guardados == 0 && fallos.size() >= 2;
        // A single differing status or kind of failure clears the flag. Two failures with the same
        // status and no delivery are blamed on the service, while one failure alone is held
        // against its message.
        for (const FalloDescarga& f : std::as_const(fallos))
            mismoEstado = mismoEstado && f.tipo == TipoFallo::Estado && f.estado == fallos.first().estado;
        if (mismoEstado)
            log_.Advertencia(p + QStringLiteral("El servicio web ha devuelto el estado %1 para cada mensaje pedido: se toma por un fallo "
                                                "del servicio y no de cada mensaje.").arg(fallos.first().estado));
        for (const FalloDescarga& f : std::as_const(fallos)) {
            // Decides whether this failure uses up one of the kIntentosMensaje attempts; the
            // reason is passed on in either case.
            const bool cuenta = f.tipo == TipoFallo::DelMensaje || (f.tipo == TipoFallo::Estado && !mismoEstado);
            // A true result means the message has just been set aside. Any other failure stays
            // pending and, if listed, still holds the date.
            if (!servicehost::AnotaFallo(conexion, kCola, f.id, empresa.bdCodigoEmpresa, f.motivo, cuenta, kIntentosMensaje)) continue;
            log_.Error(p + QStringLiteral("El mensaje %1 se aparta tras %2 intentos fallidos seguidos; se verá en la ventana de "
                                          "mensajes recibidos, desde donde se puede volver a pedir: ").arg(f.id).arg(kIntentosMensaje)
                       + f.motivo);
            // Left aside, it no longer holds back the reception date.
            if (f.listado) --listadosSinGuardar;
        }
        // A failure may come from a session that is no longer accepted, so the next turn
        // authenticates afresh.
        if (!interrupcion.isEmpty() || !fallos.isEmpty()) tickets_.remove(clave(empresa));
        // Placed after the loop above so that failures seen before the interruption are still
        // recorded, and before the date is touched.
        if (!interrupcion.isEmpty()) return;

        // The new date is the service's own, received with the list before any message was
        // fetched. The local clock plays no part, so a difference between clocks can't open a gap.
        const QDateTime servidor = PorticUtil::FechaEDI(pendientes.fechaServidor);
        // An unreadable or zero date must not be stored, as the next list would start from it. The
        // exception goes to the catch below and the old date stays.
        if (!servidor.isValid() || servidor <= PorticUtil::FechaCero())
            throw ErrorPortic(QStringLiteral("La fecha del servidor \"") + pendientes.fechaServidor
                              + QStringLiteral("\" no es legible; la fecha de recepción no cambia."));
        // With two listed failures of which one was just set aside, the count is 1 and the date
        // still stays.
        if (listadosSinGuardar > 0) {
            // The reception date stays, so the failed messages are listed again.
            log_.Advertencia(p + QStringLiteral("La fecha de recepción no cambia: %1 mensajes no se han podido recuperar.").arg(listadosSinGuardar));
            return;
        }
        GuardaFechaRecepcion(conexion, empresa.bdCodigoEmpresa, servidor);
        log_.Traza(p + QStringLiteral("Mensajes recogidos con fecha de servidor ") + FechaHoraRegistro(servidor) + QStringLiteral("."));
    } catch (const std::exception& e) {
        tickets_.remove(clave(empresa));
        log_.Error(QStringLiteral("Ha ocurrido un error recuperando los mensajes: ") + TextoError(e));
    }
}

// Returns an empty text when the document can be read, otherwise the reason. Only the XML form is
// checked: a well-formed message of unknown kind passes, is stored and is refused later by
// clasifica.
QString CicloPortic::ProblemaXML(const QString& xml)
{
    try {
        XmlLimits limites;
        // The limit comes to 67,108,864 bytes.
        limites.maxBytes = 64 * 1024 * 1024;
        const XmlDocument doc = XmlDocument::fromText(xml, limites);
        if (!doc.root()) return QStringLiteral("no tiene ningún elemento.");
    } catch (const XmlError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

QDateTime CicloPortic::LeeFechaRecepcion(db::Connection& conexion, int empresa)
{
    db::Transaction t(conexion);
    db::Query q(t, QStringLiteral("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = :EMPRESA"));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    // The starting point when the company has no row or no date yet, so its first download asks
    // from 1 January 2019.
    QDateTime r(QDate(2019, 1, 1), QTime(0, 0));
    if (q.next() && !q.field(0).isNull()) r = q.field(0).asDateTime();
    q.close();
    t.commit();
    return r;
}

void CicloPortic::GuardaFechaRecepcion(db::Connection& conexion, int empresa, const QDateTime& fecha)
{
    db::Transaction t(conexion, SinEspera());
    db::Query q(t, QStringLiteral("UPDATE EMPRESAS SET PORTICFECHARECEPCION = :FECHA WHERE CODIGO = :EMPRESA"));
    q.bind(QStringLiteral("FECHA"), fecha);
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    // Raised before the commit, so an unknown company doesn't pass for a saved date.
    if (q.rowsAffected() != 1)
        throw ErrorPortic(QStringLiteral("No existe la empresa %1 para guardar su fecha de recepción.").arg(empresa));
    t.commit();
}

// Returns true only if this call stored the row, and false when the identifier was already there;
// the caller merely logs the difference.
bool CicloPortic::GuardaMensajeRecibido(db::Connection& conexion, const QString& identificador, const QString& xml)
{
    // Shared by the paths with and without an identifier, so both insert the same row. A missing
    // identifier is stored as NULL, not as an empty text.
    const auto inserta = [&](db::Transaction& t) {
        db::Query q(t, QStringLiteral("INSERT INTO PORTICRECIBIDO (RECEPCION, XML, ESTADO, MENSAJEID) "
                                      "VALUES (:RECEPCION, :XML, 0, :ID)"));
        q.bind(QStringLiteral("RECEPCION"), reloj::ahora());
        q.bind(QStringLiteral("XML"), xml);
        if (identificador.isEmpty())
            q.bind(QStringLiteral("ID"), db::Null{});
        else
            q.bind(QStringLiteral("ID"), identificador);
        q.execute();
    };
    if (!identificador.isEmpty()) {
        // An early answer for the common repeat; GuardaConClave can still report that the row was
        // not stored.
        if (servicehost::EstadoDeMensaje(conexion, kCola, identificador) == servicehost::EstadoMensaje::Guardado) return false;
        return servicehost::GuardaConClave(conexion, kCola, identificador, inserta);
    }
    // With no identifier there is nothing to compare, so the row is inserted unconditionally.
    db::Transaction t(conexion);
    inserta(t);
    t.commit();
    return true;
}

void CicloPortic::EliminaMensajesAntiguos(db::Connection& conexion, const EmpresaPortic& empresa, int dias)
{
    // The deletions filter by date alone and not by company, so one company's turn clears old rows
    // for all. A row dated exactly at the limit stays. Received rows, sent rows and keys share the
    // transaction t.
    servicehost::EliminaMensajesAntiguos(conexion, log_, prefijo(empresa), dias, [](db::Transaction& t, const QDateTime& hasta) {
        // Rows in every state go, also those linked to a trip; the keys of their messages stay
        // while the peer still lists them.
        db::Query r(t, QStringLiteral("DELETE FROM PORTICRECIBIDO WHERE RECEPCION < :HASTA"));
        r.bind(QStringLiteral("HASTA"), hasta);
        r.execute();
        db::Query e(t, QStringLiteral("DELETE FROM PORTICENVIADO WHERE ENVIO < :HASTA"));
        e.bind(QStringLiteral("HASTA"), hasta);
        e.execute();
        servicehost::OlvidaClaves(t, kCola, hasta);
    });
}

void CicloPortic::CaducaMensajes(db::Connection& conexion, const EmpresaPortic& empresa, int dias)
{
    servicehost::CaducaMensajes(conexion, log_, prefijo(empresa), kCola, QString(), QString(), dias);
}

void CicloPortic::ProcesaMensajesRecibidos(db::Connection& conexion, const EmpresaPortic& empresa)
{
    // Only the columns clasifica produced are passed on, so those it left out keep their values.
    // Its exceptions are not caught here and reach the servicehost loop.
    servicehost::ProcesaMensajesRecibidos(conexion, log_, prefijo(empresa), QStringLiteral("PORTICRECIBIDO"), [](const QString& xml) {
        const Columnas c = clasifica(xml);
        servicehost::ColumnasCola r;
        for (auto it = c.begin(); it != c.end(); ++it) r.append({it.key(), it.value()});
        return r;
    });
}

void CicloPortic::EnlazaAPERAK(db::Connection& conexion, const EmpresaPortic& empresa)
{
    enlaza(conexion, empresa, Enlace::Aperak);
}

void CicloPortic::EnlazaIFTMINNoOriginales(db::Connection& conexion, const EmpresaPortic& empresa)
{
    enlaza(conexion, empresa, Enlace::Iftmin);
}

// Both linking steps run through here and differ in the rows they select, in where the trip's
// number is found and in the log texts. For each selected row the lambda finds the trip, applies
// the message to it and returns the trip's key.
void CicloPortic::enlaza(db::Connection& conexion, const EmpresaPortic& empresa, Enlace tipo)
{
    const bool esAperak = tipo == Enlace::Aperak;
    const QString titulo = esAperak ? QStringLiteral("mensajes APERAK") : QStringLiteral("mensajes IFTMIN no originales");
    servicehost::EnlaceCola paso;
    // The conditions below need state 1, so unclassified rows are left alone. In SQL the
    // comparison HEADERFUNCTION <> '9' is not true for NULL, so an instruction without a function
    // is not selected either.
    paso.tabla = QStringLiteral("PORTICRECIBIDO");
    // An APERAK's header type is the document it answers: instructions are told by their root.
    paso.condicion = esAperak ? QStringLiteral("ESTADO = 1 AND TIPO = 'APERAK'")
                              : QStringLiteral("ESTADO = 1 AND HEADERTYPE = 'IFTMIN' AND HEADERFUNCTION <> '9'"
                                               " AND TIPO IN ('IFTMINE03', 'IFTMIN2I05', 'IFTMINT03')");
    paso.nombre = esAperak ? QStringLiteral("APERAK") : QStringLiteral("IFTMIN");
    paso.inicio = QStringLiteral("Comienza el enlazado de ") + titulo + QStringLiteral(".");
    paso.fin = QStringLiteral("El enlazado de ") + titulo + QStringLiteral(" ha terminado.");
    paso.error = QStringLiteral("Ha ocurrido un error durante el enlazado de ") + titulo + QStringLiteral(": ");
    paso.sinViajeEsTraza = !esAperak;
    servicehost::EnlazaMensajes(conexion, log_, prefijo(empresa), paso,
                                [&](db::Transaction& t, int id, const QString& xml, QString& linea) -> std::optional<Viaje> {
        // The message is read once: for its numbers here and by the mapper below.
        const TMensajePortic m = LeeMensajePortic(xml);
        QString numero, referencia;
        if (esAperak) {
            // The row was selected by its TIPO column, but the mapper works on the text, so the
            // kind is checked again on what was actually read.
            if (m.tipo != TPtTipoMensaje::APERAK)
                throw PorticError(QStringLiteral("Mensaje de tipo ") + m.raiz + QStringLiteral(", desconocido."));
            numero = m.documentoReferenciado;
            // Drops the first two characters of the organization code and then removes the rest
            // from the front of the number. With "XXB12" and "B12777" the trip is looked up as
            // "777"; a number without that prefix is used whole.
            const QString nif = empresa.wsOrganizationCode.mid(2);
            if (numero.startsWith(nif)) numero = numero.mid(nif.size());
            referencia = numero;
        } else {
            if (!m.esInstruccion())
                throw PorticError(QStringLiteral("Mensaje de tipo ") + m.raiz + QStringLiteral(", desconocido."));
            // The trip's document number is the last ACW reference. If there is none, the empty
            // number makes viajePorDocumento raise.
            numero = m.referencia(QStringLiteral("ACW"));
            // Used only in the log line; the trip is found through numero.
            referencia = m.numeroMensaje;
        }
        // Raises before the mapper is set up, so no trip is changed when the number names none or
        // several.
        const Viaje v = viajePorDocumento(t, numero);
        TPorticViaje mapa;
        mapa.setConexion(&conexion);
        // The mapper gets the transaction in which the trip was found, so its changes belong to
        // the same unit of work.
        mapa.setTransaccion(&t);
        mapa.setEmpresa(v.empresa);
        mapa.XML = xml;
        mapa.AnoViaje = v.ano;
        mapa.CodigoViaje = v.codigo;
        if (esAperak) mapa.InvertirAE = empresa.wsInvertirAE;
        // Must come after the trip's key and options are set, as this call applies the message to
        // that trip.
        mapa.MensajeToViaje(m);
        linea = QStringLiteral("Asignado el ") + paso.nombre + QStringLiteral(" %1 (").arg(id) + referencia
            + QStringLiteral(")  al viaje %1/%2/%3.").arg(v.empresa).arg(v.ano).arg(v.codigo);
        return v;
    });
}

} // namespace ptclink
