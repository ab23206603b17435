/*
 * Reads the two lists of the vehicle planner, trips still without a vehicle and vehicles that are
 * free, and writes the assignment that joins one of each. Both lists come from one SQL statement
 * apiece, whose result columns are copied into plain structs by position, so the SELECT order and
 * the reading code must change together. Nothing is cached: after an assignment commits, a caller
 * sees its effect by asking for the lists again. The last function hands out the shared trips data
 * module and does not depend on the planner class.
 */
#include "trips/AsignarVehiculos.h"

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "trips/DModViajes.h"

namespace {

// Used by the two listing queries; the assignment opens its own read-committed transaction because
// it has to write.
db::TransactionOptions lectura() { return db::TransactionOptions{db::Isolation::ReadCommitted, true}; }

// Keeps a null column as a null QDateTime, so a vehicle without a last trip shows no dates.
QDateTime fecha(const db::Field& f) { return f.isNull() ? QDateTime() : f.asDateTime(); }

// SQL text for a person's full name, with the table alias put in all three places of %1. Each part
// is wrapped in COALESCE because in SQL one null operand makes the whole concatenation null. TRIM
// only cuts the ends: 'A', null, 'B' gives 'A  B' with two blanks, and a join that found no row
// gives ''.
QString nombreConductor(const QString& alias)
{
    return QStringLiteral("TRIM(COALESCE(%1.NOMBRE, '') || ' ' || COALESCE(%1.APELLIDO1, '') || ' ' || COALESCE(%1.APELLIDO2, ''))").arg(alias);
}

} // namespace

// The order is a contract with ViajesSinVehiculo, which reads name i from result column 11 + i. A
// name added, removed or moved here needs the same change in that SELECT, or the later values land
// under the wrong names.
const QStringList& PlanificadorColumnasOcultas()
{
    static const QStringList c{
        QStringLiteral("TIPOCONTENEDOR"), QStringLiteral("CONTENEDOR"), QStringLiteral("CODCLIENTE"), QStringLiteral("CLIENTE"),
        QStringLiteral("CONDUCTOR"), QStringLiteral("TRANSPORTISTA"), QStringLiteral("ORIGENEMPRESANOMBRE"),
        QStringLiteral("ORIGENEMPRESADELEGACION"), QStringLiteral("DESTINOEMPRESANOMBRE"), QStringLiteral("DESTINOEMPRESADELEGACION"),
        QStringLiteral("ORDER2CLIENTE"), QStringLiteral("FECHAESTIMADAENTREGA"), QStringLiteral("REMOLQUE"),
        QStringLiteral("REFERENCIAINTERNA"), QStringLiteral("ORIGENPROVINCIA"), QStringLiteral("ORIGENCODIGOPOSTAL"),
        QStringLiteral("PAISCARGA"), QStringLiteral("DESTINOPROVINCIA"), QStringLiteral("DESTINOCODIGOPOSTAL"),
        QStringLiteral("PAISDESCARGA"), QStringLiteral("BOOKING"), QStringLiteral("NIFCLIENTE"), QStringLiteral("PAISCODIGOCLIENTE"),
        QStringLiteral("PAISCLIENTE"), QStringLiteral("NAVIERA"), QStringLiteral("ESTADO"), QStringLiteral("RUTA")};
    return c;
}

TDmAsignarVehiculos::TDmAsignarVehiculos(TContextoSesion& sesion) : sesion_(&sesion) {}

// Runs one query and turns each row into a struct: the first eleven columns go to named members,
// the rest to Otros.
QList<TViajeSinVehiculo> TDmAsignarVehiculos::ViajesSinVehiculo() const
{
    db::Transaction t(sesion_->Conexion(), lectura());
    // The LEFT JOINs keep a trip in the list when its customer, driver, shipping line or other
    // catalogue row is missing. For a trip with TRANSPORTISTASVARIOS = 1 the driver and carrier
    // are gathered from its lines as distinct names separated by commas; otherwise they come from
    // the header's own codes. A plate typed on the trip wins over the catalogue's, and a plate of
    // blanks counts as none.
    db::Query q(t, QStringLiteral(
        "SELECT V.ANO, V.CODIGO, V.FECHAESTIMADACARGA, V.FECHAESTIMADAENTREGA, "
        "COALESCE(NULLIF(TRIM(V.VEHICULOMATRICULA), ''), T.MATRICULA), COALESCE(NULLIF(TRIM(V.REMOLQUEMATRICULA), ''), R.MATRICULA), "
        "V.VEHICULOTIPO, V.POBCARGA, V.POBDESCARGA, V.ORDERCLIENTE, V.MOVIMIENTOTIPO, "
        "TC.NOMBRE AS TIPOCONTENEDOR, V.CONTENEDOR, V.CODCLIENTE, C.NOMBRE AS CLIENTE, "
        "IIF(V.TRANSPORTISTASVARIOS = 1, (SELECT LIST(DISTINCT %1, ', ') FROM VIAJESLINEAS L "
        "  JOIN CONDUCTORES LC ON LC.EMPRESA = L.EMPRESA AND LC.CODIGO = L.CONDUCTOR "
        "  WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO), %2) AS CONDUCTOR, "
        "IIF(V.TRANSPORTISTASVARIOS = 1, (SELECT LIST(DISTINCT LT.NOMBRE, ', ') FROM VIAJESLINEAS L "
        "  JOIN TRANSPORTISTAS LT ON LT.EMPRESA = L.EMPRESA AND LT.CODIGO = L.TRANSPORTISTA "
        "  WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO), TR.NOMBRE) AS TRANSPORTISTA, "
        "V.ORIGENEMPRESANOMBRE, V.ORIGENEMPRESADELEGACION, V.DESTINOEMPRESANOMBRE, V.DESTINOEMPRESADELEGACION, V.ORDER2CLIENTE, "
        "V.FECHAESTIMADAENTREGA, V.REMOLQUE, V.REFERENCIAINTERNA, V.ORIGENPROVINCIA, V.ORIGENCODIGOPOSTAL, PC.NOMBRE AS PAISCARGA, "
        "V.DESTINOPROVINCIA, V.DESTINOCODIGOPOSTAL, PD.NOMBRE AS PAISDESCARGA, V.BOOKING, C.NIF AS NIFCLIENTE, "
        "C.PAISCODIGO AS PAISCODIGOCLIENTE, C.PAIS AS PAISCLIENTE, N.NOMBRE AS NAVIERA, E.NOMBRE AS ESTADO, RU.NOMBRE AS RUTA "
        "FROM VIAJES V "
        "LEFT JOIN VEHICULOS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.VEHICULOADMISIONCODIGO "
        "LEFT JOIN VEHICULOS R ON R.EMPRESA = V.EMPRESA AND R.CODIGO = V.REMOLQUE "
        "LEFT JOIN TIPOCONTENEDORES TC ON TC.EMPRESA = V.EMPRESA AND TC.CODIGO = V.CONTENEDORTIPO "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = V.EMPRESA AND C.CODIGO = V.CODCLIENTE "
        "LEFT JOIN CONDUCTORES CO ON CO.EMPRESA = V.EMPRESA AND CO.CODIGO = V.CODCONDUCTOR "
        "LEFT JOIN TRANSPORTISTAS TR ON TR.EMPRESA = V.EMPRESA AND TR.CODIGO = V.CODTRANSPORTISTA "
        "LEFT JOIN PAISES PC ON PC.CODIGO = V.ORIGENPAISCODIGO "
        "LEFT JOIN PAISES PD ON PD.CODIGO = V.DESTINOPAISCODIGO "
        "LEFT JOIN NAVIERAS N ON N.EMPRESA = V.EMPRESA AND N.CODIGO = V.NAVIERA "
        "LEFT JOIN TRANSPESTADO E ON E.CODIGO = V.ESTADO "
        "LEFT JOIN RUTA RU ON RU.CODIGO = V.RUTA "
        "WHERE V.EMPRESA = :E AND V.VEHICULOADMISIONCODIGO IS NULL AND COALESCE(TRIM(V.VEHICULOMATRICULA), '') = '' "
        "ORDER BY V.EMPRESA, V.ANO, V.CODIGO").arg(nombreConductor(QStringLiteral("LC")), nombreConductor(QStringLiteral("CO"))));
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
        const QStringList& otros = PlanificadorColumnasOcultas();
        // Position 2 of the list, CODCLIENTE, is read from column 13, for example.
        for (int i = 0; i < otros.size(); ++i) {
            const db::Field f = q.field(11 + i);
            // A null column leaves no key in Otros, so an absent key means no value.
            if (f.isNull()) continue;
            // The date and the two codes keep their own types in the map; the other columns go in
            // as text without outer blanks.
            if (otros[i] == QLatin1String("FECHAESTIMADAENTREGA")) v.Otros.insert(otros[i], f.asDateTime());
            else if (otros[i] == QLatin1String("CODCLIENTE") || otros[i] == QLatin1String("REMOLQUE")) v.Otros.insert(otros[i], f.asInt());
            else v.Otros.insert(otros[i], f.asString().trimmed());
        }
        viajes << v;
    }
    return viajes;
}

// The query does all the selecting, and the loop only copies rows. The instant is a parameter, so
// the list can be asked for a moment other than the present.
QList<TVehiculoLibre> TDmAsignarVehiculos::VehiculosLibres(const QDateTime& ahora) const
{
    db::Transaction t(sesion_->Conexion(), lectura());
    // The last trip is the one with the greatest loading time; trips with no loading time are
    // ignored, so a vehicle that has only such trips counts as having none and is free. The inner
    // join to TIPOVEHICULO drops trailers and vehicles whose type is not in that table. With 8
    // free hours, a trip delivered at 10:00 frees its vehicle just after 18:00, since the
    // comparison is strict. A last trip without a delivery time keeps the vehicle out, because the
    // comparison with null is not true.
    db::Query q(t, QStringLiteral(
        "SELECT VH.CODIGO, VH.MATRICULA, COALESCE(NULLIF(TRIM(U.REMOLQUEMATRICULA), ''), R.MATRICULA), U.POBDESCARGA, "
        "U.FECHAESTIMADACARGA, U.FECHAESTIMADAENTREGA, U.ANO, U.CODIGO, VH.EMPRESA, U.CODCONDUCTOR, %1, U.POBCARGA, TR.NOMBRE "
        "FROM VEHICULOS VH "
        "JOIN TIPOVEHICULO TV ON TV.NOMBRE = VH.TIPO AND TV.REMOLQUE = 0 "
        "LEFT JOIN TRANSPORTISTAS TR ON TR.EMPRESA = VH.EMPRESA AND TR.CODIGO = VH.CODTRANSPORTISTA "
        "LEFT JOIN VIAJES U ON U.EMPRESA = VH.EMPRESA AND U.VEHICULOADMISIONCODIGO = VH.CODIGO AND U.FECHAESTIMADACARGA = "
        "  (SELECT MAX(X.FECHAESTIMADACARGA) FROM VIAJES X WHERE X.EMPRESA = VH.EMPRESA AND X.VEHICULOADMISIONCODIGO = VH.CODIGO) "
        "LEFT JOIN VEHICULOS R ON R.EMPRESA = U.EMPRESA AND R.CODIGO = U.REMOLQUE "
        "LEFT JOIN CONDUCTORES CO ON CO.EMPRESA = U.EMPRESA AND CO.CODIGO = U.CODCONDUCTOR "
        "WHERE VH.EMPRESA = :E AND (VH.FECHAVENTA IS NULL OR CAST(VH.FECHAVENTA AS DATE) > :HOY) "
        "AND (VH.CODTRANSPORTISTA = :PROPIO OR (TR.COLABORADOR = 1 AND "
        "  EXISTS (SELECT 1 FROM EMPRESAS EM WHERE EM.CODIGO = VH.EMPRESA AND EM.TRANSPORTISTAPROPIO = :PROPIO))) "
        "AND (U.CODIGO IS NULL OR DATEADD(:HORAS HOUR TO U.FECHAESTIMADAENTREGA) < :AHORA) "
        "ORDER BY VH.MATRICULA, U.ANO, U.CODIGO").arg(nombreConductor(QStringLiteral("CO"))));
    const TAjustesEmpresa& e = sesion_->Empresa();
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo());
    // The sale check takes its day from the same instant as the free-hours check. A vehicle sold
    // today is already left out, while one with tomorrow's sale date is still listed.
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
        v.Empresa = q.field(8).asInt();
        v.CodConductor = q.field(9).asInt();
        // Without a driver code the name keeps its empty default.
        if (v.CodConductor) v.Conductor = q.field(10).asString();
        v.PobCarga = q.field(11).asString();
        v.Transportista = q.field(12).asString();
        libres << v;
    }
    return libres;
}

// Reads the vehicle first and then updates the trip inside the same transaction. An exception from
// either statement leaves before the commit.
void TDmAsignarVehiculos::AsignarVehiculoAViaje(int vehiculo, int ano, int numero)
{
    const TAjustesEmpresa& e = sesion_->Empresa();
    const int empresa = sesion_->EmpresaCodigo();
    db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
    db::Query v(t, QStringLiteral("SELECT KILOMETROS, CODTRANSPORTISTA, TIPO FROM VEHICULOS WHERE EMPRESA = :E AND CODIGO = :C"));
    v.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("C"), vehiculo);
    v.execute();
    int km = 0, transportista = 0;
    // Starts as null so that a vehicle without a type writes null to the trip, not an empty text.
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
    // The condition covers both settings together: with 120000 km on the vehicle, the trip gets
    // 120000 when both are on and 0 when either is off.
    u.bind(QStringLiteral("KM"), e.EmpresaViajeKilometrajeVehiculos && e.EmpresaViajeKmInicioFin ? km : 0);
    // A vehicle without a carrier sends 0 here, and the IIF in the statement then keeps the
    // carrier the trip already had.
    u.bind(QStringLiteral("T"), transportista);
    u.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), ano).bind(QStringLiteral("N"), numero);
    u.execute();
    u.close();
    t.commit();
}

// Looks for an open module by object name and creates one only when the search gives none of the
// right class. A new module is a child of the application object, so it does not end with the
// window that first asked for it.
TDMViajes* AbreModuloViajes(TListaDM& lista, TContextoSesion& sesion)
{
    const QString nombre = QStringLiteral("DMViajes");
    auto* modulo = qobject_cast<TDMViajes*>(BuscaDM(nombre));
    if (!modulo) {
        modulo = new TDMViajes(sesion, QCoreApplication::instance());
        // The search above goes by this name, so the name has to be set for later calls to share
        // the module.
        modulo->setObjectName(nombre);
    }
    // Runs for a found module as well as for a new one, so each call adds a use that its caller
    // has to release.
    detail::RegistraUsoDM(lista, modulo);
    return modulo;
}
