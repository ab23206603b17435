// The groupage data module.
#include "trips/DModGrupajes.h"

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace {

db::Value opcional(const std::optional<int>& v) { return v ? db::Value(qint64(*v)) : db::Value(db::null); }
db::Value texto(const QString& s) { return s.isEmpty() ? db::Value(db::null) : db::Value(s); }
std::optional<int> entero(const db::Field& f) { return f.isNull() ? std::nullopt : std::optional<int>(f.asInt()); }

// Splits an amount over n parts in ten-thousandths; the remainder goes to the last part.
std::vector<Currency> reparte(Currency total, int n)
{
    std::vector<Currency> r;
    if (n <= 0) return r;
    const int64_t parte = total.raw() / n;
    for (int i = 0; i < n - 1; ++i) r.push_back(Currency::fromRaw(parte));
    r.push_back(Currency::fromRaw(total.raw() - parte * (n - 1)));
    return r;
}

} // namespace

TDMGrupajes::TDMGrupajes(TContextoSesion& sesion) : sesion_(&sesion) {}
TDMGrupajes::~TDMGrupajes() = default;

db::Transaction& TDMGrupajes::trans()
{
    if (!trans_) trans_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::Isolation::Snapshot);
    return *trans_;
}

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
    Cancelar();
    Grupaje = TGrupaje{};
    Grupaje.empresa = sesion_->EmpresaCodigo();
    Grupaje.fecha = QDateTime(fecha.date(), QTime(0, 0));
    Grupaje.observacionesTransportista = sesion_->Empresa().EmpresaOBSERVACIONESTRANSPORTISTA;
    insertando_ = true;
    ultimoOrden_ = 0;
    CambiaAno(fecha.date().year());
}

void TDMGrupajes::CambiaAno(int ano)
{
    Grupaje.ano = ano;
    if (insertando_) Grupaje.codigo = SiguienteCodigo(ano);
}

bool TDMGrupajes::Modifica(int ano, int codigo)
{
    Cancelar();
    db::Query q(trans(), QStringLiteral("SELECT * FROM GRUPAJES WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo).execute();
    if (!q.next()) return false;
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
    Grupaje = g;
    insertando_ = false;
    ultimoOrden_ = maxOrden();
    return true;
}

std::vector<TTrayectoGrupaje> TDMGrupajes::Trayectos()
{
    const bool porLinea = sesion_->Empresa().EmpresaViajeLineaCargaDescarga;
    const QString sql = porLinea
        ? QStringLiteral("SELECT ANO, CODVIAJE, NUMEROLINEA, GRUPAJEORDEN FROM VIAJESLINEAS"
                         " WHERE EMPRESA = :EMPRESA AND GRUPAJEANO = :GA AND GRUPAJECODIGO = :GC")
        : QStringLiteral("SELECT VIAJEANO, VIAJECODIGO, NUMEROLINEA, GRUPAJEORDEN FROM VIAJESPARADAS"
                         " WHERE EMPRESA = :EMPRESA AND GRUPAJEANO = :GA AND GRUPAJECODIGO = :GC"
                         " UNION ALL SELECT ANO, CODIGO, -1, RECOGIDAGRUPAJEORDEN FROM VIAJES"
                         " WHERE EMPRESA = :EMPRESA AND RECOGIDAGRUPAJEANO = :GA AND RECOGIDAGRUPAJECODIGO = :GC");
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
    double m = 0;
    for (const TTrayectoGrupaje& t : Trayectos()) m = std::max(m, t.orden);
    return m;
}

void TDMGrupajes::marcaTrayecto(const TIdTrayecto& t, bool poner, double orden)
{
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
    q.bind(QStringLiteral("GA"), poner ? db::Value(qint64(Grupaje.ano)) : db::Value(db::null))
        .bind(QStringLiteral("GC"), poner ? db::Value(qint64(Grupaje.codigo)) : db::Value(db::null))
        .bind(QStringLiteral("ORDEN"), poner ? db::Value(orden) : db::Value(db::null))
        .bind(QStringLiteral("EMPRESA"), Grupaje.empresa)
        .bind(QStringLiteral("ANO"), t.viajeAno)
        .bind(QStringLiteral("CODIGO"), t.viajeNumero);
    if (q.hasParameter(QStringLiteral("LINEA"))) q.bind(QStringLiteral("LINEA"), t.numeroLinea);
    q.execute();
}

void TDMGrupajes::AddTrayecto(const TIdTrayecto& t)
{
    try {
        ultimoOrden_ += 1;
        marcaTrayecto(t, true, ultimoOrden_);
        RecalculaTotalGrupaje();
    } catch (const db::Error& e) {
        throw EVelmora(QStringLiteral("Ha ocurrido un error asignando el transporte al grupaje:\r\n") + e.message());
    }
}

void TDMGrupajes::DelTrayecto(const TIdTrayecto& t)
{
    try {
        marcaTrayecto(t, false, 0);
        RecalculaTotalGrupaje();
    } catch (const db::Error& e) {
        throw EVelmora(QStringLiteral("Ha ocurrido un error eliminando la asignación del viaje al grupaje:\r\n") + e.message());
    }
}

void TDMGrupajes::OrdenaTrayectos(const std::vector<TIdTrayecto>& orden)
{
    double n = 0;
    for (const TIdTrayecto& t : orden) marcaTrayecto(t, true, ++n);
    ultimoOrden_ = std::max(ultimoOrden_, n);
}

void TDMGrupajes::RecalculaTotalGrupaje()
{
    // Every leg counts its trip once, so a trip with two legs counts twice.
    int bultos = 0;
    Currency peso, metros, base;
    for (const TTrayectoGrupaje& t : Trayectos()) {
        db::Query q(trans(), QStringLiteral("SELECT BULTOSNUM, MERCANCIAPESO, MERCANCIAMETROS, BASEIMPONIBLE FROM VIAJES"
                                            " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), Grupaje.empresa).bind(QStringLiteral("ANO"), t.id.viajeAno)
            .bind(QStringLiteral("CODIGO"), t.id.viajeNumero).execute();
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
}

std::optional<Currency> TDMGrupajes::Margen() const
{
    const TGrupaje& g = Grupaje;
    switch (sesion_->Empresa().EmpresaCalculoMargen) {
    case 1: return g.totalClientes - g.comisionConductor - g.comisionTransportista;
    case 2: case 4: case 5: return g.totalClientes - g.comisionTransportista;
    case 3: return g.totalClientes - g.comisionConductor;
    default: return std::nullopt;
    }
}

void TDMGrupajes::guardar()
{
    const TGrupaje& g = Grupaje;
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
    bajaTransportista();
}

// The groupage's carrier data goes down to its trips.
void TDMGrupajes::bajaTransportista()
{
    const TGrupaje& g = Grupaje;
    db::Transaction& t = trans();
    const std::vector<TTrayectoGrupaje> legs = Trayectos();
    if (sesion_->Empresa().EmpresaViajeLineaCargaDescarga) {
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
            propias.bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), l.viajeAno)
                .bind(QStringLiteral("CODIGO"), l.viajeNumero).execute();
            db::Query linea(t, QStringLiteral(
                "UPDATE VIAJESLINEAS SET TRANSPORTISTA = :TR, VEHICULO = :VE, VEHICULOMATRICULA = :VM, REMOLQUE = :RE,"
                " REMOLQUEMATRICULA = :RM, CONDUCTOR = :CO, CANTIDADTRANSPORTISTA = 1, PRECIOTRANSPORTISTA = :PT,"
                " TOTALTRANSPORTISTA = :PT, PRECIOTRANSPORTISTAMANUAL = 1, CANTIDADCONDUCTOR = 1, PRECIOCONDUCTOR = :PC,"
                " TOTALCONDUCTOR = :PC, PRECIOCONDUCTORMANUAL = 1"
                " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODVIAJE = :CODIGO AND NUMEROLINEA = :LINEA"));
            linea.bind(QStringLiteral("TR"), opcional(g.transportista)).bind(QStringLiteral("VE"), opcional(g.vehiculo))
                .bind(QStringLiteral("VM"), texto(g.vehiculoMatricula)).bind(QStringLiteral("RE"), opcional(g.remolque))
                .bind(QStringLiteral("RM"), texto(g.remolqueMatricula)).bind(QStringLiteral("CO"), opcional(g.conductor))
                .bind(QStringLiteral("PT"), trans[i]).bind(QStringLiteral("PC"), cond[i])
                .bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), l.viajeAno)
                .bind(QStringLiteral("CODIGO"), l.viajeNumero).bind(QStringLiteral("LINEA"), l.numeroLinea).execute();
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
        return;
    }
    // Legs in the header and stops: each trip once, whichever of its legs the groupage carries.
    std::vector<std::pair<int, int>> viajes;
    for (const TTrayectoGrupaje& l : legs) {
        const std::pair<int, int> v{l.id.viajeAno, l.id.viajeNumero};
        if (std::find(viajes.begin(), viajes.end(), v) == viajes.end()) viajes.push_back(v);
    }
    for (const auto& [ano, codigo] : viajes) {
        db::Query cabecera(t, QStringLiteral(
            "UPDATE VIAJES SET CODTRANSPORTISTA = :TR, CODCONDUCTOR = :CO, VEHICULOADMISIONCODIGO = :VE,"
            " VEHICULOMATRICULA = :VM, REMOLQUE = :RE, REMOLQUEMATRICULA = :RM, TRANSPORTISTASVARIOS = 0"
            " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
        cabecera.bind(QStringLiteral("TR"), opcional(g.transportista)).bind(QStringLiteral("VE"), opcional(g.vehiculo))
            .bind(QStringLiteral("VM"), texto(g.vehiculoMatricula)).bind(QStringLiteral("RE"), opcional(g.remolque))
            .bind(QStringLiteral("RM"), texto(g.remolqueMatricula)).bind(QStringLiteral("CO"), opcional(g.conductor))
            .bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo)
            .execute();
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
    for (const TTrayectoGrupaje& leg : Trayectos()) {
        const TIdTrayecto& l = leg.id;
        if (sesion_->Empresa().EmpresaViajeLineaCargaDescarga) {
            db::Query linea(t, QStringLiteral(
                "UPDATE VIAJESLINEAS SET TRANSPORTISTA = NULL, VEHICULO = NULL, VEHICULOMATRICULA = NULL, REMOLQUE = NULL,"
                " REMOLQUEMATRICULA = NULL, CONDUCTOR = NULL, PRECIOTRANSPORTISTA = 0, TOTALTRANSPORTISTA = 0,"
                " PRECIOTRANSPORTISTAMANUAL = 0, PRECIOCONDUCTOR = 0, TOTALCONDUCTOR = 0, PRECIOCONDUCTORMANUAL = 0"
                " WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODVIAJE = :CODIGO AND NUMEROLINEA = :LINEA"));
            linea.bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), l.viajeAno)
                .bind(QStringLiteral("CODIGO"), l.viajeNumero).bind(QStringLiteral("LINEA"), l.numeroLinea).execute();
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
            cabecera.bind(QStringLiteral("EMPRESA"), g.empresa).bind(QStringLiteral("ANO"), l.viajeAno)
                .bind(QStringLiteral("CODIGO"), l.viajeNumero).bind(QStringLiteral("TR"), opcional(g.transportista)).execute();
        }
    }
}

void TDMGrupajes::GuardarGrupaje()
{
    for (int intento = 0;; ++intento) {
        try {
            guardar();
            trans_->commit();
            trans_.reset();
            insertando_ = false;
            return;
        } catch (const db::Error& e) {
            // A duplicate number happens only on insert, before any leg was written under it.
            if (!e.isUniqueViolation() || !insertando_ || intento >= 2) throw;
            // The legs already joined move with the groupage to its new number.
            const std::vector<TTrayectoGrupaje> legs = Trayectos();
            Grupaje.codigo = SiguienteCodigo(Grupaje.ano);
            for (const TTrayectoGrupaje& t : legs) marcaTrayecto(t.id, true, t.orden);
        }
    }
}

void TDMGrupajes::Cancelar()
{
    if (trans_) trans_->rollback();
    trans_.reset();
}

void TDMGrupajes::Elimina(int ano, int codigo)
{
    if (!Modifica(ano, codigo)) return;
    try {
        retiraTransportista();
        for (const TTrayectoGrupaje& t : Trayectos()) marcaTrayecto(t.id, false, 0);
        {
            db::Query q(trans(), QStringLiteral("DELETE FROM GRUPAJES WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
            q.bind(QStringLiteral("EMPRESA"), Grupaje.empresa).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo)
                .execute();
        }
        trans_->commit();
        trans_.reset();
    } catch (...) {
        Cancelar();
        throw;
    }
}
