#include "trips/AsignarVehiculos.h"

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace {

db::TransactionOptions lectura() { return db::TransactionOptions{db::Isolation::ReadCommitted, true}; }

QDateTime fecha(const db::Field& f) { return f.isNull() ? QDateTime() : f.asDateTime(); }

} // namespace

TDmAsignarVehiculos::TDmAsignarVehiculos(TContextoSesion& sesion) : sesion_(&sesion) {}

QList<TViajeSinVehiculo> TDmAsignarVehiculos::ViajesSinVehiculo() const
{
    db::Transaction t(sesion_->Conexion(), lectura());
    db::Query q(t, QStringLiteral(
        "SELECT V.ANO, V.CODIGO, V.FECHAESTIMADACARGA, V.FECHAESTIMADAENTREGA, "
        "COALESCE(NULLIF(TRIM(V.VEHICULOMATRICULA), ''), T.MATRICULA), COALESCE(NULLIF(TRIM(V.REMOLQUEMATRICULA), ''), R.MATRICULA), "
        "V.VEHICULOTIPO, V.POBCARGA, V.POBDESCARGA, V.ORDERCLIENTE, V.MOVIMIENTOTIPO "
        "FROM VIAJES V "
        "LEFT JOIN VEHICULOS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.VEHICULOADMISIONCODIGO "
        "LEFT JOIN VEHICULOS R ON R.EMPRESA = V.EMPRESA AND R.CODIGO = V.REMOLQUE "
        "WHERE V.EMPRESA = :E AND V.VEHICULOADMISIONCODIGO IS NULL AND COALESCE(TRIM(V.VEHICULOMATRICULA), '') = '' "
        "ORDER BY V.EMPRESA, V.ANO, V.CODIGO"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo());
    q.execute();
    QList<TViajeSinVehiculo> viajes;
    while (q.next()) {
        TViajeSinVehiculo v;
        v.Ano = q.field(0).asInt();
        v.Codigo = q.field(1).asInt();
        v.FechaCarga = fecha(q.field(2));
        v.FechaEntrega = fecha(q.field(3));
        v.Vehiculo = q.field(4).asString();
        v.Remolque = q.field(5).asString();
        v.VehiculoTipo = q.field(6).asString();
        v.PobCarga = q.field(7).asString();
        v.PobDescarga = q.field(8).asString();
        v.RefCliente = q.field(9).asString();
        v.Movimiento = q.field(10).asString();
        viajes << v;
    }
    return viajes;
}

QList<TVehiculoLibre> TDmAsignarVehiculos::VehiculosLibres(const QDateTime& ahora) const
{
    db::Transaction t(sesion_->Conexion(), lectura());
    db::Query q(t, QStringLiteral(
        "SELECT VH.CODIGO, VH.MATRICULA, COALESCE(NULLIF(TRIM(U.REMOLQUEMATRICULA), ''), R.MATRICULA), U.POBDESCARGA, "
        "U.FECHAESTIMADACARGA, U.FECHAESTIMADAENTREGA, U.ANO, U.CODIGO "
        "FROM VEHICULOS VH "
        "JOIN TIPOVEHICULO TV ON TV.NOMBRE = VH.TIPO AND TV.REMOLQUE = 0 "
        "LEFT JOIN TRANSPORTISTAS TR ON TR.EMPRESA = VH.EMPRESA AND TR.CODIGO = VH.CODTRANSPORTISTA "
        "LEFT JOIN VIAJES U ON U.EMPRESA = VH.EMPRESA AND U.VEHICULOADMISIONCODIGO = VH.CODIGO AND U.FECHAESTIMADACARGA = "
        "  (SELECT MAX(X.FECHAESTIMADACARGA) FROM VIAJES X WHERE X.EMPRESA = VH.EMPRESA AND X.VEHICULOADMISIONCODIGO = VH.CODIGO) "
        "LEFT JOIN VEHICULOS R ON R.EMPRESA = U.EMPRESA AND R.CODIGO = U.REMOLQUE "
        "WHERE VH.EMPRESA = :E AND (VH.FECHAVENTA IS NULL OR CAST(VH.FECHAVENTA AS DATE) > :HOY) "
        "AND (VH.CODTRANSPORTISTA = :PROPIO OR (TR.COLABORADOR = 1 AND "
        "  EXISTS (SELECT 1 FROM EMPRESAS EM WHERE EM.CODIGO = VH.EMPRESA AND EM.TRANSPORTISTAPROPIO = :PROPIO))) "
        "AND (U.CODIGO IS NULL OR DATEADD(:HORAS HOUR TO U.FECHAESTIMADAENTREGA) < :AHORA) "
        "ORDER BY VH.MATRICULA, U.ANO, U.CODIGO"));
    const TAjustesEmpresa& e = sesion_->Empresa();
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo());
    q.bind(QStringLiteral("HOY"), ahora.date());
    q.bind(QStringLiteral("PROPIO"), e.EmpresaTransportistaPropietario);
    q.bind(QStringLiteral("HORAS"), e.EmpresaVehiculoHorasLibre);
    q.bind(QStringLiteral("AHORA"), ahora);
    q.execute();
    QList<TVehiculoLibre> libres;
    while (q.next()) {
        TVehiculoLibre v;
        v.Codigo = q.field(0).asInt();
        v.Matricula = q.field(1).asString();
        v.Remolque = q.field(2).asString();
        v.PobDescarga = q.field(3).asString();
        v.UltimaCarga = fecha(q.field(4));
        v.UltimaDescarga = fecha(q.field(5));
        v.AnoViaje = q.field(6).asInt();
        v.NumViaje = q.field(7).asInt();
        libres << v;
    }
    return libres;
}

void TDmAsignarVehiculos::AsignarVehiculoAViaje(int vehiculo, int ano, int numero)
{
    const TAjustesEmpresa& e = sesion_->Empresa();
    const int empresa = sesion_->EmpresaCodigo();
    db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
    db::Query v(t, QStringLiteral("SELECT KILOMETROS, CODTRANSPORTISTA, TIPO FROM VEHICULOS WHERE EMPRESA = :E AND CODIGO = :C"));
    v.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("C"), vehiculo);
    v.execute();
    int km = 0, transportista = 0;
    db::Value tipo = db::Null{};
    if (v.next()) {
        km = v.field(0).asInt();
        transportista = v.field(1).asInt();
        if (!v.field(2).isNull()) tipo = v.field(2).asString();
    }
    v.close();
    db::Query u(t, QStringLiteral("UPDATE VIAJES SET VEHICULOADMISIONCODIGO = :V, VEHICULOTIPO = :TIPO, KMINICIO = :KM, "
                                  "CODTRANSPORTISTA = IIF(:T > 0, :T, CODTRANSPORTISTA) WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :N"));
    u.bind(QStringLiteral("V"), vehiculo).bind(QStringLiteral("TIPO"), tipo);
    u.bind(QStringLiteral("KM"), e.EmpresaViajeKilometrajeVehiculos && e.EmpresaViajeKmInicioFin ? km : 0);
    u.bind(QStringLiteral("T"), transportista);
    u.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), ano).bind(QStringLiteral("N"), numero);
    u.execute();
    u.close();
    t.commit();
}
