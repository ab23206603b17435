// The trip list, the search and the lookups of the trips data module.
#include <QThread>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <tuple>
#include <vector>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "base/Excepciones.h"
#include "base/Reloj.h"
#include "db/KeyLookup.h"
#include "db/ReadPieces.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "trips/DModViajes.h"
#include "trips/ViajeMovimiento.h"

namespace {

// Incidents of the trip: all, unresolved, unresolved administrative ones (type class 2). The list
// reads them for a round of rows at once (rellenaLista); the lines' list keeps the subqueries.
#define INCIDENCIAS_VIAJE \
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I1 WHERE I1.EMPRESA = V.EMPRESA AND I1.VIAJEANO = V.ANO " \
    "   AND I1.VIAJECODIGO = V.CODIGO) AS INCIDENCIASCUENTA, " \
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I2 WHERE I2.EMPRESA = V.EMPRESA AND I2.VIAJEANO = V.ANO " \
    "   AND I2.VIAJECODIGO = V.CODIGO AND COALESCE(I2.RESUELTA, 0) = 0) AS INCIDENCIASPDTES, " \
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I3 JOIN TIPOINCIDENCIA TI ON TI.EMPRESA = I3.EMPRESA AND TI.CODIGO = I3.TIPO " \
    "   WHERE I3.EMPRESA = V.EMPRESA AND I3.VIAJEANO = V.ANO AND I3.VIAJECODIGO = V.CODIGO " \
    "   AND COALESCE(I3.RESUELTA, 0) = 0 AND TI.CLASE = 2) AS INCIDENCIASADMINPDTES "

// A trip with several carriers takes `lista` of its lines' (LINEASVIAJELISTA, read for those trips
// alone: joined on every trip, its wide row cost more than the rest of the statement), another
// trip `propio`.
#define VARIOS(lista, propio) \
    "CASE WHEN V.TRANSPORTISTASVARIOS = 1 THEN (SELECT LV." lista " FROM LINEASVIAJELISTA(V.EMPRESA, V.ANO, V.CODIGO, 1) LV) " \
    "ELSE " propio " END"

// Columns shared by the list and the search. Carriers, drivers, plates and vehicle types come
// from the lines when the trip has several carriers (VARIOS). What the list shows of each trip's lines, incidents, documents and groupages is read
// for a whole round of rows at once (rellenaLista) into the columns the statement leaves null.
// Names of the codes are look-up fields (configuraListas).
const char* const kColumnasLista =
    "SELECT V.EMPRESA, V.ANO, V.CODIGO, V.FECHA, V.FECHAESTIMADACARGA, V.FECHAESTIMADAENTREGA, "
    "CAST(V.FECHAESTIMADACARGA AS DATE) AS FECHACARGA, CAST(V.FECHAESTIMADACARGA AS TIME) AS HORACARGA, "
    "CAST(V.FECHAESTIMADAENTREGA AS DATE) AS FECHAENTREGA, CAST(V.FECHAESTIMADAENTREGA AS TIME) AS HORAENTREGA, V.MODO, V.MOVIMIENTOTIPO, "
    "V.ESTADO, V.DELEGACION, V.USUARIO, V.USUARIOCOMPARTIDO, V.CODCLIENTE, C.NOMBRE AS CLIENTENOMBRE, C.NIF AS CLIENTENIF, "
    "C.VIGILARRIESGO AS CLIENTEVIGILARRIESGO, C.RIESGOCONCEDIDO AS CLIENTERIESGOCONCEDIDO, C.RIESGOASEGURADO AS CLIENTERIESGOASEGURADO, "
    "V.CODTRANSPORTISTA, V.TRANSPORTISTASVARIOS, V.CONTENEDOR, V.ORDERCLIENTE, V.ORDER2CLIENTE, V.POBCARGA, V.POBDESCARGA, "
    "V.ORIGENPAISCODIGO, V.DESTINOPAISCODIGO, V.MERCANCIAPESO, V.BASEIMPONIBLE, V.TOTAL, V.COMISIONTRANSPORTISTA, "
    "V.COMISIONCONDUCTOR, V.FACTURAS, V.FACTURASRECIBIDAS, V.DOCUMENTACIONDEVUELTA, V.FECHADEVOLUCIONDOCUMENTACION, "
    "V.KMINICIO, V.KMFIN, V.PRECINTO, V.PRECINTOADMISION, V.VALENCIAPORTESTADO, V.VALENCIAPORTACKESTADO, V.IMPORTEGASTOS, "
    "V.IMPORTEGASTOSIMPUESTOS, V.IMPORTEINCIDENCIAS, V.IMPORTEINCIDENCIASTRANSPORTISTA, C.DESCUENTORAPPEL AS CLIDESCUENTORAPPEL, "
    "V.BOOKING, V.CALIDADTRANSPORTISTA, V.CODCONDUCTOR, V.HORASCONDUCTOR, V.REFERENCIACARGA, V.REFERENCIAINTERNA, V.PCSDOCNUM, V.KMVACIO, "
    "V.TOTALDIVISA, V.TOTALTRANSPORTISTADIVISA, V.DIETASIMPORTE, V.NAVIERA, V.IVATOTAL, "
    "V.ORIGENCODIGOPOSTAL, V.ORIGENPROVINCIA, V.DESTINOCODIGOPOSTAL, V.DESTINOPROVINCIA, "
    "V.ALBARANIMPRIMIDO, V.EDIDOCUMENTNUMBER, V.OELOCATORCODE, V.OALOCATORCODE, V.CLOSINGTIME, V.DIETASTIPO, "
    "V.KILOMETROS, V.CONTENEDORTIPO, V.PROCEDENCIA, V.INTERMEDIARIO, V.RUTA, V.CONTAINERPROVIDERREFERENCE, "
    "V.INCREMENTOESPECIAL1TIPO, V.INCREMENTOESPECIAL2TIPO, V.TRANSCONTACTO AS TRANSCONTACTOVIAJE, "
    "V.TRANSCONTACTOEMAIL AS TRANSCONTACTOEMAILVIAJE, "
    "CAST(SUBSTRING(V.MERCANCIADESCRIPCION FROM 1 FOR 250) AS VARCHAR(250)) AS MERCANCIADESCRIPCION, "
    "CAST(NULL AS BIGINT) AS NUMDOCUMENTOS, "
    "CAST(NULL AS NUMERIC(18,4)) AS PRECIOPRIMERALINEA, CAST(NULL AS VARCHAR(250)) AS UNIDADESPRIMERALINEA, "
    "CAST(NULL AS INTEGER) AS NUMLINEAS, CAST(NULL AS INTEGER) AS LINEASFACTURADAS, CAST(NULL AS INTEGER) AS LINEASNOFACTURADAS, "
    "CAST(NULL AS VARCHAR(250)) AS EMPRESASCARGA, CAST(NULL AS VARCHAR(250)) AS EMPRESASDESCARGA, "
    "CAST(NULL AS VARCHAR(1000)) AS GRUPAJES, "
    "CAST(NULL AS BIGINT) AS INCIDENCIASCUENTA, CAST(NULL AS BIGINT) AS INCIDENCIASPDTES, "
    "CAST(NULL AS BIGINT) AS INCIDENCIASADMINPDTES, "
    VARIOS("TRANSPORTISTAS", "T.NOMBRE") " AS TRANSPORTISTANOMBRE, "
    VARIOS("TRANSPORTISTASTELEFONO", "T.TELEFONO") " AS TRANSPORTISTATELEFONO, "
    VARIOS("TRANSPORTISTASNIF", "T.NIF") " AS TRANSPORTISTANIF, "
    VARIOS("CONDUCTORES", "TRIM(COALESCE(CO.NOMBRE, '') || ' ' || COALESCE(CO.APELLIDO1, '') || ' ' || COALESCE(CO.APELLIDO2, ''))")
    " AS CONDUCTORNOMBRE, "
    VARIOS("CONDUCTORESTELEFONO", "CO.TELEFONO") " AS CONDUCTORTELEFONO, "
    VARIOS("CONDUCTORESNIF", "CO.NIF") " AS CONDUCTORNIF, "
    VARIOS("CAMIONES", "COALESCE(V.VEHICULOMATRICULA, VE.MATRICULA)") " AS CAMION, "
    VARIOS("REMOLQUES", "COALESCE(V.REMOLQUEMATRICULA, RE.MATRICULA)") " AS REMOLQUEPLACA, "
    VARIOS("TIPOSVEHICULO", "V.VEHICULOTIPO") " AS VEHICULOTIPO "
    "FROM VIAJES V "
    "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = V.CODCLIENTE "
    "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA "
    "LEFT JOIN CONDUCTORES CO ON CO.EMPRESA = V.EMPRESA AND CO.CODIGO = V.CODCONDUCTOR "
    "LEFT JOIN VEHICULOS VE ON VE.EMPRESA = V.EMPRESA AND VE.CODIGO = V.VEHICULOADMISIONCODIGO "
    "LEFT JOIN VEHICULOS RE ON RE.EMPRESA = V.EMPRESA AND RE.CODIGO = V.REMOLQUE ";

// Every filter is inactive when its value is null. Each of the three dates passes as a calendar
// day between its bounds (a null bound is open), or null when its null flag is 1 or it has no
// lower bound.
#define FILTRO_FECHA(COL, P) \
    "AND ((V." COL " IS NOT NULL AND (CAST(:" P "DESDE AS DATE) IS NULL OR CAST(V." COL " AS DATE) >= :" P "DESDE) " \
    "      AND (CAST(:" P "HASTA AS DATE) IS NULL OR CAST(V." COL " AS DATE) <= :" P "HASTA)) " \
    "     OR (V." COL " IS NULL AND (CAST(:" P "NULA AS INTEGER) = 1 OR CAST(:" P "DESDE AS DATE) IS NULL))) "
#define FILTRO_TEXTO(COL, P) \
    "AND (COALESCE(CAST(:" P " AS VARCHAR(250)), '') = '' OR UPPER(V." COL ") CONTAINING UPPER(CAST(:" P " AS VARCHAR(250)))) "

// The list's conditions after the company, each with the parameters that switch it on: it
// lets every row through when all of them are null (or 0 where `ceroApaga`).
struct CondicionLista {
    // Begins with AND and ends in a blank, because the pieces are strung together as they are
    // right after kEmpresaLista.
    const char* sql;
    // SentenciaPieLista keeps the condition as soon as one of these has a value. The null flags of
    // the dates are not listed: with both bounds null the condition already passes dated and
    // undated rows alike, whatever the flag says, so a flag alone switches nothing on.
    std::initializer_list<const char*> parametros;
    // True where the SQL itself treats 0 as no filter, through COALESCE(..., 0) = 0; it must
    // follow the text of the condition, or the footer statement and the list would select
    // different trips.
    bool ceroApaga = false;
};
// The year entry has to stay equal, character for character, to kAnoOpcional: conFiltroAno
// searches the statement for that text and SentenciaPieLista compares it with strcmp. If the two
// drift apart nothing fails, but a given year no longer becomes the plain equality. A parameter
// added here must also be set in aplicaFiltro or aplicaVisibilidad.
const CondicionLista kCondiciones[] = {
    // "+ 0": the lists are read along the descending (company, year, number) index, never sorted.
    {"AND (CAST(:ANO AS INTEGER) IS NULL OR V.ANO + 0 = :ANO) ", {"ANO"}},
    {FILTRO_FECHA("FECHA", "FECHA"), {"FECHADESDE", "FECHAHASTA"}},
    {FILTRO_FECHA("FECHAESTIMADACARGA", "FECHACARGA"), {"FECHACARGADESDE", "FECHACARGAHASTA"}},
    {FILTRO_FECHA("FECHAESTIMADAENTREGA", "FECHAENTREGA"), {"FECHAENTREGADESDE", "FECHAENTREGAHASTA"}},
    {"AND (COALESCE(CAST(:USUARIO AS INTEGER), 0) = 0 OR V.USUARIO = :USUARIO OR V.USUARIOCOMPARTIDO = :USUARIO) ", {"USUARIO"}, true},
    {"AND (COALESCE(CAST(:DELEGACION AS INTEGER), 0) = 0 OR V.DELEGACION = :DELEGACION) ", {"DELEGACION"}, true},
    {"AND (CAST(:CLIENTE AS INTEGER) IS NULL OR V.CODCLIENTE = :CLIENTE) ", {"CLIENTE"}},
    {"AND (CAST(:TRANSPORTISTA AS INTEGER) IS NULL OR V.CODTRANSPORTISTA = :TRANSPORTISTA "
     "     OR (V.TRANSPORTISTASVARIOS = 1 AND EXISTS (SELECT 1 FROM VIAJESLINEAS L5 WHERE L5.EMPRESA = V.EMPRESA "
     "         AND L5.ANO = V.ANO AND L5.CODVIAJE = V.CODIGO AND L5.TRANSPORTISTA = :TRANSPORTISTA))) ",
     {"TRANSPORTISTA"}},
    {FILTRO_TEXTO("POBCARGA", "POBCARGA"), {"POBCARGA"}},
    {FILTRO_TEXTO("POBDESCARGA", "POBDESCARGA"), {"POBDESCARGA"}},
    {FILTRO_TEXTO("ORIGENPAISCODIGO", "ORIGENPAIS"), {"ORIGENPAIS"}},
    {FILTRO_TEXTO("ORIGENCODIGOPOSTAL", "ORIGENCP"), {"ORIGENCP"}},
    {FILTRO_TEXTO("ORIGENPROVINCIA", "ORIGENPROVINCIA"), {"ORIGENPROVINCIA"}},
    {FILTRO_TEXTO("DESTINOPAISCODIGO", "DESTINOPAIS"), {"DESTINOPAIS"}},
    {FILTRO_TEXTO("DESTINOCODIGOPOSTAL", "DESTINOCP"), {"DESTINOCP"}},
    {FILTRO_TEXTO("DESTINOPROVINCIA", "DESTINOPROVINCIA"), {"DESTINOPROVINCIA"}},
    // The states left out, as ",3,7,".
    {"AND (CAST(:ESTADOSOCULTOS AS VARCHAR(2000)) IS NULL OR V.ESTADO IS NULL "
     "     OR POSITION(',' || V.ESTADO || ',' IN CAST(:ESTADOSOCULTOS AS VARCHAR(2000))) = 0) ",
     {"ESTADOSOCULTOS"}},
};

// Holds the WHERE of the list, the lines' list and the footer statement, so whatever follows it
// can start with AND.
const QLatin1String kEmpresaLista("WHERE V.EMPRESA = :EMPRESA ");

// Every condition: one statement for any filter.
QString filtrosLista()
{
    // Both grid_ and gridLineas_ take this text; that works because the conditions name trip
    // columns through the alias V, which both statements give to VIAJES.
    QString sql = kEmpresaLista;
    for (const CondicionLista& c : kCondiciones) sql += QLatin1String(c.sql);
    return sql;
}

// The year: with one given, an equality that bounds the read along the descending (company,
// year, number) index, so a year's first screen never walks the other years' trips; without
// one, the form that keeps the read in index order over every year.
const QLatin1String kAnoOpcional("AND (CAST(:ANO AS INTEGER) IS NULL OR V.ANO + 0 = :ANO) ");
// This text does not occur inside kAnoOpcional nor the other way round, so swapping one for the
// other cannot hit half of a condition.
const QLatin1String kAnoDado("AND V.ANO = :ANO ");

// Swaps the year condition inside a finished statement, in either direction. Asking for the form
// already present changes nothing, and a statement holding neither text comes back as it was.
QString conFiltroAno(QString sql, bool ano)
{
    // Both directions are needed because the same record set is filtered again and again: a filter
    // for 2024 leaves the equality in its statement, and a later filter without a year has to
    // bring the optional form back, or V.ANO = null would return no rows.
    return ano ? sql.replace(kAnoOpcional, kAnoDado) : sql.replace(kAnoDado, kAnoOpcional);
}

// Turns the filter's "nothing chosen", 0, into a null parameter, which is what switches the year,
// customer and carrier conditions off. Code 0 can therefore not be filtered for.
QVariant entero(int v)
{
    return v == 0 ? QVariant() : QVariant(v);
}

// An invalid date becomes null, which FILTRO_FECHA reads as an open bound.
QVariant fecha(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// Blank text becomes null and other text loses its outer blanks, so " Vigo " filters as "Vigo".
// Busca does not go through here for its text criteria, where outer blanks count.
QVariant texto(const QString& t)
{
    // Tests the trimmed text, so a field holding blanks alone leaves its filter off.
    return t.trimmed().isEmpty() ? QVariant() : QVariant(t.trimmed());
}

// One row per trip line with its trip's list columns.
const char* const kColumnasLineas =
    "SELECT V.EMPRESA, V.ANO, V.CODIGO, L.NUMEROLINEA, V.FECHA, V.FECHAESTIMADACARGA, V.MOVIMIENTOTIPO, V.ESTADO, "
    "V.DELEGACION, V.USUARIO, V.CODCLIENTE, C.NOMBRE AS CLIENTENOMBRE, V.CONTENEDOR, V.ORDERCLIENTE, "
    "V.DESTINOPAISCODIGO, P.NOMBRE AS DESTINOPAISNOMBRE, "
    "COALESCE(L.TRANSPORTISTA, V.CODTRANSPORTISTA) AS TRANSPORTISTA, T.NOMBRE AS TRANSPORTISTANOMBRE, "
    "L.TIPOCARGA, L.NOMBREEMPCARGADESCARGA, L.LOCALIDADEMPCARGADESCARGA, L.FECHAESTIMADA, L.TIPOTARIFA, L.KILOMETROS, "
    "L.IMPORTE, L.TOTALIMPORTE, L.TOTALTRANSPORTISTA, L.TOTALCONDUCTOR, L.FACTURAANO, L.FACTURASERIE, L.FACTURANUMERO, "
    "L.KMINICIO AS LINKMINICIO, L.KMFIN AS LINKMFIN, V.MODO, V.FECHAESTIMADAENTREGA, V.USUARIOCOMPARTIDO, "
    "V.KMINICIO, V.KMFIN, V.PRECINTO, V.PRECINTOADMISION, V.VALENCIAPORTESTADO, V.IMPORTEGASTOS, V.IMPORTEGASTOSIMPUESTOS, "
    "V.BASEIMPONIBLE, V.COMISIONTRANSPORTISTA, V.COMISIONCONDUCTOR, V.IMPORTEINCIDENCIAS, V.IMPORTEINCIDENCIASTRANSPORTISTA, "
    "C.DESCUENTORAPPEL AS CLIDESCUENTORAPPEL, V.TOTAL, V.POBCARGA, V.POBDESCARGA, L.ORDENDELCLIENTE, L.CONCEPTO, "
    "(SELECT COUNT(*) FROM VIAJESLINEAS L4 WHERE L4.EMPRESA = V.EMPRESA AND L4.ANO = V.ANO AND L4.CODVIAJE = V.CODIGO "
    "   AND L4.FACTURANUMERO IS NOT NULL) AS LINEASFACTURADAS, "
    "(SELECT COUNT(*) FROM VIAJESLINEAS L6 WHERE L6.EMPRESA = V.EMPRESA AND L6.ANO = V.ANO AND L6.CODVIAJE = V.CODIGO "
    "   AND L6.FACTURANUMERO IS NULL) AS LINEASNOFACTURADAS, "
    INCIDENCIAS_VIAJE " "
    "FROM VIAJESLINEAS L "
    "JOIN VIAJES V ON V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE "
    "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = V.CODCLIENTE "
    "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = COALESCE(L.TRANSPORTISTA, V.CODTRANSPORTISTA) "
    "LEFT JOIN PAISES P ON P.CODIGO = V.DESTINOPAISCODIGO ";


// The search statement: the list's columns (the plates and carriers of a trip with several
// carriers among them), the condition of the criterion (only with a value; always for the dates)
// and the year. Every value is a parameter; texts are compared without wildcards, ignoring case.
QString sqlBusqueda(TCriterioBusquedaViaje criterio, bool conValor)
{
    using C = TCriterioBusquedaViaje;
    // A copy of the list's columns, since one criterion rewrites its start and its FROM below.
    QString columnas = QString::fromLatin1(kColumnasLista);
    if (criterio == C::RefCarga) {
        // Once per line (a trip without lines once), as the criterion matches lines.
        columnas.replace(QStringLiteral("SELECT V.EMPRESA,"), QStringLiteral("SELECT LC.NUMEROLINEA AS LINEAREFCARGA, LC.ORDENDELCLIENTE, V.EMPRESA,"));
        // Both replacements search for the literal text of kColumnasLista, final blank included.
        // If that text is changed there, the replacement finds nothing and the alias LC used by
        // the condition and the ORDER BY is unknown to the engine. The LEFT JOIN is what keeps
        // trips without lines when no value is given.
        columnas.replace(QStringLiteral("FROM VIAJES V "),
                         QStringLiteral("FROM VIAJES V LEFT JOIN VIAJESLINEAS LC ON LC.EMPRESA = V.EMPRESA AND LC.ANO = V.ANO "
                                        "AND LC.CODVIAJE = V.CODIGO "));
    }
    // The user and delegation conditions treat null and 0 as no restriction, as the list does;
    // aplicaVisibilidad sets their parameters before the search opens. The year keeps its optional
    // form here, as conFiltroAno is not applied to the search.
    QString sql = columnas + QStringLiteral(
        "WHERE V.EMPRESA = :EMPRESA AND (CAST(:ANO AS INTEGER) IS NULL OR V.ANO = :ANO) "
        "AND (CAST(:USUARIO AS INTEGER) IS NULL OR CAST(:USUARIO AS INTEGER) = 0 OR V.USUARIO = :USUARIO OR V.USUARIOCOMPARTIDO = :USUARIO) "
        "AND (CAST(:DELEGACION AS INTEGER) IS NULL OR CAST(:DELEGACION AS INTEGER) = 0 OR V.DELEGACION = :DELEGACION) ");
    // The cast gives the parameter a text type of its own; without it the engine would have to
    // derive one from the column it is compared with.
    const QString t = QStringLiteral("UPPER(CAST(:VALOR AS VARCHAR(250)))");
    // CONTAINING looks for the text anywhere in the column, and % or _ in it are plain characters.
    // The lambda holds t by reference, so it must not outlive this function.
    const auto contiene = [&t](const QString& columna) { return QStringLiteral("UPPER(%1) CONTAINING %2").arg(columna, t); };
    // Filled for every criterion, but added to the statement only when conValor is true.
    QString condicion;
    switch (criterio) {
    case C::Booking: condicion = contiene(QStringLiteral("V.BOOKING")); break;
    // The code criteria compare whole numbers: the value bound must be a number, which Busca
    // ensures by taking it from an integer.
    case C::Cliente: condicion = QStringLiteral("V.CODCLIENTE = CAST(:VALOR AS INTEGER)"); break;
    case C::Codigo: condicion = QStringLiteral("V.CODIGO = CAST(:VALOR AS INTEGER)"); break;
    case C::Conductor: condicion = QStringLiteral("V.CODCONDUCTOR = CAST(:VALOR AS INTEGER)"); break;
    case C::Contenedor: condicion = contiene(QStringLiteral("V.CONTENEDOR")); break;
    case C::FechaCarga:
        // Compares calendar days, so a load at 23:30 on the last day is still found. Unlike in the
        // list's filter, a null bound is not open here: BETWEEN with a null does not come out
        // true, and the search returns no rows.
        condicion = QStringLiteral("CAST(V.FECHAESTIMADACARGA AS DATE) BETWEEN CAST(:DESDE AS DATE) AND CAST(:HASTA AS DATE)");
        break;
    case C::FechaEntrega:
        condicion = QStringLiteral("CAST(V.FECHAESTIMADAENTREGA AS DATE) BETWEEN CAST(:DESDE AS DATE) AND CAST(:HASTA AS DATE)");
        break;
    case C::Matricula:
        // Looks in the vehicle's record and in the plate written on the trip. The CAMION column
        // shows the written plate first, so a row can match through a registered plate that the
        // column does not show.
        condicion = QStringLiteral("(%1 OR %2)").arg(contiene(QStringLiteral("VE.MATRICULA")), contiene(QStringLiteral("V.VEHICULOMATRICULA")));
        break;
    case C::PoblacionCarga: condicion = contiene(QStringLiteral("V.POBCARGA")); break;
    case C::PoblacionDescarga: condicion = contiene(QStringLiteral("V.POBDESCARGA")); break;
    case C::Precintos:
        condicion = QStringLiteral("(%1 OR %2)").arg(contiene(QStringLiteral("V.PRECINTO")), contiene(QStringLiteral("V.PRECINTOADMISION")));
        break;
    // Tests the joined line and not the trip: a trip with three lines, two of them matching, gives
    // two rows, and rellenaLista has to cope with the repeated trip.
    case C::RefCarga: condicion = contiene(QStringLiteral("LC.ORDENDELCLIENTE")); break;
    case C::RefClienteFacturacion:
        condicion = QStringLiteral("(%1 OR %2)").arg(contiene(QStringLiteral("V.ORDERCLIENTE")), contiene(QStringLiteral("V.ORDER2CLIENTE")));
        break;
    case C::Remolque:
        // Same pair as for the vehicle: the trailer's record, joined as RE, and the plate written
        // on the trip.
        condicion = QStringLiteral("(%1 OR %2)").arg(contiene(QStringLiteral("RE.MATRICULA")), contiene(QStringLiteral("V.REMOLQUEMATRICULA")));
        break;
    // Matches the carrier of the trip itself, while the list's carrier filter also finds trips
    // with several carriers through their lines.
    case C::Transportista: condicion = QStringLiteral("V.CODTRANSPORTISTA = CAST(:VALOR AS INTEGER)"); break;
    }
    // Without a value the statement carries no :VALOR, :DESDE or :HASTA, so Busca must not set
    // them then.
    if (conValor) sql += QStringLiteral("AND ") + condicion + QLatin1Char(' ');
    // The line number closes the order for the load reference, which keeps the rows of one trip
    // together and in line order.
    return sql + (criterio == C::RefCarga ? QStringLiteral("ORDER BY V.ANO, V.CODIGO, LC.NUMEROLINEA")
                                          : QStringLiteral("ORDER BY V.EMPRESA, V.ANO, V.CODIGO"));
}

// The names behind the codes of the trip list and the search, each read once per distinct code
// while a list is read (db::KeyLookup): the catalogues by their code, the customer and the carrier
// with what the list shows of them.
struct FuenteNombres {
    // The name under which configuraListas stores the look-up in nombresLista_;
    // CampoNombre::nombres refers to it.
    const char* clave;
    // :CLAVE stands for the code looked up. The marks %1 and %2 are filled in by configuraListas
    // with the full-name expressions of the customer's and the carrier's contact; its parametro
    // function answers the company parameters.
    const char* sql;
};
// States, countries and users are read without a company; the customer uses :CLIENTESEMPRESA,
// because customers may be kept under another company than the trips. Each statement has to return
// the columns that kCamposNombre names for it.
const FuenteNombres kNombresLista[] = {
    {"ESTADOS", "SELECT NOMBRE FROM TRANSPESTADO WHERE CODIGO = :CLAVE"},
    {"RUTAS", "SELECT NOMBRE FROM RUTA WHERE EMPRESA = :EMPRESA AND CODIGO = :CLAVE"},
    {"NAVIERAS", "SELECT NOMBRE FROM NAVIERAS WHERE EMPRESA = :EMPRESA AND CODIGO = :CLAVE"},
    {"DELEGACIONES", "SELECT DELEGACIONESNOMBRE AS NOMBRE FROM DELEGACIONES WHERE EMPRESA = :EMPRESA AND CODIGO = :CLAVE"},
    {"INTERMEDIARIOS", "SELECT NOMBRE FROM INTERMEDIARIOS WHERE EMPRESA = :EMPRESA AND CODIGO = :CLAVE"},
    {"TIPOSCONTENEDOR", "SELECT NOMBRE FROM TIPOCONTENEDORES WHERE EMPRESA = :EMPRESA AND CODIGO = :CLAVE"},
    {"TIPOSINCREMENTO", "SELECT NOMBRE FROM TIPOINCREMENTODESCUENTO WHERE EMPRESA = :EMPRESA AND CODIGO = :CLAVE"},
    {"PAISES", "SELECT NOMBRE FROM PAISES WHERE CODIGO = :CLAVE"},
    {"USUARIOS", "SELECT FULLNAME AS NOMBRE FROM SEGURIDADUSERS WHERE USERID = :CLAVE"},
    // The customer's name, first 2048 characters of its transport warning and remarks, country,
    // main contact and users.
    {"CLIENTES",
     "SELECT C.NOMBRE, CAST(SUBSTRING(C.AVISOTRANSTEXTO FROM 1 FOR 2048) AS VARCHAR(2048)) AS AVISOTRANSPORTE, "
     "CAST(SUBSTRING(C.OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)) AS OBSERVACIONES, "
     "CAST(SUBSTRING(C.OBSERVACIONESADMIN FROM 1 FOR 2048) AS VARCHAR(2048)) AS OBSERVACIONESADMIN, "
     "COALESCE(P.NOMBRE, C.PAIS) AS PAISNOMBRE, CAST(%1 AS VARCHAR(910)) AS CONTACTO, CC.TELEFONO AS CONTACTOTELEFONO, "
     "CC.EMAIL AS CONTACTOEMAIL, U1.FULLNAME AS USUARIONOMBRE, U2.FULLNAME AS USUARIOCOMPARTIDONOMBRE FROM CLIENTES C "
     "LEFT JOIN PAISES P ON P.CODIGO = C.PAISCODIGO "
     "LEFT JOIN CONTACTOS CC ON CC.EMPRESA = C.EMPRESA AND CC.CODIGO = C.CODIGO AND CC.NUMCONTACTO = C.CONTACTOPRINCIPAL "
     "LEFT JOIN SEGURIDADUSERS U1 ON U1.USERID = C.USUARIO LEFT JOIN SEGURIDADUSERS U2 ON U2.USERID = C.USUARIOCOMPARTIDO "
     "WHERE C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = :CLAVE"},
    // The carrier's remarks (first 2048 characters) and main contact.
    {"TRANSPORTISTAS",
     "SELECT CAST(SUBSTRING(T.OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)) AS OBSERVACIONES, "
     "CAST(%2 AS VARCHAR(910)) AS CONTACTO, TC.EMAIL AS CONTACTOEMAIL FROM TRANSPORTISTAS T "
     "LEFT JOIN TRANSPORTISTASCONTACTOS TC ON TC.EMPRESA = T.EMPRESA AND TC.TRANSPORTISTA = T.CODIGO AND TC.CODIGO = T.CONTACTOPRINCIPAL "
     "WHERE T.EMPRESA = :EMPRESA AND T.CODIGO = :CLAVE"},
};

// Look-up fields: the field, the code it looks up, the look-up, its column, size and title.
struct CampoNombre {
    // Three names that must agree with other tables: codigo is a column of kColumnasLista, nombres
    // a clave of kNombresLista, and columna a column returned by that source. A nombres that is
    // not there would hand a null look-up to addLookupField.
    const char *campo, *codigo, *nombres, *columna;
    // Kept in step with the SQL where the source cuts its text: 2048 for the remarks and warnings,
    // 910 for a contact's full name.
    int largo;
    // Read as UTF-8 because of the accents, while the other names in the row are plain ASCII and
    // are read as Latin-1.
    const char* titulo;
};
// Several fields may share one source and one code: the fields on CODCLIENTE all take a different
// column of the same customer row. PROCEDENCIA is looked up among the customers too, so its code
// is a customer code.
const CampoNombre kCamposNombre[] = {
    {"ESTADONOMBRE", "ESTADO", "ESTADOS", "NOMBRE", 50, "Nombre estado"},
    {"RUTANOMBRE", "RUTA", "RUTAS", "NOMBRE", 250, "Nombre ruta"},
    {"NAVIERANOMBRE", "NAVIERA", "NAVIERAS", "NOMBRE", 250, "Naviera"},
    {"DELEGACIONNOMBRE", "DELEGACION", "DELEGACIONES", "NOMBRE", 250, "Delegación"},
    {"PROCEDENCIANOMBRE", "PROCEDENCIA", "CLIENTES", "NOMBRE", 250, "Procedencia"},
    {"INTERMEDIARIONOMBRE", "INTERMEDIARIO", "INTERMEDIARIOS", "NOMBRE", 250, "Intermediario"},
    {"CONTENEDORTIPONOMBRE", "CONTENEDORTIPO", "TIPOSCONTENEDOR", "NOMBRE", 100, "Tipo de contenedor"},
    {"ORIGENPAISNOMBRE", "ORIGENPAISCODIGO", "PAISES", "NOMBRE", 250, "País carga"},
    {"DESTINOPAISNOMBRE", "DESTINOPAISCODIGO", "PAISES", "NOMBRE", 250, "País descarga"},
    {"USUARIONOMBRE", "USUARIO", "USUARIOS", "NOMBRE", 250, "Usuario"},
    {"USUARIOCOMPARTIDONOMBRE", "USUARIOCOMPARTIDO", "USUARIOS", "NOMBRE", 250, "Usuario compartido"},
    {"INCREMENTOESPECIAL1TIPONOMBRE", "INCREMENTOESPECIAL1TIPO", "TIPOSINCREMENTO", "NOMBRE", 250, "Incremento especial 1"},
    {"INCREMENTOESPECIAL2TIPONOMBRE", "INCREMENTOESPECIAL2TIPO", "TIPOSINCREMENTO", "NOMBRE", 250, "Incremento especial 2"},
    {"CLIENTEAVISOTRANSPORTE", "CODCLIENTE", "CLIENTES", "AVISOTRANSPORTE", 2048, "Aviso de transporte del cliente"},
    {"CLIENTEOBSERVACIONES", "CODCLIENTE", "CLIENTES", "OBSERVACIONES", 2048, "Observaciones del cliente"},
    {"CLIENTEOBSERVACIONESADMIN", "CODCLIENTE", "CLIENTES", "OBSERVACIONESADMIN", 2048, "Observaciones de administración del cliente"},
    {"CLIENTEPAISNOMBRE", "CODCLIENTE", "CLIENTES", "PAISNOMBRE", 250, "País del cliente"},
    {"CLIENTECONTACTO", "CODCLIENTE", "CLIENTES", "CONTACTO", 910, "Contacto del cliente"},
    {"CLIENTECONTACTOTELEFONO", "CODCLIENTE", "CLIENTES", "CONTACTOTELEFONO", 35, "Teléfono del contacto del cliente"},
    {"CLIENTECONTACTOEMAIL", "CODCLIENTE", "CLIENTES", "CONTACTOEMAIL", 250, "E-mail del contacto del cliente"},
    {"CLIENTEUSUARIONOMBRE", "CODCLIENTE", "CLIENTES", "USUARIONOMBRE", 250, "Usuario del cliente"},
    {"CLIENTEUSUARIOCOMPARTIDONOMBRE", "CODCLIENTE", "CLIENTES", "USUARIOCOMPARTIDONOMBRE", 250, "Usuario compartido del cliente"},
    {"TRANSPORTISTAOBSERVACIONES", "CODTRANSPORTISTA", "TRANSPORTISTAS", "OBSERVACIONES", 2048, "Observaciones del transportista"},
};

// ---- what the list reads for a round of rows at once

struct ClaveViaje {
    // A code alone does not identify a trip, as numbers repeat between years and companies; the
    // three together are the key used to match what is read with the rows.
    int empresa = 0, ano = 0, codigo = 0;
    bool operator==(const ClaveViaje& o) const { return empresa == o.empresa && ano == o.ano && codigo == o.codigo; }
};
// Must cover the same three members as operator==, since equal keys have to give equal hashes for
// QHash to find them.
size_t qHash(const ClaveViaje& c, size_t seed = 0) { return qHashMulti(seed, c.empresa, c.ano, c.codigo); }

// A run of trip codes of one company and year, read as one range of each table's key.
struct TramoViajes {
    // Both ends are included. A run may span codes that are not among the rows; porTramo throws
    // away what it reads for those.
    int empresa, ano, desde, hasta;
};

// Codes further apart than this start a new range: a filtered list reads no long gaps.
constexpr int kHuecoTramo = 64;

// The first `n` characters of `t` (as the engine counts them: code points).
QString primeros(const QString& t, int n)
{
    // Index in UTF-16 units, while c counts characters; they part as soon as a surrogate pair
    // appears.
    qsizetype i = 0;
    // A surrogate pair moves two units and counts once, so the cut never splits one. For a letter,
    // an emoji and a letter with n = 2, i goes 0, 1, 3 and the first three units are kept. A high
    // surrogate at the very end counts as one unit.
    for (int c = 0; c < n && i < t.size(); ++c) i += t[i].isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
    return t.left(i);
}

qsizetype caracteres(const QString& t)
{
    // Counts the way primeros does; the limit in Nombres relies on both agreeing.
    qsizetype n = 0;
    // n grows once per round, while i takes an extra step over the second half of a pair: four
    // units holding one pair give 3.
    for (qsizetype i = 0; i < t.size(); ++i, ++n)
        if (t[i].isHighSurrogate() && i + 1 < t.size()) ++i;
    return n;
}

// The names of a trip's lines joined as the list shows them: ", " between them, the first 250
// characters; null when none (names stop being added once 252 characters are held, as before).
struct Nombres {
    // Each name is stored with ", " in front, the first one included, so the text starts with two
    // characters that valor drops.
    QString texto;
    // Takes the names in the order in which the lines are read; a repeated name is added again.
    void agrega(const QVariant& nombre)
    {
        // 252 is the 250 shown plus the leading ", ". From there on a further name could not
        // change the result. The test comes before the addition, so the text may run over: 240
        // held plus a name of 30 gives 272, and the next name is left out.
        if (!nombre.isNull() && caracteres(texto) < 252) texto += QStringLiteral(", ") + nombre.toString();
    }
    // Can be called at any moment, as it leaves the stored text alone.
    QVariant valor() const
    {
        // mid(2) of an empty text is empty, so a trip without names needs no case of its own.
        const QString t = primeros(texto.mid(2), 250);
        // Null and not an empty text, so the column looks the same as when the engine finds no
        // name.
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
};

// What one trip of the list holds of its lines, incidents, documents and groupages.
struct DatosViaje {
    // Start at zero, so a trip for which no statement returns a row shows 0 and not null in its
    // count columns.
    qint64 lineas = 0, facturadas = 0, incidencias = 0, pendientes = 0, adminPendientes = 0, documentos = 0;
    // Taken from the trip's first line; they stay null for a trip without lines.
    QVariant precio, unidades;
    Nombres carga, descarga;
    // The set also removes duplicates: a groupage named by two lines and a stop is shown once.
    std::set<std::pair<qint64, int>> grupajes;  // (year, or below every year when none; number)
};

// Sorts before any real year, which puts the groupages without a year first in the set.
constexpr qint64 kSinAno = std::numeric_limits<qint64>::min();

// Common entry for the groupages of lines, stops, pickup and delivery, which all end in the same
// set.
void agregaGrupaje(DatosViaje& d, const QVariant& ano, const QVariant& codigo)
{
    // The number decides: a year without a number is not a groupage.
    if (codigo.isNull()) return;
    d.grupajes.insert({ano.isNull() ? kSinAno : ano.toLongLong(), codigo.toInt()});
}

// The groupages as the list shows them, in order of year (none first) and number: the bare number
// within the trip's year, "year-number" else ("0-number" without a year).
QVariant textoGrupajes(const DatosViaje& d, int anoViaje)
{
    // Null for a trip without groupages, not an empty text.
    if (d.grupajes.empty()) return QVariant();
    QStringList partes;
    // For a trip of 2024 holding (none, 7), (2023, 12) and (2024, 5) the text is "0-7, 2023-12,
    // 5". The comparison is with the year of the trip, so the same groupage can read differently
    // in two rows.
    for (const auto& [ano, codigo] : d.grupajes)
        partes << (ano == anoViaje ? QString::number(codigo)
                                   : QStringLiteral("%1-%2").arg(ano == kSinAno ? 0 : ano).arg(codigo));
    return partes.join(QStringLiteral(", "));
}

// rellenaLista reads these columns by position: 0 is the trip's code, 3 the invoice number, 4 the
// kind of line, 5 and 6 the two company names, 7 and 8 the groupage. A new column belongs at the
// end. The ORDER BY decides which line gives the price and the units, and the order of the names.
// NULLIF turns blank names into null, so they add no empty entry.
const char* const kLineasTramo =
    "SELECT L.CODVIAJE, L.IMPORTE, L.TIPOUNIDADES, L.FACTURANUMERO, UPPER(TRIM(L.TIPOCARGA)), "
    "NULLIF(TRIM(L.NOMBREEMPCARGADESCARGA), ''), NULLIF(TRIM(L.NOMBREEMPDESCARGA), ''), L.GRUPAJEANO, L.GRUPAJECODIGO "
    "FROM VIAJESLINEAS L WHERE L.EMPRESA = :EMPRESA AND L.ANO = :ANO AND L.CODVIAJE BETWEEN :DESDE AND :HASTA "
    "ORDER BY L.EMPRESA, L.ANO, L.CODVIAJE, L.ORDEN, L.NUMEROLINEA";
// Stops without a groupage number are left out by the statement, so fewer rows travel;
// agregaGrupaje would skip them anyway.
const char* const kParadasTramo =
    "SELECT P.VIAJECODIGO, P.GRUPAJEANO, P.GRUPAJECODIGO FROM VIAJESPARADAS P WHERE P.EMPRESA = :EMPRESA "
    "AND P.VIAJEANO = :ANO AND P.VIAJECODIGO BETWEEN :DESDE AND :HASTA AND P.GRUPAJECODIGO IS NOT NULL";
// A trip comes back when either of its two groupages is set, so one pair of columns may still be
// null.
const char* const kRecogidaEntregaTramo =
    "SELECT V.CODIGO, V.RECOGIDAGRUPAJEANO, V.RECOGIDAGRUPAJECODIGO, V.ENTREGAGRUPAJEANO, V.ENTREGAGRUPAJECODIGO "
    "FROM VIAJES V WHERE V.EMPRESA = :EMPRESA AND V.ANO = :ANO AND V.CODIGO BETWEEN :DESDE AND :HASTA "
    "AND (V.RECOGIDAGRUPAJECODIGO IS NOT NULL OR V.ENTREGAGRUPAJECODIGO IS NOT NULL)";
// The LEFT JOIN keeps incidents whose type is not in the catalogue: they count as incidents, and
// as unresolved ones when they are, but with a null class they are not administrative.
const char* const kIncidenciasTramo =
    "SELECT I.VIAJECODIGO, COALESCE(I.RESUELTA, 0), TI.CLASE FROM VIAJESINCIDENCIAS I "
    "LEFT JOIN TIPOINCIDENCIA TI ON TI.EMPRESA = I.EMPRESA AND TI.CODIGO = I.TIPO "
    "WHERE I.EMPRESA = :EMPRESA AND I.VIAJEANO = :ANO AND I.VIAJECODIGO BETWEEN :DESDE AND :HASTA";
// Documents are keyed by text: those of the trips of a year.
const char* const kDocumentosAno =
    "SELECT DO.ORIGENID3 FROM DOCUMENTOS DO WHERE DO.EMPRESA = :EMPRESA AND DO.ORIGENTABLA = 'viajes' "
    "AND DO.ORIGENID1 = CAST(:EMPRESATEXTO AS VARCHAR(31)) AND DO.ORIGENID2 = CAST(:ANOTEXTO AS VARCHAR(31))";

// Reads what the trip list shows of the lines, incidents, documents and groupages of rows first
// to last of `r`, a few statements over ranges of their keys instead of subqueries a row, and
// sets them as read. Lines come in their order (order, then number) along IDX_VIAJESLINEAS_ORDEN.
void rellenaLista(db::ReadRound& r, int first, int last)
{
    // The extra statements run in the transaction that read the rows.
    db::Transaction* t = r.readTransaction();
    const int fEmpresa = r.fieldIndex(QStringLiteral("EMPRESA")), fAno = r.fieldIndex(QStringLiteral("ANO")),
              fCodigo = r.fieldIndex(QStringLiteral("CODIGO"));
    // Without a transaction or one of the three key columns nothing can be matched; the function
    // leaves and the columns stay null, as the statement gave them.
    if (!t || fEmpresa < 0 || fAno < 0 || fCodigo < 0) return;
    QHash<ClaveViaje, DatosViaje> datos;
    datos.reserve(last - first + 1);
    std::vector<ClaveViaje> claves;
    claves.reserve(size_t(last - first + 1));
    for (int i = first; i <= last; ++i) {
        // The same expression builds the key again in the last loop; both must read the same three
        // fields.
        const ClaveViaje k{r.valueAt(i, fEmpresa).toInt(), r.valueAt(i, fAno).toInt(), r.valueAt(i, fCodigo).toInt()};
        // A trip may come several times in one round, as in the search by load reference; claves
        // must take it once, and the test has to come before the insert.
        if (!datos.contains(k)) claves.push_back(k);
        // Replacing an entry for a repeated trip loses nothing, since no statement has filled it
        // yet.
        datos.insert(k, DatosViaje());
    }
    // The loop below compares a trip with the last run alone, so it needs the trips in ascending
    // order, while the list delivers them descending.
    std::sort(claves.begin(), claves.end(), [](const ClaveViaje& a, const ClaveViaje& b) {
        return std::tie(a.empresa, a.ano, a.codigo) < std::tie(b.empresa, b.ano, b.codigo);
    });
    QList<TramoViajes> tramos;
    for (const ClaveViaje& k : claves) {
        // Codes 10, 12, 70 and 200 of one year give the runs 10 to 70 and 200 to 200: 70 - 12 = 58
        // is within the 64 of kHuecoTramo, 200 - 70 = 130 is not. A change of company or year
        // starts a run too. The difference is taken in 64 bits so that two distant codes cannot
        // overflow it.
        if (!tramos.isEmpty() && tramos.last().empresa == k.empresa && tramos.last().ano == k.ano
            && qint64(k.codigo) - tramos.last().hasta <= kHuecoTramo)
            tramos.last().hasta = k.codigo;
        else
            tramos.append({k.empresa, k.ano, k.codigo, k.codigo});
    }
    // Runs one statement over each run and passes each row of a known trip to toma. The statement
    // must take EMPRESA, ANO, DESDE and HASTA and give the trip's code as its first column.
    const auto porTramo = [&](const char* sql, const std::function<void(const db::Query&, DatosViaje&)>& toma) {
        // One query object serves all the runs; just the values bound change.
        db::Query q(*t, QString::fromLatin1(sql));
        for (const TramoViajes& tr : tramos) {
            q.bind(QStringLiteral("EMPRESA"), tr.empresa).bind(QStringLiteral("ANO"), tr.ano);
            q.bind(QStringLiteral("DESDE"), tr.desde).bind(QStringLiteral("HASTA"), tr.hasta).execute();
            while (q.next()) {
                // Company and year come from the run, as the statement filters by them and returns
                // the code alone.
                const auto it = datos.find(ClaveViaje{tr.empresa, tr.ano, int(q.field(0).asInt())});
                // Drops the rows of trips that lie in a gap inside the run and are not in this
                // round.
                if (it != datos.end()) toma(q, *it);
            }
            // Ends this run's cursor before the query is bound and executed for the next one.
            q.close();
        }
    };
    porTramo(kLineasTramo, [](const db::Query& q, DatosViaje& d) {
        // Counts the line and detects the first one in a single step: the value before the
        // increment is 0 for the first line read, which the ORDER BY makes the first line of the
        // trip.
        if (d.lineas++ == 0) {
            d.precio = q.field(1).asVariant();
            d.unidades = q.field(2).asVariant();
        }
        // A line counts as invoiced when it carries an invoice number.
        if (!q.field(3).isNull()) ++d.facturadas;
        QVariant nombre = q.field(5).asVariant(), nombreDescarga = q.field(6).asVariant();
        // A line of kind "DESCARGA" names its unloading company where the others name the loading
        // one; a line holding both points names the unloading one apart.
        if (q.field(4).asVariant().toString() == QLatin1String("DESCARGA") && !q.field(4).isNull()) {
            // For a "DESCARGA" line with "A" in the shared column and no unloading name of its
            // own, "A" goes to the unloading companies. If it has its own unloading name "B", "B"
            // is listed and "A" is not.
            if (nombreDescarga.isNull()) nombreDescarga = nombre;
            // A null name is skipped by agrega, so this line adds nothing to the loading
            // companies.
            nombre = QVariant();
        }
        d.carga.agrega(nombre);
        d.descarga.agrega(nombreDescarga);
        agregaGrupaje(d, q.field(7).asVariant(), q.field(8).asVariant());
    });
    porTramo(kParadasTramo, [](const db::Query& q, DatosViaje& d) { agregaGrupaje(d, q.field(1).asVariant(), q.field(2).asVariant()); });
    // Pickup and delivery are two separate pairs; the one that is null is skipped by
    // agregaGrupaje, and a trip using one groupage for both shows it once.
    porTramo(kRecogidaEntregaTramo, [](const db::Query& q, DatosViaje& d) {
        agregaGrupaje(d, q.field(1).asVariant(), q.field(2).asVariant());
        agregaGrupaje(d, q.field(3).asVariant(), q.field(4).asVariant());
    });
    porTramo(kIncidenciasTramo, [](const db::Query& q, DatosViaje& d) {
        ++d.incidencias;
        // The statement already turns a null RESUELTA into 0, so an incident nobody marked counts
        // as unresolved.
        if (q.field(1).asInt() == 0) {
            ++d.pendientes;
            // Class 2 has the same meaning here as in the subqueries of INCIDENCIAS_VIAJE; the two
            // must change together, or the list and the lines' list would show different counts.
            if (!q.field(2).isNull() && q.field(2).asInt() == 2) ++d.adminPendientes;
        }
    });
    {
        db::Query q(*t, QString::fromLatin1(kDocumentosAno));
        for (int i = 0; i < tramos.size(); ++i) {
            const TramoViajes& tr = tramos[i];
            // The statement reads a whole year, so one pass per company and year is enough: with
            // the runs 10 to 70 and 200 to 200 of 2024, the second is skipped, otherwise its
            // documents would be counted twice. This works because the runs are sorted, which puts
            // those of one year side by side.
            if (i > 0 && tramos[i - 1].empresa == tr.empresa && tramos[i - 1].ano == tr.ano) continue;
            // The company goes in twice, as a number for the documents' own key and as text for
            // the origin, where the ids are kept as text.
            q.bind(QStringLiteral("EMPRESA"), tr.empresa).bind(QStringLiteral("EMPRESATEXTO"), QString::number(tr.empresa));
            q.bind(QStringLiteral("ANOTEXTO"), QString::number(tr.ano)).execute();
            while (q.next()) {
                // The key compares as the engine compares texts: trailing blanks do not count.
                QString codigo = q.field(0).asString();
                while (codigo.endsWith(QLatin1Char(' '))) codigo.chop(1);
                // The code is text and may hold anything, so a failed conversion must be told
                // apart from a real 0.
                bool numero = false;
                const int c = codigo.toInt(&numero);
                // Writing the number back must give the same text: "7" passes, while "007" and
                // "+7" convert to 7 but are different keys as text and are not counted.
                if (!numero || QString::number(c) != codigo) continue;
                const auto it = datos.find(ClaveViaje{tr.empresa, tr.ano, c});
                // Documents of the year's trips that are not in this round are read as well and
                // dropped here.
                if (it != datos.end()) ++it->documentos;
            }
            q.close();
        }
    }
    // Looks each column up by name; fieldIndex gives a negative number for one the record set
    // lacks, which pon then skips.
    const auto campo = [&r](const char* nombre) { return r.fieldIndex(QString::fromLatin1(nombre)); };
    const int fLineas = campo("NUMLINEAS"), fFacturadas = campo("LINEASFACTURADAS"), fNoFacturadas = campo("LINEASNOFACTURADAS"),
              fPrecio = campo("PRECIOPRIMERALINEA"), fUnidades = campo("UNIDADESPRIMERALINEA"), fCarga = campo("EMPRESASCARGA"),
              fDescarga = campo("EMPRESASDESCARGA"), fGrupajes = campo("GRUPAJES"), fIncidencias = campo("INCIDENCIASCUENTA"),
              fPendientes = campo("INCIDENCIASPDTES"), fAdmin = campo("INCIDENCIASADMINPDTES"), fDocumentos = campo("NUMDOCUMENTOS");
    const auto pon = [&r](int fila, int f, const QVariant& v) {
        // Lets the function serve a record set that has only some of these columns.
        if (f >= 0) r.setReadValue(fila, f, v);
    };
    // A second pass over the rows and not over the trips, so a trip that occurs in several rows
    // gets its values in each of them.
    for (int i = first; i <= last; ++i) {
        const ClaveViaje k{r.valueAt(i, fEmpresa).toInt(), r.valueAt(i, fAno).toInt(), r.valueAt(i, fCodigo).toInt()};
        // The entry is there, because the first loop inserted a key for each row from first to
        // last; that is why the iterator is not checked.
        const DatosViaje& d = *datos.constFind(k);
        pon(i, fLineas, QVariant(qlonglong(d.lineas)));
        pon(i, fFacturadas, QVariant(qlonglong(d.facturadas)));
        // Derived and not counted apart: 5 lines with 2 invoiced give 3.
        pon(i, fNoFacturadas, QVariant(qlonglong(d.lineas - d.facturadas)));
        pon(i, fPrecio, d.precio);
        pon(i, fUnidades, d.unidades);
        pon(i, fCarga, d.carga.valor());
        pon(i, fDescarga, d.descarga.valor());
        // Needs the trip's own year to decide which groupages show their bare number.
        pon(i, fGrupajes, textoGrupajes(d, k.ano));
        pon(i, fIncidencias, QVariant(qlonglong(d.incidencias)));
        pon(i, fPendientes, QVariant(qlonglong(d.pendientes)));
        pon(i, fAdmin, QVariant(qlonglong(d.adminPendientes)));
        pon(i, fDocumentos, QVariant(qlonglong(d.documentos)));
    }
}

} // namespace

void TDMViajes::configuraListas()
{
    // Written once here; later filters swap its year condition and set parameters. PiezasLista
    // relies on this descending order: it takes the last row read as the lowest key so far.
    grid_.setSelectSql(QString::fromLatin1(kColumnasLista) + filtrosLista()
                       + QStringLiteral("ORDER BY V.EMPRESA DESC, V.ANO DESC, V.CODIGO DESC"));
    // A statement without a criterion, so the record set has its columns before the first search;
    // Busca replaces it every time.
    busqueda_.setSelectSql(sqlBusqueda(TCriterioBusquedaViaje::Codigo, false));
    // The names of the codes, read in the module's read transaction with the list's company.
    const auto parametro = [this](const QString& nombre) -> QVariant {
        // Customers may be shared from another company: a value above 0 names it, otherwise the
        // session's own company is used. Any other parameter name is answered with the session's
        // company, so a look-up statement with a new kind of parameter needs its own case here.
        if (nombre == QLatin1String("CLIENTESEMPRESA"))
            return sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
        return sesion_->EmpresaCodigo();
    };
    // Must run before the fields are added below, as they take their look-ups from nombresLista_.
    for (const FuenteNombres& n : kNombresLista) {
        QString sql = QString::fromLatin1(n.sql);
        // Statements without the marks pass through unchanged. CC and TC are the aliases of the
        // contact tables in the customer's and the carrier's statement.
        sql.replace(QStringLiteral("%1"), SqlNombreCompleto("CC", true)).replace(QStringLiteral("%2"), SqlNombreCompleto("TC", true));
        // The transaction is given as a function, so lectura() is called when the look-up needs it
        // and not while the lists are being set up. The shared pointer lets the list and the
        // search use the same look-up.
        nombresLista_.insert(QString::fromLatin1(n.clave),
                             std::make_shared<db::KeyLookup>(sql, [this]() -> db::Transaction& { return lectura(); }, parametro));
    }
    // Taken after the loop has filled the map; before it, value would give a null pointer.
    const std::shared_ptr<db::KeyLookup> transportistas = nombresLista_.value(QStringLiteral("TRANSPORTISTAS"));
    // The number of threads is held between 2 and 16: a machine with one core asks for 2, one with
    // 32 for 16. Only the list is read in pieces; the search is not.
    grid_.setReadPieces([this](const db::RecordSet& r) { return PiezasLista(r, std::clamp(QThread::idealThreadCount(), 2, 16)); });
    // The list and the search share their columns, so both get the same fill-in function, look-up
    // fields and calculated fields.
    for (db::RecordSet* r : {&grid_, &busqueda_}) {
        // Without it the columns for lines, incidents, documents and groupages would stay at the
        // nulls of kColumnasLista.
        r->onRowsRead(rellenaLista);
        for (const CampoNombre& c : kCamposNombre)
            db::addLookupField(*r, {QString::fromLatin1(c.campo), db::FieldType::String, c.largo, 0, false, QString::fromUtf8(c.titulo)},
                               QString::fromLatin1(c.codigo), nombresLista_.value(QString::fromLatin1(c.nombres)),
                               QString::fromLatin1(c.columna));
        // The trip's carrier contact and e-mail; when the trip names no contact, its carrier's
        // main contact and that contact's e-mail.
        const QStringList entradas{QStringLiteral("TRANSCONTACTOVIAJE"), QStringLiteral("TRANSCONTACTOEMAILVIAJE"),
                                   QStringLiteral("CODTRANSPORTISTA")};
        // One body serves both fields; email chooses the name, the size, the title and the column
        // read from the carrier. The lambda copies the shared pointer, so the look-up lives as
        // long as the field uses it.
        for (const bool email : {false, true})
            r->addCalculatedField({email ? QStringLiteral("TRANSCONTACTOEMAIL") : QStringLiteral("TRANSCONTACTO"), db::FieldType::String,
                                   email ? 250 : 910, 0, false,
                                   email ? QStringLiteral("E-mail del transportista") : QStringLiteral("Contacto del transportista"), true},
                                  entradas, [transportistas, email](const db::RecordSet& f) {
                                      // Read for the e-mail field too, since whether the trip
                                      // names a contact decides if the carrier's e-mail may be
                                      // shown.
                                      const QString contacto = f.asString(QStringLiteral("TRANSCONTACTOVIAJE")).trimmed();
                                      const QString propio = email ? f.asString(QStringLiteral("TRANSCONTACTOEMAILVIAJE")).trimmed() : contacto;
                                      // What the trip itself says comes first, for each field on
                                      // its own: a trip with an e-mail and no contact shows its
                                      // e-mail next to the name of the carrier's main contact.
                                      if (!propio.isEmpty()) return QVariant(propio);
                                      // Reached by the e-mail field when the trip names a contact
                                      // without an e-mail. It stays empty, because the carrier's
                                      // e-mail belongs to its main contact, who may be another
                                      // person.
                                      if (!contacto.isEmpty()) return QVariant();
                                      return transportistas->value(f.value(QStringLiteral("CODTRANSPORTISTA")),
                                                                   email ? QStringLiteral("CONTACTOEMAIL") : QStringLiteral("CONTACTO"));
                                  });
    }
    // Titles of the columns a user may add to the trip view.
    for (const auto& [campo, titulo] : std::initializer_list<std::pair<const char*, const char*>>{
             {"ALBARANIMPRIMIDO", "Albaranes impresos"}, {"EDIDOCUMENTNUMBER", "EDI ID Message"}, {"OELOCATORCODE", "Localizador entrega"},
             {"OALOCATORCODE", "Localizador admisión"}, {"CLOSINGTIME", "Hora de cierre"}, {"DIETASTIPO", "Tipo de dietas"},
             {"KILOMETROS", "Km."}, {"CONTENEDORTIPO", "Tipo de contenedor"}, {"PROCEDENCIA", "Cód. procedencia"},
             {"INTERMEDIARIO", "Cód. intermediario"}, {"RUTA", "Ruta"}, {"TRANSPORTISTATELEFONO", "Teléfono transportista"},
             {"TRANSPORTISTANIF", "NIF transportista"}, {"CONDUCTORTELEFONO", "Teléfono conductor"}, {"CONDUCTORNIF", "NIF conductor"},
             {"PRECIOPRIMERALINEA", "Precio 1ª línea"}, {"UNIDADESPRIMERALINEA", "Unidades 1ª línea"}, {"GRUPAJES", "Grupajes"},
             {"CONTAINERPROVIDERREFERENCE", "Ref. prov. equip."}, {"NUMDOCUMENTOS", "Documentos"}, {"NUMLINEAS", "Líneas"},
             {"LINEASFACTURADAS", "Líneas facturadas"}, {"LINEASNOFACTURADAS", "Líneas sin facturar"},
             {"EMPRESASCARGA", "Empresas de carga"}, {"EMPRESASDESCARGA", "Empresas de descarga"},
             {"VEHICULOTIPO", "Tipo de vehículo"}, {"MERCANCIADESCRIPCION", "Mercancía"}, {"FECHACARGA", "Día de carga"},
             {"HORACARGA", "Hora de carga"}, {"FECHAENTREGA", "Día de entrega"}, {"HORAENTREGA", "Hora de entrega"},
             {"CLIENTENIF", "NIF cliente"}, {"CLIENTEVIGILARRIESGO", "Vigilar riesgo"}, {"CLIENTERIESGOCONCEDIDO", "Riesgo concedido"},
             {"CLIENTERIESGOASEGURADO", "Riesgo asegurado"}, {"CLIDESCUENTORAPPEL", "Rappel"},
             {"VALENCIAPORTACKESTADO", "Acuse PCS"}, {"TRANSCONTACTOVIAJE", "Contacto del viaje"},
             {"TRANSCONTACTOEMAILVIAJE", "E-mail del contacto del viaje"}})
        grid_.setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));
    // Uses the same conditions as the list, so one filter gives the same trips in both. It has no
    // fill-in function: its counts come from subqueries in the statement.
    gridLineas_.setSelectSql(QString::fromLatin1(kColumnasLineas) + filtrosLista()
                             + QStringLiteral("ORDER BY L.EMPRESA, L.ANO, L.CODVIAJE, L.NUMEROLINEA"));
    // The list edits these trip columns in place; they are written by GuardaEdicionLista.
    grid_.setUpdateTable(QStringLiteral("VIAJES"), {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODIGO")},
                         {QStringLiteral("ESTADO"), QStringLiteral("DOCUMENTACIONDEVUELTA"), QStringLiteral("FECHADEVOLUCIONDOCUMENTACION"),
                          QStringLiteral("FECHAESTIMADACARGA"), QStringLiteral("POBCARGA"), QStringLiteral("FECHAESTIMADAENTREGA"),
                          QStringLiteral("POBDESCARGA"), QStringLiteral("ORDERCLIENTE"), QStringLiteral("ORDER2CLIENTE"),
                          QStringLiteral("REFERENCIACARGA"), QStringLiteral("CONTENEDOR"), QStringLiteral("PRECINTO"),
                          QStringLiteral("PRECINTOADMISION"), QStringLiteral("BOOKING"), QStringLiteral("CALIDADTRANSPORTISTA")});
    // Edits stay in memory until GuardaEdicionLista applies them.
    grid_.setCachedUpdates(true);
    clientes_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, NIF FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    // With ESTAACTIVO at 1 every carrier passes; with any other value, those without FECHABAJA or
    // with one later than :HOY. RefrescarTransportista sets the flag.
    transportistas_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NOMBRE, NIF, PORCENTAJEPRECIOVENTA FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA "
        "AND (CAST(:ESTAACTIVO AS INTEGER) = 1 OR FECHABAJA IS NULL OR FECHABAJA > CAST(:HOY AS DATE)) ORDER BY NOMBRE"));
}

// Limits a record set to the trips the session may see, through the USUARIO and DELEGACION
// parameters. Every path that opens the list, the lines' list or the search has to pass through
// here after choosing its statement.
void TDMViajes::aplicaVisibilidad(db::RecordSet& r)
{
    // Both are cleared first, so that a limit left by an earlier call does not stay on when the
    // mode or the permission has changed.
    r.setParam(QStringLiteral("USUARIO"), QVariant());
    r.setParam(QStringLiteral("DELEGACION"), QVariant());
    const QString permiso = Empresa().EmpresaViajePermisoVerTodos;
    // An empty permission name grants nothing: the session's mode then applies.
    const bool verTodos = !permiso.isEmpty() && sesion_->Puede(permiso);
    if (verTodos) return;
    // The condition behind it accepts the trip's user and the user it is shared with. In a mode
    // that is neither by user nor by delegation both parameters stay null, and the whole company's
    // trips are seen.
    if (sesion_->ModoViajes == TModoSeguridadViajes::mvUsuario) r.setParam(QStringLiteral("USUARIO"), sesion_->Usuario);
    else if (sesion_->ModoViajes == TModoSeguridadViajes::mvDelegacion)
        r.setParam(QStringLiteral("DELEGACION"), sesion_->Delegacion);
}

// Sets every parameter on each call, the unused ones to null, so nothing of the previous filter
// remains. It does not open the record set.
void TDMViajes::aplicaFiltro(db::RecordSet& r, const TFiltroViajes& f)
{
    // The same fallback as for the look-ups, so that the customer joined in the statement and the
    // one looked up by code come from the same company.
    const int clientesEmpresa = sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    r.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    r.setParam(QStringLiteral("CLIENTESEMPRESA"), clientesEmpresa);
    r.setParam(QStringLiteral("ANO"), entero(f.ano));
    // The statement changes with the filter: a given year needs the plain equality, no year the
    // optional form. It has to agree with the ANO parameter set just before, where 0 became null.
    r.setSelectSql(conFiltroAno(r.selectSql(), f.ano != 0));
    r.setParam(QStringLiteral("FECHADESDE"), fecha(f.fechaDesde));
    r.setParam(QStringLiteral("FECHAHASTA"), fecha(f.fechaHasta));
    // Lets rows without a date in although a lower bound is given; without a lower bound they pass
    // in any case.
    r.setParam(QStringLiteral("FECHANULA"), f.fechaNula ? 1 : 0);
    r.setParam(QStringLiteral("FECHACARGADESDE"), fecha(f.fechaCargaDesde));
    r.setParam(QStringLiteral("FECHACARGAHASTA"), fecha(f.fechaCargaHasta));
    r.setParam(QStringLiteral("FECHACARGANULA"), f.fechaCargaNula ? 1 : 0);
    r.setParam(QStringLiteral("FECHAENTREGADESDE"), fecha(f.fechaEntregaDesde));
    r.setParam(QStringLiteral("FECHAENTREGAHASTA"), fecha(f.fechaEntregaHasta));
    r.setParam(QStringLiteral("FECHAENTREGANULA"), f.fechaEntregaNula ? 1 : 0);
    r.setParam(QStringLiteral("CLIENTE"), entero(f.cliente));
    r.setParam(QStringLiteral("TRANSPORTISTA"), entero(f.transportista));
    r.setParam(QStringLiteral("POBCARGA"), texto(f.poblacionCarga));
    r.setParam(QStringLiteral("POBDESCARGA"), texto(f.poblacionDescarga));
    r.setParam(QStringLiteral("ORIGENPAIS"), texto(f.origenPais));
    r.setParam(QStringLiteral("ORIGENCP"), texto(f.origenCodigoPostal));
    r.setParam(QStringLiteral("ORIGENPROVINCIA"), texto(f.origenProvincia));
    r.setParam(QStringLiteral("DESTINOPAIS"), texto(f.destinoPais));
    r.setParam(QStringLiteral("DESTINOCP"), texto(f.destinoCodigoPostal));
    r.setParam(QStringLiteral("DESTINOPROVINCIA"), texto(f.destinoProvincia));
    // Hidden states 3 and 7 give "3,7," here and ",3,7," with the comma put in front below. The
    // commas on both sides make the search exact: with 13 hidden, ",3," is not found in ",13,".
    QString ocultos;
    for (int e : f.estadosOcultos) ocultos += QString::number(e) + u',';
    // Null when nothing is hidden, which switches the condition off.
    r.setParam(QStringLiteral("ESTADOSOCULTOS"), ocultos.isEmpty() ? QVariant() : QVariant(u',' + ocultos));
    // The filter has no user or delegation of its own; these two come from the session alone.
    aplicaVisibilidad(r);
}

void TDMViajes::AbreLista(const TFiltroViajes& filtro)
{
    // The filter goes before open, since it may replace the statement as well as the parameters.
    aplicaFiltro(grid_, filtro);
    grid_.open(sesion_->Conexion());
}

void TDMViajes::FiltraLista(const TFiltroViajes& filtro, bool lineas)
{
    // Prepares the statement and parameters without opening, for a caller that reads the record
    // set by itself.
    aplicaFiltro(lineas ? gridLineas_ : grid_, filtro);
}

void TDMViajes::AbreListaLineas(const TFiltroViajes& filtro)
{
    aplicaFiltro(gridLineas_, filtro);
    gridLineas_.open(sesion_->Conexion());
}

// Builds the footer's statement from the parameters of the list, leaving out conditions that would
// let every row through. The parameters in the text therefore vary with the filter, and the caller
// has to bind those that are present.
QString TDMViajes::SentenciaPieLista(const QVariantMap& parametros)
{
    // A parameter is off when it is missing, null, or 0 where the condition says so.
    const auto apagado = [&](const char* nombre, bool ceroApaga) {
        const QVariant v = parametros.value(QString::fromLatin1(nombre));
        return !v.isValid() || v.isNull() || (ceroApaga && v.toInt() == 0);
    };
    // Reads VIAJES alone, without the joins of the list; the conditions allow it because they use
    // no other alias than V outside their own subquery.
    QString sql = QStringLiteral("SELECT V.* FROM VIAJES V ") + kEmpresaLista;
    for (const CondicionLista& c : kCondiciones) {
        bool activa = false;
        // One active parameter is enough: an upper date without a lower one keeps the whole date
        // condition.
        for (const char* p : c.parametros) activa = activa || !apagado(p, c.ceroApaga);
        // A year given bounds the read along the key, as in the list.
        if (activa) sql += std::strcmp(c.sql, kAnoOpcional.data()) == 0 ? QString(kAnoDado) : QString::fromLatin1(c.sql);
    }
    // Every year: a range along the key, which parts read side by side bind.
    if (apagado("ANO", true))
        sql += QStringLiteral("AND V.ANO BETWEEN COALESCE(CAST(:PARTEANODESDE AS INTEGER), -2147483648) "
                              "AND COALESCE(CAST(:PARTEANOHASTA AS INTEGER), 2147483647) ");
    return sql;
}

// Splits the footer's reading into ranges of years, one map of parameters for each part. The years
// must come in ascending order, as AnosViajes returns them.
QList<QVariantMap> TDMViajes::PartesPieLista(const QVariantMap& parametros, const QList<int>& anos, int partes)
{
    const QVariant ano = parametros.value(QStringLiteral("ANO"));
    // Empty means no split: with a year chosen SentenciaPieLista writes no range to bind, and
    // without years or with fewer than two parts there is nothing to divide.
    if ((ano.isValid() && !ano.isNull() && ano.toInt() != 0) || anos.isEmpty() || partes < 2) return {};
    // With no more parts than years, each part gets at least one and the index below does not go
    // under 0.
    partes = std::min(partes, int(anos.size()));
    // A missing bound becomes null, which the COALESCE of the statement turns into the lowest or
    // highest integer.
    const auto valor = [](std::optional<int> v) { return v ? QVariant(*v) : QVariant(); };
    QList<QVariantMap> out;
    std::optional<int> desde;  // the first part is open below
    for (int p = 1; p <= partes; ++p) {
        // The last year of this part; the last part is open above.
        std::optional<int> hasta;
        // For 2019 to 2023 in 2 parts: 1 * 5 / 2 = 2, so the first part ends at anos[1] = 2020 and
        // the second takes 2021 onwards. Seven years in 3 parts give 2, 2 and 3. The product is
        // made in qsizetype so it does not overflow an int.
        if (p < partes) hasta = anos[int(qsizetype(p) * anos.size() / partes) - 1];
        out << QVariantMap{{QStringLiteral("PARTEANODESDE"), valor(desde)}, {QStringLiteral("PARTEANOHASTA"), valor(hasta)}};
        // The next part starts one year after this one ends, not at the next year listed, so the
        // ranges touch without overlapping and a trip falls in exactly one part.
        if (hasta) desde = *hasta + 1;
    }
    return out;
}

// Divides the rows of the list not yet read into key ranges that can be read side by side. It
// finds the lowest and highest code of each year with two short index reads and hands these runs
// to db::piecesOfRuns.
db::RecordSet::ReadPieces TDMViajes::PiezasLista(const db::RecordSet& r, int piezas) const
{
    db::Transaction* t = r.readTransaction();
    const int fAno = r.fieldIndex(QStringLiteral("ANO")), fCodigo = r.fieldIndex(QStringLiteral("CODIGO"));
    // An empty result means that there are no pieces to read.
    if (!t || fAno < 0 || fCodigo < 0) return {};
    const QVariant empresa = r.param(QStringLiteral("EMPRESA"));
    const QVariant anoElegido = r.param(QStringLiteral("ANO"));
    // Must agree with the year form in the record set's statement: with one year chosen a single
    // run is enough.
    const bool unAno = anoElegido.isValid() && !anoElegido.isNull() && anoElegido.toInt() != 0;
    // Where the rows read end: the pieces start after that row.
    std::optional<int> ano;
    // Highest code still to be read in the year where the reading stopped; without rows it sets no
    // limit.
    qint64 techo = std::numeric_limits<qint64>::max();
    if (r.rowCount() > 0) {
        ano = r.valueAt(r.rowCount() - 1, fAno).toInt();
        // The list runs downwards, so what remains of that year lies below the last row: after
        // 2024/1500 the ceiling is 1499.
        techo = r.valueAt(r.rowCount() - 1, fCodigo).toLongLong() - 1;
    } else if (unAno) {
        ano = anoElegido.toInt();
    }
    // Finds the greatest year not above :ANO and its highest code in one look-up, so years without
    // trips cost nothing.
    db::Query mayor(*t, QStringLiteral("SELECT FIRST 1 V.ANO, V.CODIGO FROM VIAJES V WHERE V.EMPRESA = :EMPRESA AND V.ANO <= :ANO "
                                       "ORDER BY V.EMPRESA DESC, V.ANO DESC, V.CODIGO DESC"));
    db::Query menor(*t, QStringLiteral("SELECT FIRST 1 V.CODIGO FROM VIAJES V WHERE V.EMPRESA = :EMPRESA AND V.ANO = :ANO "
                                       "ORDER BY V.EMPRESA, V.ANO, V.CODIGO"));
    QList<db::KeyRun> tramos;
    // 64 bits wide because the search goes on at the year minus one, which could pass below the
    // smallest int; the loop condition then ends it.
    qint64 desde = ano ? *ano : std::numeric_limits<int>::max();
    while (desde >= std::numeric_limits<int>::min()) {
        mayor.bindVariant(QStringLiteral("EMPRESA"), empresa).bind(QStringLiteral("ANO"), qint64(desde)).execute();
        // No trips at or below this year: the runs are complete.
        if (!mayor.next()) break;
        const int a = mayor.field(0).asInt();
        // The ceiling holds for the starting year alone; older years are taken up to their highest
        // code. When there is no starting year, value_or(a + 1) makes the comparison false.
        const qint64 alto = std::min(mayor.field(1).asInt64(), a == ano.value_or(a + 1) ? techo : std::numeric_limits<qint64>::max());
        mayor.close();
        // The look-up takes "at or below", so a chosen year without trips finds an older one,
        // which must not be read.
        if (unAno && a != anoElegido.toInt()) break;
        menor.bindVariant(QStringLiteral("EMPRESA"), empresa).bind(QStringLiteral("ANO"), a).execute();
        // If the year's lowest code is not found, the run gets a low end above its high end and so
        // holds no code.
        const qint64 bajo = menor.next() ? menor.field(0).asInt64() : alto + 1;
        menor.close();
        tramos << db::KeyRun{{{QStringLiteral("PIEZAANO"), a}}, bajo, alto};
        if (unAno) break;
        // Continues below the year just found, which makes the loop advance by at least one year
        // each time.
        desde = qint64(a) - 1;
    }
    db::RecordSet::ReadPieces out;
    // The parameter names given here and PIEZAANO in the runs must match those of the condition
    // added to the statement below.
    out.pieces = db::piecesOfRuns(tramos, true, piezas * 4, QStringLiteral("PIEZADESDE"), QStringLiteral("PIEZAHASTA"), 2000);
    if (out.pieces.isEmpty()) return {};
    out.sql = db::withPieceCondition(
        r.selectSql(), QStringLiteral("AND V.ANO = :PIEZAANO AND V.CODIGO BETWEEN :PIEZADESDE AND :PIEZAHASTA"));
    // The commission plug-in is not known to be safe side by side.
    out.calculateInPieces = modoComision_ != int(TViajeComisionModo::vcmExterno);
    return out;
}

// In the same order as the criteria in the switch of sqlBusqueda, one text for each of them; a new
// criterion needs its text in the same place.
QStringList TextosCriterioBusquedaViaje()
{
    return {QStringLiteral("Booking"), QStringLiteral("Cliente"), QStringLiteral("Código"), QStringLiteral("Conductor"),
            QStringLiteral("Contenedor"), QStringLiteral("Fecha de carga"), QStringLiteral("Fecha de entrega"),
            QStringLiteral("Matrícula"), QStringLiteral("Población de carga"), QStringLiteral("Población de descarga"),
            QStringLiteral("Precintos"), QStringLiteral("Ref. carga"), QStringLiteral("Ref. cliente facturación"),
            QStringLiteral("Remolque"), QStringLiteral("Transportista")};
}

// Turns what was typed or chosen into a value, builds the statement for it and opens the search.
// Without a value the criterion is dropped and the trips of the chosen year, or of all years, are
// listed within what the session may see.
void TDMViajes::Busca(const TBusquedaViaje& b)
{
    using C = TCriterioBusquedaViaje;
    // Stays invalid as long as there is nothing to search for; its validity decides whether the
    // condition is written and the parameter set.
    QVariant valor;
    // Used for the trip number alone; the text criteria below take b.texto untrimmed.
    const QString texto = b.texto.trimmed();
    switch (b.criterio) {
    case C::Codigo:
        if (!texto.isEmpty()) {
            bool ok = false;
            const int n = texto.toInt(&ok);
            // Thrown before the search is closed or changed, so the previous result stays on
            // screen. Numbers too large for an int end here as well.
            if (!ok) throw EVelmora(QStringLiteral("El código de transporte debe contener únicamente números."));
            valor = n;
        }
        break;
    case C::Cliente:
    case C::Conductor:
    case C::Transportista:
        // 0 means that no customer, driver or carrier was chosen.
        if (b.codigo != 0) valor = b.codigo;
        break;
    case C::FechaCarga:
    // A mark that the condition is wanted; the 1 itself is never bound, as the dates go into DESDE
    // and HASTA.
    case C::FechaEntrega: valor = 1; break;
    default:
        // Blanks alone count as a value here and look for a column containing them.
        if (!b.texto.isEmpty()) valor = b.texto;  // as typed, spaces and quotes included
        break;
    }
    busqueda_.close();
    // Comes before the parameters, because their names depend on the criterion: :VALOR, or :DESDE
    // and :HASTA.
    busqueda_.setSelectSql(sqlBusqueda(b.criterio, valor.isValid()));
    const int clientesEmpresa = sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    busqueda_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    busqueda_.setParam(QStringLiteral("CLIENTESEMPRESA"), clientesEmpresa);
    busqueda_.setParam(QStringLiteral("ANO"), entero(b.ano));
    // The date criteria are tested first, as their valor is valid too but their statement has no
    // :VALOR.
    if (b.criterio == C::FechaCarga || b.criterio == C::FechaEntrega) {
        busqueda_.setParam(QStringLiteral("DESDE"), fecha(b.desde));
        busqueda_.setParam(QStringLiteral("HASTA"), fecha(b.hasta));
    } else if (valor.isValid()) {
        busqueda_.setParam(QStringLiteral("VALOR"), valor);
    }
    // After the new statement is set and before it opens, so the search shows no trips that the
    // list would hide.
    aplicaVisibilidad(busqueda_);
    busqueda_.open(sesion_->Conexion());
}

// Years in which the session's company has trips, each once and ascending; PartesPieLista needs
// that order.
QList<int> TDMViajes::AnosViajes() const
{
    QList<int> anos;
    // From year to year along the key: one index look-up a year, never a read of every trip.
    // ">= year + 1" starts the look-up at the next year; "> year" would walk the year's trips.
    db::Query q(lectura(), QStringLiteral(
        "WITH RECURSIVE A (ANO) AS ("
        " SELECT MIN(V.ANO) FROM VIAJES V WHERE V.EMPRESA = :EMPRESA"
        " UNION ALL"
        " SELECT (SELECT MIN(V2.ANO) FROM VIAJES V2 WHERE V2.EMPRESA = :EMPRESA AND V2.ANO >= A.ANO + 1) FROM A WHERE A.ANO IS NOT NULL) "
        "SELECT ANO FROM A WHERE ANO IS NOT NULL ORDER BY ANO"));
    // The company is named twice in the statement and bound once by its name. With trips in 2019
    // and 2021 the look-ups give 2019, then 2021 from ">= 2020", then null from ">= 2022", which
    // ends the recursion. A company without trips starts with null and gives an empty list.
    q.bind(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    q.execute();
    while (q.next()) anos << int(q.field(0).asInt());
    return anos;
}

void TDMViajes::GuardaEdicionLista()
{
    // With the list closed there are no edits to write.
    if (!grid_.isOpen()) return;
    // Writes the edits held back by the cached updates set in configuraListas, limited to the
    // columns named there.
    db::RecordSet::applyAll(sesion_->Conexion(), {&grid_});
}

void TDMViajes::RefrescarClientes()
{
    // Same fallback as in aplicaFiltro, so the customers offered belong to the company in which
    // the list looks its customers up.
    clientes_.setParam(QStringLiteral("EMPRESA"),
                       sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo());
    clientes_.open(sesion_->Conexion());
}

void TDMViajes::RefrescarTransportista()
{
    transportistas_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    // The flag is inverted: 0 when only active carriers are to be seen, 1 when all of them are, as
    // the statement lets everything through at 1.
    transportistas_.setParam(QStringLiteral("ESTAACTIVO"), Empresa().EmpresaTransportistasVerSoloActivos ? 0 : 1);
    transportistas_.open(sesion_->Conexion());
}
