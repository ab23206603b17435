// Lookups of the trip window (vehicles, trailers, drivers, contacts, delivery addresses,
// loading and unloading companies) and the datasets the printouts, the port-message and the
// EDI senders read. Every value is bound; each set is read through its own read-committed
// transaction, so a refresher shows what other users saved.
#include "base/Reloj.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "trips/DModViajes.h"
#include "portmessages/ValenciaportUtil.h"

// Builds a SQL expression, not a name. A null column makes its whole "TRIM(...) || ' '" piece
// null, and COALESCE turns that into nothing, so the separating space goes with it: NOMBRE 'Ana',
// APELLIDO1 null, APELLIDO2 'Gil' gives 'Ana Gil'. The outer TRIM takes off the space left when
// the last surname is missing. With every part null the result is an empty text, not null.
QString SqlNombreCompleto(const char* alias, bool tratamiento)
{
    // The alias is written straight into the statement, since an identifier cannot be a bound
    // parameter. It must therefore be a constant from the code, as in the calls here, and must
    // match the alias used in the caller's FROM clause.
    const QString a = QString::fromLatin1(alias);
    // The optional piece ends in "|| " so that it can stand directly before the first COALESCE.
    // Without the treatment it is empty and the expression begins with NOMBRE.
    QString t = tratamiento ? QStringLiteral("COALESCE(TRIM(%1.TRATAMIENTO) || ' ', '') || ").arg(a) : QString();
    // Both arguments go in with one arg call, so the text put in for one marker is not searched
    // again for the other.
    return QStringLiteral("TRIM(%2COALESCE(TRIM(%1.NOMBRE) || ' ', '') || COALESCE(TRIM(%1.APELLIDO1) || ' ', '') "
                          "|| COALESCE(TRIM(%1.APELLIDO2), ''))")
        .arg(a, t);
}

namespace {

// Vehicles (REMOLQUE 0) or trailers (1) not sold, of a carrier, or for the company's own carrier
// also of the collaborating carriers.
QString sqlVehiculos()
{
    // The type is joined by name with a LEFT JOIN, so a vehicle whose type is unknown or unflagged
    // counts as REMOLQUE 0 and is listed among the vehicles, not the trailers. A null
    // TRANSPORTISTA makes both carrier conditions unknown and the list comes back empty. A null
    // PROPIO just switches off the collaborating carriers. The casts give a type to parameters
    // that are compared with each other, where no column supplies one. A sale date still in the
    // future keeps the vehicle in the list.
    return QStringLiteral(
        "SELECT V.CODIGO, V.MATRICULA, V.PESOTARA, V.TIPO, V.MODELO, V.CODTRANSPORTISTA FROM VEHICULOS V "
        "LEFT JOIN TIPOVEHICULO TV ON TV.NOMBRE = V.TIPO "
        "WHERE V.EMPRESA = :EMPRESA AND COALESCE(TV.REMOLQUE, 0) = :REMOLQUE "
        "AND (V.FECHAVENTA IS NULL OR V.FECHAVENTA > CAST(:AHORA AS TIMESTAMP)) "
        "AND (V.CODTRANSPORTISTA = :TRANSPORTISTA OR (CAST(:TRANSPORTISTA AS INTEGER) = CAST(:PROPIO AS INTEGER) "
        "     AND EXISTS (SELECT 1 FROM TRANSPORTISTAS T WHERE T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA "
        "                 AND T.COLABORADOR = 1))) "
        "ORDER BY V.MATRICULA, V.CODIGO");
}

// Active drivers of a carrier (all when none is given; for the own carrier also those of the
// collaborating carriers).
QString sqlConductores()
{
    // Unlike sqlVehiculos, a null TRANSPORTISTA here lets every active driver through, so a caller
    // wanting an empty list has to pass a code that matches nobody. A driver whose FECHADEBAJA is
    // today is already left out, as the comparison is strict. ORDER BY 10 means NOMCOMPLETO, the
    // tenth column: adding or removing a column before it means changing that number too.
    return QStringLiteral(
        "SELECT C.CODIGO, C.NIF, C.TELEFONO, C.MOVIL, C.VEHICULO, C.REMOLQUE, C.CODTRANSPORTISTA, C.PORCENTAJEPRECIOVENTA, "
        "C.NOMBRE, CAST(%1 AS VARCHAR(760)) AS NOMCOMPLETO FROM CONDUCTORES C "
        "WHERE C.EMPRESA = :EMPRESA AND (C.FECHADEBAJA IS NULL OR C.FECHADEBAJA > CAST(:HOY AS DATE)) "
        "AND (CAST(:TRANSPORTISTA AS INTEGER) IS NULL OR C.CODTRANSPORTISTA = :TRANSPORTISTA "
        "     OR (CAST(:TRANSPORTISTA AS INTEGER) = CAST(:PROPIO AS INTEGER) "
        "         AND EXISTS (SELECT 1 FROM TRANSPORTISTAS T WHERE T.EMPRESA = C.EMPRESA AND T.CODIGO = C.CODTRANSPORTISTA "
        "                     AND T.COLABORADOR = 1))) "
        "ORDER BY 10, C.CODIGO")
        .arg(SqlNombreCompleto("C", false));
}

// Companies a trip can load or unload at. A null CLIENTE lists them all; otherwise a company must
// be linked to that customer in CLIENTEEMPRESADECARGA. EXISTS is used rather than a join so that a
// company with several links still appears once.
QString sqlEmpresasCarga()
{
    return QStringLiteral(
        "SELECT E.CODIGO, E.NOMBRE, E.RAZONSOCIAL, E.NIF, E.EMAIL, E.CONTACTO FROM EMPCARGADESCARGA E "
        "WHERE E.EMPRESA = :EMPRESA AND (CAST(:CLIENTE AS INTEGER) IS NULL OR EXISTS (SELECT 1 FROM CLIENTEEMPRESADECARGA CE "
        "  WHERE CE.EMPRESA = E.EMPRESA AND CE.IDCLIENTE = :CLIENTE AND CE.IDEMPRESADECARGA = E.CODIGO)) "
        "ORDER BY E.NOMBRE, E.CODIGO");
}

// Branches of one company, taken from its addresses. An address with a null or blank DELEGACION is
// grouped under its town, so one with DELEGACION '  ' and LOCALIDAD 'Sagunto' is offered as
// 'Sagunto'. The value listed is the one sqlDireccionesCarga compares with, so the two COALESCE
// expressions must stay identical or a chosen branch would find no addresses.
QString sqlLocalidadesCarga()
{
    return QStringLiteral(
        "SELECT DISTINCT COALESCE(NULLIF(TRIM(D.DELEGACION), ''), D.LOCALIDAD) AS DELEGACION, E.NOMBRE "
        "FROM EMPCARGADESCARGADIRECCIONES D JOIN EMPCARGADESCARGA E ON E.EMPRESA = D.EMPRESA AND E.CODIGO = D.CODEMPRESA "
        "WHERE D.EMPRESA = :EMPRESA AND D.CODEMPRESA = :CODEMPRESA ORDER BY 1");
}

// Addresses of one company at the branch or town picked from sqlLocalidadesCarga. IS NOT DISTINCT
// FROM treats two nulls as equal, so a null DELEGACION finds the addresses that have neither
// branch nor town, where "=" would find none.
QString sqlDireccionesCarga()
{
    return QStringLiteral(
        "SELECT D.* FROM EMPCARGADESCARGADIRECCIONES D WHERE D.EMPRESA = :EMPRESA AND D.CODEMPRESA = :CODEMPRESA "
        "AND COALESCE(NULLIF(TRIM(D.DELEGACION), ''), D.LOCALIDAD) IS NOT DISTINCT FROM CAST(:DELEGACION AS VARCHAR(250)) "
        "ORDER BY D.DIRECCION, D.CODDIRECCION");
}

// DireComp and DireCompPol of an address list.
void camposDireccion(db::RecordSet& r)
{
    // The columns both calculated fields are declared to depend on. POLIGONO is read by
    // DIRECOMPPOL alone, but one list serves both.
    const QStringList entradas{QStringLiteral("TIPOVIA"), QStringLiteral("DIRECCION"), QStringLiteral("NUMERO"),
                               QStringLiteral("ESCALERA"), QStringLiteral("PUERTA"), QStringLiteral("POLIGONO")};
    // Shared by the two fields so that they cannot compose the street differently. It captures
    // nothing and is copied into the closures below, which the record set keeps after this
    // function has returned; a capture by reference would be left dangling.
    auto compuesta = [](const db::RecordSet& d) {
        return ComponeDireccion(d.asString(QStringLiteral("TIPOVIA")), d.asString(QStringLiteral("DIRECCION")),
                                d.asString(QStringLiteral("NUMERO")), d.asString(QStringLiteral("ESCALERA")),
                                d.asString(QStringLiteral("PUERTA")));
    };
    r.addCalculatedField({QStringLiteral("DIRECOMP"), db::FieldType::String, 600}, entradas,
                         [compuesta](const db::RecordSet& d) { return QVariant(compuesta(d)); });
    r.addCalculatedField({QStringLiteral("DIRECOMPPOL"), db::FieldType::String, 900}, entradas, [compuesta](const db::RecordSet& d) {
        // The estate is added only when it holds more than spaces: a composed address X with
        // POLIGONO '7' becomes "X - Pol. 7", and with a blank one it stays X, the same as
        // DIRECOMP.
        const QString poligono = d.asString(QStringLiteral("POLIGONO")).trimmed();
        return QVariant(poligono.isEmpty() ? compuesta(d) : compuesta(d) + QStringLiteral(" - Pol. ") + poligono);
    });
}

// The carrier a line of the printout belongs to: its own, else the trip's.
const char* const kTransportistaLinea = "COALESCE(L.TRANSPORTISTA, V.CODTRANSPORTISTA)";
// The carrier the printout is asked for; a null parameter falls back to the trip's own. Both this
// constant and kTransportistaLinea are pieces of SQL that need the trip under the alias V, and the
// latter also the line under L, in whichever query they are put.
const char* const kTransportistaPedido = "COALESCE(CAST(:TRANSPORTISTA AS INTEGER), V.CODTRANSPORTISTA)";

// One row for the trip with everything the templates print around it. The LEFT JOINs keep that row
// when a customer, carrier, driver or vehicle is missing. PL is a single line, the first by ORDEN
// and NUMEROLINEA, among the requested carrier's lines or among all when none is requested. The
// driver is PL's when that line has a carrier other than the trip's, even if it names no driver;
// otherwise it is the trip's, then PL's. Customers are looked up under CLIENTESEMPRESA, which may
// differ from the trip's company.
QString sqlImprimir()
{
    // True for the lines that belong to the requested carrier. Take a trip of carrier 5 with one
    // line without carrier and one of carrier 8: asking for 8 keeps the second line, asking for
    // none keeps the first. Two nulls also match, so a trip without any carrier still has its
    // lines. The same condition limits TOTALTRANSPORTISTAIMPRIMIR, whose sum also takes in lines
    // hidden from listings.
    const QString lineaDelTransportista =
        QStringLiteral("%1 IS NOT DISTINCT FROM %2").arg(QString::fromLatin1(kTransportistaLinea), QString::fromLatin1(kTransportistaPedido));
    // The plates printed are the ones the trip list shows: the carrier's line for a trip of several
    // carriers, else the typed plate, else the vehicle's. They come before V.* so that they are
    // the VEHICULOMATRICULA and REMOLQUEMATRICULA the templates read (the first column counts).
    return QStringLiteral(
        "SELECT COALESCE(CASE WHEN V.TRANSPORTISTASVARIOS = 1 THEN COALESCE(NULLIF(TRIM(PL.VEHICULOMATRICULA), ''), LVE.MATRICULA) END, "
        "   NULLIF(TRIM(V.VEHICULOMATRICULA), ''), VE.MATRICULA) AS VEHICULOMATRICULA, "
        "COALESCE(CASE WHEN V.TRANSPORTISTASVARIOS = 1 THEN COALESCE(NULLIF(TRIM(PL.REMOLQUEMATRICULA), ''), LRE.MATRICULA) END, "
        "   NULLIF(TRIM(V.REMOLQUEMATRICULA), ''), RE.MATRICULA) AS REMOLQUEMATRICULA, "
        "V.*, "
        "CL.NOMBRE AS CLIENTENOMBRE, CL.RAZONSOCIAL AS CLIENTERAZONSOCIAL, CL.NIF AS CLIENTENIF, CL.TIPOVIA AS CLIENTETIPOVIA, "
        "CL.DIRECCION AS CLIENTEDIRECCION, CL.NUMERO AS CLIENTENUMERO, CL.LOCALIDAD AS CLIENTELOCALIDAD, "
        "CL.PROVINCIA AS CLIENTEPROVINCIA, CL.CODPOSTAL AS CLIENTECODPOSTAL, CL.PAIS AS CLIENTEPAIS, "
        "CL.TELEFONO AS CLIENTETELEFONO, CL.EMAIL AS CLIENTEEMAIL, FPC.NOMBRE AS CLIENTEFORMAPAGO, "
        "%3 AS CLIENTECONTACTONOMBRE, CC.TELEFONO AS CLIENTECONTACTOTELEFONO, CC.EMAIL AS CLIENTECONTACTOEMAIL, "
        "T.CODIGO AS IMPTRANSPORTISTA, T.NOMBRE AS TRANSPORTISTANOMBRE, T.RAZONSOCIAL AS TRANSPORTISTARAZONSOCIAL, "
        "T.NIF AS TRANSPORTISTANIF, T.TIPOVIA AS TRANSPORTISTATIPOVIA, T.DIRECCION AS TRANSPORTISTADIRECCION, "
        "T.NUMERO AS TRANSPORTISTANUMERO, T.LOCALIDAD AS TRANSPORTISTALOCALIDAD, T.PROVINCIA AS TRANSPORTISTAPROVINCIA, "
        "T.CODPOSTAL AS TRANSPORTISTACODPOSTAL, T.PAIS AS TRANSPORTISTAPAIS, T.TELEFONO AS TRANSPORTISTATELEFONO, "
        "T.FAX AS TRANSPORTISTAFAX, T.EMAIL AS TRANSPORTISTAEMAIL, FPT.NOMBRE AS TRANSPORTISTAFORMAPAGO, "
        "%4 AS TRANSPORTISTACONTACTONOMBRE, TC.EMAIL AS TRANSPORTISTACONTACTOEMAIL, "
        "(SELECT SUM(L.TOTALTRANSPORTISTA) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO "
        "   AND L.CODVIAJE = V.CODIGO AND %1) AS TOTALTRANSPORTISTAIMPRIMIR, "
        "CO.CODIGO AS IMPCONDUCTOR, %5 AS CONDUCTORNOMBRE, CO.NIF AS CONDUCTORNIF, CO.TELEFONO AS CONDUCTORTELEFONO, "
        "CO.MOVIL AS CONDUCTORMOVIL, TCO.NOMBRE AS CONTENEDORTIPONOMBRE, TCO.ISO AS CONTENEDORTIPOISO, "
        "VE.MATRICULA AS VEHICULOFICHAMATRICULA, VE.TIPO AS VEHICULOFICHATIPO, RE.MATRICULA AS REMOLQUEFICHAMATRICULA, "
        "N.NOMBRE AS NAVIERANOMBRE, U.FULLNAME AS USUARIONOMBRE, PR.NOMBRE AS PROCEDENCIANOMBRE, "
        "RM.TIPOVIA AS REMITENTETIPOVIA, RM.NUMERO AS REMITENTENUMERO, RM.ESCALERA AS REMITENTEESCALERA, RM.PUERTA AS REMITENTEPUERTA, "
        "CS.TIPOVIA AS CONSIGNATARIOTIPOVIA, CS.NUMERO AS CONSIGNATARIONUMERO, CS.ESCALERA AS CONSIGNATARIOESCALERA, "
        "CS.PUERTA AS CONSIGNATARIOPUERTA, "
        "RM.NOMBRE AS REMITENTENOMBRE, RM.NIF AS REMITENTENIF, RM.DIRECCION AS REMITENTEDIRECCION, "
        "RM.LOCALIDAD AS REMITENTELOCALIDAD, RM.CODPOSTAL AS REMITENTECODPOSTAL, PRM.NOMBRE AS REMITENTEPAISNOMBRE, "
        "CS.NOMBRE AS CONSIGNATARIONOMBRE, CS.NIF AS CONSIGNATARIONIF, CS.DIRECCION AS CONSIGNATARIODIRECCION, "
        "CS.LOCALIDAD AS CONSIGNATARIOLOCALIDAD, CS.CODPOSTAL AS CONSIGNATARIOCODPOSTAL, PCS.NOMBRE AS CONSIGNATARIOPAISNOMBRE, "
        "PL.NUMEROLINEA AS PRIMERALINEA, PL.VEHICULO AS LINEAVEHICULO, "
        "COALESCE(NULLIF(TRIM(PL.VEHICULOMATRICULA), ''), LVE.MATRICULA) AS LINEAVEHICULOMATRICULA, "
        "PL.REMOLQUE AS LINEAREMOLQUE, COALESCE(NULLIF(TRIM(PL.REMOLQUEMATRICULA), ''), LRE.MATRICULA) AS LINEAREMOLQUEMATRICULA "
        "FROM VIAJES V "
        "LEFT JOIN CLIENTES CL ON CL.EMPRESA = :CLIENTESEMPRESA AND CL.CODIGO = V.CODCLIENTE "
        "LEFT JOIN FORMAPAGO FPC ON FPC.EMPRESA = V.EMPRESA AND FPC.CODIGO = CL.CODFORMAPAGO "
        "LEFT JOIN CONTACTOS CC ON CC.EMPRESA = CL.EMPRESA AND CC.CODIGO = CL.CODIGO AND CC.NUMCONTACTO = CL.CONTACTOPRINCIPAL "
        "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = %2 "
        "LEFT JOIN FORMAPAGO FPT ON FPT.EMPRESA = V.EMPRESA AND FPT.CODIGO = T.FORMAPAGO "
        "LEFT JOIN TRANSPORTISTASCONTACTOS TC ON TC.EMPRESA = T.EMPRESA AND TC.TRANSPORTISTA = T.CODIGO "
        "   AND TC.CODIGO = T.CONTACTOPRINCIPAL "
        "LEFT JOIN VIAJESLINEAS PL ON PL.EMPRESA = V.EMPRESA AND PL.ANO = V.ANO AND PL.CODVIAJE = V.CODIGO "
        "   AND PL.NUMEROLINEA = (SELECT FIRST 1 L.NUMEROLINEA FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO "
        "       AND L.CODVIAJE = V.CODIGO AND (CAST(:TRANSPORTISTA AS INTEGER) IS NULL OR %1) ORDER BY L.ORDEN, L.NUMEROLINEA) "
        "LEFT JOIN VEHICULOS LVE ON LVE.EMPRESA = V.EMPRESA AND LVE.CODIGO = PL.VEHICULO "
        "LEFT JOIN VEHICULOS LRE ON LRE.EMPRESA = V.EMPRESA AND LRE.CODIGO = PL.REMOLQUE "
        "LEFT JOIN CONDUCTORES CO ON CO.EMPRESA = V.EMPRESA AND CO.CODIGO = CASE WHEN PL.TRANSPORTISTA IS NOT NULL "
        "   AND PL.TRANSPORTISTA IS DISTINCT FROM V.CODTRANSPORTISTA THEN PL.CONDUCTOR ELSE COALESCE(V.CODCONDUCTOR, PL.CONDUCTOR) END "
        "LEFT JOIN TIPOCONTENEDORES TCO ON TCO.EMPRESA = V.EMPRESA AND TCO.CODIGO = V.CONTENEDORTIPO "
        "LEFT JOIN VEHICULOS VE ON VE.EMPRESA = V.EMPRESA AND VE.CODIGO = V.VEHICULOADMISIONCODIGO "
        "LEFT JOIN VEHICULOS RE ON RE.EMPRESA = V.EMPRESA AND RE.CODIGO = V.REMOLQUE "
        "LEFT JOIN NAVIERAS N ON N.EMPRESA = V.EMPRESA AND N.CODIGO = V.NAVIERA "
        "LEFT JOIN SEGURIDADUSERS U ON U.USERID = V.USUARIO "
        "LEFT JOIN CLIENTES PR ON PR.EMPRESA = :CLIENTESEMPRESA AND PR.CODIGO = V.PROCEDENCIA "
        "LEFT JOIN CLIENTES RM ON RM.EMPRESA = :CLIENTESEMPRESA AND RM.CODIGO = V.REMITENTE "
        "LEFT JOIN PAISES PRM ON PRM.CODIGO = RM.PAISCODIGO "
        "LEFT JOIN CLIENTES CS ON CS.EMPRESA = :CLIENTESEMPRESA AND CS.CODIGO = V.CONSIGNATARIO "
        "LEFT JOIN PAISES PCS ON PCS.CODIGO = CS.PAISCODIGO "
        "WHERE V.EMPRESA = :EMPRESA AND V.ANO = :ANO AND V.CODIGO = :CODIGO")
        .arg(lineaDelTransportista, QString::fromLatin1(kTransportistaPedido), SqlNombreCompleto("CC", true),
             SqlNombreCompleto("TC", true), SqlNombreCompleto("CO", false));
}

// The lines that go with sqlImprimir's row, limited by the same two carrier expressions so that
// heading and lines speak of the same carrier. Lines with MOSTRARENLISTADOS at 0 are left out,
// while a null counts as shown.
QString sqlImprimirLineas()
{
    // Marker %3 is the test for an unloading stop and is repeated in six CASE expressions. For
    // such a stop the TRAMOCARGA columns are null and its place and date move to the TRAMODESCARGA
    // ones. A null TIPOCARGA makes the test unknown, so the ELSE branch applies and the line
    // prints its loading and unloading points as they are stored.
    return QStringLiteral(
        // Each leg's loading and unloading point as printed: a line of kind "DESCARGA" of a company
        // whose lines hold one point each is an unloading stop, its point in the loading columns.
        "SELECT L.*, "
        "CASE WHEN %3 THEN NULL ELSE L.NOMBREEMPCARGADESCARGA END AS TRAMOCARGANOMBRE, "
        "CASE WHEN %3 THEN NULL ELSE L.LOCALIDADEMPCARGADESCARGA END AS TRAMOCARGALOCALIDAD, "
        "CASE WHEN %3 THEN NULL ELSE L.FECHAESTIMADA END AS TRAMOCARGAFECHA, "
        "CASE WHEN %3 THEN L.NOMBREEMPCARGADESCARGA ELSE L.NOMBREEMPDESCARGA END AS TRAMODESCARGANOMBRE, "
        "CASE WHEN %3 THEN L.LOCALIDADEMPCARGADESCARGA ELSE L.LOCALIDADDESCARGA END AS TRAMODESCARGALOCALIDAD, "
        "CASE WHEN %3 THEN L.FECHAESTIMADA ELSE L.FECHAESTIMADADESCARGA END AS TRAMODESCARGAFECHA, "
        "RM.TIPOVIA AS REMITENTETIPOVIA, RM.NUMERO AS REMITENTENUMERO, RM.ESCALERA AS REMITENTEESCALERA, RM.PUERTA AS REMITENTEPUERTA, "
        "CS.TIPOVIA AS CONSIGNATARIOTIPOVIA, CS.NUMERO AS CONSIGNATARIONUMERO, CS.ESCALERA AS CONSIGNATARIOESCALERA, "
        "CS.PUERTA AS CONSIGNATARIOPUERTA, "
        "RM.NOMBRE AS REMITENTENOMBRE, RM.DIRECCION AS REMITENTEDIRECCION, RM.LOCALIDAD AS REMITENTELOCALIDAD, "
        "RM.CODPOSTAL AS REMITENTECODPOSTAL, RM.PROVINCIA AS REMITENTEPROVINCIA, RM.PAIS AS REMITENTEPAIS, "
        "CS.NOMBRE AS CONSIGNATARIONOMBRE, CS.DIRECCION AS CONSIGNATARIODIRECCION, CS.LOCALIDAD AS CONSIGNATARIOLOCALIDAD, "
        "CS.CODPOSTAL AS CONSIGNATARIOCODPOSTAL, CS.PROVINCIA AS CONSIGNATARIOPROVINCIA, CS.PAIS AS CONSIGNATARIOPAIS "
        "FROM VIAJESLINEAS L JOIN VIAJES V ON V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE "
        "LEFT JOIN EMPRESAS E ON E.CODIGO = L.EMPRESA "
        "LEFT JOIN CLIENTES RM ON RM.EMPRESA = :CLIENTESEMPRESA AND RM.CODIGO = L.REMITENTE "
        "LEFT JOIN CLIENTES CS ON CS.EMPRESA = :CLIENTESEMPRESA AND CS.CODIGO = L.CONSIGNATARIO "
        "WHERE L.EMPRESA = :EMPRESA AND L.ANO = :ANO AND L.CODVIAJE = :CODIGO AND COALESCE(L.MOSTRARENLISTADOS, 1) <> 0 "
        "AND %1 IS NOT DISTINCT FROM %2 ORDER BY L.ORDEN, L.NUMEROLINEA")
        .arg(QString::fromLatin1(kTransportistaLinea), QString::fromLatin1(kTransportistaPedido),
             QStringLiteral("(COALESCE(E.VIAJELINEACARGADESCARGA, 0) = 0 AND TRIM(L.TIPOCARGA) = 'DESCARGA')"));
}

} // namespace

// Gives each lookup and print set its statement and its calculated fields; nothing is read here.
// It has to run before the Refrescar, Refresca and Abre methods below, which set parameters and
// open but, except for AbreVpImpXML, do not supply any SQL.
void TDMViajes::configuraDatos()
{
    // Four sets share one statement and differ in parameters alone: REMOLQUE separates vehicles
    // from trailers, and TRANSPORTISTA and PROPIO separate the trip's lists from those of the
    // current line. A change to sqlVehiculos reaches all four.
    vehiculos_.setSelectSql(sqlVehiculos());
    remolques_.setSelectSql(sqlVehiculos());
    linVehiculos_.setSelectSql(sqlVehiculos());
    linRemolques_.setSelectSql(sqlVehiculos());
    // The line's and the trip's driver lists share their statement as well; RefrescarLineaLookups
    // and RefrescarConductores bind it differently.
    linConductores_.setSelectSql(sqlConductores());
    conductores_.setSelectSql(sqlConductores());
    // Narrower than sqlVehiculos: the inner join requires a type flagged as trailer, and
    // collaborating carriers are not added. NOT EXISTS looks at REMOLQUECARGA as stored, so a
    // trailer loaded onto the trip but not yet saved is still listed here. With a null trip key
    // nothing is excluded.
    remolqueCargaGrid_.setSelectSql(QStringLiteral(
        "SELECT V.CODIGO AS CODVEHICULO, V.MATRICULA, CAST(TRIM(COALESCE(V.MATRICULA, '') || ' - ' || COALESCE(V.MODELO, '')) "
        "AS VARCHAR(250)) AS IDVEHICULO FROM VEHICULOS V JOIN TIPOVEHICULO TV ON TV.NOMBRE = V.TIPO AND TV.REMOLQUE = 1 "
        "WHERE V.EMPRESA = :EMPRESA AND V.CODTRANSPORTISTA = :TRANSPORTISTA "
        "AND (V.FECHAVENTA IS NULL OR V.FECHAVENTA > CAST(:AHORA AS TIMESTAMP)) "
        "AND NOT EXISTS (SELECT 1 FROM REMOLQUECARGA R WHERE R.EMPRESA = V.EMPRESA AND R.ANO = :ANO AND R.CODIGO = :CODIGO "
        "                AND R.CODVEHICULO = V.CODIGO) "
        "ORDER BY V.MATRICULA, V.CODIGO"));
    clienteDelegacion_.setSelectSql(QStringLiteral(
        "SELECT D.* FROM CLIENTESDIRECCIONES D WHERE D.EMPRESA = :EMPRESA AND D.CLIENTE = :CLIENTE ORDER BY D.DESCRIPCION, D.CODIGO"));
    // Sorted by the second column, the composed name, then by contact number so that contacts of
    // the same name keep a fixed order. The carrier's contacts below expose the same
    // NOMBRECOMPLETO and EMAIL columns.
    cliContactos_.setSelectSql(QStringLiteral(
        "SELECT C.NUMCONTACTO, CAST(%1 AS VARCHAR(910)) AS NOMBRECOMPLETO, C.EMAIL, C.TELEFONO FROM CONTACTOS C "
        "WHERE C.EMPRESA = :EMPRESA AND C.CODIGO = :CLIENTE ORDER BY 2, C.NUMCONTACTO").arg(SqlNombreCompleto("C", true)));
    transContactos_.setSelectSql(QStringLiteral(
        "SELECT C.CODIGO, CAST(%1 AS VARCHAR(910)) AS NOMBRECOMPLETO, C.EMAIL FROM TRANSPORTISTASCONTACTOS C "
        "WHERE C.EMPRESA = :EMPRESA AND C.TRANSPORTISTA = :TRANSPORTISTA ORDER BY 2, C.CODIGO").arg(SqlNombreCompleto("C", true)));
    // Loading and unloading have separate record sets with the same SQL, here and in the lists of
    // provinces, branches and addresses, so that choosing a company at one end does not change
    // what is listed for the other.
    for (db::RecordSet* r : {&empCarga_, &empDescarga_}) r->setSelectSql(sqlEmpresasCarga());
    // LOG_VIAJES is read like a table and takes the trip's key in three parts. SYSTIME is cut to
    // its date before it is compared, so both bounds are whole days: a change made at 23:50 on the
    // last day is included. The order follows time, then operation, which keeps the columns
    // changed by one operation together.
    logDetallado_.setSelectSql(QStringLiteral(
        "SELECT L.ID, L.IDLOGOPER, L.COLUMN_NAME, L.OLD_VALUE, L.NEW_VALUE, L.TABLE_NAME, L.OPERATION, L.USER_ID, L.SYSTIME, "
        "L.CLIENT_ADDRESS, U.FULLNAME AS NOMBRE, CAST(U.LOGINNAME AS VARCHAR(50)) AS LOGIN "
        "FROM LOG_VIAJES(:PK1, :PK2, :PK3) L LEFT JOIN SEGURIDADUSERS U ON U.USERID = L.USER_ID "
        "WHERE (CAST(:FECHADESDE AS DATE) IS NULL OR CAST(L.SYSTIME AS DATE) >= :FECHADESDE) "
        "AND (CAST(:FECHAHASTA AS DATE) IS NULL OR CAST(L.SYSTIME AS DATE) <= :FECHAHASTA) "
        "ORDER BY L.SYSTIME, L.IDLOGOPER, L.ID"));
    // The country is joined with LEFT JOIN, so a customer with no country, or an unknown one, is
    // still returned with PAISNOMBRE null.
    clienteDirCarga_.setSelectSql(QStringLiteral(
        "SELECT C.CODIGO, C.NOMBRE, C.NIF, C.TIPOVIA, C.DIRECCION, C.NUMERO, C.ESCALERA, C.PUERTA, C.CODPOSTAL, C.LOCALIDAD, "
        "C.PROVINCIA, C.TELEFONO, TRIM(C.PAISCODIGO) AS PAISCODIGO, P.NOMBRE AS PAISNOMBRE FROM CLIENTES C LEFT JOIN PAISES P ON P.CODIGO = C.PAISCODIGO "
        "WHERE C.EMPRESA = :EMPRESA AND C.CODIGO = :CODIGO"));
    // Composed with the same function and the same five columns as DIRECOMP in camposDireccion, so
    // a customer's address reads like that of a loading company.
    clienteDirCarga_.addCalculatedField({QStringLiteral("DIRECCIONPOSTAL"), db::FieldType::String, 600},
                                        {QStringLiteral("TIPOVIA"), QStringLiteral("DIRECCION"), QStringLiteral("NUMERO"),
                                         QStringLiteral("ESCALERA"), QStringLiteral("PUERTA")},
                                        [](const db::RecordSet& d) {
                                            return QVariant(ComponeDireccion(d.asString(QStringLiteral("TIPOVIA")), d.asString(QStringLiteral("DIRECCION")),
                                                                             d.asString(QStringLiteral("NUMERO")), d.asString(QStringLiteral("ESCALERA")),
                                                                             d.asString(QStringLiteral("PUERTA"))));
                                        });
    for (db::RecordSet* r : {&empCargaProvincias_, &empDescargaProvincias_})
        r->setSelectSql(QStringLiteral("SELECT PROVINCIA, CODIGO, CODIGOPOSTAL FROM PROVINCIAS WHERE PAIS = :PAIS ORDER BY PROVINCIA, CODIGO"));
    for (db::RecordSet* r : {&empCargaLocalidades_, &empDescargaLocalidades_}) r->setSelectSql(sqlLocalidadesCarga());
    for (db::RecordSet* r : {&empCargaDirecciones_, &empDescargaDirecciones_}) {
        // The calculated fields are added to each address set separately, because they belong to
        // the record set and not to the statement.
        r->setSelectSql(sqlDireccionesCarga());
        camposDireccion(*r);
    }

    viajeImprimir_.setSelectSql(sqlImprimir());
    viajeImprimirLineas_.setSelectSql(sqlImprimirLineas());
    // The first half takes each line's carrier, or the trip's when the line has none; the second
    // adds the trip's carrier only for a trip without lines. With trip carrier 5, lines of 8, 8
    // and none give 5 and 8, while lines of 8 and 9 give just those two and leave 5 out. The inner
    // joins drop lines with no carrier at all. A union is sorted by column position: name, then
    // code.
    viajeImprimirTrans_.setSelectSql(QStringLiteral(
        "SELECT DISTINCT T.CODIGO, T.NOMBRE, T.EMAIL FROM VIAJESLINEAS L "
        "JOIN VIAJES V ON V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE "
        "JOIN TRANSPORTISTAS T ON T.EMPRESA = L.EMPRESA AND T.CODIGO = COALESCE(L.TRANSPORTISTA, V.CODTRANSPORTISTA) "
        "WHERE L.EMPRESA = :EMPRESA AND L.ANO = :ANO AND L.CODVIAJE = :CODIGO "
        "UNION "
        "SELECT T.CODIGO, T.NOMBRE, T.EMAIL FROM VIAJES V JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA "
        "WHERE V.EMPRESA = :EMPRESA AND V.ANO = :ANO AND V.CODIGO = :CODIGO "
        "AND NOT EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) "
        "ORDER BY 2, 1"));
    // Each unloading line with the nearest loading line before it (shown lines only).
    viajeLineasCargaDescarga_.setSelectSql(QStringLiteral(
        "SELECT C.NUMEROLINEA AS CARGALINEA, C.NOMBREEMPCARGADESCARGA AS CARGANOMBRE, C.DIRECCIONEMPCARGADESCARGA AS CARGADIRECCION, "
        "C.LOCALIDADEMPCARGADESCARGA AS CARGALOCALIDAD, C.PROVINCIAEMPCARGADESCARGA AS CARGAPROVINCIA, "
        "C.PAISEMPCARGADESCARGA AS CARGAPAIS, C.CODPOSTALEMPCARGADESCARGA AS CARGACODPOSTAL, C.FECHAESTIMADA AS CARGAFECHA, "
        "C.HORARIOEMPCARGADESCARGA AS CARGAHORARIO, C.ORDENDELCLIENTE AS CARGAREFERENCIA, "
        "D.NUMEROLINEA AS DESCARGALINEA, D.NOMBREEMPCARGADESCARGA AS DESCARGANOMBRE, "
        "D.DIRECCIONEMPCARGADESCARGA AS DESCARGADIRECCION, D.LOCALIDADEMPCARGADESCARGA AS DESCARGALOCALIDAD, "
        "D.PROVINCIAEMPCARGADESCARGA AS DESCARGAPROVINCIA, D.PAISEMPCARGADESCARGA AS DESCARGAPAIS, "
        "D.CODPOSTALEMPCARGADESCARGA AS DESCARGACODPOSTAL, D.FECHAESTIMADA AS DESCARGAFECHA, "
        "D.HORARIOEMPCARGADESCARGA AS DESCARGAHORARIO, D.ORDENDELCLIENTE AS DESCARGAREFERENCIA, D.CONCEPTO, D.BULTOSNUM, D.PESO "
        "FROM VIAJESLINEAS D "
        "LEFT JOIN VIAJESLINEAS C ON C.EMPRESA = D.EMPRESA AND C.ANO = D.ANO AND C.CODVIAJE = D.CODVIAJE "
        "  AND C.NUMEROLINEA = (SELECT FIRST 1 X.NUMEROLINEA FROM VIAJESLINEAS X WHERE X.EMPRESA = D.EMPRESA AND X.ANO = D.ANO "
        "      AND X.CODVIAJE = D.CODVIAJE AND UPPER(X.TIPOCARGA) = 'CARGA' AND COALESCE(X.MOSTRARENLISTADOS, 1) <> 0 "
        "      AND (X.ORDEN < D.ORDEN OR (X.ORDEN = D.ORDEN AND X.NUMEROLINEA < D.NUMEROLINEA)) "
        "      ORDER BY X.ORDEN DESC, X.NUMEROLINEA DESC) "
        "WHERE D.EMPRESA = :EMPRESA AND D.ANO = :ANO AND D.CODVIAJE = :CODIGO AND UPPER(D.TIPOCARGA) = 'DESCARGA' "
        "AND COALESCE(D.MOSTRARENLISTADOS, 1) <> 0 ORDER BY D.ORDEN, D.NUMEROLINEA"));
    // The model marked as default comes first and the rest follow by code, so a caller that takes
    // the first row gets the default when there is one and the lowest code otherwise. A null
    // DESACTIVADO counts as active.
    informes_.setSelectSql(QStringLiteral(
        "SELECT I.* FROM INFORMESIMPRESION I WHERE I.EMPRESA = :EMPRESA AND I.TIPO = :TIPO AND COALESCE(I.DESACTIVADO, 0) = 0 "
        "ORDER BY COALESCE(I.PORDEFECTO, 0) DESC, I.CODIGO"));

    // Template for the four message queues. The table name goes in as text because a parameter
    // cannot stand for a table; the trip's key stays bound. It relies on every queue table having
    // the columns VIAJEEMPRESA, VIAJEANO, VIAJECODIGO and ID.
    const QString colaViaje = QStringLiteral(
        "SELECT Q.* FROM %1 Q WHERE Q.VIAJEEMPRESA = :EMPRESA AND Q.VIAJEANO = :ANO AND Q.VIAJECODIGO = :CODIGO ORDER BY Q.ID");
    vpRecibido_.setSelectSql(colaViaje.arg(QStringLiteral("VALENCIAPORTRECIBIDO")));
    vpEnviado_.setSelectSql(colaViaje.arg(QStringLiteral("VALENCIAPORTENVIADO")));
    // Adds the sending state as text beside its numeric code, for display under the caption
    // "Estado".
    vpEnviado_.addCalculatedField({QStringLiteral("STRESTADO"), db::FieldType::String, 250, 0, false, QStringLiteral("Estado")},
                                  {QStringLiteral("ESTADO")}, [](const db::RecordSet& r) {
                                      return QVariant(ValenciaportUtil::EstadoEnviadoToString(int(r.asInt(QStringLiteral("ESTADO")))));
                                  });
    ptRecibido_.setSelectSql(colaViaje.arg(QStringLiteral("PORTICRECIBIDO")));
    ptEnviado_.setSelectSql(colaViaje.arg(QStringLiteral("PORTICENVIADO")));
    // Vehicle, trailer, driver and carrier come from the trip's own row; lines are not consulted,
    // unlike in sqlImprimir. On a trip of several carriers this is therefore the header's carrier,
    // whichever carriers the lines name. The LEFT JOINs keep the trip when any of them is missing.
    vpImpViaje_.setSelectSql(QStringLiteral(
        "SELECT V.*, VE.MATRICULA AS VEHICULOADMISIONMATRICULA, RE.MATRICULA AS REMOLQUEFICHAMATRICULA, "
        "CAST(%1 AS VARCHAR(760)) AS CONDUCTORNOMBRE, CO.NIF AS CONDUCTORNIF, CO.TELEFONO AS CONDUCTORTELEFONO, "
        "CO.MOVIL AS CONDUCTORMOVIL, T.RAZONSOCIAL AS TRANSPORTISTARAZONSOCIAL, T.NIF AS TRANSPORTISTANIF, "
        "T.TIPOVIA AS TRANSPORTISTATIPOVIA, T.DIRECCION AS TRANSPORTISTADIRECCION, T.NUMERO AS TRANSPORTISTANUMERO, "
        "T.LOCALIDAD AS TRANSPORTISTALOCALIDAD, T.PROVINCIA AS TRANSPORTISTAPROVINCIA, T.CODPOSTAL AS TRANSPORTISTACODPOSTAL, "
        "T.PAIS AS TRANSPORTISTAPAIS FROM VIAJES V "
        "LEFT JOIN VEHICULOS VE ON VE.EMPRESA = V.EMPRESA AND VE.CODIGO = V.VEHICULOADMISIONCODIGO "
        "LEFT JOIN VEHICULOS RE ON RE.EMPRESA = V.EMPRESA AND RE.CODIGO = V.REMOLQUE "
        "LEFT JOIN CONDUCTORES CO ON CO.EMPRESA = V.EMPRESA AND CO.CODIGO = V.CODCONDUCTOR "
        "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA "
        "WHERE V.EMPRESA = :EMPRESA AND V.ANO = :ANO AND V.CODIGO = :CODIGO").arg(SqlNombreCompleto("CO", false)));
    // The tows of a single trip, for the port data opened by AbrePuerto. It is a separate set from
    // acceptanceTow_, which holds the whole company's and is the one edited.
    acceptanceTowGrid_.setSelectSql(QStringLiteral(
        "SELECT A.* FROM ACCEPTANCETOW A WHERE A.EMPRESA = :EMPRESA AND A.ANO = :ANO AND A.CODIGO = :CODIGO "
        "ORDER BY A.ACCEPTANCETOWIDENTIFIER"));
    // Files reach a trip through the link table VIAJESEDIDESCARGAS, which stores the file's year
    // and the trip's year separately, so a file of one year can belong to a trip of another. The
    // sendings below carry the trip's key themselves and need no link.
    edi_.setSelectSql(QStringLiteral(
        "SELECT E.* FROM VIAJESEDIDESCARGAS VE JOIN EDIDESCARGAS E ON E.EMPRESA = VE.EMPRESA AND E.ANO = VE.ANOEDI "
        "AND E.CODIGO = VE.CODEDI WHERE VE.EMPRESA = :EMPRESA AND VE.ANOVIAJE = :ANO AND VE.CODVIAJE = :CODIGO "
        "ORDER BY E.FECHADESCARGA, E.ANO, E.CODIGO"));
    envios_.setSelectSql(QStringLiteral(
        "SELECT E.* FROM EDIENVIOS E WHERE E.EMPRESA = :EMPRESA AND E.VIAJEANO = :ANO AND E.VIAJECODIGO = :CODIGO "
        "ORDER BY E.FECHAENVIO, E.HORAENVIO, E.ANO, E.CODIGO"));
}

// ---------------------------------------------------------------- lookups

namespace {

// Turns a code of 0, which stands for "none", into a null parameter. What null then does depends
// on the statement: sqlConductores lists every active driver, sqlVehiculos lists nothing, and
// kTransportistaPedido falls back to the trip's carrier. Check the statement before using it for a
// new parameter.
QVariant codigoONulo(qint64 v)
{
    return v == 0 ? QVariant() : QVariant(int(v));
}

} // namespace

// Lists the drivers of the open trip's carrier. The parameters are set before open, which reads
// with them, so this has to be called again once the trip's carrier changes.
void TDMViajes::RefrescarConductores()
{
    conductores_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    // The trip is looked at only when a row exists. With no trip open, or a trip without carrier,
    // the parameter is null and every active driver is offered.
    const QVariant transportista = viajes_.isOpen() && !viajes_.isEmpty()
        ? codigoONulo(viajes_.asInt(QStringLiteral("CODTRANSPORTISTA"))) : QVariant();
    conductores_.setParam(QStringLiteral("TRANSPORTISTA"), transportista);
    // When the trip's carrier equals this one, the statement also brings in the drivers of
    // collaborating carriers.
    conductores_.setParam(QStringLiteral("PROPIO"), Empresa().EmpresaTransportistaPropietario);
    conductores_.open(sesion_->Conexion());
}

// Same parameters as RefrescarConductores, but with the opposite result when there is no carrier:
// sqlVehiculos returns no vehicles at all for a null TRANSPORTISTA.
void TDMViajes::RefrescarVehiculos()
{
    vehiculos_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    vehiculos_.setParam(QStringLiteral("REMOLQUE"), 0);
    vehiculos_.setParam(QStringLiteral("TRANSPORTISTA"), viajes_.isOpen() && !viajes_.isEmpty()
                                                             ? codigoONulo(viajes_.asInt(QStringLiteral("CODTRANSPORTISTA"))) : QVariant());
    vehiculos_.setParam(QStringLiteral("PROPIO"), Empresa().EmpresaTransportistaPropietario);
    vehiculos_.open(sesion_->Conexion());
}

// With EmpresaViajeRemolquePropietario set, TRANSPORTISTA and PROPIO carry the same code, so
// collaborating carriers' trailers are listed too. For example, with own carrier 3 and a trip of
// carrier 12, the list holds the trailers of 3 and of its collaborators, and none of 12 unless 12
// collaborates. Without the setting, the trip's carrier decides as it does for vehicles.
void TDMViajes::RefrescarRemolques()
{
    // Trailers may belong to the own carrier whatever the trip's carrier.
    const QVariant transportista = Empresa().EmpresaViajeRemolquePropietario
        ? codigoONulo(Empresa().EmpresaTransportistaPropietario)
        : (viajes_.isOpen() && !viajes_.isEmpty() ? codigoONulo(viajes_.asInt(QStringLiteral("CODTRANSPORTISTA"))) : QVariant());
    remolques_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    remolques_.setParam(QStringLiteral("REMOLQUE"), 1);
    remolques_.setParam(QStringLiteral("TRANSPORTISTA"), transportista);
    remolques_.setParam(QStringLiteral("PROPIO"), Empresa().EmpresaTransportistaPropietario);
    remolques_.open(sesion_->Conexion());
}

// The carrier is passed in and not read from the trip. A 0 becomes null, which equals no carrier,
// so the list is then empty.
void TDMViajes::RefrescarRemolqueCargaGrid(int transportista)
{
    remolqueCargaGrid_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    remolqueCargaGrid_.setParam(QStringLiteral("TRANSPORTISTA"), codigoONulo(transportista));
    // The key of the open trip serves to leave out trailers already stored as loaded on it.
    // Without a trip both parts are null and no trailer is left out.
    const bool viaje = viajes_.isOpen() && !viajes_.isEmpty();
    remolqueCargaGrid_.setParam(QStringLiteral("ANO"), viaje ? viajes_.value(QStringLiteral("ANO")) : QVariant());
    remolqueCargaGrid_.setParam(QStringLiteral("CODIGO"), viaje ? viajes_.value(QStringLiteral("CODIGO")) : QVariant());
    remolqueCargaGrid_.open(sesion_->Conexion());
}

// Fills the three lists for the current line. The line's own carrier has priority and the trip's
// is used when the line has none, the same rule kTransportistaLinea applies in the printouts.
// Moving to another line, or changing either carrier, calls for a new refresh.
void TDMViajes::RefrescarLineaLookups()
{
    qint64 transportista = 0;
    if (lineas_.isOpen() && !lineas_.isEmpty()) transportista = lineas_.asInt(QStringLiteral("TRANSPORTISTA"));
    if (transportista == 0 && viajes_.isOpen() && !viajes_.isEmpty()) transportista = viajes_.asInt(QStringLiteral("CODTRANSPORTISTA"));
    const int empresa = sesion_->EmpresaCodigo();
    // The line's carrier only: no collaborating carriers, none at all without a carrier.
    for (db::RecordSet* r : {&linVehiculos_, &linRemolques_, &linConductores_}) {
        r->setParam(QStringLiteral("EMPRESA"), empresa);
        // A null own carrier makes the comparison in both statements unknown, which turns off the
        // branch that would add collaborating carriers.
        r->setParam(QStringLiteral("PROPIO"), QVariant());
        // Here -1 is used and not null: for vehicles either gives an empty list, but in
        // sqlConductores null would offer every active driver of the company on a line that has no
        // carrier.
        r->setParam(QStringLiteral("TRANSPORTISTA"), transportista == 0 ? QVariant(-1) : QVariant(int(transportista)));
    }
    linVehiculos_.setParam(QStringLiteral("REMOLQUE"), 0);
    linRemolques_.setParam(QStringLiteral("REMOLQUE"), 1);
    // Must stay after the loop, which has just written the line's carrier into this same
    // parameter. With line carrier 12 and own carrier 3, vehicles and drivers are those of 12 and
    // trailers those of 3. PROPIO is still null, so collaborators' trailers are not added, in
    // contrast to RefrescarRemolques.
    if (Empresa().EmpresaViajeRemolquePropietario)
        linRemolques_.setParam(QStringLiteral("TRANSPORTISTA"), Empresa().EmpresaTransportistaPropietario);
    // Opening is left to a second loop because REMOLQUE and the trailers' carrier are settled only
    // after the first.
    for (db::RecordSet* r : {&linVehiculos_, &linRemolques_, &linConductores_}) r->open(sesion_->Conexion());
}

// Delivery addresses of the open trip's customer. With no trip, or a trip without customer,
// CLIENTE is null and matches no row, so the list empties.
void TDMViajes::RefrescaClienteDelegacion()
{
    // Customers may be kept under another company than the session's. A positive
    // EmpresaClientesEmpresa names it; otherwise the current company is used. The same choice is
    // made wherever customer tables are read here, while trips, carriers and vehicles stay under
    // the session's company.
    const int clientesEmpresa = sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    clienteDelegacion_.setParam(QStringLiteral("EMPRESA"), clientesEmpresa);
    clienteDelegacion_.setParam(QStringLiteral("CLIENTE"),
                                viajes_.isOpen() && !viajes_.isEmpty() ? viajes_.value(QStringLiteral("CODCLIENTE")) : QVariant());
    clienteDelegacion_.open(sesion_->Conexion());
}

void TDMViajes::RefrescaContactosCliente()
{
    const int clientesEmpresa = sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    cliContactos_.setParam(QStringLiteral("EMPRESA"), clientesEmpresa);
    cliContactos_.setParam(QStringLiteral("CLIENTE"),
                           viajes_.isOpen() && !viajes_.isEmpty() ? viajes_.value(QStringLiteral("CODCLIENTE")) : QVariant());
    cliContactos_.open(sesion_->Conexion());
}

// Takes the carrier from the caller, so it can serve the trip's carrier or a line's. A 0 is bound
// as null and leaves the list empty.
void TDMViajes::RefrescaContactosTransportista(int transportista)
{
    transContactos_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    transContactos_.setParam(QStringLiteral("TRANSPORTISTA"), codigoONulo(transportista));
    transContactos_.open(sesion_->Conexion());
}

// Stores the customer filter in both company lists and then reads them. The filter stays in the
// parameters, so a later RefrescarEmpresasDeCarga on its own keeps the last choice.
void TDMViajes::ActualizaParamEmpresaCarga(bool verSoloCliente)
{
    // Left null when the filter is off or the trip has no customer; sqlEmpresasCarga takes null as
    // "all companies", so the user is not left with an empty list.
    QVariant cliente;
    if (verSoloCliente && viajes_.isOpen() && !viajes_.isEmpty() && viajes_.asInt(QStringLiteral("CODCLIENTE")) > 0)
        cliente = int(viajes_.asInt(QStringLiteral("CODCLIENTE")));
    empCarga_.setParam(QStringLiteral("CLIENTE"), cliente);
    empDescarga_.setParam(QStringLiteral("CLIENTE"), cliente);
    RefrescarEmpresasDeCarga();
}

// Reads both company lists again, and with them those branch and address lists already in use,
// which come back for the company and branch last bound to them. It does not touch the customer
// filter set by ActualizaParamEmpresaCarga.
void TDMViajes::RefrescarEmpresasDeCarga()
{
    const int empresa = sesion_->EmpresaCodigo();
    for (db::RecordSet* r : {&empCarga_, &empCargaLocalidades_, &empCargaDirecciones_, &empDescarga_, &empDescargaLocalidades_,
                             &empDescargaDirecciones_}) {
        r->setParam(QStringLiteral("EMPRESA"), empresa);
        const bool lista = r == &empCarga_ || r == &empDescarga_;
        // Branches and addresses reopen only once a company was chosen.
        if (lista || r->isOpen()) r->open(sesion_->Conexion());
    }
}

// The flag picks the unloading or the loading set. It needs to be called for each newly chosen
// company; the address list is not changed by it and is opened separately with
// AbreDireccionesEmpresaCarga.
void TDMViajes::AbreLocalidadesEmpresaCarga(bool descarga, int empresaCarga)
{
    db::RecordSet& r = descarga ? empDescargaLocalidades_ : empCargaLocalidades_;
    r.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    r.setParam(QStringLiteral("CODEMPRESA"), empresaCarga);
    r.open(sesion_->Conexion());
}

void TDMViajes::AbreDireccionesEmpresaCarga(bool descarga, int empresaCarga, const QString& delegacion)
{
    db::RecordSet& r = descarga ? empDescargaDirecciones_ : empCargaDirecciones_;
    r.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    r.setParam(QStringLiteral("CODEMPRESA"), empresaCarga);
    // Expects a value as listed by sqlLocalidadesCarga, a branch or, for addresses without one, a
    // town. Blank text becomes null, which the statement matches to addresses that have neither.
    r.setParam(QStringLiteral("DELEGACION"), delegacion.trimmed().isEmpty() ? QVariant() : QVariant(delegacion.trimmed()));
    r.open(sesion_->Conexion());
}

void TDMViajes::AbreProvinciasEmpresaCarga(bool descarga, const QString& pais)
{
    db::RecordSet& r = descarga ? empDescargaProvincias_ : empCargaProvincias_;
    // A blank country is bound as null, and since the statement compares with "=", no province is
    // listed until a country is known.
    r.setParam(QStringLiteral("PAIS"), pais.trimmed().isEmpty() ? QVariant() : QVariant(pais.trimmed()));
    r.open(sesion_->Conexion());
}

// Reads the customer under the company that holds the customers, so the code must be one from that
// company. An unknown code leaves the set open but empty.
void TDMViajes::AbreClienteDirCarga(int cliente)
{
    const int clientesEmpresa = sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    clienteDirCarga_.setParam(QStringLiteral("EMPRESA"), clientesEmpresa);
    clienteDirCarga_.setParam(QStringLiteral("CODIGO"), cliente);
    clienteDirCarga_.open(sesion_->Conexion());
}

void TDMViajes::AbreLogDetallado(const QVariant& desde, const QVariant& hasta)
{
    const bool hay = viajes_.isOpen() && !viajes_.isEmpty();
    // The log is looked up by the key as text, so year and number are passed as strings and not as
    // the integers used elsewhere.
    logDetallado_.setParam(QStringLiteral("PK1"), hay ? viajes_.asString(QStringLiteral("EMPRESA")) : QString());
    logDetallado_.setParam(QStringLiteral("PK2"), hay ? viajes_.asString(QStringLiteral("ANO")) : QString());
    logDetallado_.setParam(QStringLiteral("PK3"), hay ? viajes_.asString(QStringLiteral("CODIGO")) : QString());
    // An invalid or null variant leaves that end open. Otherwise any time of day is dropped: a
    // start of 5 March at 18:00 takes in the changes of the whole of 5 March, which agrees with
    // the day comparison in the statement.
    logDetallado_.setParam(QStringLiteral("FECHADESDE"), desde.isValid() && !desde.isNull() ? QVariant(desde.toDate()) : QVariant());
    logDetallado_.setParam(QStringLiteral("FECHAHASTA"), hasta.isValid() && !hasta.isNull() ? QVariant(hasta.toDate()) : QVariant());
    logDetallado_.open(sesion_->Conexion());
}

// Counts matching trips in a short transaction of its own, so it sees what is committed and not
// the edits of the open trip. A trip without reference is not counted, as POSITION over null gives
// null. By SQL's rule an empty text is found at position 1, so an empty sid counts every trip of
// the customer that has a reference.
int TDMViajes::BuscaViajeExisteSID(const QString& sid, int cliente) const
{
    // The reference is bound and searched as plain text: "%" or "_" in it are no wildcards.
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = :E AND CODCLIENTE = :C "
                                  "AND POSITION(CAST(:S AS VARCHAR(1000)) IN ORDERCLIENTE) > 0"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("C"), cliente).bind(QStringLiteral("S"), sid).execute();
    const int n = q.next() ? q.field(0).asInt() : 0;
    // The query is closed before its transaction is committed; the other short reads below keep
    // the same order.
    q.close();
    t.commit();
    return n;
}

// Counts stored lines, not those in lineas_: a line added, deleted or invoiced in memory changes
// the figure only after the trip is saved. It returns 0 with no trip open, and also for a new trip
// with nothing stored, so 0 does not prove that every line is invoiced.
int TDMViajes::LineasSinFactura() const
{
    if (!viajes_.isOpen() || viajes_.isEmpty()) return 0;
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = :E AND ANO = :A AND CODVIAJE = :C "
                                  "AND FACTURANUMERO IS NULL"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo())
        .bind(QStringLiteral("A"), int(viajes_.asInt(QStringLiteral("ANO"))))
        .bind(QStringLiteral("C"), int(viajes_.asInt(QStringLiteral("CODIGO"))))
        .execute();
    const int n = q.next() ? q.field(0).asInt() : 0;
    q.close();
    t.commit();
    return n;
}

// ---------------------------------------------------------------- printing, port and EDI

void TDMViajes::AbreImpresion(int ano, int codigo, int transportista)
{
    // Needed for the customer, sender, consignee and origin names, which the two print statements
    // look up under CLIENTESEMPRESA while the trip itself is found under EMPRESA.
    const int clientesEmpresa = sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    for (db::RecordSet* r : {&viajeImprimir_, &viajeImprimirLineas_, &viajeLineasCargaDescarga_}) {
        r->setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
        r->setParam(QStringLiteral("ANO"), ano);
        r->setParam(QStringLiteral("CODIGO"), codigo);
    }
    // These two alone have the customer and carrier parameters. The loading and unloading pairs
    // are not narrowed by carrier, so they cover the shown lines of the whole trip even when the
    // printout is for one carrier.
    for (db::RecordSet* r : {&viajeImprimir_, &viajeImprimirLineas_}) {
        r->setParam(QStringLiteral("CLIENTESEMPRESA"), clientesEmpresa);
        // A 0 does not mean every line. On a trip of carrier 5 with one line without carrier and
        // one of carrier 8, passing 0 prints the first line and passing 8 the second. To print all
        // of them, call once for each carrier listed by AbreTransportistasImpresion.
        r->setParam(QStringLiteral("TRANSPORTISTA"), codigoONulo(transportista));
    }
    // Opened once all parameters are in place, so heading, lines and pairs are read for the same
    // trip.
    for (db::RecordSet* r : {&viajeImprimir_, &viajeImprimirLineas_, &viajeLineasCargaDescarga_}) r->open(sesion_->Conexion());
}

// Each CODIGO it lists can be passed to AbreImpresion as the carrier. The list is empty when
// neither the trip nor its lines have a carrier.
void TDMViajes::AbreTransportistasImpresion(int ano, int codigo)
{
    viajeImprimirTrans_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    viajeImprimirTrans_.setParam(QStringLiteral("ANO"), ano);
    viajeImprimirTrans_.setParam(QStringLiteral("CODIGO"), codigo);
    viajeImprimirTrans_.open(sesion_->Conexion());
}

// Reads the active models of that kind with the default one first; when the kind has none, the set
// is open and empty.
void TDMViajes::AbreInforme(int tipo)
{
    informes_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    informes_.setParam(QStringLiteral("TIPO"), tipo);
    informes_.open(sesion_->Conexion());
}

void TDMViajes::AbrePuerto(int ano, int codigo)
{
    // The six statements name their parameters alike although the columns behind them differ,
    // VIAJEANO in the queues and ANO in the others, which is what allows one loop. A set added
    // here must use the same three names.
    for (db::RecordSet* r : {&vpRecibido_, &vpEnviado_, &ptRecibido_, &ptEnviado_, &vpImpViaje_, &acceptanceTowGrid_}) {
        r->setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
        r->setParam(QStringLiteral("ANO"), ano);
        r->setParam(QStringLiteral("CODIGO"), codigo);
        r->open(sesion_->Conexion());
    }
}

// Opens the same set as AbrePuerto, so each call replaces the trip the other left there. The
// company is given by the caller and the message queues are not read.
void TDMViajes::AbreVpImpViaje(int empresa, int ano, int codigo)
{
    vpImpViaje_.setParam(QStringLiteral("EMPRESA"), empresa);
    vpImpViaje_.setParam(QStringLiteral("ANO"), ano);
    vpImpViaje_.setParam(QStringLiteral("CODIGO"), codigo);
    vpImpViaje_.open(sesion_->Conexion());
}

void TDMViajes::AbreEDI(int ano, int codigo)
{
    // Files and sendings share parameter names, with EMPRESA being the session's company for both.
    for (db::RecordSet* r : {&edi_, &envios_}) {
        r->setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
        r->setParam(QStringLiteral("ANO"), ano);
        r->setParam(QStringLiteral("CODIGO"), codigo);
        r->open(sesion_->Conexion());
    }
}

// Rebuilds its statement on every call because the number of message kinds varies, whereas the
// other sets keep the SQL given in configuraDatos. The set is closed first, since the text it was
// opened with is about to change.
void TDMViajes::AbreVpImpXML(const QString& pcsDocNum, int item, const QStringList& tipos)
{
    // One bound parameter per kind.
    vpImpXML_.close();
    QStringList marcas;
    // Numbered markers, one per kind: two kinds give "IN (:TIPO0, :TIPO1)". The kinds themselves
    // are bound below and do not become part of the SQL text.
    for (int i = 0; i < tipos.size(); ++i) marcas << QStringLiteral(":TIPO%1").arg(i);
    // With no kinds the list is "IN (NULL)", which is valid SQL and matches nothing, while "IN ()"
    // would be a syntax error. Among several messages the latest RECEPCION wins, undated ones come
    // last, and the higher ID settles a tie.
    vpImpXML_.setSelectSql(QStringLiteral(
        "SELECT FIRST 1 R.* FROM VALENCIAPORTRECIBIDO R WHERE R.PCSDOCUMENTNUMBER = :PCSDOCNUM "
        "AND (CAST(:ITEM AS INTEGER) IS NULL OR R.CONTAINER1ITEMNUMBER = :ITEM) AND R.TIPO IN (%1) "
        "ORDER BY R.RECEPCION DESC NULLS LAST, R.ID DESC")
                               .arg(marcas.isEmpty() ? QStringLiteral("NULL") : marcas.join(QStringLiteral(", "))));
    vpImpXML_.setParam(QStringLiteral("PCSDOCNUM"), pcsDocNum);
    // Item 0 becomes null, which turns the item condition off.
    vpImpXML_.setParam(QStringLiteral("ITEM"), codigoONulo(item));
    // Uses the same numbering as the markers built above; the two loops have to stay in step or a
    // marker would be left without its value.
    for (int i = 0; i < tipos.size(); ++i) vpImpXML_.setParam(QStringLiteral("TIPO%1").arg(i), tipos.at(i));
    vpImpXML_.open(sesion_->Conexion());
}

// When several sendings share the header number, the one with the highest ID decides. If that one
// has no ENVIO the result is a null date, even when an older row has one, so null means "no date"
// and not necessarily "no message".
QDateTime TDMViajes::VpFechaEnvio(const QString& headerNumber) const
{
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT FIRST 1 ENVIO FROM VALENCIAPORTENVIADO WHERE HEADERNUMBER = :H ORDER BY ID DESC"));
    q.bind(QStringLiteral("H"), headerNumber).execute();
    QDateTime fecha;
    if (q.next() && !q.field(0).isNull()) fecha = q.field(0).asVariant().toDateTime();
    q.close();
    t.commit();
    return fecha;
}

// Takes the trip's newest message of that kind by RECEPCION, with undated ones last and the higher
// ID first among equals. The result is an empty text both when no such message exists and when the
// newest one carries no number; older messages are not tried.
QString TDMViajes::VpUltPCSDocNum(int ano, int codigo, const QString& tipo) const
{
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral(
        "SELECT FIRST 1 PCSDOCUMENTNUMBER FROM VALENCIAPORTRECIBIDO WHERE VIAJEEMPRESA = :E AND VIAJEANO = :A "
        "AND VIAJECODIGO = :C AND TIPO = :T ORDER BY RECEPCION DESC NULLS LAST, ID DESC"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), codigo)
        .bind(QStringLiteral("T"), tipo).execute();
    QString numero;
    if (q.next() && !q.field(0).isNull()) numero = q.field(0).asVariant().toString();
    q.close();
    t.commit();
    return numero;
}
