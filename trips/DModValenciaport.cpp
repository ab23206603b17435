// The Valencia queues: numbering and queuing of outgoing messages, the received list.
#include "trips/DModValenciaport.h"

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "portmessages/ValenciaportITD.h"
#include "portmessages/ValenciaportUtil.h"

namespace {

// Both members point to string literals, so the table is constant data. AbreRecibidoPdte turns
// them into QString when it sets the labels.
struct Columna {
    const char* nombre;
    // Read as UTF-8 because the captions carry accents and the º sign; the column names are plain
    // ASCII and are read as Latin-1.
    const char* titulo;
};

// Captions of the received list.
const Columna kTitulos[] = {
    {"RECEPCION", "Recepción"}, {"ESTADO", "Estado"}, {"TIPO", "Tipo"}, {"HEADERSENDER", "Emisor"},
    {"HEADERRECIPIENT", "Receptor"}, {"HEADERNUMBER", "Nº mensaje"}, {"HEADERDATEANDTIME", "Envío"},
    {"HEADERTYPE", "Tipo"}, {"HEADERFUNCTION", "Función"}, {"PCSDOCUMENTNUMBER", "Nº documento PCS"},
    {"BOOKINGNUMBER", "Booking"}, {"BLNUMBER", "B/L"}, {"CLOSINGTIME", "Closing Time"},
    {"CONTAINERPROVIDERPCSCODE", "Cód. prov. equipo"}, {"CONTAINERPROVIDERNAME", "Proveedor de equipamiento"},
    {"CONTAINERPROVIDERREFERENCE", "Referencia prov. equipo"}, {"CONTAINER1ITEMNUMBER", "Nº #1"},
    {"CONTAINER1PLATENUMBER", "Matrícula #1"}, {"CONTAINER1ISOTYPE", "Tipo #1"},
    {"LOGISTICSOPERATORPCSCODE", "Cód. transitario"}, {"LOGISTICSOPERATORNAME", "Transitario"},
    {"FORWARDERFILENUMBER", "Referencia transitario"}, {"RELEASEPCSDOCUMENTNUMBER", "Nº doc. entrega"},
    {"ACCEPTANCEPCSDOCUMENTNUMBER", "Nº doc. admisión"}, {"OELOCATORCODE", "Loc. entrega"},
    {"OALOCATORCODE", "Loc. admisión"}, {"LOADINGUNLOADINGCITY", "Población C/D"},
    {"LOADINGUNLOADINGDATEANDTIME", "Fecha/hora C/D"}, {"VIAJEEMPRESA", "Viaje: Empresa"},
    {"VIAJEANO", "Viaje: Año"}, {"VIAJECODIGO", "Viaje: Código"},
};

} // namespace

// Prepares the received list without opening it; AbreRecibidoPdte supplies the recipient and runs
// the query. The transaction is created in the initializer list because the body already hands its
// pointer to the record set.
TdmValenciaport::TdmValenciaport(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion),
      transaccion_(std::make_unique<db::Transaction>(sesion.Conexion(), db::Isolation::ReadCommitted))
{
    // Rows whose ESTADO is 0, negative or null stay out of the list. The XML column is left out
    // too; RecibidoXML reads it for one message at a time.
    recibidoPdte_.setSelectSql(QStringLiteral(
        "SELECT ID, RECEPCION, ESTADO, TIPO, HEADERSENDER, HEADERRECIPIENT, HEADERNUMBER, HEADERDATEANDTIME, HEADERTYPE, "
        "HEADERFUNCTION, PCSDOCUMENTNUMBER, BOOKINGNUMBER, BLNUMBER, CLOSINGTIME, CONTAINERPROVIDERPCSCODE, "
        "CONTAINERPROVIDERNAME, CONTAINERPROVIDERREFERENCE, LOGISTICSOPERATORPCSCODE, LOGISTICSOPERATORNAME, "
        "FORWARDERFILENUMBER, CONTAINER1ITEMNUMBER, CONTAINER1ISOTYPE, CONTAINER1PLATENUMBER, RELEASEPCSDOCUMENTNUMBER, "
        "OELOCATORCODE, ACCEPTANCEPCSDOCUMENTNUMBER, OALOCATORCODE, LOADINGUNLOADINGCITY, LOADINGUNLOADINGDATEANDTIME, "
        "VIAJEEMPRESA, VIAJEANO, VIAJECODIGO FROM VALENCIAPORTRECIBIDO "
        "WHERE HEADERRECIPIENT = :HEADERRECIPIENT AND ESTADO > 0 ORDER BY ID"));
    // Only the state and the trip link are written back, with the row found by its ID. A column
    // outside this list is not meant to be saved from here.
    recibidoPdte_.setUpdateTable(QStringLiteral("VALENCIAPORTRECIBIDO"), {QStringLiteral("ID")},
                                 {QStringLiteral("ESTADO"), QStringLiteral("VIAJEEMPRESA"), QStringLiteral("VIAJEANO"),
                                  QStringLiteral("VIAJECODIGO")});
    // Writes go through the same transaction that the list is read in, so the commit or rollback
    // in CambiaEstadoActual covers the posted row.
    recibidoPdte_.setWriteTransaction(transaccion_.get());
    recibidoPdte_.addCalculatedField({QStringLiteral("STRESTADO"), db::FieldType::String, 250, 0, false, QStringLiteral("Estado")},
                                     {QStringLiteral("ESTADO")}, [](const db::RecordSet& r) {
                                         if (r.isNull(QStringLiteral("ESTADO"))) return QVariant(QString());
                                         return QVariant(ValenciaportUtil::EstadoRecibidoToString(int(r.asInt(QStringLiteral("ESTADO")))));
                                     });
    // Shows the linked trip as year/number, without its company; a row with no trip number gives
    // an empty text.
    recibidoPdte_.addCalculatedField({QStringLiteral("STRVIAJE"), db::FieldType::String, 250, 0, false, QStringLiteral("Enlazado")},
                                     {QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO")}, [](const db::RecordSet& r) {
                                         return QVariant(TextoViaje(r.value(QStringLiteral("VIAJEANO")), r.value(QStringLiteral("VIAJECODIGO"))));
                                     });
}

// Defined here, where db::Transaction is a complete type, as the unique_ptr needs in order to
// destroy it.
TdmValenciaport::~TdmValenciaport() = default;

// The number alone decides whether there is a trip: year 2024 and number 15 give "2024/15", while
// a null number gives an empty string whatever the year.
QString TdmValenciaport::TextoViaje(const QVariant& ano, const QVariant& codigo)
{
    if (!codigo.isValid() || codigo.isNull()) return QString();
    return ano.toString() + QLatin1Char('/') + codigo.toString();
}

void TdmValenciaport::AbreRecibidoPdte()
{
    // Closing first lets the method serve as a refresh as well: the query runs again with the
    // company's current PCS code.
    recibidoPdte_.close();
    recibidoPdte_.setParam(QStringLiteral("HEADERRECIPIENT"), sesion_->Empresa().EmpresaVpPCSCode);
    recibidoPdte_.open(*transaccion_);
    for (const Columna& c : kTitulos)
        recibidoPdte_.setLabel(QString::fromLatin1(c.nombre), QString::fromUtf8(c.titulo));
    recibidoPdte_.fetchAll();
}

// An empty result can mean either that no row has this ID or that its XML is empty; the caller
// cannot tell them apart.
QString TdmValenciaport::RecibidoXML(int id)
{
    db::Query q(*transaccion_, QStringLiteral("SELECT XML FROM VALENCIAPORTRECIBIDO WHERE ID = :ID"));
    q.bind(QStringLiteral("ID"), id).execute();
    return q.next() ? q.field(0).asString() : QString();
}

QString TdmValenciaport::NuevoHeaderNumber()
{
    // Firebird generators work outside transaction control: concurrent sessions get different
    // numbers, and a number taken is not given back on rollback, so gaps are normal. RDB$DATABASE
    // has exactly one row, so the generator advances once per call.
    db::Query q(*transaccion_, QStringLiteral("SELECT GEN_ID(GEN_VALENCIAPORTNUMBER, 1) FROM RDB$DATABASE"));
    q.execute();
    if (!q.next()) throw EVelmora(QStringLiteral("No se ha podido calcular un nuevo identificador."));
    const qint64 numero = q.field(0).asInt64();
    q.close();
    // The number is padded with zeros to ten digits after the PCS code, so 42 becomes 0000000042.
    // A longer number would be kept whole, not cut.
    return sesion_->Empresa().EmpresaVpPCSCode + QStringLiteral("%1").arg(numero, 10, 10, QLatin1Char('0'));
}

// Queues the message by inserting it with state 0 and its trip, and returns the new row's ID, or 0
// if the insert returned none. The XML is generated before the transaction starts, so a failure
// there leaves nothing to undo.
int TdmValenciaport::EnviarMensaje(TValenciaportITD& mensaje, int viajeEmpresa, int viajeAno, int viajeCodigo)
{
    const QString xml = mensaje.GeneraXML();
    // A transaction of its own: the row is committed whole or not at all, whatever the list does.
    db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral(
        "INSERT INTO VALENCIAPORTENVIADO (TIPO, XML, ESTADO, HEADERSENDER, HEADERRECIPIENT, HEADERNUMBER, "
        "HEADERDATEANDTIME, PCSDOCUMENTNUMBER, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (:TIPO, :XML, 0, :SENDER, "
        ":RECIPIENT, :NUMERO, :FECHA, :PCS, :EMPRESA, :ANO, :CODIGO) RETURNING ID"));
    q.bind(QStringLiteral("TIPO"), mensaje.NombreRaiz())
        .bind(QStringLiteral("XML"), xml)
        .bind(QStringLiteral("SENDER"), mensaje.Header_SenderIdentification())
        .bind(QStringLiteral("RECIPIENT"), mensaje.Header_RecipientIdentification())
        .bind(QStringLiteral("NUMERO"), mensaje.Header_Number())
        .bind(QStringLiteral("PCS"), mensaje.PCSDocumentNumber())
        .bind(QStringLiteral("EMPRESA"), viajeEmpresa)
        .bind(QStringLiteral("ANO"), viajeAno)
        .bind(QStringLiteral("CODIGO"), viajeCodigo);
    // The date is stored in the machine's local time: at UTC+1, 10:00 UTC is saved as 11:00. An
    // invalid date is saved as null.
    const QDateTime fecha = mensaje.Header_DateAndTime();
    if (fecha.isValid()) q.bind(QStringLiteral("FECHA"), fecha.toLocalTime());
    else q.bind(QStringLiteral("FECHA"), db::Null{});
    q.execute();
    const int id = q.next() ? q.field(0).asInt() : 0;
    // The cursor holding the returned ID is closed before its transaction is committed.
    q.close();
    t.commit();
    return id;
}

// Changes the state of the list's current row and commits at once; with the list closed or empty
// it does nothing. A state of 0 or below drops the row from the list at the next AbreRecibidoPdte.
void TdmValenciaport::CambiaEstadoActual(int estado)
{
    if (!recibidoPdte_.isOpen() || recibidoPdte_.isEmpty()) return;
    try {
        recibidoPdte_.edit();
        recibidoPdte_.setValue(QStringLiteral("ESTADO"), estado);
        recibidoPdte_.post();
        transaccion_->commit();
    } catch (...) {
        // The record is still being edited only if the failure came before the post was completed;
        // a failed commit finds it back in Browse. The edit is dropped first, then the transaction
        // is rolled back, and the caller still receives the error.
        if (recibidoPdte_.state() != db::RecordSet::State::Browse) recibidoPdte_.cancel();
        if (transaccion_->isActive()) transaccion_->rollback();
        throw;
    }
}

// Works on the connection given, in its own transaction, and touches neither the open list nor the
// module's transaction. The trip and the assigned state go in a single UPDATE, so one is not saved
// without the other; an earlier link is overwritten.
bool TdmValenciaport::EnlazaRecibido(db::Connection& conexion, int id, int empresa, int ano, int codigo)
{
    db::Transaction t(conexion, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("UPDATE VALENCIAPORTRECIBIDO SET VIAJEEMPRESA = :EMPRESA, VIAJEANO = :ANO, "
                                  "VIAJECODIGO = :CODIGO, ESTADO = :ESTADO WHERE ID = :ID"));
    q.bind(QStringLiteral("EMPRESA"), empresa)
        .bind(QStringLiteral("ANO"), ano)
        .bind(QStringLiteral("CODIGO"), codigo)
        .bind(QStringLiteral("ESTADO"), int(vpAsignado))
        .bind(QStringLiteral("ID"), id)
        .execute();
    // No row changed means that the ID does not exist, and the result is then false; the commit
    // just ends the transaction.
    const bool hecho = q.rowsAffected() > 0;
    t.commit();
    return hecho;
}
