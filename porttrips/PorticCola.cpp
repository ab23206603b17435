/*
 * Keeps the database queues of port messages: it lists the received ones, links them to trips,
 * changes their state and stores outgoing ones. Changes go through transaccion_, which the
 * changing methods commit at their end and roll back on failure. CambiaEstado and Asigna edit a
 * row of recibidoPdte_, so AbreRecibidoPdte has to come first; VuelveAPedir in the same way works
 * on the current row left by AbreNoRecibidos. NuevoHeaderNumber and EnviarMensaje need no open
 * list.
 */
#include "porttrips/PorticCola.h"

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "portmessages/PorticError.h"
#include "portmessages/PorticITD.h"
#include "portmessages/PorticUtil.h"

namespace {

// Used twice, as the select list and as the columns that may be written back, so a new column has
// to exist in PORTICRECIBIDO. The XML column is left out; XMLRecibido reads it for one message at
// a time.
const QStringList kColumnas = {
    "ID", "RECEPCION", "ESTADO", "TIPO", "HEADERSENDER", "HEADERRECIPIENT", "HEADERNUMBER", "HEADERDATEANDTIME",
    "HEADERTYPE", "HEADERVERSION", "HEADERFUNCTION", "DOCUMENTNUMBER", "TRANSPORTNUMBER", "BOOKINGNUMBER", "RELEASENUMBER",
    "ACCEPTANCENUMBER", "CARRIERIDENTIFICATION", "CARRIERNAME", "AGENTIDENTIFICATION", "AGENTNAME", "RELEASEIDENTIFICATION",
    "RELEASENAME", "ACCEPTANCEIDENTIFICATION", "ACCEPTANCENAME", "CONTAINERPLATENUMBER", "CONTAINERISOTYPE", "VIAJEEMPRESA",
    "VIAJEANO", "VIAJECODIGO", "FECHAESTIMADACARGA"};

// The field names are plain ASCII, but the titles carry accents and must be converted from UTF-8.
const QList<std::pair<const char*, const char*>> kTitulos = {
    {"TIPO", "Tipo"}, {"RECEPCION", "Recepción"}, {"ESTADO", "Estado"}, {"HEADERSENDER", "Emisor"},
    {"HEADERRECIPIENT", "Receptor"}, {"HEADERNUMBER", "Nº mensaje"}, {"HEADERDATEANDTIME", "Envío"},
    {"HEADERTYPE", "Tipo"}, {"HEADERFUNCTION", "Función"}, {"HEADERVERSION", "Versión"},
    {"DOCUMENTNUMBER", "Nº documento"}, {"TRANSPORTNUMBER", "Nº doc. transporte"}, {"BOOKINGNUMBER", "Booking"},
    {"RELEASENUMBER", "Nº doc. entrega"}, {"ACCEPTANCENUMBER", "Nº doc. admisión"},
    {"CARRIERIDENTIFICATION", "Id. transportista"}, {"CARRIERNAME", "Transportista"}, {"AGENTIDENTIFICATION", "Id. agente"},
    {"AGENTNAME", "Agente"}, {"RELEASEIDENTIFICATION", "Id. entrega"}, {"RELEASENAME", "Entrega"},
    {"ACCEPTANCEIDENTIFICATION", "Id. admisión"}, {"ACCEPTANCENAME", "Admisión"}, {"CONTAINERPLATENUMBER", "Contenedor"},
    {"CONTAINERISOTYPE", "Tipo cont."}, {"FECHAESTIMADACARGA", "Carga estimada"}, {"VIAJEEMPRESA", "Viaje: Empresa"},
    {"VIAJEANO", "Viaje: Año"}, {"VIAJECODIGO", "Viaje: Código"}, {"CLINOMBRE", "Cliente emisor"}};

} // namespace

TdmPortic::TdmPortic(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion),
      transaccion_(std::make_unique<db::Transaction>(sesion.Conexion(), db::Isolation::ReadCommitted))
{
    // The sender is matched against the tax number with or without its country code: HEADERSENDER
    // "ES123" finds NIF "ES123" as well as country "ES" with NIF "123". MIN picks one customer
    // when several match, so the join does not list a message twice. Messages with state 0 or
    // below, or with no state, stay out.
    recibidoPdte_.setSelectSql(
        QStringLiteral("SELECT PR.") + kColumnas.join(QStringLiteral(", PR.")) + QStringLiteral(
            ", CLI.NOMBRE AS CLINOMBRE FROM PORTICRECIBIDO PR "
            "LEFT JOIN CLIENTES CLI ON CLI.EMPRESA = :CLIEMPRESA AND CLI.CODIGO = ("
            "SELECT MIN(C.CODIGO) FROM CLIENTES C WHERE C.EMPRESA = :CLIEMPRESA "
            "AND (C.NIF = PR.HEADERSENDER OR C.PAISCODIGO || C.NIF = PR.HEADERSENDER)) "
            "WHERE PR.HEADERRECIPIENT = :HEADERRECIPIENT AND PR.ESTADO > 0 ORDER BY PR.ID"));
    // Restricting updates to kColumnas keeps the joined CLINOMBRE out of the UPDATE, since it is
    // no column of this table.
    recibidoPdte_.setUpdateTable(QStringLiteral("PORTICRECIBIDO"), {QStringLiteral("ID")}, kColumnas);
    recibidoPdte_.setWriteTransaction(transaccion_.get());
    recibidoPdte_.addCalculatedField({QStringLiteral("STRESTADO"), db::FieldType::String}, {QStringLiteral("ESTADO")},
                                     [](const db::RecordSet& r) -> QVariant {
                                         if (r.isNull(QStringLiteral("ESTADO"))) return QString();
                                         return PorticUtil::EstadoRecibidoToString(qint32(r.asInt(QStringLiteral("ESTADO"))));
                                     });
    recibidoPdte_.addCalculatedField({QStringLiteral("STRVIAJE"), db::FieldType::String},
                                     {QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO")},
                                     [](const db::RecordSet& r) -> QVariant {
                                         // The number decides whether a trip is linked: year 2024
                                         // with number 15 gives "2024/15", and a null number gives
                                         // an empty text.
                                         if (r.isNull(QStringLiteral("VIAJECODIGO"))) return QString();
                                         return r.asString(QStringLiteral("VIAJEANO")) + QLatin1Char('/')
                                             + r.asString(QStringLiteral("VIAJECODIGO"));
                                     });
}

TdmPortic::~TdmPortic() = default;

void TdmPortic::AbreNoRecibidos()
{
    noRecibidos_.close();
    // A message counts as not received while GUARDADO is null; DESCARTADO then tells whether it
    // was set aside or will be asked for again.
    noRecibidos_.setSelectSql(QStringLiteral(
        "SELECT MENSAJEID, CASE WHEN DESCARTADO <> 0 THEN 'Apartado' ELSE 'Se volverá a pedir' END AS ESTADO, FALLOS, PRIMERO, "
        "ULTIMOFALLO, MOTIVO FROM MENSAJESPUERTO WHERE COLA = 'PORTICRECIBIDO' AND EMPRESA = :EMPRESA AND GUARDADO IS NULL "
        "ORDER BY PRIMERO, MENSAJEID"));
    noRecibidos_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    noRecibidos_.open(sesion_->Conexion());
    noRecibidos_.fetchAll();
    for (const auto& [campo, titulo] : {std::pair{"MENSAJEID", "Mensaje"}, {"ESTADO", "Estado"}, {"FALLOS", "Intentos fallidos"},
                                        {"PRIMERO", "Primer intento"}, {"ULTIMOFALLO", "Último intento"}, {"MOTIVO", "Último error"}})
        noRecibidos_.setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));
}

bool TdmPortic::VuelveAPedir()
{
    if (!noRecibidos_.isOpen() || noRecibidos_.isEmpty() || noRecibidos_.currentRow() < 0) return false;
    const QString id = noRecibidos_.asString(QStringLiteral("MENSAJEID"));
    bool hecho = false;
    try {
        // The conditions are checked again in the UPDATE because the list may be out of date: if
        // the message has since been stored or is no longer set aside, no row changes and the
        // result is false. The list is not reloaded here.
        db::Query u(*transaccion_, QStringLiteral("UPDATE MENSAJESPUERTO SET DESCARTADO = 0, FALLOS = 0 WHERE COLA = 'PORTICRECIBIDO' "
                                                  "AND MENSAJEID = :ID AND GUARDADO IS NULL AND DESCARTADO <> 0"));
        u.bind(QStringLiteral("ID"), id);
        u.execute();
        hecho = u.rowsAffected() == 1;
        transaccion_->commit();
    } catch (...) {
        if (transaccion_->isActive()) transaccion_->rollback();
        throw;
    }
    return hecho;
}

void TdmPortic::AbreRecibidoPdte(const QString& headerRecipient)
{
    const TAjustesEmpresa& e = sesion_->Empresa();
    recibidoPdte_.close();
    recibidoPdte_.setParam(QStringLiteral("HEADERRECIPIENT"), headerRecipient);
    // Customers may be kept under another company: with EmpresaClientesEmpresa 1, company 3 looks
    // its senders up in company 1; with 0 it uses its own customers.
    recibidoPdte_.setParam(QStringLiteral("CLIEMPRESA"), e.EmpresaClientesEmpresa > 0 ? e.EmpresaClientesEmpresa : e.EmpresaCodigo);
    recibidoPdte_.open(sesion_->Conexion());
    recibidoPdte_.fetchAll();
    recibidoPdte_.setLabel(QStringLiteral("STRESTADO"), QStringLiteral("Estado"));
    recibidoPdte_.setLabel(QStringLiteral("STRVIAJE"), QStringLiteral("Enlazado"));
    for (const auto& [campo, titulo] : kTitulos) recibidoPdte_.setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));
}

QString TdmPortic::XMLRecibido(int id, const QString& headerRecipient)
{
    // The recipient is part of the condition, so the id of a message addressed to someone else
    // gives an empty text, just as an unknown id does.
    db::Query q(*transaccion_, QStringLiteral("SELECT PR.XML FROM PORTICRECIBIDO PR WHERE PR.HEADERRECIPIENT = :HEADERRECIPIENT "
                                              "AND PR.ID = :ID"));
    q.bind(QStringLiteral("HEADERRECIPIENT"), headerRecipient).bind(QStringLiteral("ID"), id);
    q.execute();
    const QString xml = q.next() ? q.field(0).asString() : QString();
    q.close();
    return xml;
}

// Commits a change already posted to recibidoPdte_. If the commit fails, the row in memory still
// shows the new values, so it is read again after the rollback.
void TdmPortic::confirma()
{
    try {
        transaccion_->commit();
    } catch (...) {
        if (transaccion_->isActive()) transaccion_->rollback();
        recibidoPdte_.refreshRow();
        throw;
    }
}

// Works on the current row of the list, which the caller must have positioned.
void TdmPortic::CambiaEstado(int estado)
{
    try {
        recibidoPdte_.edit();
        recibidoPdte_.setValue(QStringLiteral("ESTADO"), estado);
        recibidoPdte_.post();
    } catch (...) {
        // The pending edit is dropped first, then the transaction, and the row is read last, so
        // that it shows what the database holds.
        if (recibidoPdte_.state() != db::RecordSet::State::Browse) recibidoPdte_.cancel();
        if (transaccion_->isActive()) transaccion_->rollback();
        recibidoPdte_.refreshRow();
        throw;
    }
    confirma();
}

bool TdmPortic::Asigna(int id, int empresa, int ano, int codigo)
{
    // Locating moves the list to the message and leaves it there. A message that is not in the
    // open list gives false and nothing is written.
    if (!recibidoPdte_.isOpen() || !recibidoPdte_.locate({{QStringLiteral("ID"), id}})) return false;
    try {
        recibidoPdte_.edit();
        recibidoPdte_.setValue(QStringLiteral("VIAJEEMPRESA"), empresa);
        recibidoPdte_.setValue(QStringLiteral("VIAJEANO"), ano);
        recibidoPdte_.setValue(QStringLiteral("VIAJECODIGO"), codigo);
        // Posted together with the trip's keys, so the link and the state cannot be stored one
        // without the other.
        recibidoPdte_.setValue(QStringLiteral("ESTADO"), 2);
        recibidoPdte_.post();
    } catch (...) {
        if (recibidoPdte_.state() != db::RecordSet::State::Browse) recibidoPdte_.cancel();
        if (transaccion_->isActive()) transaccion_->rollback();
        recibidoPdte_.refreshRow();
        throw;
    }
    confirma();
    return true;
}

QString TdmPortic::NuevoHeaderNumber()
{
    // A Firebird sequence is not turned back by a rollback, so a number drawn and not used leaves
    // a gap and is not handed out again.
    db::Query q(*transaccion_, QStringLiteral("SELECT NEXT VALUE FOR GEN_PORTICNUMBER FROM RDB$DATABASE"));
    q.execute();
    if (!q.next()) throw PorticError(QStringLiteral("No se ha podido calcular un nuevo identificador."));
    const qint64 n = q.field(0).asInt64();
    q.close();
    // Pads to ten digits and puts the sign in front of the zeros: 42 gives 0000000042 and -42
    // gives -0000000042. Longer numbers are not cut.
    QString digitos = QString::number(n < 0 ? -n : n).rightJustified(10, QLatin1Char('0'));
    if (n < 0) digitos.prepend(QLatin1Char('-'));
    return sesion_->Empresa().EmpresaVpPCSCode + digitos;
}

void TdmPortic::EnviarMensaje(TPorticITD& mensaje, int viajeEmpresa, int viajeAno, int viajeCodigo)
{
    // Generated before the transaction is used, so a message that cannot be turned into XML fails
    // without a rollback.
    const QString xml = mensaje.GeneraXML();
    try {
        // Nothing is transmitted here: the message is stored with state 0. The header columns are
        // bound from the same object that produced the XML, with its date converted to local time.
        db::Query q(*transaccion_, QStringLiteral(
            "INSERT INTO PORTICENVIADO (ESTADO, XML, TIPO, HEADERSENDER, HEADERRECIPIENT, HEADERNUMBER, HEADERDATEANDTIME, "
            "PCSDOCUMENTNUMBER, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (0, :XML, :TIPO, :SENDER, :RECIPIENT, :NUMERO, "
            ":FECHA, :PCS, :EMPRESA, :ANO, :CODIGO)"));
        q.bind(QStringLiteral("XML"), xml).bind(QStringLiteral("TIPO"), mensaje.NombreRaiz())
            .bind(QStringLiteral("SENDER"), mensaje.Header_SenderIdentification)
            .bind(QStringLiteral("RECIPIENT"), mensaje.Header_RecipientIdentification)
            .bind(QStringLiteral("NUMERO"), mensaje.Header_Number)
            .bind(QStringLiteral("FECHA"), mensaje.Header_DateAndTime.toLocalTime())
            .bind(QStringLiteral("PCS"), mensaje.PCSDocumentNumber)
            .bind(QStringLiteral("EMPRESA"), viajeEmpresa).bind(QStringLiteral("ANO"), viajeAno)
            .bind(QStringLiteral("CODIGO"), viajeCodigo);
        q.execute();
        transaccion_->commit();
    } catch (...) {
        if (transaccion_->isActive()) transaccion_->rollback();
        throw;
    }
}
