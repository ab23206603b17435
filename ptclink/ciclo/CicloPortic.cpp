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

#include <QMap>
#include <QVariant>
#include <optional>
#include "base/Reloj.h"

namespace ptclink {

using PorticUtil::TPtTipoMensaje;

namespace {

using servicehost::IdsDe;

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
    for (const TCalificadoPortic& r : m.referencias) {
        const auto col = referencias.find(r.calificador);
        if (col != referencias.end()) c[*col] = r.valor;
    }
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
    if (!traslado || m.equipos > 0) {
        c[QStringLiteral("CONTAINERPLATENUMBER")] = m.contenedor;
        c[QStringLiteral("CONTAINERISOTYPE")] = m.tipoISO;
    }
    const QDateTime d = m.tipo == TPtTipoMensaje::IFTMINE03    ? m.fecha({QStringLiteral("133"), QStringLiteral("200")})
                        : m.tipo == TPtTipoMensaje::IFTMIN2I05 ? m.fecha({QStringLiteral("76"), QStringLiteral("200")})
                                                               : m.fecha({QStringLiteral("201")});
    if (d > PorticUtil::FechaCero()) c[QStringLiteral("FECHAESTIMADACARGA")] = d;
}

void aperak(const TMensajePortic& m, Columnas& c)
{
    c[QStringLiteral("HEADERSENDER")] = m.emisor;
    c[QStringLiteral("HEADERRECIPIENT")] = m.receptor;
    c[QStringLiteral("HEADERNUMBER")] = m.numeroMensaje;
    c[QStringLiteral("HEADERDATEANDTIME")] = PorticUtil::FechaEDI(m.fechaCabecera.valor);
    c[QStringLiteral("HEADERTYPE")] = m.tipoMensaje;
    c[QStringLiteral("HEADERFUNCTION")] = m.funcion;
    c[QStringLiteral("DOCUMENTNUMBER")] = m.numeroDocumento;
    c[QStringLiteral("AGENTIDENTIFICATION")] = m.agenteNIF;
    if (m.agenteConNombre) c[QStringLiteral("AGENTNAME")] = m.agenteNombre;
}

// The columns of a received message by its kind; a message that cannot be classified raises.
Columnas clasifica(const QString& xml)
{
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
        throw PorticError(QStringLiteral("Mensaje de tipo ") + m.raiz + QStringLiteral(", desconocido."));
    }
    c[QStringLiteral("TIPO")] = m.raiz;
    return c;
}

using Viaje = servicehost::ViajeCola;

Viaje viajePorDocumento(db::Transaction& t, const QString& numero)
{
    // An empty number names no trip, whatever trips lack one.
    if (numero.isEmpty()) throw PorticError(QStringLiteral("No se ha encontrado un viaje con nº doc. Portic ."));
    db::Query q(t, QStringLiteral("SELECT EMPRESA, ANO, CODIGO FROM VIAJES WHERE PORTICDOCNUM = :NUM "
                                  "ORDER BY EMPRESA, ANO, CODIGO"));
    q.bind(QStringLiteral("NUM"), numero);
    q.execute();
    if (!q.next()) throw PorticError(QStringLiteral("No se ha encontrado un viaje con nº doc. Portic ") + numero + QStringLiteral("."));
    Viaje v{q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt()};
    if (q.next())
        throw PorticError(QStringLiteral("Se ha encontrado más de un viaje con nº doc. Portic ") + numero + QStringLiteral("."));
    return v;
}

} // namespace

QString URLServicioWeb(const EmpresaPortic& empresa)
{
    if (!empresa.url.isEmpty()) return empresa.url;
    return empresa.wsTest ? QStringLiteral("https://wstest.portic.net") + QLatin1String(kRutaRouter)
                          : QStringLiteral("https://ws.portic.net") + QLatin1String(kRutaRouter);
}

CicloPortic::CicloPortic(IRegistroPortic& registro)
    : log_(registro)
{
}

QString CicloPortic::clave(const EmpresaPortic& empresa)
{
    return URLServicioWeb(empresa) + QLatin1Char('\n') + empresa.wsOrganizationCode + QLatin1Char('\n') + empresa.wsUserLogin;
}

QString CicloPortic::Ticket(const EmpresaPortic& empresa) const
{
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

void CicloPortic::Turno(db::Connection& conexion, const EmpresaPortic& empresa, const DiasCola& dias)
{
    const QString p = prefijo(empresa);
    try {
        if (Ticket(empresa).isEmpty() && !Autentica(empresa)) return;
        Descarga(conexion, empresa);
        EliminaMensajesAntiguos(conexion, empresa, dias.eliminacion);
        CaducaMensajes(conexion, empresa, dias.caducidad);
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
    tickets_.remove(clave(empresa));
    try {
        const ClientePortic cliente({URLServicioWeb(empresa), empresa.ficheroCA});
        const RespuestaPortic r = cliente.authenticate(empresa.wsUserLogin, empresa.wsPassword, empresa.wsOrganizationCode);
        log_.Traza(p + QStringLiteral("Datos recibidos de Authenticate: ") + r.estado());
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
        int fallidos = 0;
        for (const QString& id : pendientes.identificadores) {
            if (servicehost::ParadaSolicitada()) {
                log_.Traza(p + QStringLiteral("La descarga se interrumpe porque el servicio se está deteniendo."));
                return;
            }
            if (!id.isEmpty()) {
                const servicehost::EstadoMensaje estado = servicehost::EstadoDeMensaje(conexion, kCola, id);
                if (estado == servicehost::EstadoMensaje::Guardado) {
                    log_.Traza(p + QStringLiteral("El mensaje ") + id + QStringLiteral(" ya estaba guardado; no se descarga de nuevo."));
                    continue;
                }
                if (estado == servicehost::EstadoMensaje::Descartado) {
                    log_.Traza(p + QStringLiteral("El mensaje ") + id + QStringLiteral(" está descartado; no se pide de nuevo."));
                    continue;
                }
            }
            // Each message on its own: one that cannot be fetched or read does not stop the others.
            QString xml;
            try {
                const RespuestaPortic r = cliente.getMessage(ticket, empresa.wsOrganizationCode, id);
                log_.Traza(p + QStringLiteral("Datos parciales recibidos de GetMessage: ") + r.texto.left(50));
                if (!r.correcta())
                    throw ErrorPortic(QStringLiteral("El servicio web ha devuelto una respuesta inesperada descargando el mensaje ")
                                      + id + QStringLiteral(": ") + r.texto);
                try {
                    xml = DecodificaBase64(r.carga());
                } catch (const ErrorPortic& e) {
                    throw ErrorPortic(QStringLiteral("El mensaje ") + id + QStringLiteral(" no se ha podido decodificar: ") + e.mensaje());
                }
            } catch (const std::exception& e) {
                const QString motivo = TextoError(e);
                log_.Error(QStringLiteral("Ha ocurrido un error recuperando los mensajes: ") + motivo);
                if (servicehost::ParadaSolicitada()) return;
                // A message without an identifier cannot be asked for again by itself.
                if (id.isEmpty()) continue;
                if (servicehost::AnotaFallo(conexion, kCola, id, motivo, kIntentosMensaje)) {
                    log_.Error(p + QStringLiteral("El mensaje %1 se descarta tras %2 intentos fallidos seguidos y no se volverá a "
                                                  "pedir: ").arg(id).arg(kIntentosMensaje) + motivo);
                    continue;
                }
                ++fallidos;
                continue;
            }
            if (GuardaMensajeRecibido(conexion, id, xml))
                log_.Traza(p + QStringLiteral("Mensaje XML guardado para su posterior procesado."));
            else
                log_.Traza(p + QStringLiteral("El mensaje ") + id + QStringLiteral(" ya estaba guardado; no se guarda de nuevo."));
        }
        const QDateTime servidor = PorticUtil::FechaEDI(pendientes.fechaServidor);
        if (!servidor.isValid() || servidor <= PorticUtil::FechaCero())
            throw ErrorPortic(QStringLiteral("La fecha del servidor \"") + pendientes.fechaServidor
                              + QStringLiteral("\" no es legible; la fecha de recepción no cambia."));
        if (fallidos > 0) {
            // The reception date stays, so the failed messages are asked for again.
            tickets_.remove(clave(empresa));
            log_.Advertencia(p + QStringLiteral("La fecha de recepción no cambia: %1 mensajes no se han podido recuperar.").arg(fallidos));
            return;
        }
        GuardaFechaRecepcion(conexion, empresa.bdCodigoEmpresa, servidor);
        log_.Traza(p + QStringLiteral("Mensajes recogidos con fecha de servidor ") + FechaHoraRegistro(servidor) + QStringLiteral("."));
    } catch (const std::exception& e) {
        tickets_.remove(clave(empresa));
        log_.Error(QStringLiteral("Ha ocurrido un error recuperando los mensajes: ") + TextoError(e));
    }
}

QDateTime CicloPortic::LeeFechaRecepcion(db::Connection& conexion, int empresa)
{
    db::Transaction t(conexion);
    db::Query q(t, QStringLiteral("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = :EMPRESA"));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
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
    if (q.rowsAffected() != 1)
        throw ErrorPortic(QStringLiteral("No existe la empresa %1 para guardar su fecha de recepción.").arg(empresa));
    t.commit();
}

bool CicloPortic::GuardaMensajeRecibido(db::Connection& conexion, const QString& identificador, const QString& xml)
{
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
        if (servicehost::EstadoDeMensaje(conexion, kCola, identificador) == servicehost::EstadoMensaje::Guardado) return false;
        return servicehost::GuardaConClave(conexion, kCola, identificador, inserta);
    }
    db::Transaction t(conexion);
    inserta(t);
    t.commit();
    return true;
}

void CicloPortic::EliminaMensajesAntiguos(db::Connection& conexion, const EmpresaPortic& empresa, int dias)
{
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

void CicloPortic::enlaza(db::Connection& conexion, const EmpresaPortic& empresa, Enlace tipo)
{
    const bool esAperak = tipo == Enlace::Aperak;
    const QString titulo = esAperak ? QStringLiteral("mensajes APERAK") : QStringLiteral("mensajes IFTMIN no originales");
    servicehost::EnlaceCola paso;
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
            if (m.tipo != TPtTipoMensaje::APERAK)
                throw PorticError(QStringLiteral("Mensaje de tipo ") + m.raiz + QStringLiteral(", desconocido."));
            numero = m.documentoReferenciado;
            const QString nif = empresa.wsOrganizationCode.mid(2);
            if (numero.startsWith(nif)) numero = numero.mid(nif.size());
            referencia = numero;
        } else {
            if (!m.esInstruccion())
                throw PorticError(QStringLiteral("Mensaje de tipo ") + m.raiz + QStringLiteral(", desconocido."));
            numero = m.referencia(QStringLiteral("ACW"));
            referencia = m.numeroMensaje;
        }
        const Viaje v = viajePorDocumento(t, numero);
        TPorticViaje mapa;
        mapa.setConexion(&conexion);
        mapa.setTransaccion(&t);
        mapa.setEmpresa(v.empresa);
        mapa.XML = xml;
        mapa.AnoViaje = v.ano;
        mapa.CodigoViaje = v.codigo;
        if (esAperak) mapa.InvertirAE = empresa.wsInvertirAE;
        mapa.MensajeToViaje(m);
        linea = QStringLiteral("Asignado el ") + paso.nombre + QStringLiteral(" %1 (").arg(id) + referencia
            + QStringLiteral(")  al viaje %1/%2/%3.").arg(v.empresa).arg(v.ano).arg(v.codigo);
        return v;
    });
}

} // namespace ptclink
