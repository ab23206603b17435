// Status messages of a trip to its EDI customer.
#include "trips/ViajesEDIEnvios.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "portmessages/VelEDIFACT.h"
#include "portmessages/VelEDIFACT_IFTSTA.h"

namespace {

// The position of an entry in the table is the value TEnvioEDI::tipo carries. `codigo` is what the
// two lookup functions translate, `estado` goes into the message, and `texto` is both offered to
// the user and stored in EDIENVIOS.
struct Tipo {
    const char* texto;
    int codigo;
    int estado;
};
// A rejection goes out with its own status code, never as a scheduled sending.
const Tipo kTipos[] = {
    {"Instrucciones recibidas (321)", 321, 321},
    {"Envío programado (6)", 6, 6},
    {"Envío cancelado (7)", 7, 7},
    {"Transporte Completado (21)", 21, 21},
    {"Rechazado (253)", 253, 253},
};
// Index of the 21 entry in kTipos, not a status code. It has to move with that entry, because
// Envia picks the per-order form of the message by comparing `tipo` with it.
constexpr int kCompletado = 3;

} // namespace

QStringList TiposEnvioEDI()
{
    QStringList r;
    for (const Tipo& t : kTipos) r << QString::fromUtf8(t.texto);
    return r;
}

int CodigoTipoEnvioEDI(int indice)
{
    // Index 3 gives 21. The -1 that an unset `tipo` holds, or an index of 5, gives -1.
    return indice >= 0 && indice < int(std::size(kTipos)) ? kTipos[indice].codigo : -1;
}

int IndiceTipoEnvioEDI(int codigo)
{
    // The inverse of CodigoTipoEnvioEDI: code 253 gives index 4.
    for (int i = 0; i < int(std::size(kTipos)); ++i)
        if (kTipos[i].codigo == codigo) return i;
    return -1;
}

// Only pointers are kept, so the session and both record sets must outlive this object. Nuevo and
// Envia read whatever the sets hold at the time of the call.
TEnviosEDIViaje::TEnviosEDIViaje(TContextoSesion& sesion, const db::RecordSet& viaje, const db::RecordSet& lineas)
    : sesion_(&sesion), viaje_(&viaje), lineas_(&lineas)
{
}

// `tipo` is left at -1, so the caller has to choose a status before Envia will accept the sending.
TEnvioEDI TEnviosEDIViaje::Nuevo(const QDateTime& ahora)
{
    const db::RecordSet& v = *viaje_;
    TEnvioEDI e;
    e.origen = v.asString(QStringLiteral("EDIBUZONORIGEN"));
    e.destino = v.asString(QStringLiteral("EDIBUZONDESTINO"));
    e.codigoEnviador = v.asString(QStringLiteral("EDICODIGOENVIADOR"));
    e.codigoReceptor = v.asString(QStringLiteral("EDICODIGORECEPTOR"));
    e.sidOriginal = v.asString(QStringLiteral("ORDERCLIENTE"));
    e.idMensaje = v.asString(QStringLiteral("EDIDOCUMENTNUMBER"));
    e.empresa = sesion_->EmpresaCodigo();
    e.ano = ahora.date().year();
    e.fechaEnvio = ahora.date();
    e.horaEnvio = ahora.time();

    // The counter is raised and committed at once; a company without its row starts at 1.
    db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
    // Raising and reading the counter in a single statement keeps two sessions from reading the
    // same number between them.
    db::Query q(t, QStringLiteral("UPDATE EDIENVIOCONTADOR SET CONTADOR = CONTADOR + 1 WHERE EMPRESA = :EMPRESA RETURNING CONTADOR"));
    q.bind(QStringLiteral("EMPRESA"), e.empresa).execute();
    if (q.next() && !q.field(0).isNull()) {
        e.codigo = q.field(0).asInt();
    } else {
        q.close();
        db::Query n(t, QStringLiteral("INSERT INTO EDIENVIOCONTADOR (EMPRESA, CONTADOR) VALUES (:EMPRESA, 1)"));
        n.bind(QStringLiteral("EMPRESA"), e.empresa).execute();
        e.codigo = 1;
    }
    t.commit();
    // With the counter at 57, `codigo` is 57 and both control references are the text "57".
    e.icr = e.idControl = QString::number(e.codigo);
    return e;
}

QString TEnviosEDIViaje::Fichero(const TEnvioEDI& e) const
{
    // A sending at 14:07:09.012 on 5 March 2024 is named 20240305140709012.txt. Only stored fields
    // are used, so the path can be worked out again from the same sending.
    const QString nombre = e.fechaEnvio.toString(QStringLiteral("yyyyMMdd")) + e.horaEnvio.toString(QStringLiteral("HHmmsszzz"))
        + QStringLiteral(".txt");
    return QDir(sesion_->Empresa().RutaDocumentosEDI).filePath(QStringLiteral("salida/%1/").arg(e.empresa) + nombre);
}

TEnviosEDIViaje::Resultado TEnviosEDIViaje::Envia(const TEnvioEDI& e, QString& aviso, QString& texto, const QDateTime& ahora)
{
    // The order here is the order of the checks: the first blank field decides the notice, and the
    // later ones are not reported until it is filled in.
    const std::pair<const QString*, const char*> obligatorios[] = {
        {&e.origen, "Origen no puede estar en blanco"},
        {&e.destino, "Destino no puede estar en blanco"},
        {&e.icr, "ICR no puede estar en blanco"},
        {&e.idControl, "ID CONTROL no puede estar en blanco"},
        {&e.idMensaje, "ID MESSAGE no puede estar en blanco"},
        {&e.codigoEnviador, "CODIGO ENVIADOR no puede estar en blanco"},
        {&e.codigoReceptor, "CODIGO RECEPTOR no puede estar en blanco"},
        {&e.sidOriginal, "SID ORIGINAL (ref. Cliente) no puede estar en blanco"},
    };
    for (const auto& [valor, mensaje] : obligatorios)
        if (valor->trimmed().isEmpty()) {
            aviso = QString::fromUtf8(mensaje);
            return Resultado::Refusado;
        }
    // Besides refusing a sending without a status, this keeps the later uses of `tipo` as an index
    // into kTipos and TiposEnvioEDI within range.
    if (e.tipo < 0 || e.tipo >= int(std::size(kTipos))) {
        aviso = QStringLiteral("Debe seleccionar un tipo de envio");
        return Resultado::Refusado;
    }

    TEDIFACT_Intercambio intercambio;
    intercambio.Procedencia = e.origen;
    intercambio.Destino = e.destino;
    intercambio.FechaHora = ahora;
    intercambio.ICR = e.icr;
    TEDIFACT_IFTSTA& m = intercambio.Anade<TEDIFACT_IFTSTA>();
    m.NumeroControl = e.idControl;
    m.ID = e.idMensaje;
    m.FechaHora = ahora;
    m.CodigoEnviador = e.codigoEnviador;
    m.CodigoReceptor = e.codigoReceptor;
    m.SIDOriginal = e.sidOriginal;
    const db::RecordSet& l = *lineas_;
    const int referencia = l.fieldIndex(QStringLiteral("ORDENDELCLIENTE"));
    // A completed transport reports one status per customer order, dated with the trip's delivery.
    // The other types send a single status for the whole trip.
    if (e.tipo == kCompletado) {
        const QVariant entrega = viaje_->value(QStringLiteral("FECHAESTIMADAENTREGA"));
        if (!entrega.isValid() || entrega.isNull()) {
            aviso = QStringLiteral("No se puede enviar mensaje si fecha de descarga");
            return Resultado::RefusadoCerrar;
        }
        m.Estado = TEDIFACT_IFTSTA::EstadoPorOrden;
        // Counts only the lines that have a reference, so the numbering has no gaps: references
        // "A1", blank, "B2" go out as orders 1 and 2.
        int secuencia = 0;
        for (int i = 0; i < l.rowCount(); ++i) {
            const QString orden = l.valueAt(i, referencia).toString();
            if (orden.isEmpty()) continue;
            TEDIFACT_IFTSTA_Orden o;
            o.Secuencia = ++secuencia;
            o.Estado = 21;
            o.EstadoRazon = 310;
            o.OrdenLote = orden;
            o.ClasificadorFechaHora = 7;
            o.FechaHora = entrega.toDateTime();
            m.Ordenes.push_back(o);
        }
        if (m.Ordenes.empty()) {
            aviso = QStringLiteral("No se puede enviar mensaje de Transporte Completado.\rLas lineas no tienen Ref. Cliente");
            return Resultado::Refusado;
        }
    } else {
        m.Estado = kTipos[e.tipo].estado;
        m.EstadoRazon = 310;
        // Only the first line's reference is sent here; a trip without lines leaves OrdenCliente
        // untouched.
        if (l.rowCount() > 0) m.OrdenCliente = l.valueAt(0, referencia).toString();
    }
    TVelEDIFACT escritor;
    escritor.setEDIFACT(&intercambio);
    escritor.GeneraMensajeTexto();
    // Set before the folder, the row and the file, so the caller has the text even when one of
    // those steps throws.
    texto = escritor.MensajeTexto();

    const QString ruta = Fichero(e);
    if (!QDir().mkpath(QFileInfo(ruta).absolutePath()))
        throw EVelmora(QStringLiteral("No se ha podido crear la carpeta %1.").arg(QFileInfo(ruta).absolutePath()));

    // The row is posted first; the file is written whole and stays only when the row commits.
    db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral(
        "INSERT INTO EDIENVIOS (EMPRESA, ANO, CODIGO, VIAJEANO, VIAJECODIGO, FECHAENVIO, HORAENVIO, NOMBREFICHERO, TIPOENVIO) "
        "VALUES (:EMPRESA, :ANO, :CODIGO, :VIAJEANO, :VIAJECODIGO, :FECHA, :HORA, :NOMBRE, :TIPO)"));
    // NOMBREFICHERO gets the bare file name without its folder, and TIPOENVIO the status text
    // rather than its code. Rewording an entry of kTipos therefore changes what new rows hold.
    q.bind(QStringLiteral("EMPRESA"), e.empresa)
        .bind(QStringLiteral("ANO"), e.ano)
        .bind(QStringLiteral("CODIGO"), e.codigo)
        .bind(QStringLiteral("VIAJEANO"), int(viaje_->asInt(QStringLiteral("ANO"))))
        .bind(QStringLiteral("VIAJECODIGO"), int(viaje_->asInt(QStringLiteral("CODIGO"))))
        .bind(QStringLiteral("FECHA"), e.fechaEnvio)
        .bind(QStringLiteral("HORA"), db::Value(e.horaEnvio))
        .bind(QStringLiteral("NOMBRE"), QFileInfo(ruta).fileName())
        .bind(QStringLiteral("TIPO"), TiposEnvioEDI().at(e.tipo))
        .execute();
    // QSaveFile writes to a temporary file and gives it the final name only in commit(). A failure
    // here throws before the transaction commits, so neither a partial file nor a committed row
    // results.
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write(escritor.MensajeDatos()) < 0 || !f.commit())
        throw EVelmora(QStringLiteral("No se ha podido escribir el fichero %1: %2").arg(ruta, f.errorString()));
    // By now the file already has its final name, so a failed commit has to delete it before
    // passing the error on.
    try {
        t.commit();
    } catch (...) {
        QFile::remove(ruta);
        throw;
    }
    return Resultado::Enviado;
}
