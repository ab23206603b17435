// The trip list, the search and the lookups of the trips data module.
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "base/Excepciones.h"
#include "base/Reloj.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "trips/DModViajes.h"

namespace {

// Incidents of the trip: all, unresolved, unresolved administrative ones (type class 2).
#define INCIDENCIAS_VIAJE \
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I1 WHERE I1.EMPRESA = V.EMPRESA AND I1.VIAJEANO = V.ANO " \
    "   AND I1.VIAJECODIGO = V.CODIGO) AS INCIDENCIASCUENTA, " \
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I2 WHERE I2.EMPRESA = V.EMPRESA AND I2.VIAJEANO = V.ANO " \
    "   AND I2.VIAJECODIGO = V.CODIGO AND COALESCE(I2.RESUELTA, 0) = 0) AS INCIDENCIASPDTES, " \
    "(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I3 JOIN TIPOINCIDENCIA TI ON TI.EMPRESA = I3.EMPRESA AND TI.CODIGO = I3.TIPO " \
    "   WHERE I3.EMPRESA = V.EMPRESA AND I3.VIAJEANO = V.ANO AND I3.VIAJECODIGO = V.CODIGO " \
    "   AND COALESCE(I3.RESUELTA, 0) = 0 AND TI.CLASE = 2) AS INCIDENCIASADMINPDTES "

// Columns shared by the list and the search. Carriers, drivers and plates come from the lines
// when the trip has several carriers.
const char* const kColumnasLista =
    "SELECT V.EMPRESA, V.ANO, V.CODIGO, V.FECHA, V.FECHAESTIMADACARGA, V.FECHAESTIMADAENTREGA, V.MODO, V.MOVIMIENTOTIPO, "
    "V.ESTADO, V.DELEGACION, V.USUARIO, V.USUARIOCOMPARTIDO, V.CODCLIENTE, C.NOMBRE AS CLIENTENOMBRE, C.NIF AS CLIENTENIF, "
    "V.CODTRANSPORTISTA, V.TRANSPORTISTASVARIOS, V.CONTENEDOR, V.ORDERCLIENTE, V.ORDER2CLIENTE, V.POBCARGA, V.POBDESCARGA, "
    "V.ORIGENPAISCODIGO, V.DESTINOPAISCODIGO, V.MERCANCIAPESO, V.BASEIMPONIBLE, V.TOTAL, V.COMISIONTRANSPORTISTA, "
    "V.COMISIONCONDUCTOR, V.FACTURAS, V.FACTURASRECIBIDAS, V.DOCUMENTACIONDEVUELTA, V.FECHADEVOLUCIONDOCUMENTACION, "
    "V.KMINICIO, V.KMFIN, V.PRECINTO, V.PRECINTOADMISION, V.VALENCIAPORTESTADO, V.IMPORTEGASTOS, V.IMPORTEGASTOSIMPUESTOS, "
    "V.IMPORTEINCIDENCIAS, V.IMPORTEINCIDENCIASTRANSPORTISTA, C.DESCUENTORAPPEL AS CLIDESCUENTORAPPEL, "
    "V.BOOKING, V.CALIDADTRANSPORTISTA, V.CODCONDUCTOR, V.HORASCONDUCTOR, V.REFERENCIACARGA, V.REFERENCIAINTERNA, V.PCSDOCNUM, V.KMVACIO, "
    "V.TOTALDIVISA, V.TOTALTRANSPORTISTADIVISA, V.DIETASIMPORTE, V.NAVIERA, V.IVATOTAL, "
    "V.ORIGENCODIGOPOSTAL, V.ORIGENPROVINCIA, V.DESTINOCODIGOPOSTAL, V.DESTINOPROVINCIA, "
    // Further columns a user may add to the list.
    "V.ALBARANIMPRIMIDO, V.EDIDOCUMENTNUMBER, V.OELOCATORCODE, V.OALOCATORCODE, V.CLOSINGTIME, V.DIETASTIPO, "
    "V.KILOMETROS, V.CONTENEDORTIPO, V.PROCEDENCIA, V.INTERMEDIARIO, V.RUTA, "
    "(SELECT ES.NOMBRE FROM TRANSPESTADO ES WHERE ES.CODIGO = V.ESTADO) AS ESTADONOMBRE, "
    "(SELECT RU.NOMBRE FROM RUTA RU WHERE RU.EMPRESA = V.EMPRESA AND RU.CODIGO = V.RUTA) AS RUTANOMBRE, "
    "T.TELEFONO AS TRANSPORTISTATELEFONO, T.NIF AS TRANSPORTISTANIF, CO.TELEFONO AS CONDUCTORTELEFONO, CO.NIF AS CONDUCTORNIF, "
    "V.CONTAINERPROVIDERREFERENCE, "
    "(SELECT NA.NOMBRE FROM NAVIERAS NA WHERE NA.EMPRESA = V.EMPRESA AND NA.CODIGO = V.NAVIERA) AS NAVIERANOMBRE, "
    "(SELECT DE.DELEGACIONESNOMBRE FROM DELEGACIONES DE WHERE DE.EMPRESA = V.EMPRESA AND DE.CODIGO = V.DELEGACION) AS DELEGACIONNOMBRE, "
    "(SELECT PR.NOMBRE FROM CLIENTES PR WHERE PR.EMPRESA = :CLIENTESEMPRESA AND PR.CODIGO = V.PROCEDENCIA) AS PROCEDENCIANOMBRE, "
    "(SELECT IM.NOMBRE FROM INTERMEDIARIOS IM WHERE IM.EMPRESA = V.EMPRESA AND IM.CODIGO = V.INTERMEDIARIO) AS INTERMEDIARIONOMBRE, "
    "(SELECT TC.NOMBRE FROM TIPOCONTENEDORES TC WHERE TC.EMPRESA = V.EMPRESA AND TC.CODIGO = V.CONTENEDORTIPO) AS CONTENEDORTIPONOMBRE, "
    "(SELECT PO.NOMBRE FROM PAISES PO WHERE PO.CODIGO = V.ORIGENPAISCODIGO) AS ORIGENPAISNOMBRE, "
    "(SELECT PD.NOMBRE FROM PAISES PD WHERE PD.CODIGO = V.DESTINOPAISCODIGO) AS DESTINOPAISNOMBRE, "
    // Documents attached to the trip, keyed as the document store keeps them.
    "(SELECT COUNT(*) FROM DOCUMENTOS DO WHERE DO.EMPRESA = V.EMPRESA AND DO.ORIGENTABLA = 'viajes' "
    "   AND DO.ORIGENID1 = CAST(V.EMPRESA AS VARCHAR(31)) AND DO.ORIGENID2 = CAST(V.ANO AS VARCHAR(31)) "
    "   AND DO.ORIGENID3 = CAST(V.CODIGO AS VARCHAR(31))) AS NUMDOCUMENTOS, "
    "(SELECT FIRST 1 L7.IMPORTE FROM VIAJESLINEAS L7 WHERE L7.EMPRESA = V.EMPRESA AND L7.ANO = V.ANO AND L7.CODVIAJE = V.CODIGO "
    "   ORDER BY L7.ORDEN, L7.NUMEROLINEA) AS PRECIOPRIMERALINEA, "
    // Groupages of its lines, stops, pickup and delivery: the bare number within the trip's year.
    "(SELECT CAST(LIST(IIF(GV.GRUPAJEANO = V.ANO, CAST(GV.GRUPAJECODIGO AS VARCHAR(11)), "
    "   COALESCE(GV.GRUPAJEANO, 0) || '-' || GV.GRUPAJECODIGO), ', ') AS VARCHAR(1000)) "
    "   FROM GRUPAJESVIAJE(V.EMPRESA, V.ANO, V.CODIGO) GV) AS GRUPAJES, "
    "TRIM(COALESCE(CO.NOMBRE, '') || ' ' || COALESCE(CO.APELLIDO1, '') || ' ' || COALESCE(CO.APELLIDO2, '')) AS CONDUCTORNOMBRE, "
    "COALESCE(V.VEHICULOMATRICULA, VE.MATRICULA) AS CAMION, COALESCE(V.REMOLQUEMATRICULA, RE.MATRICULA) AS REMOLQUEPLACA, "
    "(SELECT U1.FULLNAME FROM SEGURIDADUSERS U1 WHERE U1.USERID = V.USUARIO) AS USUARIONOMBRE, "
    "(SELECT U2.FULLNAME FROM SEGURIDADUSERS U2 WHERE U2.USERID = V.USUARIOCOMPARTIDO) AS USUARIOCOMPARTIDONOMBRE, "
    INCIDENCIAS_VIAJE ", "
    "CASE WHEN V.TRANSPORTISTASVARIOS = 1 THEN "
    "  (SELECT CAST(LIST(DISTINCT T2.NOMBRE, ', ') AS VARCHAR(2000)) FROM VIAJESLINEAS L2 "
    "   JOIN TRANSPORTISTAS T2 ON T2.EMPRESA = L2.EMPRESA AND T2.CODIGO = L2.TRANSPORTISTA "
    "   WHERE L2.EMPRESA = V.EMPRESA AND L2.ANO = V.ANO AND L2.CODVIAJE = V.CODIGO) "
    "ELSE T.NOMBRE END AS TRANSPORTISTANOMBRE, "
    "(SELECT COUNT(*) FROM VIAJESLINEAS L3 WHERE L3.EMPRESA = V.EMPRESA AND L3.ANO = V.ANO AND L3.CODVIAJE = V.CODIGO) AS NUMLINEAS, "
    "(SELECT COUNT(*) FROM VIAJESLINEAS L4 WHERE L4.EMPRESA = V.EMPRESA AND L4.ANO = V.ANO AND L4.CODVIAJE = V.CODIGO "
    "   AND L4.FACTURANUMERO IS NOT NULL) AS LINEASFACTURADAS, "
    "(SELECT COUNT(*) FROM VIAJESLINEAS L6 WHERE L6.EMPRESA = V.EMPRESA AND L6.ANO = V.ANO AND L6.CODVIAJE = V.CODIGO "
    "   AND L6.FACTURANUMERO IS NULL) AS LINEASNOFACTURADAS "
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
    const char* sql;
    std::initializer_list<const char*> parametros;
    bool ceroApaga = false;
};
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

const QLatin1String kEmpresaLista("WHERE V.EMPRESA = :EMPRESA ");

// Every condition: one statement for any filter.
QString filtrosLista()
{
    QString sql = kEmpresaLista;
    for (const CondicionLista& c : kCondiciones) sql += QLatin1String(c.sql);
    return sql;
}

// The year: with one given, an equality that bounds the read along the descending (company,
// year, number) index, so a year's first screen never walks the other years' trips; without
// one, the form that keeps the read in index order over every year.
const QLatin1String kAnoOpcional("AND (CAST(:ANO AS INTEGER) IS NULL OR V.ANO + 0 = :ANO) ");
const QLatin1String kAnoDado("AND V.ANO = :ANO ");

QString conFiltroAno(QString sql, bool ano)
{
    return ano ? sql.replace(kAnoOpcional, kAnoDado) : sql.replace(kAnoDado, kAnoOpcional);
}

QVariant entero(int v)
{
    return v == 0 ? QVariant() : QVariant(v);
}

QVariant fecha(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

QVariant texto(const QString& t)
{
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


// The search statement: the list's columns with the plates and carriers a search shows, the
// condition of the criterion (only with a value; always for the dates) and the year. Every
// value is a parameter; texts are compared without wildcards, ignoring case.
QString sqlBusqueda(TCriterioBusquedaViaje criterio, bool conValor)
{
    using C = TCriterioBusquedaViaje;
    QString columnas = QString::fromLatin1(kColumnasLista);
    const QString extra = QStringLiteral(
        ", CASE WHEN V.TRANSPORTISTASVARIOS = 1 THEN "
        "  (SELECT CAST(LIST(DISTINCT COALESCE(L7.VEHICULOMATRICULA, VL7.MATRICULA), ', ') AS VARCHAR(2000)) FROM VIAJESLINEAS L7 "
        "   LEFT JOIN VEHICULOS VL7 ON VL7.EMPRESA = L7.EMPRESA AND VL7.CODIGO = L7.VEHICULO "
        "   WHERE L7.EMPRESA = V.EMPRESA AND L7.ANO = V.ANO AND L7.CODVIAJE = V.CODIGO) "
        "ELSE COALESCE(V.VEHICULOMATRICULA, VE.MATRICULA) END AS MATRICULACAMION, "
        "CASE WHEN V.TRANSPORTISTASVARIOS = 1 THEN "
        "  (SELECT CAST(LIST(DISTINCT COALESCE(L8.REMOLQUEMATRICULA, RL8.MATRICULA), ', ') AS VARCHAR(2000)) FROM VIAJESLINEAS L8 "
        "   LEFT JOIN VEHICULOS RL8 ON RL8.EMPRESA = L8.EMPRESA AND RL8.CODIGO = L8.REMOLQUE "
        "   WHERE L8.EMPRESA = V.EMPRESA AND L8.ANO = V.ANO AND L8.CODVIAJE = V.CODIGO) "
        "ELSE COALESCE(V.REMOLQUEMATRICULA, RE.MATRICULA) END AS MATRICULAREMOLQUE ");
    QString desde = QStringLiteral("FROM VIAJES V ");
    if (criterio == C::RefCarga) {
        // Once per line (a trip without lines once), as the criterion matches lines.
        columnas.replace(QStringLiteral("SELECT V.EMPRESA,"), QStringLiteral("SELECT LC.NUMEROLINEA AS LINEAREFCARGA, LC.ORDENDELCLIENTE, V.EMPRESA,"));
        desde += QStringLiteral("LEFT JOIN VIAJESLINEAS LC ON LC.EMPRESA = V.EMPRESA AND LC.ANO = V.ANO AND LC.CODVIAJE = V.CODIGO ");
    }
    columnas.replace(QStringLiteral("FROM VIAJES V "), extra + desde);
    QString sql = columnas + QStringLiteral(
        "WHERE V.EMPRESA = :EMPRESA AND (CAST(:ANO AS INTEGER) IS NULL OR V.ANO = :ANO) "
        "AND (CAST(:USUARIO AS INTEGER) IS NULL OR CAST(:USUARIO AS INTEGER) = 0 OR V.USUARIO = :USUARIO OR V.USUARIOCOMPARTIDO = :USUARIO) "
        "AND (CAST(:DELEGACION AS INTEGER) IS NULL OR CAST(:DELEGACION AS INTEGER) = 0 OR V.DELEGACION = :DELEGACION) ");
    const QString t = QStringLiteral("UPPER(CAST(:VALOR AS VARCHAR(250)))");
    const auto contiene = [&t](const QString& columna) { return QStringLiteral("UPPER(%1) CONTAINING %2").arg(columna, t); };
    QString condicion;
    switch (criterio) {
    case C::Booking: condicion = contiene(QStringLiteral("V.BOOKING")); break;
    case C::Cliente: condicion = QStringLiteral("V.CODCLIENTE = CAST(:VALOR AS INTEGER)"); break;
    case C::Codigo: condicion = QStringLiteral("V.CODIGO = CAST(:VALOR AS INTEGER)"); break;
    case C::Conductor: condicion = QStringLiteral("V.CODCONDUCTOR = CAST(:VALOR AS INTEGER)"); break;
    case C::Contenedor: condicion = contiene(QStringLiteral("V.CONTENEDOR")); break;
    case C::FechaCarga:
        condicion = QStringLiteral("CAST(V.FECHAESTIMADACARGA AS DATE) BETWEEN CAST(:DESDE AS DATE) AND CAST(:HASTA AS DATE)");
        break;
    case C::FechaEntrega:
        condicion = QStringLiteral("CAST(V.FECHAESTIMADAENTREGA AS DATE) BETWEEN CAST(:DESDE AS DATE) AND CAST(:HASTA AS DATE)");
        break;
    case C::Matricula:
        condicion = QStringLiteral("(%1 OR %2)").arg(contiene(QStringLiteral("VE.MATRICULA")), contiene(QStringLiteral("V.VEHICULOMATRICULA")));
        break;
    case C::PoblacionCarga: condicion = contiene(QStringLiteral("V.POBCARGA")); break;
    case C::PoblacionDescarga: condicion = contiene(QStringLiteral("V.POBDESCARGA")); break;
    case C::Precintos:
        condicion = QStringLiteral("(%1 OR %2)").arg(contiene(QStringLiteral("V.PRECINTO")), contiene(QStringLiteral("V.PRECINTOADMISION")));
        break;
    case C::RefCarga: condicion = contiene(QStringLiteral("LC.ORDENDELCLIENTE")); break;
    case C::RefClienteFacturacion:
        condicion = QStringLiteral("(%1 OR %2)").arg(contiene(QStringLiteral("V.ORDERCLIENTE")), contiene(QStringLiteral("V.ORDER2CLIENTE")));
        break;
    case C::Remolque:
        condicion = QStringLiteral("(%1 OR %2)").arg(contiene(QStringLiteral("RE.MATRICULA")), contiene(QStringLiteral("V.REMOLQUEMATRICULA")));
        break;
    case C::Transportista: condicion = QStringLiteral("V.CODTRANSPORTISTA = CAST(:VALOR AS INTEGER)"); break;
    }
    if (conValor) sql += QStringLiteral("AND ") + condicion + QLatin1Char(' ');
    return sql + (criterio == C::RefCarga ? QStringLiteral("ORDER BY V.ANO, V.CODIGO, LC.NUMEROLINEA")
                                          : QStringLiteral("ORDER BY V.EMPRESA, V.ANO, V.CODIGO"));
}

} // namespace

void TDMViajes::configuraListas()
{
    grid_.setSelectSql(QString::fromLatin1(kColumnasLista) + filtrosLista()
                       + QStringLiteral("ORDER BY V.EMPRESA DESC, V.ANO DESC, V.CODIGO DESC"));
    // Titles of the columns a user may add to the trip view.
    for (const auto& [campo, titulo] : std::initializer_list<std::pair<const char*, const char*>>{
             {"ALBARANIMPRIMIDO", "Albarán impreso"}, {"EDIDOCUMENTNUMBER", "Documento EDI"}, {"OELOCATORCODE", "Localizador entrega"},
             {"OALOCATORCODE", "Localizador admisión"}, {"CLOSINGTIME", "Hora de cierre"}, {"DIETASTIPO", "Tipo de dietas"},
             {"KILOMETROS", "Km."}, {"CONTENEDORTIPO", "Tipo de contenedor"}, {"PROCEDENCIA", "Procedencia"},
             {"INTERMEDIARIO", "Intermediario"}, {"RUTA", "Ruta"}, {"ESTADONOMBRE", "Nombre estado"}, {"RUTANOMBRE", "Nombre ruta"},
             {"TRANSPORTISTATELEFONO", "Teléfono transportista"}, {"TRANSPORTISTANIF", "NIF transportista"},
             {"CONDUCTORTELEFONO", "Teléfono conductor"}, {"CONDUCTORNIF", "NIF conductor"},
             {"PRECIOPRIMERALINEA", "Precio 1ª línea"}, {"GRUPAJES", "Grupajes"}, {"CONTAINERPROVIDERREFERENCE", "Ref. prov. equip."},
             {"NAVIERANOMBRE", "Naviera"}, {"DELEGACIONNOMBRE", "Delegación"}, {"PROCEDENCIANOMBRE", "Procedencia"},
             {"INTERMEDIARIONOMBRE", "Intermediario"}, {"CONTENEDORTIPONOMBRE", "Tipo de contenedor"},
             {"ORIGENPAISNOMBRE", "País carga"}, {"DESTINOPAISNOMBRE", "País descarga"}, {"NUMDOCUMENTOS", "Documentos"}})
        grid_.setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));
    gridLineas_.setSelectSql(QString::fromLatin1(kColumnasLineas) + filtrosLista()
                             + QStringLiteral("ORDER BY L.EMPRESA, L.ANO, L.CODVIAJE, L.NUMEROLINEA"));
    busqueda_.setSelectSql(sqlBusqueda(TCriterioBusquedaViaje::Codigo, false));
    // The list edits these trip columns in place; they are written by GuardaEdicionLista.
    grid_.setUpdateTable(QStringLiteral("VIAJES"), {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODIGO")},
                         {QStringLiteral("ESTADO"), QStringLiteral("DOCUMENTACIONDEVUELTA"), QStringLiteral("FECHADEVOLUCIONDOCUMENTACION"),
                          QStringLiteral("FECHAESTIMADACARGA"), QStringLiteral("POBCARGA"), QStringLiteral("FECHAESTIMADAENTREGA"),
                          QStringLiteral("POBDESCARGA"), QStringLiteral("ORDERCLIENTE"), QStringLiteral("ORDER2CLIENTE"),
                          QStringLiteral("REFERENCIACARGA"), QStringLiteral("CONTENEDOR"), QStringLiteral("PRECINTO"),
                          QStringLiteral("PRECINTOADMISION"), QStringLiteral("BOOKING"), QStringLiteral("CALIDADTRANSPORTISTA")});
    grid_.setCachedUpdates(true);
    clientes_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, NIF FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    transportistas_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NOMBRE, NIF, PORCENTAJEPRECIOVENTA FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA "
        "AND (CAST(:ESTAACTIVO AS INTEGER) = 1 OR FECHABAJA IS NULL OR FECHABAJA > CAST(:HOY AS DATE)) ORDER BY NOMBRE"));
}

void TDMViajes::aplicaVisibilidad(db::RecordSet& r)
{
    r.setParam(QStringLiteral("USUARIO"), QVariant());
    r.setParam(QStringLiteral("DELEGACION"), QVariant());
    const QString permiso = Empresa().EmpresaViajePermisoVerTodos;
    const bool verTodos = !permiso.isEmpty() && sesion_->Puede(permiso);
    if (verTodos) return;
    if (sesion_->ModoViajes == TModoSeguridadViajes::mvUsuario) r.setParam(QStringLiteral("USUARIO"), sesion_->Usuario);
    else if (sesion_->ModoViajes == TModoSeguridadViajes::mvDelegacion)
        r.setParam(QStringLiteral("DELEGACION"), sesion_->Delegacion);
}

void TDMViajes::aplicaFiltro(db::RecordSet& r, const TFiltroViajes& f)
{
    const int clientesEmpresa = sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    r.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    r.setParam(QStringLiteral("CLIENTESEMPRESA"), clientesEmpresa);
    r.setParam(QStringLiteral("ANO"), entero(f.ano));
    r.setSelectSql(conFiltroAno(r.selectSql(), f.ano != 0));
    r.setParam(QStringLiteral("FECHADESDE"), fecha(f.fechaDesde));
    r.setParam(QStringLiteral("FECHAHASTA"), fecha(f.fechaHasta));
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
    QString ocultos;
    for (int e : f.estadosOcultos) ocultos += QString::number(e) + u',';
    r.setParam(QStringLiteral("ESTADOSOCULTOS"), ocultos.isEmpty() ? QVariant() : QVariant(u',' + ocultos));
    aplicaVisibilidad(r);
}

void TDMViajes::AbreLista(const TFiltroViajes& filtro)
{
    aplicaFiltro(grid_, filtro);
    grid_.open(sesion_->Conexion());
}

void TDMViajes::FiltraLista(const TFiltroViajes& filtro, bool lineas)
{
    aplicaFiltro(lineas ? gridLineas_ : grid_, filtro);
}

void TDMViajes::AbreListaLineas(const TFiltroViajes& filtro)
{
    aplicaFiltro(gridLineas_, filtro);
    gridLineas_.open(sesion_->Conexion());
}

QString TDMViajes::SentenciaPieLista(const QVariantMap& parametros)
{
    const auto apagado = [&](const char* nombre, bool ceroApaga) {
        const QVariant v = parametros.value(QString::fromLatin1(nombre));
        return !v.isValid() || v.isNull() || (ceroApaga && v.toInt() == 0);
    };
    QString sql = QStringLiteral("SELECT V.* FROM VIAJES V ") + kEmpresaLista;
    for (const CondicionLista& c : kCondiciones) {
        bool activa = false;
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

QList<QVariantMap> TDMViajes::PartesPieLista(const QVariantMap& parametros, const QList<int>& anos, int partes)
{
    const QVariant ano = parametros.value(QStringLiteral("ANO"));
    if ((ano.isValid() && !ano.isNull() && ano.toInt() != 0) || anos.isEmpty() || partes < 2) return {};
    partes = std::min(partes, int(anos.size()));
    const auto valor = [](std::optional<int> v) { return v ? QVariant(*v) : QVariant(); };
    QList<QVariantMap> out;
    std::optional<int> desde;  // the first part is open below
    for (int p = 1; p <= partes; ++p) {
        // The last year of this part; the last part is open above.
        std::optional<int> hasta;
        if (p < partes) hasta = anos[int(qsizetype(p) * anos.size() / partes) - 1];
        out << QVariantMap{{QStringLiteral("PARTEANODESDE"), valor(desde)}, {QStringLiteral("PARTEANOHASTA"), valor(hasta)}};
        if (hasta) desde = *hasta + 1;
    }
    return out;
}

QStringList TextosCriterioBusquedaViaje()
{
    return {QStringLiteral("Booking"), QStringLiteral("Cliente"), QStringLiteral("Código"), QStringLiteral("Conductor"),
            QStringLiteral("Contenedor"), QStringLiteral("Fecha de carga"), QStringLiteral("Fecha de entrega"),
            QStringLiteral("Matrícula"), QStringLiteral("Población de carga"), QStringLiteral("Población de descarga"),
            QStringLiteral("Precintos"), QStringLiteral("Ref. carga"), QStringLiteral("Ref. cliente facturación"),
            QStringLiteral("Remolque"), QStringLiteral("Transportista")};
}

void TDMViajes::Busca(const TBusquedaViaje& b)
{
    using C = TCriterioBusquedaViaje;
    QVariant valor;
    const QString texto = b.texto.trimmed();
    switch (b.criterio) {
    case C::Codigo:
        if (!texto.isEmpty()) {
            bool ok = false;
            const int n = texto.toInt(&ok);
            if (!ok) throw EVelmora(QStringLiteral("El código de transporte debe contener únicamente números."));
            valor = n;
        }
        break;
    case C::Cliente:
    case C::Conductor:
    case C::Transportista:
        if (b.codigo != 0) valor = b.codigo;
        break;
    case C::FechaCarga:
    case C::FechaEntrega: valor = 1; break;
    default:
        if (!b.texto.isEmpty()) valor = b.texto;  // as typed, spaces and quotes included
        break;
    }
    busqueda_.close();
    busqueda_.setSelectSql(sqlBusqueda(b.criterio, valor.isValid()));
    const int clientesEmpresa = sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    busqueda_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    busqueda_.setParam(QStringLiteral("CLIENTESEMPRESA"), clientesEmpresa);
    busqueda_.setParam(QStringLiteral("ANO"), entero(b.ano));
    if (b.criterio == C::FechaCarga || b.criterio == C::FechaEntrega) {
        busqueda_.setParam(QStringLiteral("DESDE"), fecha(b.desde));
        busqueda_.setParam(QStringLiteral("HASTA"), fecha(b.hasta));
    } else if (valor.isValid()) {
        busqueda_.setParam(QStringLiteral("VALOR"), valor);
    }
    aplicaVisibilidad(busqueda_);
    busqueda_.open(sesion_->Conexion());
}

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
    q.bind(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    q.execute();
    while (q.next()) anos << int(q.field(0).asInt());
    return anos;
}

void TDMViajes::GuardaEdicionLista()
{
    if (!grid_.isOpen()) return;
    db::RecordSet::applyAll(sesion_->Conexion(), {&grid_});
}

void TDMViajes::RefrescarClientes()
{
    clientes_.setParam(QStringLiteral("EMPRESA"),
                       sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo());
    clientes_.open(sesion_->Conexion());
}

void TDMViajes::RefrescarTransportista()
{
    transportistas_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    transportistas_.setParam(QStringLiteral("ESTAACTIVO"), Empresa().EmpresaTransportistasVerSoloActivos ? 0 : 1);
    transportistas_.open(sesion_->Conexion());
}
