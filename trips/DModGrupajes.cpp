// The groupage data module.
#include "trips/DModGrupajes.h"

#include "base/Excepciones.h"
#include "base/Reloj.h"
#include "core/Mensajes.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace {

// An absent code is written as NULL and not as 0; entero does the reverse when reading, so an
// empty column survives a load and a save unchanged.
db::Value opcional(const std::optional<int>& v) { return v ? db::Value(qint64(*v)) : db::Value(db::null); }
// Empty texts are stored as NULL, so a cleared field and one never filled in look the same in the
// table.
db::Value texto(const QString& s) { return s.isEmpty() ? db::Value(db::null) : db::Value(s); }
std::optional<int> entero(const db::Field& f) { return f.isNull() ? std::nullopt : std::optional<int>(f.asInt()); }

// Declared here because Margen() needs it before its definition, which sits in the second unnamed
// namespace further down.
std::optional<Currency> margen(int calculo, Currency clientes, Currency conductor, Currency transportista);

// Splits an amount over n parts in ten-thousandths; the remainder goes to the last part.
std::vector<Currency> reparte(Currency total, int n)
{
    // Works on the raw integer value to lose nothing in rounding. 100.00 over 3 is 1000000
    // ten-thousandths, giving 33.3333, 33.3333 and 33.3334, which add up to the total again.
    std::vector<Currency> r;
    // No parts gives an empty result and also keeps the division below from dividing by zero.
    if (n <= 0) return r;
    const int64_t parte = total.raw() / n;
    for (int i = 0; i < n - 1; ++i) r.push_back(Currency::fromRaw(parte));
    r.push_back(Currency::fromRaw(total.raw() - parte * (n - 1)));
    return r;
}

} // namespace

// The sets get their fields, rules and statements once, here, so the methods that open them can
// count on those being in place.
TDMGrupajes::TDMGrupajes(TContextoSesion& sesion) : sesion_(&sesion) { defineConjuntos(); }

TDMGrupajes::~TDMGrupajes()
{
    // Done in the body, while the transaction these sets read through still exists.
    cierraLecturas();
}

// The sets read through the module's transaction close before it ends.
void TDMGrupajes::cierraLecturas()
{
    cargas_.close();
    busqueda_.close();
}

db::Transaction& TDMGrupajes::trans()
{
    // Created on first use and kept until a save, a deletion or Cancelar ends it. Legs joined,
    // taken out or reordered in between are written here at once, but other users see them only
    // after the commit.
    if (!trans_) trans_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::Isolation::Snapshot);
    return *trans_;
}

// Gives the highest saved number of the year plus one, or 1 for a year without groupages. The
// number is not reserved, so two users can be offered the same one; GuardarGrupaje deals with that
// clash.
int TDMGrupajes::SiguienteCodigo(int ano)
{
    // Read committed, so numbers other users saved meanwhile count.
    db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) FROM GRUPAJES WHERE EMPRESA = :EMPRESA AND ANO = :ANO"));
    q.bind(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()).bind(QStringLiteral("ANO"), ano).execute();
    const int maximo = q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
    t.commit();
    return maximo + 1;
}

void TDMGrupajes::Nuevo(const QDateTime& fecha)
{
    // Ends whatever was being edited. Legs joined to an unsaved groupage go free again with the
    // rollback.
    Cancelar();
    Grupaje = TGrupaje{};
    Grupaje.empresa = sesion_->EmpresaCodigo();
    // The time of day is dropped; the date alone decides the year and with it the number.
    Grupaje.fecha = QDateTime(fecha.date(), QTime(0, 0));
    Grupaje.observacionesTransportista = sesion_->Empresa().EmpresaOBSERVACIONESTRANSPORTISTA;
    // Must be set before CambiaAno, which asks for a number only while inserting, and CambiaAno
    // must run before cargaFicha, which copies that number into the record.
    insertando_ = true;
    ultimoOrden_ = 0;
    CambiaAno(fecha.date().year());
    cargaFicha();
}

void TDMGrupajes::CambiaAno(int ano)
{
    Grupaje.ano = ano;
    // A groupage already saved keeps its number when the year is set through here; only a new one
    // is numbered again.
    if (insertando_) Grupaje.codigo = SiguienteCodigo(ano);
}

bool TDMGrupajes::Modifica(int ano, int codigo)
{
    // The transaction is renewed first, so the groupage is read as it stands now and not as the
    // previous snapshot saw it.
    Cancelar();
    db::Query q(trans(), QStringLiteral("SELECT * FROM GRUPAJES WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo).execute();
    // When the groupage does not exist, Grupaje and the edit record keep what they held; only the
    // pending transaction is gone.
    if (!q.next()) return false;
    // Filled in a local value and assigned whole, so Grupaje never holds half of one groupage and
    // half of another.
    TGrupaje g;
    g.empresa = q[QStringLiteral("EMPRESA")].asInt();
    g.ano = ano;
    g.codigo = codigo;
    g.delegacion = entero(q[QStringLiteral("DELEGACION")]);
    g.fecha = q[QStringLiteral("FECHA")].asDateTime();
    g.referencia = q[QStringLiteral("REFERENCIA")].asString();
    g.transportista = entero(q[QStringLiteral("CODTRANSPORTISTA")]);
    g.conductor = entero(q[QStringLiteral("CODCONDUCTOR")]);
    g.vehiculo = entero(q[QStringLiteral("VEHICULOCODIGO")]);
    g.remolque = entero(q[QStringLiteral("REMOLQUECODIGO")]);
    g.vehiculoMatricula = q[QStringLiteral("VEHICULOMATRICULA")].asString();
    g.remolqueMatricula = q[QStringLiteral("REMOLQUEMATRICULA")].asString();
    g.comisionConductor = q[QStringLiteral("COMISIONCONDUCTOR")].asCurrency();
    g.comisionTransportista = q[QStringLiteral("COMISIONTRANSPORTISTA")].asCurrency();
    g.totalBultos = q[QStringLiteral("TOTALBULTOS")].asInt();
    g.totalPeso = q[QStringLiteral("TOTALPESO")].asCurrency();
    g.totalMetros = q[QStringLiteral("TOTALMETROS")].asCurrency();
    g.totalClientes = q[QStringLiteral("TOTALCLIENTES")].asCurrency();
    g.documentacionDevuelta = q[QStringLiteral("DOCUMENTACIONDEVUELTA")].asInt();
    g.observacionesGenerales = q[QStringLiteral("OBSERVACIONESGENERALES")].asString();
    g.observacionesTransportista = q[QStringLiteral("OBSERVACIONESTRANSPORTISTA")].asString();
    g.facRecibidaAno = entero(q[QStringLiteral("FACRECIBIDAANO")]);
    g.facRecibidaSerie = q[QStringLiteral("FACRECIBIDASERIE")].asString();
    g.facRecibidaNumero = entero(q[QStringLiteral("FACRECIBIDANUMERO")]);
    Grupaje = g;
    insertando_ = false;
    // Comes after the assignment to Grupaje, because Trayectos looks the legs up by the key stored
    // there.
    ultimoOrden_ = maxOrden();
    cargaFicha();
    return true;
}

std::vector<TTrayectoGrupaje> TDMGrupajes::Trayectos()
{
    // The company setting decides where a leg lives. When on, each leg is a trip line; when off,
    // it is a stop of the trip or the pickup in the trip's header, which has no line number and is
    // returned with -1.
    const bool porLinea = sesion_->Empresa().EmpresaViajeLineaCargaDescarga;
    const QString sql = porLinea
        ? QStringLiteral("SELECT ANO, CODVIAJE, NUMEROLINEA, GRUPAJEORDEN FROM VIAJESLINEAS"
                         " WHERE EMPRESA = :EMPRESA AND GRUPAJEANO = :GA AND GRUPAJECODIGO = :GC")
        : QStringLiteral("SELECT VIAJEANO, VIAJECODIGO, NUMEROLINEA, GRUPAJEORDEN FROM VIAJESPARADAS"
                         " WHERE EMPRESA = :EMPRESA AND GRUPAJEANO = :GA AND GRUPAJECODIGO = :GC"
                         " UNION ALL SELECT ANO, CODIGO, -1, RECOGIDAGRUPAJEORDEN FROM VIAJES"
                         " WHERE EMPRESA = :EMPRESA AND RECOGIDAGRUPAJEANO = :GA AND RECOGIDAGRUPAJECODIGO = :GC");
    // Sorting goes by column position because the two halves of the union name their columns
    // differently: first the order in the groupage, then year, trip and line to settle ties.
    db::Query q(trans(), sql + QStringLiteral(" ORDER BY 4, 1, 2, 3"));
    q.bind(QStringLiteral("EMPRESA"), Grupaje.empresa).bind(QStringLiteral("GA"), Grupaje.ano)
        .bind(QStringLiteral("GC"), Grupaje.codigo).execute();
    std::vector<TTrayectoGrupaje> r;
    while (q.next())
        r.push_back({{q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt()}, q.field(3).asDouble()});
    return r;
}

double TDMGrupajes::maxOrden()
{
    // Starts at 0, so in a groupage without legs the first one added gets order 1.
    double m = 0;
    for (const TTrayectoGrupaje& t : Trayectos()) m = std::max(m, t.orden);
    return m;
}

void TDMGrupajes::marcaTrayecto(const TIdTrayecto& t, bool poner, double orden)
{
    // Follows the same setting as Trayectos: the two must agree on the table, or marked legs would
    // not be found again. Without trip lines, a line number above 0 means a stop and anything else
    // the header's pickup.
    const bool porLinea = sesion_->Empresa().EmpresaViajeLineaCargaDescarga;
    QString sql;
    if (porLinea)
        sql = QStringLiteral("UPDATE VIAJESLINEAS SET GRUPAJEANO = :GA, GRUPAJECODIGO = :GC, GRUPAJEORDEN = :ORDEN"
                             " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODVIAJE = :CODIGO AND NUMEROLINEA = :LINEA");
    else if (t.numeroLinea > 0)
        sql = QStringLiteral("UPDATE VIAJESPARADAS SET GRUPAJEANO = :GA, GRUPAJECODIGO = :GC, GRUPAJEORDEN = :ORDEN"
                             " WHERE EMPRESA = :EMPRESA AND VIAJEANO = :ANO AND VIAJECODIGO = :CODIGO AND NUMEROLINEA = :LINEA");
    else
        sql = QStringLiteral("UPDATE VIAJES SET RECOGIDAGRUPAJEANO = :GA, RECOGIDAGRUPAJECODIGO = :GC, RECOGIDAGRUPAJEORDEN = :ORDEN"
                             " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO");
    db::Query q(trans(), sql);
    // Joining writes year, number and order together, and releasing sets all three to NULL.
    // BuscaTrayectos counts a leg as free only when year and number are both NULL.
    q.bind(QStringLiteral("GA"), poner ? db::Value(qint64(Grupaje.ano)) : db::Value(db::null))
        .bind(QStringLiteral("GC"), poner ? db::Value(qint64(Grupaje.codigo)) : db::Value(db::null))
        .bind(QStringLiteral("ORDEN"), poner ? db::Value(orden) : db::Value(db::null))
        .bind(QStringLiteral("EMPRESA"), Grupaje.empresa)
        .bind(QStringLiteral("ANO"), t.viajeAno)
        .bind(QStringLiteral("CODIGO"), t.viajeNumero);
    // The header's statement has no line in its key, so this parameter is missing there.
    if (q.hasParameter(QStringLiteral("LINEA"))) q.bind(QStringLiteral("LINEA"), t.numeroLinea);
    q.execute();
}

void TDMGrupajes::AddTrayecto(const TIdTrayecto& t)
{
    try {
        // New legs go after the last one. Taking a leg out does not lower this counter, so gaps
        // appear (1, 2, 4); that does no harm, as only the sequence counts.
        ultimoOrden_ += 1;
        marcaTrayecto(t, true, ultimoOrden_);
        // The totals are worked out again from the legs now marked, instead of adding this one, so
        // they always match what the tables hold.
        RecalculaTotalGrupaje();
    } catch (const db::Error& e) {
        throw EVelmora(QStringLiteral("Ha ocurrido un error asignando el transporte al grupaje:\r\n") + e.message());
    }
}

void TDMGrupajes::DelTrayecto(const TIdTrayecto& t)
{
    try {
        // The order passed is ignored when releasing, since NULL is written in its place.
        marcaTrayecto(t, false, 0);
        RecalculaTotalGrupaje();
    } catch (const db::Error& e) {
        throw EVelmora(QStringLiteral("Ha ocurrido un error eliminando la asignación del viaje al grupaje:\r\n") + e.message());
    }
}

void TDMGrupajes::OrdenaTrayectos(const std::vector<TIdTrayecto>& orden)
{
    double n = 0;
    // Renumbers from 1 in the order received: three legs get 1, 2 and 3. A leg missing from the
    // list keeps the order it had.
    for (const TIdTrayecto& t : orden) marcaTrayecto(t, true, ++n);
    // The counter never goes down. If it was at 5 and three legs are reordered, the next leg added
    // gets 6 and stays behind any leg not in the list.
    ultimoOrden_ = std::max(ultimoOrden_, n);
}

void TDMGrupajes::RecalculaTotalGrupaje()
{
    // Every leg counts its trip once, so a trip with two legs counts twice.
    int bultos = 0;
    // Every total starts from zero, so a groupage left without legs ends with zeros and not with
    // its last figures.
    Currency peso, metros, base;
    for (const TTrayectoGrupaje& t : Trayectos()) {
        db::Query q(trans(), QStringLiteral("SELECT BULTOSNUM, MERCANCIAPESO, MERCANCIAMETROS, BASEIMPONIBLE FROM VIAJES"
                                            " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), Grupaje.empresa).bind(QStringLiteral("ANO"), t.id.viajeAno)
            .bind(QStringLiteral("CODIGO"), t.id.viajeNumero).execute();
        // A leg whose trip is not found adds nothing and does not stop the sum.
        if (!q.next()) continue;
        bultos += q.field(0).asInt();
        peso = peso + q.field(1).asCurrency();
        metros = metros + q.field(2).asCurrency();
        base = base + q.field(3).asCurrency();
    }
    Grupaje.totalBultos = bultos;
    Grupaje.totalPeso = peso;
    Grupaje.totalMetros = metros;
    Grupaje.totalClientes = base;
    // The record on screen gets the same figures as Grupaje when it is loaded. Its margin is
    // calculated from TOTALCLIENTES, so it depends on this step too.
    if (ficha_.isOpen() && !ficha_.isEmpty()) {
        ficha_.setValue(QStringLiteral("TOTALBULTOS"), bultos);
        ficha_.setValue(QStringLiteral("TOTALPESO"), QVariant::fromValue(peso));
        ficha_.setValue(QStringLiteral("TOTALMETROS"), QVariant::fromValue(metros));
        ficha_.setValue(QStringLiteral("TOTALCLIENTES"), QVariant::fromValue(base));
    }
}

std::optional<Currency> TDMGrupajes::Margen() const
{
    const TGrupaje& g = Grupaje;
    // Uses the same function as the margin columns of the list, the edit record and the printout,
    // so all four follow the company's setting alike.
    return margen(sesion_->Empresa().EmpresaCalculoMargen, g.totalClientes, g.comisionConductor, g.comisionTransportista);
}

void TDMGrupajes::guardar()
{
    const TGrupaje& g = Grupaje;
    // Both statements take the same named parameters, which is why one chain of binds serves them;
    // a column added to one must be added to the other. The received invoice's fields are in
    // neither, so saving a groupage does not touch them.
    const QString sql = insertando_
        ? QStringLiteral("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, DELEGACION, FECHA, REFERENCIA, CODTRANSPORTISTA,"
                         " CODCONDUCTOR, VEHICULOCODIGO, VEHICULOMATRICULA, REMOLQUECODIGO, REMOLQUEMATRICULA,"
                         " COMISIONCONDUCTOR, COMISIONTRANSPORTISTA, TOTALBULTOS, TOTALPESO, TOTALCLIENTES,"
                         " DOCUMENTACIONDEVUELTA, OBSERVACIONESGENERALES, OBSERVACIONESTRANSPORTISTA, TOTALMETROS)"
                         " VALUES (:EMPRESA, :ANO, :CODIGO, :DELEGACION, :FECHA, :REFERENCIA, :CODTRANSPORTISTA,"
                         " :CODCONDUCTOR, :VEHICULOCODIGO, :VEHICULOMATRICULA, :REMOLQUECODIGO, :REMOLQUEMATRICULA,"
                         " :COMISIONCONDUCTOR, :COMISIONTRANSPORTISTA, :TOTALBULTOS, :TOTALPESO, :TOTALCLIENTES,"
                         " :DOCUMENTACIONDEVUELTA, :OBSERVACIONESGENERALES, :OBSERVACIONESTRANSPORTISTA, :TOTALMETROS)")
        : QStringLiteral("UPDATE GRUPAJES SET DELEGACION = :DELEGACION, FECHA = :FECHA, REFERENCIA = :REFERENCIA,"
                         " CODTRANSPORTISTA = :CODTRANSPORTISTA, CODCONDUCTOR = :CODCONDUCTOR, VEHICULOCODIGO = :VEHICULOCODIGO,"
                         " VEHICULOMATRICULA = :VEHICULOMATRICULA, REMOLQUECODIGO = :REMOLQUECODIGO,"
                         " REMOLQUEMATRICULA = :REMOLQUEMATRICULA, COMISIONCONDUCTOR = :COMISIONCONDUCTOR,"
                         " COMISIONTRANSPORTISTA = :COMISIONTRANSPORTISTA, TOTALBULTOS = :TOTALBULTOS, TOTALPESO = :TOTALPESO,"
                         " TOTALCLIENTES = :TOTALCLIENTES, DOCUMENTACIONDEVUELTA = :DOCUMENTACIONDEVUELTA,"
                         " OBSERVACIONESGENERALES = :OBSERVACIONESGENERALES,"
                         " OBSERVACIONESTRANSPORTISTA = :OBSERVACIONESTRANSPORTISTA, TOTALMETROS = :TOTALMETROS"
                         " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO");
    db::Query q(trans(), sql);
    // In the UPDATE these three are the key to look for. Grupaje must therefore still hold the
    // saved year and number, or the statement changes no row.
    q.bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), g.ano).bind(QStringLiteral("CODIGO"), g.codigo)
        .bind(QStringLiteral("DELEGACION"), opcional(g.delegacion))
        .bind(QStringLiteral("FECHA"), g.fecha.isValid() ? db::Value(g.fecha) : db::Value(db::null))
        .bind(QStringLiteral("REFERENCIA"), texto(g.referencia))
        .bind(QStringLiteral("CODTRANSPORTISTA"), opcional(g.transportista))
        .bind(QStringLiteral("CODCONDUCTOR"), opcional(g.conductor))
        .bind(QStringLiteral("VEHICULOCODIGO"), opcional(g.vehiculo))
        .bind(QStringLiteral("VEHICULOMATRICULA"), texto(g.vehiculoMatricula))
        .bind(QStringLiteral("REMOLQUECODIGO"), opcional(g.remolque))
        .bind(QStringLiteral("REMOLQUEMATRICULA"), texto(g.remolqueMatricula))
        .bind(QStringLiteral("COMISIONCONDUCTOR"), g.comisionConductor)
        .bind(QStringLiteral("COMISIONTRANSPORTISTA"), g.comisionTransportista)
        .bind(QStringLiteral("TOTALBULTOS"), g.totalBultos)
        .bind(QStringLiteral("TOTALPESO"), g.totalPeso)
        .bind(QStringLiteral("TOTALCLIENTES"), g.totalClientes)
        .bind(QStringLiteral("DOCUMENTACIONDEVUELTA"), g.documentacionDevuelta)
        .bind(QStringLiteral("OBSERVACIONESGENERALES"), texto(g.observacionesGenerales))
        .bind(QStringLiteral("OBSERVACIONESTRANSPORTISTA"), texto(g.observacionesTransportista))
        .bind(QStringLiteral("TOTALMETROS"), g.totalMetros)
        .execute();
    // Part of every save, in the same transaction, so the groupage and the carrier data of its
    // trips are committed or undone together.
    bajaTransportista();
}

// The groupage's carrier data goes down to its trips.
void TDMGrupajes::bajaTransportista()
{
    const TGrupaje& g = Grupaje;
    db::Transaction& t = trans();
    // Read once and used throughout, as the amounts split below are matched to the legs by
    // position.
    const std::vector<TTrayectoGrupaje> legs = Trayectos();
    if (sesion_->Empresa().EmpresaViajeLineaCargaDescarga) {
        // The commissions are shared equally among the legs, whatever their weight or price. This
        // local name hides the method trans(), which is why the transaction was taken into t
        // beforehand.
        const std::vector<Currency> trans = reparte(g.comisionTransportista, int(legs.size()));
        const std::vector<Currency> cond = reparte(g.comisionConductor, int(legs.size()));
        for (size_t i = 0; i < legs.size(); ++i) {
            const TIdTrayecto& l = legs[i].id;
            // The trip's other lines keep the trip's own carrier before the header loses it.
            db::Query propias(t, QStringLiteral(
                "UPDATE VIAJESLINEAS L SET"
                " TRANSPORTISTA = (SELECT V.CODTRANSPORTISTA FROM VIAJES V WHERE V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE),"
                " VEHICULO = (SELECT V.VEHICULOADMISIONCODIGO FROM VIAJES V WHERE V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE),"
                " VEHICULOMATRICULA = (SELECT V.VEHICULOMATRICULA FROM VIAJES V WHERE V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE),"
                " REMOLQUE = (SELECT V.REMOLQUE FROM VIAJES V WHERE V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE),"
                " REMOLQUEMATRICULA = (SELECT V.REMOLQUEMATRICULA FROM VIAJES V WHERE V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE),"
                " CONDUCTOR = (SELECT V.CODCONDUCTOR FROM VIAJES V WHERE V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE)"
                " WHERE L.EMPRESA = :EMPRESA AND L.ANO = :ANO AND L.CODVIAJE = :CODIGO AND L.TRANSPORTISTA IS NULL"));
            // Touches only lines that have no carrier yet. If the trip has a second leg in the
            // groupage, its header is already empty by then, but the lines filled in the first
            // round have their carrier and are skipped.
            propias.bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), l.viajeAno)
                .bind(QStringLiteral("CODIGO"), l.viajeNumero).execute();
            db::Query linea(t, QStringLiteral(
                "UPDATE VIAJESLINEAS SET TRANSPORTISTA = :TR, VEHICULO = :VE, VEHICULOMATRICULA = :VM, REMOLQUE = :RE,"
                " REMOLQUEMATRICULA = :RM, CONDUCTOR = :CO, CANTIDADTRANSPORTISTA = 1, PRECIOTRANSPORTISTA = :PT,"
                " TOTALTRANSPORTISTA = :PT, PRECIOTRANSPORTISTAMANUAL = 1, CANTIDADCONDUCTOR = 1, PRECIOCONDUCTOR = :PC,"
                " TOTALCONDUCTOR = :PC, PRECIOCONDUCTORMANUAL = 1"
                " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODVIAJE = :CODIGO AND NUMEROLINEA = :LINEA"));
            // The leg gets quantity 1 and its share as both price and total, marked as manual
            // prices. With a commission of 300 over 4 legs, each line gets 75.
            linea.bind(QStringLiteral("TR"), opcional(g.transportista)).bind(QStringLiteral("VE"), opcional(g.vehiculo))
                .bind(QStringLiteral("VM"), texto(g.vehiculoMatricula)).bind(QStringLiteral("RE"), opcional(g.remolque))
                .bind(QStringLiteral("RM"), texto(g.remolqueMatricula)).bind(QStringLiteral("CO"), opcional(g.conductor))
                .bind(QStringLiteral("PT"), trans[i]).bind(QStringLiteral("PC"), cond[i])
                .bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), l.viajeAno)
                .bind(QStringLiteral("CODIGO"), l.viajeNumero).bind(QStringLiteral("LINEA"), l.numeroLinea).execute();
            // Runs after the line is updated, because the header's commissions are the sums over
            // all lines of the trip, including those outside this groupage. The header gives up
            // its own carrier and is marked as having several.
            db::Query cabecera(t, QStringLiteral(
                "UPDATE VIAJES V SET CODTRANSPORTISTA = NULL, VEHICULOADMISIONCODIGO = NULL, VEHICULOMATRICULA = NULL,"
                " REMOLQUE = NULL, REMOLQUEMATRICULA = NULL, CODCONDUCTOR = NULL, TRANSPORTISTASVARIOS = 1,"
                " COMISIONTRANSPORTISTA = (SELECT COALESCE(SUM(L.TOTALTRANSPORTISTA), 0) FROM VIAJESLINEAS L"
                "   WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO),"
                " COMISIONCONDUCTOR = (SELECT COALESCE(SUM(L.TOTALCONDUCTOR), 0) FROM VIAJESLINEAS L"
                "   WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO)"
                " WHERE V.EMPRESA = :EMPRESA AND V.ANO = :ANO AND V.CODIGO = :CODIGO"));
            cabecera.bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), l.viajeAno)
                .bind(QStringLiteral("CODIGO"), l.viajeNumero).execute();
        }
        // With legs kept in lines the work ends here; what follows is for legs in headers and
        // stops.
        return;
    }
    // Legs in the header and stops: each trip once, whichever of its legs the groupage carries.
    std::vector<std::pair<int, int>> viajes;
    // A trip can bring its pickup and several stops. The search through the list keeps one entry
    // per trip and the order in which they first appear.
    for (const TTrayectoGrupaje& l : legs) {
        const std::pair<int, int> v{l.id.viajeAno, l.id.viajeNumero};
        if (std::find(viajes.begin(), viajes.end(), v) == viajes.end()) viajes.push_back(v);
    }
    for (const auto& [ano, codigo] : viajes) {
        // Here the carrier belongs to the whole trip, so it goes into the header. The groupage's
        // commissions are not shared out to the trips in this mode.
        db::Query cabecera(t, QStringLiteral(
            "UPDATE VIAJES SET CODTRANSPORTISTA = :TR, CODCONDUCTOR = :CO, VEHICULOADMISIONCODIGO = :VE,"
            " VEHICULOMATRICULA = :VM, REMOLQUE = :RE, REMOLQUEMATRICULA = :RM, TRANSPORTISTASVARIOS = 0"
            " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
        cabecera.bind(QStringLiteral("TR"), opcional(g.transportista)).bind(QStringLiteral("VE"), opcional(g.vehiculo))
            .bind(QStringLiteral("VM"), texto(g.vehiculoMatricula)).bind(QStringLiteral("RE"), opcional(g.remolque))
            .bind(QStringLiteral("RM"), texto(g.remolqueMatricula)).bind(QStringLiteral("CO"), opcional(g.conductor))
            .bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo)
            .execute();
        // Carriers of single lines are removed, leaving the header's as the only one, which agrees
        // with TRANSPORTISTASVARIOS being 0.
        db::Query lineas(t, QStringLiteral(
            "UPDATE VIAJESLINEAS SET TRANSPORTISTA = NULL, VEHICULO = NULL, VEHICULOMATRICULA = NULL, REMOLQUE = NULL,"
            " REMOLQUEMATRICULA = NULL, CONDUCTOR = NULL WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODVIAJE = :CODIGO"));
        lineas.bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo)
            .execute();
    }
}

// Takes back from the groupage's trips what bajaTransportista gave them (before the legs go free).
void TDMGrupajes::retiraTransportista()
{
    const TGrupaje& g = Grupaje;
    db::Transaction& t = trans();
    // The legs are found by their groupage mark, so this has to run before marcaTrayecto releases
    // them; afterwards the loop would find none.
    for (const TTrayectoGrupaje& leg : Trayectos()) {
        const TIdTrayecto& l = leg.id;
        if (sesion_->Empresa().EmpresaViajeLineaCargaDescarga) {
            // The leg's line loses the carrier and its amounts go to zero, with the manual price
            // marks removed. The header's own carrier is not restored, since bajaTransportista
            // moved it to the trip's lines.
            db::Query linea(t, QStringLiteral(
                "UPDATE VIAJESLINEAS SET TRANSPORTISTA = NULL, VEHICULO = NULL, VEHICULOMATRICULA = NULL, REMOLQUE = NULL,"
                " REMOLQUEMATRICULA = NULL, CONDUCTOR = NULL, PRECIOTRANSPORTISTA = 0, TOTALTRANSPORTISTA = 0,"
                " PRECIOTRANSPORTISTAMANUAL = 0, PRECIOCONDUCTOR = 0, TOTALCONDUCTOR = 0, PRECIOCONDUCTORMANUAL = 0"
                " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODVIAJE = :CODIGO AND NUMEROLINEA = :LINEA"));
            linea.bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), l.viajeAno)
                .bind(QStringLiteral("CODIGO"), l.viajeNumero).bind(QStringLiteral("LINEA"), l.numeroLinea).execute();
            // The header's commissions are summed again once the line is at zero, so they no
            // longer include this groupage's share.
            db::Query cabecera(t, QStringLiteral(
                "UPDATE VIAJES V SET"
                " COMISIONTRANSPORTISTA = (SELECT COALESCE(SUM(L.TOTALTRANSPORTISTA), 0) FROM VIAJESLINEAS L"
                "   WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO),"
                " COMISIONCONDUCTOR = (SELECT COALESCE(SUM(L.TOTALCONDUCTOR), 0) FROM VIAJESLINEAS L"
                "   WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO)"
                " WHERE V.EMPRESA = :EMPRESA AND V.ANO = :ANO AND V.CODIGO = :CODIGO"));
            cabecera.bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), l.viajeAno)
                .bind(QStringLiteral("CODIGO"), l.viajeNumero).execute();
        } else {
            // Only a header that still holds the groupage's carrier loses it.
            db::Query cabecera(t, QStringLiteral(
                "UPDATE VIAJES SET CODTRANSPORTISTA = NULL, CODCONDUCTOR = NULL, VEHICULOADMISIONCODIGO = NULL,"
                " VEHICULOMATRICULA = NULL, REMOLQUE = NULL, REMOLQUEMATRICULA = NULL"
                " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO AND CODTRANSPORTISTA IS NOT DISTINCT FROM :TR"));
            // IS NOT DISTINCT FROM also matches NULL with NULL, where a plain equals sign would
            // not, so a groupage without a carrier still clears the driver and vehicles of headers
            // that have no carrier either.
            cabecera.bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), l.viajeAno)
                .bind(QStringLiteral("CODIGO"), l.viajeNumero).bind(QStringLiteral("TR"), opcional(g.transportista)).execute();
        }
    }
}

void TDMGrupajes::GuardarGrupaje()
{
    // One attempt plus two retries: a clash with intento at 0 or 1 tries again, and at 2 the error
    // goes to the caller.
    for (int intento = 0;; ++intento) {
        try {
            guardar();
            // The sets that read through this transaction are closed before the commit. They stay
            // closed after saving until FinTrayectos or BuscaTrayectos opens them again.
            cierraLecturas();
            trans_->commit();
            // Dropped so that the next access starts a new snapshot; this one would not show what
            // others save from now on.
            trans_.reset();
            // From here on a save is an UPDATE, and a change of year no longer asks for a new
            // number.
            insertando_ = false;
            return;
        } catch (const db::Error& e) {
            // A duplicate number happens only on insert, before any leg was written under it.
            if (!e.isUniqueViolation() || !insertando_ || intento >= 2) throw;
            // The legs already joined move with the groupage to its new number.
            const std::vector<TTrayectoGrupaje> legs = Trayectos();
            // The legs had to be read first, because Trayectos searches by the number being
            // replaced here. After this line they could not be found under the old one.
            Grupaje.codigo = SiguienteCodigo(Grupaje.ano);
            for (const TTrayectoGrupaje& t : legs) marcaTrayecto(t.id, true, t.orden);
            if (ficha_.isOpen() && !ficha_.isEmpty()) {
                // The rules are off while the number is written, as the one for CODIGO would also
                // call OnCambiaClave and the window would be told twice. The guard ends with this
                // block.
                db::RecordSet::HooksOff sinReglas(ficha_);
                ficha_.setValue(QStringLiteral("CODIGO"), Grupaje.codigo);
            }
            // Tells the window about the new number before the next attempt, so it may be called
            // more than once in a single save.
            if (OnCambiaClave) OnCambiaClave(Grupaje.codigo);
        }
    }
}

void TDMGrupajes::Cancelar()
{
    // The sets close before the rollback ends the transaction they read through. Without an open
    // transaction only this step has any effect.
    cierraLecturas();
    if (trans_) trans_->rollback();
    trans_.reset();
}

void TDMGrupajes::Elimina(int ano, int codigo)
{
    // Loads the groupage as the current one, since the steps below work on Grupaje. If it does not
    // exist, nothing is deleted and no error is raised.
    if (!Modifica(ano, codigo)) return;
    try {
        // Three steps in a fixed order: the carrier data is taken back while the legs can still be
        // found, then the legs go free, and the groupage itself is deleted last.
        retiraTransportista();
        for (const TTrayectoGrupaje& t : Trayectos()) marcaTrayecto(t.id, false, 0);
        {
            // The inner block ends the query before the transaction is committed.
            db::Query q(trans(), QStringLiteral("DELETE FROM GRUPAJES WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
            q.bind(QStringLiteral("EMPRESA"), Grupaje.empresa).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo)
                .execute();
        }
        cierraLecturas();
        trans_->commit();
        trans_.reset();
    } catch (...) {
        // Whatever fails, the trips get their legs and carrier back through the rollback, and the
        // caller still receives the error.
        Cancelar();
        throw;
    }
}

// ---- datasets of the windows ----

namespace {

// Needs the drivers' table under the alias C. Each part has its own COALESCE because joining a
// NULL would make the whole name NULL; the outer TRIM removes the blanks left when the surnames
// are missing.
const QString kConductorNombre = QStringLiteral(
    "CAST(TRIM(COALESCE(TRIM(C.NOMBRE), '') || ' ' || COALESCE(TRIM(C.APELLIDO1), '') || ' ' || COALESCE(TRIM(C.APELLIDO2), ''))"
    " AS VARCHAR(760))");

// Groupage columns with branch, driver, carrier and plates (the typed plate, else the vehicle's).
QString sqlCabecera(const QString& extra, const QString& donde)
{
    // The extra columns are placed right after the last one, so that text must start with a comma.
    // The condition comes last and may carry an ORDER BY. The left joins keep groupages with no
    // branch, driver, carrier or vehicle.
    return QStringLiteral(
               "SELECT G.EMPRESA, G.ANO, G.CODIGO, G.DELEGACION, G.FECHA, G.REFERENCIA, G.CODTRANSPORTISTA, G.CODCONDUCTOR,"
               " G.VEHICULOCODIGO, G.VEHICULOMATRICULA, G.REMOLQUECODIGO, G.REMOLQUEMATRICULA, G.COMISIONCONDUCTOR,"
               " G.COMISIONTRANSPORTISTA, G.TOTALBULTOS, G.TOTALPESO, G.TOTALCLIENTES, G.FACRECIBIDAANO, G.FACRECIBIDASERIE,"
               " G.FACRECIBIDANUMERO, G.DOCUMENTACIONDEVUELTA, G.OBSERVACIONESGENERALES, G.OBSERVACIONESTRANSPORTISTA,"
               " G.TOTALMETROS, D.DELEGACIONESNOMBRE AS DELEGACIONNOMBRE, %1 AS CONDUCTORNOMBRE, C.NIF AS CONDUCTORNIF,"
               " T.NOMBRE AS TRANSPORTISTANOMBRE,"
               " COALESCE(NULLIF(TRIM(G.VEHICULOMATRICULA), ''), VE.MATRICULA) AS VEHICULO,"
               " COALESCE(NULLIF(TRIM(G.REMOLQUEMATRICULA), ''), RE.MATRICULA) AS REMOLQUE%2"
               " FROM GRUPAJES G"
               " LEFT JOIN DELEGACIONES D ON D.EMPRESA = G.EMPRESA AND D.CODIGO = G.DELEGACION"
               " LEFT JOIN CONDUCTORES C ON C.EMPRESA = G.EMPRESA AND C.CODIGO = G.CODCONDUCTOR"
               " LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = G.EMPRESA AND T.CODIGO = G.CODTRANSPORTISTA"
               " LEFT JOIN VEHICULOS VE ON VE.EMPRESA = G.EMPRESA AND VE.CODIGO = G.VEHICULOCODIGO"
               " LEFT JOIN VEHICULOS RE ON RE.EMPRESA = G.EMPRESA AND RE.CODIGO = G.REMOLQUECODIGO"
               " WHERE %3")
        .arg(kConductorNombre, extra, donde);
}

QString textoAccion(int accion)
{
    // A code outside 1 to 4 gives an empty text. When legs are trip lines the query always gives
    // 3, so they all read as transport.
    switch (accion) {
    case 1: return QStringLiteral("Recogida");
    case 2: return QStringLiteral("Entrega");
    case 3: return QStringLiteral("Transporte");
    case 4: return QStringLiteral("Entre almacenes");
    default: return {};
    }
}

std::optional<Currency> margen(int calculo, Currency clientes, Currency conductor, Currency transportista)
{
    // With 1000 from customers, 100 for the driver and 600 for the carrier, setting 1 gives 300,
    // settings 2, 4 and 5 give 400, and setting 3 gives 900. Any other setting means no margin,
    // shown as an empty cell and not as zero.
    switch (calculo) {
    case 1: return clientes - conductor - transportista;
    case 2: case 4: case 5: return clientes - transportista;
    case 3: return clientes - conductor;
    default: return std::nullopt;
    }
}

QVariant facturaRecibida(const db::RecordSet& r)
{
    // Year and number are both needed, for example 2024/17; with one missing the cell stays empty.
    // The series is not part of the text.
    if (r.isNull(QStringLiteral("FACRECIBIDAANO")) || r.isNull(QStringLiteral("FACRECIBIDANUMERO"))) return {};
    return QStringLiteral("%1/%2").arg(r.asInt(QStringLiteral("FACRECIBIDAANO"))).arg(r.asInt(QStringLiteral("FACRECIBIDANUMERO")));
}

QVariant opcionalVariant(const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(); }
std::optional<int> opcionalDe(const db::RecordSet& r, const QString& campo)
{
    // Keeps an empty field apart from a 0, which reading it as an integer alone could not do.
    return r.isNull(campo) ? std::nullopt : std::optional<int>(int(r.asInt(campo)));
}

// The fields of the groupage record of the edit window, in this order.
struct CampoFicha {
    const char* nombre;
    db::FieldType tipo;
    // Length of the text fields; 0 for the types that need none.
    int tamano;
};
// cargaFicha fills the row by position, not by name. A field added, removed or moved here needs
// the same change in its list of values, or later values end up in the wrong fields.
const CampoFicha kCamposFicha[] = {
    {"EMPRESA", db::FieldType::Integer, 0}, {"ANO", db::FieldType::Integer, 0}, {"CODIGO", db::FieldType::Integer, 0},
    {"DELEGACION", db::FieldType::Integer, 0}, {"FECHA", db::FieldType::Timestamp, 0},
    {"REFERENCIA", db::FieldType::String, 100}, {"CODTRANSPORTISTA", db::FieldType::Integer, 0},
    {"CODCONDUCTOR", db::FieldType::Integer, 0}, {"VEHICULOCODIGO", db::FieldType::Integer, 0},
    {"VEHICULOMATRICULA", db::FieldType::String, 15}, {"REMOLQUECODIGO", db::FieldType::Integer, 0},
    {"REMOLQUEMATRICULA", db::FieldType::String, 15}, {"COMISIONCONDUCTOR", db::FieldType::Currency, 0},
    {"COMISIONTRANSPORTISTA", db::FieldType::Currency, 0}, {"TOTALBULTOS", db::FieldType::Integer, 0},
    {"TOTALPESO", db::FieldType::Currency, 0}, {"TOTALCLIENTES", db::FieldType::Currency, 0},
    {"TOTALMETROS", db::FieldType::Currency, 0}, {"DOCUMENTACIONDEVUELTA", db::FieldType::Integer, 0},
    {"OBSERVACIONESGENERALES", db::FieldType::TextBlob, 0}, {"OBSERVACIONESTRANSPORTISTA", db::FieldType::TextBlob, 0},
    {"FACRECIBIDAANO", db::FieldType::Integer, 0}, {"FACRECIBIDASERIE", db::FieldType::String, 4},
    {"FACRECIBIDANUMERO", db::FieldType::Integer, 0},
};

} // namespace

void TDMGrupajes::defineConjuntos()
{
    // The company's setting is read on each calculation and not stored here, so the columns follow
    // it when it changes.
    const auto margenDe = [this](const db::RecordSet& r) -> QVariant {
        const std::optional<Currency> m = margen(sesion_->Empresa().EmpresaCalculoMargen, r.asCurrency(QStringLiteral("TOTALCLIENTES")),
                                                 r.asCurrency(QStringLiteral("COMISIONCONDUCTOR")),
                                                 r.asCurrency(QStringLiteral("COMISIONTRANSPORTISTA")));
        return m ? QVariant::fromValue(*m) : QVariant();
    };
    // The columns each calculated field depends on. They have to be present in every set that uses
    // the function.
    const QStringList entradasMargen{QStringLiteral("TOTALCLIENTES"), QStringLiteral("COMISIONCONDUCTOR"),
                                     QStringLiteral("COMISIONTRANSPORTISTA")};
    const QStringList entradasFactura{QStringLiteral("FACRECIBIDAANO"), QStringLiteral("FACRECIBIDANUMERO")};

    // Year NULL or 0 lists all years. If either date is NULL the date filter is off and undated
    // groupages appear as well; with both dates given, undated ones appear only when FECHABLANCO
    // is 1.
    lista_.setSelectSql(sqlCabecera(QString(),
        QStringLiteral("G.EMPRESA = :EMPRESA AND (COALESCE(CAST(:ANO AS INTEGER), 0) = 0 OR G.ANO = :ANO)"
                       " AND (CAST(:FECHADESDE AS DATE) IS NULL OR CAST(:FECHAHASTA AS DATE) IS NULL"
                       "      OR CAST(G.FECHA AS DATE) BETWEEN :FECHADESDE AND :FECHAHASTA"
                       "      OR (G.FECHA IS NULL AND :FECHABLANCO = 1))"
                       " ORDER BY G.EMPRESA, G.ANO, G.CODIGO")));
    lista_.setFetchBatch(0);
    lista_.addCalculatedField({QStringLiteral("MARGEN"), db::FieldType::Currency, 0, 4, false, QStringLiteral("Margen")},
                              entradasMargen, margenDe);
    lista_.addCalculatedField({QStringLiteral("FACTURARECIBIDA"), db::FieldType::String, 30, 0, false, QStringLiteral("Fact. rec.")},
                              entradasFactura, facturaRecibida);

    // Money fields get four decimals, the same precision reparte works with; other types get none.
    for (const CampoFicha& c : kCamposFicha)
        ficha_.addField({QString::fromLatin1(c.nombre), c.tipo, c.tamano, c.tipo == db::FieldType::Currency ? 4 : 0});
    ficha_.addCalculatedField({QStringLiteral("MARGEN"), db::FieldType::Currency, 0, 4, false, QStringLiteral("Margen")},
                              entradasMargen, margenDe);
    ficha_.addCalculatedField({QStringLiteral("FACTURARECIBIDA"), db::FieldType::String, 30, 0, false, QStringLiteral("Fact. rec.")},
                              entradasFactura, facturaRecibida);
    // For a new groupage the year brings a new number. Writing CODIGO here fires the next rule,
    // which updates Grupaje and tells the window, so neither is repeated in this one.
    ficha_.onChange(QStringLiteral("ANO"), [this](db::RecordSet& r) {
        // While cargaFicha fills the record, the rules must not act: they would renumber the
        // groupage or clear the driver just loaded.
        if (cargandoFicha_) return;
        Grupaje.ano = int(r.asInt(QStringLiteral("ANO")));
        if (insertando_) r.setValue(QStringLiteral("CODIGO"), SiguienteCodigo(Grupaje.ano));
    });
    ficha_.onChange(QStringLiteral("CODIGO"), [this](db::RecordSet& r) {
        if (cargandoFicha_) return;
        Grupaje.codigo = int(r.asInt(QStringLiteral("CODIGO")));
        if (OnCambiaClave) OnCambiaClave(Grupaje.codigo);
    });
    // Applies only to new groupages, since a saved one keeps its year whatever its date. With year
    // 2024 and a date of 02/01/2025, accepting sets ANO to 2025, and the rule for ANO then looks
    // up the next number of 2025.
    ficha_.onChange(QStringLiteral("FECHA"), [this](db::RecordSet& r) {
        if (cargandoFicha_ || !insertando_ || r.isNull(QStringLiteral("FECHA"))) return;
        const int ano = r.value(QStringLiteral("FECHA")).toDateTime().date().year();
        if (ano == r.asInt(QStringLiteral("ANO"))) return;
        // The window can supply its own question; without one the standard message is shown.
        const bool cambia = PreguntaCambioAno
            ? PreguntaCambioAno()
            : MensajePregunta(QStringLiteral("El año del grupaje no coincide con el año de la fecha indicada.\r\n"
                                             "¿Desea cambiar el año del grupaje y por tanto el código del grupaje?"));
        // On a refusal the groupage keeps its year and number with a date from another year.
        if (cambia) r.setValue(QStringLiteral("ANO"), ano);
    });
    ficha_.onChange(QStringLiteral("CODTRANSPORTISTA"), [this](db::RecordSet& r) {
        if (cargandoFicha_) return;
        // Must come before the three lists are refreshed, because they take the carrier from
        // Grupaje and not from the record.
        Grupaje.transportista = opcionalDe(r, QStringLiteral("CODTRANSPORTISTA"));
        // The driver and vehicles belong to the previous carrier and would not be in the new
        // lists. Plates typed by hand are left as they are.
        for (const char* c : {"CODCONDUCTOR", "VEHICULOCODIGO", "REMOLQUECODIGO"}) r.clear(QString::fromLatin1(c));
        RefrescarConductores();
        RefrescarVehiculos();
        RefrescarRemolques();
    });
    for (const char* c : {"OBSERVACIONESGENERALES", "OBSERVACIONESTRANSPORTISTA"}) {
        const QString campo = QString::fromLatin1(c);
        // The field name is captured by value, as the rule is called long after this loop has
        // ended.
        ficha_.onChange(campo, [this, campo](db::RecordSet&) {
            if (!cargandoFicha_ && OnCambiaObservaciones) OnCambiaObservaciones(campo);
        });
    }

    cargas_.setFetchBatch(0);
    busqueda_.setFetchBatch(0);
    // Both forms of sqlTrayectos return ACCIONTRANSPORTE, VIAJEANO and VIAJECODIGO under these
    // names, so the same calculated fields serve the loads, the search and the printout.
    for (db::RecordSet* r : {&cargas_, &busqueda_, &imprimirTrayectos_}) {
        r->addCalculatedField({QStringLiteral("STRACCIONTRANSPORTE"), db::FieldType::String, 20, 0, false, QStringLiteral("Acción")},
                              {QStringLiteral("ACCIONTRANSPORTE")},
                              [](const db::RecordSet& x) { return QVariant(textoAccion(int(x.asInt(QStringLiteral("ACCIONTRANSPORTE"))))); });
        r->addCalculatedField({QStringLiteral("VIAJECODIGOCOMPLETO"), db::FieldType::String, 30, 0, false, QStringLiteral("Viaje")},
                              {QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO")}, [](const db::RecordSet& x) {
                                  return QVariant(QStringLiteral("%1/%2").arg(x.asInt(QStringLiteral("VIAJEANO"))).arg(x.asInt(QStringLiteral("VIAJECODIGO"))));
                              });
    }

    // Loading date: the earliest of the trips it picks up (their pickup leg or one of their lines);
    // delivery date: the latest of the trips it delivers, those naming it as their delivery
    // groupage or, when a trip names none (saving never writes one), those it carries a leg of.
    const QString lineaEnGrupaje = QStringLiteral(
        "EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO"
        " AND L.GRUPAJEANO = G.ANO AND L.GRUPAJECODIGO = G.CODIGO)");
    // This piece and the other two conditions refer to the aliases V for the trip and G for the
    // groupage, so they only work inside the subqueries of the statement below.
    const QString paradaEnGrupaje = QStringLiteral(
        "EXISTS (SELECT 1 FROM VIAJESPARADAS P WHERE P.EMPRESA = V.EMPRESA AND P.VIAJEANO = V.ANO AND P.VIAJECODIGO = V.CODIGO"
        " AND P.GRUPAJEANO = G.ANO AND P.GRUPAJECODIGO = G.CODIGO)");
    const QString recogida = QStringLiteral("(V.RECOGIDAGRUPAJEANO = G.ANO AND V.RECOGIDAGRUPAJECODIGO = G.CODIGO)");
    // The loading date uses the pickup and line conditions only; the delivery date adds the stops.
    // A trip that names another delivery groupage does not count for this one's delivery date,
    // even if a leg of it travels here.
    imprimir_.setSelectSql(sqlCabecera(
        QStringLiteral(", (SELECT MIN(V.FECHAESTIMADACARGA) FROM VIAJES V WHERE V.EMPRESA = G.EMPRESA AND (%1 OR %2)) AS FECHACARGA,"
                       " (SELECT MAX(V.FECHAESTIMADAENTREGA) FROM VIAJES V WHERE V.EMPRESA = G.EMPRESA"
                       "   AND ((V.ENTREGAGRUPAJEANO = G.ANO AND V.ENTREGAGRUPAJECODIGO = G.CODIGO)"
                       "     OR (V.ENTREGAGRUPAJECODIGO IS NULL AND (%1 OR %2 OR %3)))) AS FECHAENTREGA")
            .arg(recogida, lineaEnGrupaje, paradaEnGrupaje),
        QStringLiteral("G.EMPRESA = :EMPRESA AND G.ANO = :ANO AND G.CODIGO = :CODIGO")));
    imprimir_.addCalculatedField({QStringLiteral("MARGEN"), db::FieldType::Currency, 0, 4, false, QStringLiteral("Margen")},
                                 entradasMargen, margenDe);
    imprimirTrayectos_.setFetchBatch(0);

    transportistas_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE, CODIGO"));
    // Without a carrier the parameter is NULL and the comparison matches nothing, so the list
    // stays empty until one is chosen.
    conductores_.setSelectSql(QStringLiteral("SELECT C.CODIGO, C.NOMBRE, C.NIF, %1 AS NOMCOMPLETO FROM CONDUCTORES C"
                                             " WHERE C.EMPRESA = :EMPRESA AND C.CODTRANSPORTISTA = :CT ORDER BY C.NOMBRE, C.CODIGO")
                                  .arg(kConductorNombre));
    // A vehicle whose type is missing or unknown counts as a truck: the left join keeps it and
    // COALESCE turns the missing mark into 0.
    const QString vehiculos = QStringLiteral(
        "SELECT V.CODIGO, V.MATRICULA, V.TIPO FROM VEHICULOS V LEFT JOIN TIPOVEHICULO TV ON TV.NOMBRE = V.TIPO"
        " WHERE V.EMPRESA = :EMPRESA AND V.CODTRANSPORTISTA = :CODTRANSPORTISTA AND COALESCE(TV.REMOLQUE, 0) = %1"
        " AND (V.FECHAVENTA IS NULL OR V.FECHAVENTA > CAST(:AHORA AS TIMESTAMP)) ORDER BY V.MATRICULA, V.CODIGO");
    vehiculos_.setSelectSql(vehiculos.arg(0));
    remolques_.setSelectSql(vehiculos.arg(1));
    for (db::RecordSet* r : {&transportistas_, &conductores_, &vehiculos_, &remolques_}) r->setFetchBatch(0);
}

// The legs as rows: trip lines (company setting on) or the trips' header legs and stops from
// TRAYECTOSVIAJE, with the trip's customer and goods. `imprimir` adds to the header legs the
// printout's hours, tax codes, sender and consignee (the lines always carry theirs).
QString TDMGrupajes::sqlTrayectos(const QString& condicionLinea, const QString& condicionTrayecto, bool imprimir) const
{
    // Columns of the trip that both forms add after their own, hence the leading comma. They rely
    // on the aliases V for the trip and CL for its customer.
    const QString viaje = QStringLiteral(
        ", V.CODCLIENTE AS CLICODIGO, CL.NOMBRE AS CLIENTENOMBRE, V.ORDERCLIENTE, V.ORDER2CLIENTE, V.MERCANCIADESCRIPCION,"
        " V.BULTOSNUM, V.MERCANCIAPESO, V.MERCANCIAMETROS, V.KILOMETROS, V.BASEIMPONIBLE, V.TOTAL, V.CODTRANSPORTISTA,"
        " V.FECHAESTIMADACARGA, V.FECHAESTIMADAENTREGA");
    // Only one of the two conditions is used, the one that fits the company's setting. Both forms
    // share names for the main columns, and their first four are company, year, trip and line,
    // which the callers sort by position.
    if (sesion_->Empresa().EmpresaViajeLineaCargaDescarga)
        return QStringLiteral(
                   "SELECT L.EMPRESA, L.ANO AS VIAJEANO, L.CODVIAJE AS VIAJECODIGO, L.NUMEROLINEA, 1 AS NUMEROTRAYECTO,"
                   " 3 AS ACCIONTRANSPORTE, L.NOMBREEMPCARGADESCARGA AS ORIGENEMPRESANOMBRE,"
                   " L.DELEGACIONEMPCARGADESCARGA AS ORIGENEMPRESADELEGACION, L.CODPOSTALEMPCARGADESCARGA AS ORIGENCODIGOPOSTAL,"
                   " L.LOCALIDADEMPCARGADESCARGA AS ORIGENCIUDADNOMBRE, L.DIRECCIONEMPCARGADESCARGA AS ORIGENDIRECCION,"
                   " L.POLIGONOEMPCARGADESCARGA AS ORIGENPOLIGONO, L.PROVINCIAEMPCARGADESCARGA AS ORIGENPROVINCIA,"
                   " L.PAISEMPCARGADESCARGA AS ORIGENPAIS, L.TELEFONOEMPRESADECARGA AS ORIGENTELEFONO,"
                   " L.CIFEMPCARGADESCARGA AS ORIGENNIF, L.HORARIOEMPCARGADESCARGA AS ORIGENHORARIO,"
                   " L.NOMBREEMPDESCARGA AS DESTINOEMPRESANOMBRE, L.DELEGACIONDESCARGA AS DESTINOEMPRESADELEGACION,"
                   " L.CODPOSTALDESCARGA AS DESTINOCODIGOPOSTAL, L.LOCALIDADDESCARGA AS DESTINOCIUDADNOMBRE,"
                   " L.DIRECCIONDESCARGA AS DESTINODIRECCION, L.POLIGONODESCARGA AS DESTINOPOLIGONO,"
                   " L.PROVINCIADESCARGA AS DESTINOPROVINCIA, L.PAISDESCARGA AS DESTINOPAIS, L.TELEFONODESCARGA AS DESTINOTELEFONO,"
                   " L.NIFDESCARGA AS DESTINONIF, L.HORARIODESCARGA AS DESTINOHORARIO, L.FECHAESTIMADA,"
                   " L.GRUPAJEANO, L.GRUPAJECODIGO, L.GRUPAJEORDEN, L.ORDENDELCLIENTE AS ORIGENREFERENCIA,"
                   " L.REFERENCIADESCARGA AS DESTINOREFERENCIA, L.CONCEPTO, L.TIPOCARGA,"
                   " RT.NOMBRE AS REMITENTENOMBRE, RT.DIRECCION AS REMITENTEDIRECCION, RT.PAISCODIGO AS REMITENTEPAIS,"
                   " CS.NOMBRE AS CONSIGNATARIONOMBRE, CS.DIRECCION AS CONSIGNATARIODIRECCION, CS.PAISCODIGO AS CONSIGNATARIOPAIS%1"
                   " FROM VIAJESLINEAS L JOIN VIAJES V ON V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE"
                   " LEFT JOIN CLIENTES CL ON CL.EMPRESA = :CLIENTESEMPRESA AND CL.CODIGO = V.CODCLIENTE"
                   " LEFT JOIN CLIENTES RT ON RT.EMPRESA = :CLIENTESEMPRESA AND RT.CODIGO = L.REMITENTE"
                   " LEFT JOIN CLIENTES CS ON CS.EMPRESA = :CLIENTESEMPRESA AND CS.CODIGO = L.CONSIGNATARIO"
                   " WHERE L.EMPRESA = :EMPRESA AND %2")
            .arg(viaje, condicionLinea);
    // The pickup goes from the header's origin to its destination; the first stop starts at the
    // header's destination, later stops at the stop before (which keeps no hours or tax code).
    const QString columnasImprimir = QStringLiteral(
        ", IIF(T.NUMEROLINEA > 0, IIF(T.NUMEROTRAYECTO = 2, V.DESTINOEMPRESANIF, NULL), V.ORIGENEMPRESANIF) AS ORIGENNIF,"
        " IIF(T.NUMEROLINEA > 0, IIF(T.NUMEROTRAYECTO = 2, V.DESTINOHORARIO, NULL), V.ORIGENHORARIO) AS ORIGENHORARIO,"
        " IIF(T.NUMEROLINEA > 0, NULL, V.DESTINOEMPRESANIF) AS DESTINONIF,"
        " IIF(T.NUMEROLINEA > 0, NULL, V.DESTINOHORARIO) AS DESTINOHORARIO,"
        " RT.NOMBRE AS REMITENTENOMBRE, RT.DIRECCION AS REMITENTEDIRECCION, RT.PAISCODIGO AS REMITENTEPAIS,"
        " CS.NOMBRE AS CONSIGNATARIONOMBRE, CS.DIRECCION AS CONSIGNATARIODIRECCION, CS.PAISCODIGO AS CONSIGNATARIOPAIS");
    // Sender and consignee: the trip's first line that names one, else the trip's own.
    const QString primeraLinea = QStringLiteral(
        "COALESCE((SELECT FIRST 1 L.%1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO"
        " AND L.CODVIAJE = V.CODIGO AND L.%1 IS NOT NULL ORDER BY L.ORDEN, L.NUMEROLINEA), V.%1)");
    // The same subquery serves both parties, once for each column name; the first line by ORDEN
    // and then by line number decides.
    const QString unionesImprimir =
        QStringLiteral(" LEFT JOIN CLIENTES RT ON RT.EMPRESA = :CLIENTESEMPRESA AND RT.CODIGO = %1"
                       " LEFT JOIN CLIENTES CS ON CS.EMPRESA = :CLIENTESEMPRESA AND CS.CODIGO = %2")
            .arg(primeraLinea.arg(QStringLiteral("REMITENTE")), primeraLinea.arg(QStringLiteral("CONSIGNATARIO")));
    // TRAYECTOSVIAJE is called once for each trip and gives one row per leg; trips without legs
    // are dropped by the NOT NULL test. The condition goes at the very end because the callers put
    // their ORDER BY in it.
    return QStringLiteral(
               "SELECT V.EMPRESA, V.ANO AS VIAJEANO, V.CODIGO AS VIAJECODIGO, T.NUMEROLINEA, T.NUMEROTRAYECTO, T.ACCIONTRANSPORTE,"
               " T.ORIGENEMPRESANOMBRE, T.ORIGENEMPRESADELEGACION, T.ORIGENCODIGOPOSTAL, T.ORIGENCIUDADNOMBRE,"
               " T.ORIGENDIRECCION, T.ORIGENPROVINCIA, T.ORIGENPAISCODIGO AS ORIGENPAIS,"
               " T.DESTINOEMPRESANOMBRE, T.DESTINOEMPRESADELEGACION, T.DESTINOCODIGOPOSTAL, T.DESTINOCIUDADNOMBRE,"
               " T.DESTINODIRECCION, T.DESTINOPROVINCIA, T.DESTINOPAISCODIGO AS DESTINOPAIS, T.FECHAESTIMADA,"
               " T.GRUPAJEANO, T.GRUPAJECODIGO, T.GRUPAJEORDEN%1%3"
               " FROM VIAJES V LEFT JOIN TRAYECTOSVIAJE(V.EMPRESA, V.ANO, V.CODIGO) T ON 1 = 1"
               " LEFT JOIN CLIENTES CL ON CL.EMPRESA = :CLIENTESEMPRESA AND CL.CODIGO = V.CODCLIENTE%4"
               " WHERE V.EMPRESA = :EMPRESA AND T.NUMEROLINEA IS NOT NULL AND %2")
        .arg(viaje, condicionTrayecto, imprimir ? columnasImprimir : QString(), imprimir ? unionesImprimir : QString());
}

void TDMGrupajes::FiltraLista(const TFiltroGrupajes& f)
{
    // The range counts only when both ends are real dates; the first of January of year 1 is
    // treated as not filled in. One end alone filters nothing.
    const bool fechas = f.desde.isValid() && f.hasta.isValid() && f.desde != QDate(1, 1, 1) && f.hasta != QDate(1, 1, 1);
    // A to-date before the from-date takes the from-date.
    const QDate hasta = fechas && f.hasta < f.desde ? f.desde : f.hasta;
    lista_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    // No year goes as NULL, which the statement takes as all years.
    lista_.setParam(QStringLiteral("ANO"), f.ano ? QVariant(*f.ano) : QVariant());
    lista_.setParam(QStringLiteral("FECHADESDE"), fechas ? QVariant(f.desde) : QVariant());
    // With a from-date of 10 May and a to-date of 3 May, the range becomes 10 May to 10 May.
    lista_.setParam(QStringLiteral("FECHAHASTA"), fechas ? QVariant(hasta) : QVariant());
    lista_.setParam(QStringLiteral("FECHABLANCO"), f.sinFecha ? 1 : 0);
    // The list reads through the connection and not through trans(), so a groupage being edited
    // shows its changes here only after it is saved and the list is refreshed.
    if (lista_.isOpen()) lista_.refresh();
    else lista_.open(sesion_->Conexion());
}

namespace {
QList<int> anos(db::Connection& c, const QString& sql, int empresa)
{
    // A short transaction of its own gives the years as they stand now and leaves the module's
    // editing transaction alone.
    db::Transaction t(c, db::Isolation::ReadCommitted);
    db::Query q(t, sql);
    q.bind(QStringLiteral("EMPRESA"), empresa).execute();
    QList<int> r;
    while (q.next()) r << q.field(0).asInt();
    t.commit();
    return r;
}
} // namespace

QList<int> TDMGrupajes::AnosGrupajes()
{
    // Years that already have groupages, in ascending order; a year without any is not offered.
    return anos(sesion_->Conexion(), QStringLiteral("SELECT DISTINCT ANO FROM GRUPAJES WHERE EMPRESA = :EMPRESA ORDER BY 1"),
                sesion_->EmpresaCodigo());
}

QList<int> TDMGrupajes::AnosViajes()
{
    // Taken from the trips and not from the groupages, so the years may differ from those of
    // AnosGrupajes.
    return anos(sesion_->Conexion(), QStringLiteral("SELECT DISTINCT ANO FROM VIAJES WHERE EMPRESA = :EMPRESA ORDER BY 1"),
                sesion_->EmpresaCodigo());
}

void TDMGrupajes::cargaFicha()
{
    const TGrupaje& g = Grupaje;
    // One value for each entry of kCamposFicha, in the same order. Absent codes and dates go in as
    // empty values, so the record can tell them from 0.
    const QVariantList valores{
        g.empresa, g.ano, g.codigo, opcionalVariant(g.delegacion), g.fecha.isValid() ? QVariant(g.fecha) : QVariant(),
        g.referencia, opcionalVariant(g.transportista), opcionalVariant(g.conductor), opcionalVariant(g.vehiculo),
        g.vehiculoMatricula, opcionalVariant(g.remolque), g.remolqueMatricula, QVariant::fromValue(g.comisionConductor),
        QVariant::fromValue(g.comisionTransportista), g.totalBultos, QVariant::fromValue(g.totalPeso),
        QVariant::fromValue(g.totalClientes), QVariant::fromValue(g.totalMetros), g.documentacionDevuelta,
        g.observacionesGenerales, g.observacionesTransportista, opcionalVariant(g.facRecibidaAno), g.facRecibidaSerie,
        opcionalVariant(g.facRecibidaNumero)};
    // Raised until the row is in place, to silence the record's rules during the load.
    cargandoFicha_ = true;
    ficha_.close();
    ficha_.openEmpty();
    // Entered as unchanged, so a record just loaded does not count as edited.
    ficha_.appendRows({valores}, db::RecordSet::RowStatus::Unchanged);
    ficha_.first();
    cargandoFicha_ = false;
    // Carriers do not depend on the groupage, so they are read the first time only;
    // RefrescarTransportista has to be called to see new ones.
    if (!transportistas_.isOpen()) RefrescarTransportista();
    // These three follow the carrier already set in Grupaje, and are refreshed here because the
    // rule that normally does it was silenced during the load.
    RefrescarConductores();
    RefrescarVehiculos();
    RefrescarRemolques();
    FinTrayectos();
}

// The way back from cargaFicha. It has to run before GuardarGrupaje, because saving writes Grupaje
// and most fields typed in the record reach it only here.
void TDMGrupajes::LeeFicha()
{
    // Without a loaded record Grupaje stays as it is, instead of being overwritten with empty
    // values.
    if (!ficha_.isOpen() || ficha_.isEmpty()) return;
    db::RecordSet& r = ficha_;
    const auto s = [&r](const char* c) { return r.asString(QString::fromLatin1(c)); };
    const auto o = [&r](const char* c) { return opcionalDe(r, QString::fromLatin1(c)); };
    const auto m = [&r](const char* c) { return r.asCurrency(QString::fromLatin1(c)); };
    // The company and the totals are not read back: the company does not change while editing, and
    // RecalculaTotalGrupaje writes the totals to both places.
    TGrupaje& g = Grupaje;
    g.ano = int(r.asInt(QStringLiteral("ANO")));
    g.codigo = int(r.asInt(QStringLiteral("CODIGO")));
    g.delegacion = o("DELEGACION");
    g.fecha = r.value(QStringLiteral("FECHA")).toDateTime();
    g.referencia = s("REFERENCIA");
    g.transportista = o("CODTRANSPORTISTA");
    g.conductor = o("CODCONDUCTOR");
    g.vehiculo = o("VEHICULOCODIGO");
    g.vehiculoMatricula = s("VEHICULOMATRICULA");
    g.remolque = o("REMOLQUECODIGO");
    g.remolqueMatricula = s("REMOLQUEMATRICULA");
    g.comisionConductor = m("COMISIONCONDUCTOR");
    g.comisionTransportista = m("COMISIONTRANSPORTISTA");
    g.documentacionDevuelta = int(r.asInt(QStringLiteral("DOCUMENTACIONDEVUELTA")));
    g.observacionesGenerales = s("OBSERVACIONESGENERALES");
    g.observacionesTransportista = s("OBSERVACIONESTRANSPORTISTA");
    g.facRecibidaAno = o("FACRECIBIDAANO");
    g.facRecibidaSerie = s("FACRECIBIDASERIE");
    g.facRecibidaNumero = o("FACRECIBIDANUMERO");
}

void TDMGrupajes::FinTrayectos()
{
    cargas_.close();
    // Without a number there can be no legs, and the list is left closed.
    if (Grupaje.codigo <= 0) return;
    // The statement is set on each call because the company's setting decides its form. For
    // headers and stops, the first condition narrows the trips before their legs are worked out,
    // and the second keeps only the legs of this groupage, leaving out the trip's others.
    cargas_.setSelectSql(sqlTrayectos(
        QStringLiteral("L.GRUPAJEANO = :ANO AND L.GRUPAJECODIGO = :CODIGO ORDER BY L.GRUPAJEORDEN, 1, 2, 3, 4"),
        QStringLiteral("(V.RECOGIDAGRUPAJECODIGO = :CODIGO OR EXISTS (SELECT 1 FROM VIAJESPARADAS P WHERE P.EMPRESA = V.EMPRESA"
                       " AND P.VIAJEANO = V.ANO AND P.VIAJECODIGO = V.CODIGO AND P.GRUPAJECODIGO = :CODIGO))"
                       " AND T.GRUPAJEANO = :ANO AND T.GRUPAJECODIGO = :CODIGO ORDER BY T.GRUPAJEORDEN, 1, 2, 3, 4")));
    cargas_.setParam(QStringLiteral("EMPRESA"), Grupaje.empresa);
    // Customers may be kept under another company, so their names are looked up with this code and
    // not with the groupage's.
    cargas_.setParam(QStringLiteral("CLIENTESEMPRESA"), sesion_->Empresa().EmpresaClientesEmpresa);
    cargas_.setParam(QStringLiteral("ANO"), Grupaje.ano);
    cargas_.setParam(QStringLiteral("CODIGO"), Grupaje.codigo);
    // Opened in the module's transaction, so legs joined or reordered but not yet saved are shown.
    cargas_.open(trans());
}

void TDMGrupajes::MueveCarga(int destino, int arrastrada)
{
    // Dropping a leg on itself or outside the list changes nothing.
    if (destino == arrastrada || destino < 0 || arrastrada < 0 || destino >= cargas_.rowCount() || arrastrada >= cargas_.rowCount())
        return;
    std::vector<TIdTrayecto> orden;
    const int ia = cargas_.fieldIndex(QStringLiteral("VIAJEANO")), ic = cargas_.fieldIndex(QStringLiteral("VIAJECODIGO")),
              il = cargas_.fieldIndex(QStringLiteral("NUMEROLINEA"));
    // The whole list is taken in its present order, since every leg gets a new number, not just
    // the one moved.
    for (int f = 0; f < cargas_.rowCount(); ++f)
        orden.push_back({cargas_.valueAt(f, ia).toInt(), cargas_.valueAt(f, ic).toInt(), cargas_.valueAt(f, il).toInt()});
    const TIdTrayecto movida = orden[size_t(arrastrada)];
    orden.erase(orden.begin() + arrastrada);
    // The leg is removed first and then put at the target position. With A, B, C and D, moving
    // position 0 to 2 leaves B, C and D and then gives B, C, A and D. Moving to the last position
    // inserts at the end.
    orden.insert(orden.begin() + destino, movida);
    OrdenaTrayectos(orden);
    // The open list still shows the old order, so it is read again.
    FinTrayectos();
}

db::RecordSet& TDMGrupajes::BuscaTrayectos(const TFiltroTrayectos& f)
{
    const bool porLinea = sesion_->Empresa().EmpresaViajeLineaCargaDescarga;
    // Only free legs are offered. The column alias depends on where the legs are kept, so each
    // condition on a leg has two versions.
    QStringList c{porLinea ? QStringLiteral("L.GRUPAJEANO IS NULL AND L.GRUPAJECODIGO IS NULL")
                           : QStringLiteral("T.GRUPAJEANO IS NULL AND T.GRUPAJECODIGO IS NULL")};
    const QString fecha = porLinea ? QStringLiteral("L.FECHAESTIMADA") : QStringLiteral("T.FECHAESTIMADA");
    if (f.viajeAno) c << QStringLiteral("V.ANO = :VIAJEANO");
    if (f.viajeCodigo) c << QStringLiteral("V.CODIGO = :VIAJECODIGO");
    // A customer of -1 means any customer, the same as none given.
    if (f.cliente && *f.cliente != -1) c << QStringLiteral("V.CODCLIENTE = :CLICODIGO");
    // Same test as in the list's filter, but the dates are not put right here: a from-date after
    // the to-date finds nothing.
    const bool fechas = f.desde.isValid() && f.hasta.isValid() && f.desde != QDate(1, 1, 1) && f.hasta != QDate(1, 1, 1);
    if (fechas) c << QStringLiteral("CAST(%1 AS DATE) BETWEEN :FECHADESDE AND :FECHAHASTA").arg(fecha);
    // Finds the text anywhere in either reference. COALESCE turns a missing reference into an
    // empty one, which then simply does not match.
    if (!f.referencia.isEmpty())
        c << (porLinea ? QStringLiteral("(POSITION(:REFERENCIA IN COALESCE(L.ORDENDELCLIENTE, '')) > 0"
                                        " OR POSITION(:REFERENCIA IN COALESCE(L.REFERENCIADESCARGA, '')) > 0)")
                       : QStringLiteral("(POSITION(:REFERENCIA IN COALESCE(V.ORDERCLIENTE, '')) > 0"
                                        " OR POSITION(:REFERENCIA IN COALESCE(V.ORDER2CLIENTE, '')) > 0)"));
    const QString donde = c.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY 1, 2, 3, 4");
    busqueda_.close();
    // The same condition can go in both places, because it was written for the current setting and
    // sqlTrayectos uses only the one that applies.
    busqueda_.setSelectSql(sqlTrayectos(donde, donde));
    busqueda_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    busqueda_.setParam(QStringLiteral("CLIENTESEMPRESA"), sesion_->Empresa().EmpresaClientesEmpresa);
    // A parameter is in the statement only if its condition was added above, so these tests must
    // be the same as those.
    if (f.viajeAno) busqueda_.setParam(QStringLiteral("VIAJEANO"), *f.viajeAno);
    if (f.viajeCodigo) busqueda_.setParam(QStringLiteral("VIAJECODIGO"), *f.viajeCodigo);
    if (f.cliente && *f.cliente != -1) busqueda_.setParam(QStringLiteral("CLICODIGO"), *f.cliente);
    if (fechas) {
        busqueda_.setParam(QStringLiteral("FECHADESDE"), f.desde);
        busqueda_.setParam(QStringLiteral("FECHAHASTA"), f.hasta);
    }
    if (!f.referencia.isEmpty()) busqueda_.setParam(QStringLiteral("REFERENCIA"), f.referencia);
    // Read through the module's transaction, so legs joined and not yet saved are not free.
    busqueda_.open(trans());
    // Returns the module's own search set: the next search, a save or a cancel closes it, so
    // callers must copy what they want to keep, as TrayectosLibres does.
    return busqueda_;
}

std::vector<TIdTrayecto> TDMGrupajes::TrayectosLibres(std::optional<int> ano, int codigo)
{
    // Goes through the ordinary search with only the trip filled in, so what counts as free is
    // decided in a single place.
    TFiltroTrayectos f;
    f.viajeAno = ano;
    f.viajeCodigo = codigo;
    db::RecordSet& r = BuscaTrayectos(f);
    std::vector<TIdTrayecto> v;
    // The keys are copied out before the search set is closed. A trip with no free legs gives an
    // empty result.
    for (int i = 0; i < r.rowCount(); ++i)
        v.push_back({r.valueAt(i, r.fieldIndex(QStringLiteral("VIAJEANO"))).toInt(),
                     r.valueAt(i, r.fieldIndex(QStringLiteral("VIAJECODIGO"))).toInt(),
                     r.valueAt(i, r.fieldIndex(QStringLiteral("NUMEROLINEA"))).toInt()});
    busqueda_.close();
    return v;
}

db::RecordSet& TDMGrupajes::GrupajeImprimir(int ano, int codigo)
{
    imprimir_.close();
    imprimir_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    imprimir_.setParam(QStringLiteral("ANO"), ano);
    imprimir_.setParam(QStringLiteral("CODIGO"), codigo);
    // The printout reads through the connection, so it shows the groupage as saved. Changes still
    // open in the editing transaction do not appear, and a number not yet saved gives no rows.
    imprimir_.open(sesion_->Conexion());
    imprimirTrayectos_.close();
    // The last argument asks for the extra printing columns. Sorting by the order within the
    // groupage prints the legs in the sequence set by MueveCarga.
    imprimirTrayectos_.setSelectSql(sqlTrayectos(
        QStringLiteral("L.GRUPAJEANO = :ANO AND L.GRUPAJECODIGO = :CODIGO ORDER BY L.GRUPAJEORDEN, 1, 2, 3, 4"),
        QStringLiteral("T.GRUPAJEANO = :ANO AND T.GRUPAJECODIGO = :CODIGO ORDER BY T.GRUPAJEORDEN, 1, 2, 3, 4"), true));
    imprimirTrayectos_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    imprimirTrayectos_.setParam(QStringLiteral("CLIENTESEMPRESA"), sesion_->Empresa().EmpresaClientesEmpresa);
    imprimirTrayectos_.setParam(QStringLiteral("ANO"), ano);
    imprimirTrayectos_.setParam(QStringLiteral("CODIGO"), codigo);
    imprimirTrayectos_.open(sesion_->Conexion());
    // Only the header is returned; its legs are left open in imprimirTrayectos_ until the next
    // call.
    return imprimir_;
}

void TDMGrupajes::RefrescarTransportista()
{
    transportistas_.close();
    // Carriers are listed for the session's company, and this does not refresh the driver and
    // vehicle lists that hang from the chosen one.
    transportistas_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    transportistas_.open(sesion_->Conexion());
}

void TDMGrupajes::RefrescarConductores()
{
    conductores_.close();
    conductores_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    // Taken from Grupaje, so the carrier must be updated there before calling this. Without one
    // the value is NULL and the list comes back empty.
    conductores_.setParam(QStringLiteral("CT"), opcionalVariant(Grupaje.transportista));
    conductores_.open(sesion_->Conexion());
}

void TDMGrupajes::RefrescarVehiculos()
{
    vehiculos_.close();
    vehiculos_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    // Same rule as for the drivers: the carrier in Grupaje decides, and none gives no trucks.
    vehiculos_.setParam(QStringLiteral("CODTRANSPORTISTA"), opcionalVariant(Grupaje.transportista));
    vehiculos_.open(sesion_->Conexion());
}

void TDMGrupajes::RefrescarRemolques()
{
    // Closed before its parameters change and opened again, so the rows of the previous carrier do
    // not stay in the list of trailers.
    remolques_.close();
    remolques_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    remolques_.setParam(QStringLiteral("CODTRANSPORTISTA"), opcionalVariant(Grupaje.transportista));
    remolques_.open(sesion_->Conexion());
}
