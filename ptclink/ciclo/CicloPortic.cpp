#include "ptclink/ciclo/CicloPortic.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "portmessages/PorticError.h"
#include "portmessages/PorticUtil.h"
#include "portmessages/xmlbind/Document.h"
#include "portmessages/xmlbind/Node.h"
#include "porttrips/PorticViaje.h"
#include "servicehost/ColaMensajes.h"

#include <QMap>
#include <QVariant>
#include <optional>
#include "base/Reloj.h"

namespace ptclink {

using PorticUtil::TPtTipoMensaje;

namespace {

using servicehost::IdsDe;
using servicehost::SinEspera;
using servicehost::TextoError;

// First child element by exact name; a null node when missing (read as empty).
pugi::xml_node hijo(pugi::xml_node n, const char* nombre)
{
    return n ? n.child(nombre) : pugi::xml_node();
}

QString texto(pugi::xml_node n)
{
    return n ? xmlbind::Node::textOf(n) : QString();
}

QString ruta(pugi::xml_node n, std::initializer_list<const char*> nombres)
{
    for (const char* nombre : nombres) n = hijo(n, nombre);
    return texto(n);
}

std::vector<pugi::xml_node> hijos(pugi::xml_node n, const std::string& nombre)
{
    std::vector<pugi::xml_node> r;
    if (n)
        for (pugi::xml_node c = n.child(nombre.c_str()); c; c = c.next_sibling(nombre.c_str())) r.push_back(c);
    return r;
}

// Columns a classification writes; a missing entry keeps the row's value.
using Columnas = QMap<QString, QVariant>;

void cabeceraEdi(pugi::xml_node cab, Columnas& c)
{
    const pugi::xml_node inter = hijo(cab, "anxs_interchange.header");
    const pugi::xml_node msg = hijo(cab, "anxs_message.header");
    c[QStringLiteral("HEADERSENDER")] = ruta(inter, {"anxe_sender.identification"});
    c[QStringLiteral("HEADERRECIPIENT")] = ruta(inter, {"anxe_recipient.identification"});
    c[QStringLiteral("HEADERNUMBER")] = ruta(msg, {"anxe_message.reference.number"});
    const pugi::xml_node periodo = hijo(cab, "trcd_date.time.period");
    if (ruta(periodo, {"tred_date.time.period.qualifier"}) == QLatin1String("137"))
        c[QStringLiteral("HEADERDATEANDTIME")] = PorticUtil::FechaEDI(ruta(periodo, {"tred_date.time.period"}));
    c[QStringLiteral("HEADERTYPE")] = ruta(msg, {"anxe_message.type"});
    c[QStringLiteral("HEADERFUNCTION")] = ruta(cab, {"trsd_beginning.of.message", "tred_message.function.coded"});
}

void fechaCalificada(pugi::xml_node grupo8, const char* calificador, bool lista, QDateTime& d)
{
    for (pugi::xml_node p : hijos(grupo8, "trcd_date.time.period")) {
        if (ruta(p, {"tred_date.time.period.qualifier"}) == QLatin1String(calificador))
            PorticUtil::FechaEDIToDateTime(ruta(p, {"tred_date.time.period"}), d);
        if (!lista) break;
    }
}

void instruccion(pugi::xml_node raiz, const std::string& nombre, Columnas& c)
{
    const bool traslado = nombre == "IFTMINT03";
    const std::string g = nombre + '.';
    const pugi::xml_node cab = hijo(raiz, (g + "HEADER").c_str());
    cabeceraEdi(cab, c);
    c[QStringLiteral("DOCUMENTNUMBER")] = ruta(cab, {"trsd_beginning.of.message", "tred_document.message.number"});
    static const QMap<QString, QString> referencias = {{"AAS", "TRANSPORTNUMBER"},
                                                       {"BN", "BOOKINGNUMBER"},
                                                       {"AAJ", "RELEASENUMBER"},
                                                       {"ACA", "ACCEPTANCENUMBER"}};
    for (pugi::xml_node g3 : hijos(raiz, g + "GROUP3")) {
        const pugi::xml_node ref = hijo(g3, "trcd_reference");
        const auto col = referencias.find(ruta(ref, {"tred_reference.qualifier"}));
        if (col != referencias.end()) c[*col] = ruta(ref, {"tred_reference.number"});
    }
    const QMap<QString, QString> partes = {{"CN", "AGENT"},
                                           {"GA", "CARRIER"},
                                           {traslado ? "SF" : "TR", "RELEASE"},
                                           {traslado ? "ST" : "CR", "ACCEPTANCE"}};
    for (pugi::xml_node g11 : hijos(raiz, g + "GROUP11")) {
        const pugi::xml_node nad = hijo(g11, "trsd_name.and.address");
        const auto col = partes.find(ruta(nad, {"tred_party.qualifier"}));
        if (col == partes.end()) continue;
        c[*col + QStringLiteral("IDENTIFICATION")] = ruta(nad, {"tred_party.id.identification"});
        QString nombreParte;
        if (traslado) {
            for (pugi::xml_node l : hijos(hijo(nad, "trcd_name.and.address"), "tred_name.and.address.line"))
                nombreParte += texto(l);
            nombreParte = nombreParte.trimmed();
        } else {
            nombreParte = ruta(nad, {"tred_name.and.address.line"});
        }
        c[*col + QStringLiteral("NAME")] = nombreParte;
    }
    const auto g37 = hijos(raiz, g + "GROUP37");
    if (!traslado || !g37.empty()) {
        const pugi::xml_node equipo = g37.empty() ? pugi::xml_node() : hijo(g37.front(), "trsd_equipment.details");
        c[QStringLiteral("CONTAINERPLATENUMBER")] = ruta(equipo, {"tred_equipment.identification.number"});
        c[QStringLiteral("CONTAINERISOTYPE")] = ruta(equipo, {"tred_equipment.size.and.type.identification"});
    }
    QDateTime d = PorticUtil::FechaCero();
    const pugi::xml_node g8 = hijo(raiz, (g + "GROUP8").c_str());
    if (nombre == "IFTMINE03") {
        fechaCalificada(g8, "133", true, d);
        fechaCalificada(g8, "200", true, d);
    } else if (nombre == "IFTMIN2I05") {
        fechaCalificada(g8, "76", true, d);
        fechaCalificada(g8, "200", true, d);
    } else {
        fechaCalificada(g8, "201", false, d);
    }
    if (d > PorticUtil::FechaCero()) c[QStringLiteral("FECHAESTIMADACARGA")] = d;
}

void aperak(pugi::xml_node raiz, Columnas& c)
{
    const pugi::xml_node doc = hijo(raiz, "doc_header");
    const pugi::xml_node cab = hijo(hijo(raiz, "message"), "cabecera");
    const pugi::xml_node nyd = hijo(hijo(hijo(raiz, "message"), "contacto"), "nombreYDireccion");
    c[QStringLiteral("HEADERSENDER")] = ruta(doc, {"sender"});
    c[QStringLiteral("HEADERRECIPIENT")] = ruta(doc, {"receiver"});
    c[QStringLiteral("HEADERNUMBER")] = ruta(cab, {"numeroMensaje"});
    c[QStringLiteral("HEADERDATEANDTIME")] = PorticUtil::FechaEDI(ruta(cab, {"fechaDocumento"}));
    c[QStringLiteral("HEADERTYPE")] = ruta(doc, {"doctype"});
    c[QStringLiteral("HEADERFUNCTION")] = ruta(doc, {"function"});
    c[QStringLiteral("DOCUMENTNUMBER")] = ruta(cab, {"numeroDocumento"});
    c[QStringLiteral("AGENTIDENTIFICATION")] = ruta(nyd, {"nif"});
    if (hijo(nyd, "nombre")) c[QStringLiteral("AGENTNAME")] = ruta(nyd, {"nombre"});
}

// The columns of a received message by its kind; a message that cannot be classified raises.
Columnas clasifica(const QString& xml)
{
    if (xml.isEmpty()) throw PorticError(QStringLiteral("El contenido XML está vacío."));
    xmlbind::Document doc;
    doc.loadText(xml);
    const pugi::xml_node raiz = doc.documentElement();
    const QString nombre = QString::fromUtf8(raiz.name());
    const TPtTipoMensaje tipo = PorticUtil::StringToTipoMensaje(nombre);
    Columnas c;
    switch (tipo) {
    case TPtTipoMensaje::COPARNE01:
        cabeceraEdi(hijo(raiz, "COPARNE01.HEADER"), c);
        break;
    case TPtTipoMensaje::IFTMINE03:
    case TPtTipoMensaje::IFTMIN2I05:
    case TPtTipoMensaje::IFTMINT03:
        instruccion(raiz, nombre.toStdString(), c);
        break;
    case TPtTipoMensaje::APERAK:
        aperak(raiz, c);
        break;
    default:
        throw PorticError(QStringLiteral("Mensaje de tipo ") + nombre + QStringLiteral(", desconocido."));
    }
    c[QStringLiteral("TIPO")] = nombre;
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
        int fallidos = 0;
        for (const QString& id : pendientes.identificadores) {
            if (!id.isEmpty()) {
                db::Transaction t(conexion);
                db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO WHERE MENSAJEID = :ID"));
                q.bind(QStringLiteral("ID"), id);
                q.execute();
                const bool guardado = q.next() && q.field(0).asInt() > 0;
                q.close();
                t.commit();
                if (guardado) {
                    log_.Traza(p + QStringLiteral("El mensaje ") + id + QStringLiteral(" ya estaba guardado; no se descarga de nuevo."));
                    continue;
                }
            }
            const RespuestaPortic r = cliente.getMessage(ticket, empresa.wsOrganizationCode, id);
            log_.Traza(p + QStringLiteral("Datos parciales recibidos de GetMessage: ") + r.texto.left(50));
            // A message that cannot be read is left for the next cycle; the others go on.
            QString xml;
            try {
                if (!r.correcta())
                    throw ErrorPortic(QStringLiteral("El servicio web ha devuelto una respuesta inesperada descargando el mensaje ")
                                      + id + QStringLiteral(": ") + r.texto);
                try {
                    xml = DecodificaBase64(r.carga());
                } catch (const ErrorPortic& e) {
                    throw ErrorPortic(QStringLiteral("El mensaje ") + id + QStringLiteral(" no se ha podido decodificar: ") + e.mensaje());
                }
            } catch (const ErrorPortic& e) {
                ++fallidos;
                log_.Error(QStringLiteral("Ha ocurrido un error recuperando los mensajes: ") + e.mensaje());
                continue;
            }
            GuardaMensajeRecibido(conexion, id, xml);
            log_.Traza(p + QStringLiteral("Mensaje XML guardado para su posterior procesado."));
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
    db::Transaction t(conexion);
    if (!identificador.isEmpty()) {
        db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO WHERE MENSAJEID = :ID"));
        q.bind(QStringLiteral("ID"), identificador);
        q.execute();
        if (q.next() && q.field(0).asInt() > 0) return false;
    }
    db::Query q(t, QStringLiteral("INSERT INTO PORTICRECIBIDO (RECEPCION, XML, ESTADO, MENSAJEID) "
                                  "VALUES (:RECEPCION, :XML, 0, :ID)"));
    q.bind(QStringLiteral("RECEPCION"), reloj::ahora());
    q.bind(QStringLiteral("XML"), xml);
    if (identificador.isEmpty())
        q.bind(QStringLiteral("ID"), db::Null{});
    else
        q.bind(QStringLiteral("ID"), identificador);
    q.execute();
    t.commit();
    return true;
}

void CicloPortic::EliminaMensajesAntiguos(db::Connection& conexion, const EmpresaPortic& empresa, int dias)
{
    servicehost::EliminaMensajesAntiguos(conexion, log_, prefijo(empresa), dias, [](db::Transaction& t, const QDateTime& hasta) {
        // Rows linked to a trip stay: they are the trip's history.
        db::Query r(t, QStringLiteral("DELETE FROM PORTICRECIBIDO WHERE RECEPCION < :HASTA AND VIAJECODIGO IS NULL"));
        r.bind(QStringLiteral("HASTA"), hasta);
        r.execute();
        db::Query e(t, QStringLiteral("DELETE FROM PORTICENVIADO WHERE ENVIO < :HASTA"));
        e.bind(QStringLiteral("HASTA"), hasta);
        e.execute();
    });
}

void CicloPortic::CaducaMensajes(db::Connection& conexion, const EmpresaPortic& empresa, int dias)
{
    servicehost::CaducaMensajes(conexion, log_, prefijo(empresa), QStringLiteral("PORTICRECIBIDO"), std::nullopt, dias);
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
    paso.condicion = esAperak ? QStringLiteral("ESTADO = 1 AND TIPO = 'APERAK'")
                              : QStringLiteral("ESTADO = 1 AND HEADERTYPE = 'IFTMIN' AND HEADERFUNCTION <> '9'");
    paso.nombre = esAperak ? QStringLiteral("APERAK") : QStringLiteral("IFTMIN");
    paso.inicio = QStringLiteral("Comienza el enlazado de ") + titulo + QStringLiteral(".");
    paso.fin = QStringLiteral("El enlazado de ") + titulo + QStringLiteral(" ha terminado.");
    paso.error = QStringLiteral("Ha ocurrido un error durante el enlazado de ") + titulo + QStringLiteral(": ");
    paso.sinViajeEsTraza = !esAperak;
    servicehost::EnlazaMensajes(conexion, log_, prefijo(empresa), paso,
                                [&](db::Transaction& t, int id, const QString& xml, QString& linea) -> std::optional<Viaje> {
        xmlbind::Document doc;
        doc.loadText(xml);
        const pugi::xml_node raiz = doc.documentElement();
        const QString raizNombre = QString::fromUtf8(raiz.name());
        QString numero, referencia;
        if (esAperak) {
            if (raizNombre != QLatin1String("APERAK"))
                throw PorticError(QStringLiteral("Mensaje de tipo ") + raizNombre + QStringLiteral(", desconocido."));
            numero = ruta(raiz, {"message", "cabecera", "referenciasDocumento", "numeroDocumento"});
            const QString nif = empresa.wsOrganizationCode.mid(2);
            if (numero.startsWith(nif)) numero = numero.mid(nif.size());
            referencia = numero;
        } else {
            const TPtTipoMensaje k = PorticUtil::StringToTipoMensaje(raizNombre);
            if (k != TPtTipoMensaje::IFTMINE03 && k != TPtTipoMensaje::IFTMINT03 && k != TPtTipoMensaje::IFTMIN2I05)
                throw PorticError(QStringLiteral("Mensaje de tipo ") + raizNombre + QStringLiteral(", desconocido."));
            const std::string g = raizNombre.toStdString() + '.';
            for (pugi::xml_node g3 : hijos(raiz, g + "GROUP3")) {
                const pugi::xml_node ref = hijo(g3, "trcd_reference");
                if (ruta(ref, {"tred_reference.qualifier"}) == QLatin1String("ACW"))
                    numero = ruta(ref, {"tred_reference.number"});
            }
            referencia = ruta(hijo(raiz, (g + "HEADER").c_str()), {"anxs_message.header", "anxe_message.reference.number"});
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
        mapa.MensajeToViaje();
        linea = QStringLiteral("Asignado el ") + paso.nombre + QStringLiteral(" %1 (").arg(id) + referencia
            + QStringLiteral(")  al viaje %1/%2/%3.").arg(v.empresa).arg(v.ano).arg(v.codigo);
        return v;
    });
}

} // namespace ptclink
