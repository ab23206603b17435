/*
 * Turns a received customer order file into trips. ProcesarFichero reads the file that belongs to
 * the open edi_ row and hands its IFCSUM messages, by their function, to nuevoViaje,
 * modificarViaje or cancelarViaje, which may pass a message on to one another. guardaViaje writes
 * the trip; procesado then links it to the file and marks the file's row. These writes share
 * transaccion_ and are committed together at the end, and only then are the notices queued in
 * Proceso shown. AbreEDI must have opened the row beforehand.
 */
#include "porttrips/EDI.h"

#include <QDir>
#include <QFileInfo>
#include <set>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "portmessages/VelEDIFACT.h"
#include "portmessages/VelEDIFACT_IFCSUM.h"
#include "portmessages/VelEDIFACT_Intercambio.h"
#include "trips/DModViajes.h"
#include "trips/FicherosEDI.h"

namespace {
// Serves both as column name and as parameter name, the latter without its colon.
const QString kEmpresa = QStringLiteral("EMPRESA");
}

// One file being processed: the trips module it uses and what is told or asked once the
// file's transaction is committed.
struct TDMEDI::Proceso {
    // Held by reference: the module belongs to ProcesarFichero and must outlive this struct.
    TDMViajes& dm;
    int ano = 0, codigo = 0;
    QList<std::function<void()>> despues;
};

TDMEDI::TDMEDI(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), ClienteEDI(sesion.Empresa().EmpresaEDICliente), TransportistaEDI(sesion.Empresa().EmpresaEDITransportista),
      sesion_(&sesion),
      transaccion_(std::make_unique<db::Transaction>(sesion.Conexion(), db::Isolation::ReadCommitted))
{
    // Of the three record sets this is the one given an update table and a write transaction; the
    // two grids are plain lists.
    edi_.setSelectSql(QStringLiteral("SELECT * FROM EDIDESCARGAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    edi_.setUpdateTable(QStringLiteral("EDIDESCARGAS"), {kEmpresa, QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    edi_.setWriteTransaction(transaccion_.get());
    // State 0 is what keeps a file in this list; MarcarProcesado and procesado set 2, which takes
    // it out at the next opening.
    ediGrid_.setSelectSql(QStringLiteral("SELECT * FROM EDIDESCARGAS WHERE EMPRESA = :EMPRESA AND ESTADO = 0 ORDER BY ANO, CODIGO"));
    // The left join keeps a sent message in the list even when its trip is not found; ORDERCLIENTE
    // is then null.
    enviosGrid_.setSelectSql(QStringLiteral(
        "SELECT E.*, V.ORDERCLIENTE FROM EDIENVIOS E LEFT JOIN VIAJES V ON V.EMPRESA = E.EMPRESA AND V.ANO = E.VIAJEANO "
        "AND V.CODIGO = E.VIAJECODIGO WHERE E.EMPRESA = :EMPRESA AND E.FECHAENVIO BETWEEN :FECHADESDE AND :FECHAHASTA "
        "ORDER BY E.ANO, E.CODIGO"));
}

TDMEDI::~TDMEDI() = default;

void TDMEDI::AbreEDI(int ano, int codigo)
{
    edi_.close();
    edi_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    edi_.setParam(QStringLiteral("ANO"), ano);
    edi_.setParam(QStringLiteral("CODIGO"), codigo);
    edi_.open(sesion_->Conexion());
}

void TDMEDI::AbreEDIGrid()
{
    ediGrid_.close();
    ediGrid_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    ediGrid_.open(sesion_->Conexion());
    ediGrid_.fetchAll();
}

void TDMEDI::AbreEdiEnviosGrid(const QDate& desde, const QDate& hasta)
{
    enviosGrid_.close();
    enviosGrid_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    enviosGrid_.setParam(QStringLiteral("FECHADESDE"), desde);
    enviosGrid_.setParam(QStringLiteral("FECHAHASTA"), hasta);
    enviosGrid_.open(sesion_->Conexion());
    enviosGrid_.fetchAll();
    enviosGrid_.setLabel(QStringLiteral("VIAJEANO"), QStringLiteral("VIAJE AÑO"));
    enviosGrid_.setLabel(QStringLiteral("VIAJECODIGO"), QStringLiteral("VIAJE CODIGO"));
    enviosGrid_.setLabel(QStringLiteral("ORDERCLIENTE"), QStringLiteral("REF. CARGA"));
    enviosGrid_.setLabel(QStringLiteral("FECHAENVIO"), QStringLiteral("FECHA ENVIO"));
    enviosGrid_.setLabel(QStringLiteral("HORAENVIO"), QStringLiteral("HORA ENVIO"));
    enviosGrid_.setLabel(QStringLiteral("NOMBREFICHERO"), QStringLiteral("NOMBRE FICHERO"));
    enviosGrid_.setLabel(QStringLiteral("TIPOENVIO"), QStringLiteral("TIPO ENVIO"));
}

QString TDMEDI::RutaFichero(int ano, int codigo) const
{
    return RutaFicheroEDIRecibido(sesion_->Empresa().RutaDocumentosEDI, sesion_->EmpresaCodigo(), ano, codigo);
}

QString TDMEDI::RutaEnviado(const QString& nombreFichero) const
{
    return RutaFicheroEDIEnviado(sesion_->Empresa().RutaDocumentosEDI, sesion_->EmpresaCodigo(), nombreFichero);
}

// Uses the same transaction as ProcesarFichero and commits it, so it must not be called while a
// file is being processed: it would make half of that file's work permanent.
void TDMEDI::MarcarProcesado(int ano, int codigo)
{
    try {
        db::Query q(*transaccion_, QStringLiteral("UPDATE EDIDESCARGAS SET ESTADO = 2 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND "
                                                  "CODIGO = :CODIGO"));
        q.bind(kEmpresa, sesion_->EmpresaCodigo()).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
        q.execute();
        transaccion_->commit();
    } catch (...) {
        if (transaccion_->isActive()) transaccion_->rollback();
        throw;
    }
}

QList<TViajeEDI> TDMEDI::viajesDeOrden(const QString& sid)
{
    // An order matches when its number occurs anywhere in ORDERCLIENTE, so 4711 also finds a trip
    // whose reference is "4711 / 4712". The query runs in the file's transaction and therefore
    // sees trips written by earlier messages of the same file.
    db::Query q(*transaccion_, QStringLiteral("SELECT DISTINCT ANO, CODIGO FROM VIAJES WHERE EMPRESA = :EMPRESA AND CODCLIENTE = "
                                              ":CLIENTE AND POSITION(:SID IN ORDERCLIENTE) > 0 ORDER BY ANO, CODIGO"));
    q.bind(kEmpresa, sesion_->EmpresaCodigo()).bind(QStringLiteral("CLIENTE"), ClienteEDI).bind(QStringLiteral("SID"), sid);
    q.execute();
    QList<TViajeEDI> r;
    while (q.next()) r << TViajeEDI{q.field(0).asInt(), q.field(1).asInt()};
    return r;
}

void TDMEDI::enlaza(const TViajeEDI& v)
{
    const db::RecordSet& f = edi_;
    // Matching on all five columns makes the link idempotent: two messages of one file that touch
    // the same trip, or a file processed again, leave a single row.
    db::Query q(*transaccion_, QStringLiteral(
        "UPDATE OR INSERT INTO VIAJESEDIDESCARGAS (EMPRESA, ANOVIAJE, CODVIAJE, ANOEDI, CODEDI) VALUES (:EMPRESA, :ANOVIAJE, "
        ":CODVIAJE, :ANOEDI, :CODEDI) MATCHING (EMPRESA, ANOVIAJE, CODVIAJE, ANOEDI, CODEDI)"));
    q.bind(kEmpresa, int(f.asInt(kEmpresa))).bind(QStringLiteral("ANOVIAJE"), v.Ano).bind(QStringLiteral("CODVIAJE"), v.Numero)
        .bind(QStringLiteral("ANOEDI"), int(f.asInt(QStringLiteral("ANO")))).bind(QStringLiteral("CODEDI"), int(f.asInt(QStringLiteral("CODIGO"))));
    q.execute();
}

// Writes one message into a new trip (existente.Numero 0) or over an existing one, and returns the
// trip's year and number. It fills the record sets of the trips module, then applies them to the
// file's transaction without committing, so the caller decides whether they stay.
TViajeEDI TDMEDI::guardaViaje(Proceso& p, const TEDIFACT_Intercambio& ic, const TEDIFACT_IFCSUM& m, const TViajeEDI& existente)
{
    TDMViajes& dm = p.dm;
    db::RecordSet& v = dm.Viajes();
    db::RecordSet& lin = dm.Lineas();
    const bool nuevo = existente.Numero == 0;
    if (nuevo) {
        dm.NuevoViaje();
        // Numbered in the file's transaction, so the trips of one file never take the same number.
        const bool porAno = sesion_->Empresa().EmpresaViajeReiniciarNumeracion;
        // Where numbering restarts yearly the maximum is taken within the trip's year, otherwise
        // over the whole company. NuevoViaje has to run first, since the year is read from the
        // record it prepares.
        db::Query q(*transaccion_, porAno ? QStringLiteral("SELECT MAX(CODIGO) FROM VIAJES WHERE EMPRESA = :EMPRESA AND ANO = :ANO")
                                          : QStringLiteral("SELECT MAX(CODIGO) FROM VIAJES WHERE EMPRESA = :EMPRESA"));
        q.bind(kEmpresa, sesion_->EmpresaCodigo());
        if (porAno) q.bind(QStringLiteral("ANO"), int(v.asInt(QStringLiteral("ANO"))));
        q.execute();
        // MAX over no rows gives one row holding null, which counts as 0, so the first trip can be
        // number 1.
        const int maximo = q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
        q.close();
        // The number proposed by NuevoViaje stands only if it is above the maximum: with a maximum
        // of 57, a proposed 57 becomes 58 and a proposed 60 stays.
        if (v.asInt(QStringLiteral("CODIGO")) <= maximo) v.setValue(QStringLiteral("CODIGO"), maximo + 1);
        v.setValue(QStringLiteral("CODCLIENTE"), ClienteEDI);
        if (TransportistaEDI > 0) v.setValue(QStringLiteral("CODTRANSPORTISTA"), TransportistaEDI);
        if (ic.FechaHora.isValid()) v.setValue(QStringLiteral("FECHAESTIMADACARGA"), ic.FechaHora);
    } else {
        if (!dm.AbreViaje(existente.Ano, existente.Numero))
            throw EVelmora(QStringLiteral("El transporte %1/%2 no existe.").arg(existente.Ano).arg(existente.Numero));
        dm.EditaViaje();
        // The lines of an existing trip are not compared with the message: they are removed and
        // built again from its orders. The removals reach the database with applyDeletes below.
        lin.first();
        while (!lin.isEmpty()) lin.remove();
    }
    // The mailboxes are stored crosswise: the origin of the file becomes the destination of the
    // trip, and the other way round, which is the direction a reply takes.
    v.setValue(QStringLiteral("EDIBUZONDESTINO"), ic.Procedencia);
    v.setValue(QStringLiteral("EDIBUZONORIGEN"), ic.Destino);
    v.setValue(QStringLiteral("EDICODIGOENVIADOR"), QStringLiteral("HXV"));
    v.setValue(QStringLiteral("EDICODIGORECEPTOR"), QStringLiteral("ZOQ"));
    v.setValue(QStringLiteral("ORDERCLIENTE"), m.SIDOriginal);
    v.setValue(QStringLiteral("EDIDOCUMENTNUMBER"), m.ID);
    // The trip has one lot, one loading town and one unloading town, so they come from the first
    // order; later orders add just their line. A message without orders leaves these fields
    // untouched.
    bool primera = true;
    for (const TEDIFACT_IFCSUM_Orden& o : m.Ordenes) {
        dm.NuevaLinea();
        if (primera) {
            v.setValue(QStringLiteral("LOTECLIENTE"), o.OrdenLote);
            v.setValue(QStringLiteral("POBCARGA"), o.Origen.Ciudad());
            v.setValue(QStringLiteral("POBDESCARGA"), o.Consignatario.Ciudad());
            // On a changed trip, a date missing from the order leaves the stored one as it was. A
            // new trip got its loading date from the interchange above.
            if (!nuevo) {
                if (o.FechaHoraSalida.isValid()) v.setValue(QStringLiteral("FECHAESTIMADACARGA"), o.FechaHoraSalida);
                if (o.FechaHoraLlegada.isValid()) v.setValue(QStringLiteral("FECHAESTIMADAENTREGA"), o.FechaHoraLlegada);
            }
            // Only the first line gets this text, for example "Valencia - Madrid"; the lines of
            // later orders are told apart by ORDENDELCLIENTE.
            lin.setValue(QStringLiteral("CONCEPTO"), o.Origen.Ciudad() + QStringLiteral(" - ") + o.Consignatario.Ciudad());
        }
        lin.setValue(QStringLiteral("TIPOTARIFA"), QStringLiteral("Trayecto"));
        lin.setValue(QStringLiteral("KILOMETROS"), QVariant::fromValue(Currency::fromInt(1)));
        lin.setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(o.Importe));
        lin.setValue(QStringLiteral("ORDENDELCLIENTE"), o.OrdenLote);
        lin.post();
        primera = false;
    }
    // Written in the file's transaction; committed with the whole file.
    if (v.state() != db::RecordSet::State::Browse) v.post();
    // The trip comes first and the sets that hang on it follow; the passes below rely on this
    // order.
    const QList<db::RecordSet*> conjuntos = {&v, &lin, &dm.Paradas(), &dm.Incidencias(), &dm.IncidFacturas(), &dm.Gastos()};
    for (db::RecordSet* r : conjuntos)
        if (r->isOpen() && r->state() != db::RecordSet::State::Browse) r->post();
    // Deletes run backwards, so dependent rows go before the trip, while the changes after them
    // run forwards, so the trip exists before its dependent rows are written.
    for (auto it = conjuntos.rbegin(); it != conjuntos.rend(); ++it)
        if ((*it)->isOpen()) (*it)->applyDeletes(*transaccion_);
    for (db::RecordSet* r : conjuntos)
        if (r->isOpen()) r->applyChanges(*transaccion_);
    // A separate pass: if writing any of the sets throws, commitUpdates has not been called on a
    // single one.
    for (db::RecordSet* r : conjuntos)
        if (r->isOpen()) r->commitUpdates();
    return TViajeEDI{int(v.asInt(QStringLiteral("ANO"))), int(v.asInt(QStringLiteral("CODIGO")))};
}

void TDMEDI::procesado(Proceso& p, const TViajeEDI& v, const QString& aviso, const QString& sid)
{
    // Link and state go into the same transaction as the trip, so a file cannot end up marked as
    // processed while its trip was rolled back.
    enlaza(v);
    db::Query q(*transaccion_, QStringLiteral("UPDATE EDIDESCARGAS SET ESTADO = 2 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND "
                                              "CODIGO = :CODIGO"));
    q.bind(kEmpresa, sesion_->EmpresaCodigo()).bind(QStringLiteral("ANO"), p.ano).bind(QStringLiteral("CODIGO"), p.codigo);
    q.execute();
    // Queued rather than shown at once, so the user is not told of a trip that a later message may
    // still roll back. The captures of trip, notice and order are copies because the lambda runs
    // after the calling functions have returned.
    p.despues << [this, v, aviso, sid] {
        MensajeInformacion(aviso + QString::number(v.Ano) + QLatin1Char('/') + QString::number(v.Numero));
        if (MensajePregunta(QStringLiteral("¿Desea enviar mensaje de información recibida para la orden ") + sid + QLatin1Char('?'), 1, true)
            && EnviaEstado)
            EnviaEstado(v.Ano, v.Numero, 6);
        // Asked whatever the answer to the first question was; the two status messages are
        // independent.
        if (MensajePregunta(QStringLiteral("¿Desea enviar mensaje de viaje aceptado para la orden ") + sid + QLatin1Char('?'), 1, true)
            && EnviaEstado)
            EnviaEstado(v.Ano, v.Numero, 321);
    };
}

TViajeEDI TDMEDI::nuevoViaje(Proceso& p, const TEDIFACT_Intercambio& ic, const TEDIFACT_IFCSUM& m)
{
    // The order already made into a trip of the file's customer: offer to change it instead.
    if (viajesDeOrden(m.SIDOriginal).size() == 1) {
        // Declining returns an empty trip and writes nothing, so a second trip with the same
        // reference is not made here. Accepting leads to modificarViaje, which asks for its own
        // confirmation.
        if (MensajePregunta(QStringLiteral("Se ha encontrado un viaje con la misma referencia\r¿Desea modificarlo?"), 1, true))
            return modificarViaje(p, ic, m);
        return {};
    }
    const TViajeEDI v = guardaViaje(p, ic, m, {});
    if (v.Numero == 0) return v;
    procesado(p, v, QStringLiteral("Se ha creado el viaje con codigo "), m.SIDOriginal);
    return v;
}

TViajeEDI TDMEDI::modificarViaje(Proceso& p, const TEDIFACT_Intercambio& ic, const TEDIFACT_IFCSUM& m)
{
    const QString ref = m.SIDOriginal;
    const QList<TViajeEDI> viajes = viajesDeOrden(ref);
    // nuevoViaje comes here on exactly one match and this function goes back on none, so the two
    // do not bounce a message between them while the matches stay the same.
    if (viajes.isEmpty()) {
        if (MensajePregunta(QStringLiteral("Orden ") + ref + QStringLiteral(". No se han encontrado viajes con el que relacionarlo para "
                                                                           "modificar.\r\n¿Desea crearlo nuevo ahora?"),
                            1, true))
            return nuevoViaje(p, ic, m);
        return {};
    }
    // With several candidates nothing shows which one is meant, so they are listed for the user
    // and none is changed.
    if (viajes.size() > 1) {
        QString lista;
        for (const TViajeEDI& v : viajes) lista += QStringLiteral(" - %1/%2").arg(v.Ano).arg(v.Numero);
        MensajeAviso(QStringLiteral("Se encontrarón %1 viajes para asociar la orden ").arg(viajes.size()) + ref
                         + QStringLiteral("\r\nLos viajes son:") + lista + QLatin1Char('.'),
                     true);
        return {};
    }
    const TViajeEDI uno = viajes.first();
    if (!MensajePregunta(QStringLiteral("Orden %1. Debe realizar los cambios oportunos para modificar en el viaje %2/%3.\r\n"
                                        "¿Desea que el sistema los realice automaticamente?")
                             .arg(ref)
                             .arg(uno.Ano)
                             .arg(uno.Numero),
                         1, true))
        return {};
    const TViajeEDI v = guardaViaje(p, ic, m, uno);
    procesado(p, v, QStringLiteral("Se ha modificado el viaje con codigo "), ref);
    return v;
}

void TDMEDI::cancelarViaje(Proceso& p, const TEDIFACT_Intercambio& ic, const TEDIFACT_IFCSUM& m)
{
    const QString ref = m.SIDOriginal;
    const QList<TViajeEDI> viajes = viajesDeOrden(ref);
    if (viajes.size() == 1) {
        MensajeAviso(QStringLiteral("Orden %1. Debe realizar los cambios oportunos para cancelar el viaje %2/%3.")
                         .arg(ref)
                         .arg(viajes.first().Ano)
                         .arg(viajes.first().Numero),
                     true);
        // The trip itself is not altered: the user is told to cancel it by hand, and the link
        // records which file asked for it.
        enlaza(viajes.first());
    } else if (viajes.isEmpty()) {
        MensajeAviso(QStringLiteral("Orden ") + ref + QStringLiteral(". No se han encontrado viajes con el que relacionarlo para cancelar."),
                     true);
        if (MensajePregunta(QStringLiteral("¿Quiere crear el viaje ahora?"), 1, true)) nuevoViaje(p, ic, m);
    } else {
        QString lista;
        for (const TViajeEDI& v : viajes) lista += QStringLiteral(" - %1/%2").arg(v.Ano).arg(v.Numero);
        MensajeAviso(QStringLiteral("Se encontrarón %1 viajes para asociar la orden ").arg(viajes.size()) + ref
                         + QStringLiteral("\r\nLos viajes son:") + lista,
                     true);
    }
}

bool TDMEDI::ProcesarFichero()
{
    // An unset callback counts as no trip being edited. These checks come before any reading or
    // writing, so a false result leaves the database as it was.
    if (ViajeEnEdicion && ViajeEnEdicion()) {
        MensajeError(QStringLiteral("No se puede procesar fichero EDI si está insertando o modificando un viaje."), true);
        return false;
    }
    if (ClienteEDI <= 0) {
        MensajeError(QStringLiteral("No se ha indicado el cliente de los pedidos EDI: póngalo en la configuración de la empresa, "
                                    "pestaña EDI."),
                     true);
        return false;
    }
    // Kept in Proceso as well, so procesado updates the row by these values and not by a later
    // position of edi_.
    const int ano = int(edi_.asInt(QStringLiteral("ANO"))), codigo = int(edi_.asInt(QStringLiteral("CODIGO")));
    const QString ruta = RutaFichero(ano, codigo);
    if (!QFileInfo(ruta).isFile()) {
        MensajeError(QStringLiteral("El fichero a  procesar no existe o no se encuentra"), true);
        return false;
    }
    // The whole file is read before the first database write, so an exception thrown by the reader
    // passes straight to the caller with no trips to undo.
    TEDIFACT_Intercambio ic;
    TVelEDIFACT lector;
    lector.setEDIFACT(&ic);
    lector.ProcesaFichero(ruta);

    TDMViajes dm(*sesion_);
    dm.GenerandoViaje = true;
    Proceso p{dm, ano, codigo, {}};
    try {
        for (const auto& mensaje : ic.Mensajes) {
            const auto* m = dynamic_cast<const TEDIFACT_IFCSUM*>(mensaje.get());
            // Messages of another type and those without a function are passed over without a
            // notice.
            if (!m || !m->Funcion) continue;
            // The returned trips are not used: a message the user declines simply adds nothing,
            // and the remaining ones are still processed and committed.
            switch (*m->Funcion) {
            case TIFCSUMFuncionMensaje::ifcsumCancel: cancelarViaje(p, ic, *m); break;
            case TIFCSUMFuncionMensaje::ifcsumReplace: modificarViaje(p, ic, *m); break;
            case TIFCSUMFuncionMensaje::ifcsumOriginal: nuevoViaje(p, ic, *m); break;
            }
        }
        transaccion_->commit();
    } catch (...) {
        // Nothing of the file stays: its trips, links and state go together.
        if (transaccion_->isActive()) transaccion_->rollback();
        // The rollback covers just the database; this drops the trip still held in the module's
        // record sets.
        dm.CancelaViaje();
        throw;
    }
    dm.GenerandoViaje = false;
    // The state was changed by a direct UPDATE, which edi_ does not know about until its row is
    // read again.
    if (edi_.isOpen()) edi_.refreshRow();
    // The trips are already committed here, so an exception from a notice or from EnviaEstado
    // reaches the caller without undoing them.
    for (const auto& f : p.despues) f();
    return true;
}
