// The trip list, the search and the lookups of the trips data module.
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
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
    INCIDENCIAS_VIAJE ", "
    "CASE WHEN V.TRANSPORTISTASVARIOS = 1 THEN "
    "  (SELECT CAST(LIST(DISTINCT T2.NOMBRE, ', ') AS VARCHAR(2000)) FROM VIAJESLINEAS L2 "
    "   JOIN TRANSPORTISTAS T2 ON T2.EMPRESA = L2.EMPRESA AND T2.CODIGO = L2.TRANSPORTISTA "
    "   WHERE L2.EMPRESA = V.EMPRESA AND L2.ANO = V.ANO AND L2.CODVIAJE = V.CODIGO) "
    "ELSE T.NOMBRE END AS TRANSPORTISTANOMBRE, "
    "(SELECT COUNT(*) FROM VIAJESLINEAS L3 WHERE L3.EMPRESA = V.EMPRESA AND L3.ANO = V.ANO AND L3.CODVIAJE = V.CODIGO) AS NUMLINEAS, "
    "(SELECT COUNT(*) FROM VIAJESLINEAS L4 WHERE L4.EMPRESA = V.EMPRESA AND L4.ANO = V.ANO AND L4.CODVIAJE = V.CODIGO "
    "   AND L4.FACTURANUMERO IS NOT NULL) AS LINEASFACTURADAS "
    "FROM VIAJES V "
    "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = V.CODCLIENTE "
    "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA ";

// Every filter is inactive when its value is null.
const char* const kFiltros =
    "WHERE V.EMPRESA = :EMPRESA "
    "AND (CAST(:ANO AS INTEGER) IS NULL OR V.ANO = :ANO) "
    "AND (CAST(:FECHACARGADESDE AS DATE) IS NULL OR CAST(V.FECHAESTIMADACARGA AS DATE) >= :FECHACARGADESDE "
    "     OR (V.FECHAESTIMADACARGA IS NULL AND CAST(:FECHACARGANULA AS INTEGER) = 1)) "
    "AND (CAST(:FECHACARGAHASTA AS DATE) IS NULL OR CAST(V.FECHAESTIMADACARGA AS DATE) <= :FECHACARGAHASTA "
    "     OR (V.FECHAESTIMADACARGA IS NULL AND (CAST(:FECHACARGANULA AS INTEGER) = 1 OR CAST(:FECHACARGADESDE AS DATE) IS NULL))) "
    "AND (CAST(:FECHADESDE AS DATE) IS NULL OR V.FECHA >= :FECHADESDE) "
    "AND (CAST(:FECHAHASTA AS DATE) IS NULL OR V.FECHA <= :FECHAHASTA) "
    "AND (CAST(:USUARIO AS INTEGER) IS NULL OR V.USUARIO = :USUARIO OR V.USUARIOCOMPARTIDO = :USUARIO) "
    "AND (CAST(:DELEGACION AS INTEGER) IS NULL OR V.DELEGACION = :DELEGACION) "
    "AND (CAST(:CLIENTE AS INTEGER) IS NULL OR V.CODCLIENTE = :CLIENTE) "
    "AND (CAST(:TRANSPORTISTA AS INTEGER) IS NULL OR V.CODTRANSPORTISTA = :TRANSPORTISTA "
    "     OR (V.TRANSPORTISTASVARIOS = 1 AND EXISTS (SELECT 1 FROM VIAJESLINEAS L5 WHERE L5.EMPRESA = V.EMPRESA "
    "         AND L5.ANO = V.ANO AND L5.CODVIAJE = V.CODIGO AND L5.TRANSPORTISTA = :TRANSPORTISTA))) "
    "AND (CAST(:POBCARGA AS VARCHAR(250)) IS NULL OR UPPER(V.POBCARGA) CONTAINING UPPER(CAST(:POBCARGA AS VARCHAR(250)))) "
    "AND (CAST(:POBDESCARGA AS VARCHAR(250)) IS NULL OR UPPER(V.POBDESCARGA) CONTAINING UPPER(CAST(:POBDESCARGA AS VARCHAR(250)))) ";

const char* const kFiltrosBusqueda =
    "AND (CAST(:CODIGO AS INTEGER) IS NULL OR V.CODIGO = :CODIGO) "
    "AND (CAST(:CONTENEDOR AS VARCHAR(200)) IS NULL OR V.CONTENEDOR CONTAINING CAST(:CONTENEDOR AS VARCHAR(200))) "
    "AND (CAST(:REFERENCIA AS VARCHAR(100)) IS NULL OR V.ORDERCLIENTE CONTAINING CAST(:REFERENCIA AS VARCHAR(100)) "
    "     OR V.ORDER2CLIENTE CONTAINING CAST(:REFERENCIA AS VARCHAR(100))) ";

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
    "C.DESCUENTORAPPEL AS CLIDESCUENTORAPPEL, "
    INCIDENCIAS_VIAJE " "
    "FROM VIAJESLINEAS L "
    "JOIN VIAJES V ON V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE "
    "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = V.CODCLIENTE "
    "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = COALESCE(L.TRANSPORTISTA, V.CODTRANSPORTISTA) "
    "LEFT JOIN PAISES P ON P.CODIGO = V.DESTINOPAISCODIGO ";

} // namespace

void TDMViajes::configuraListas()
{
    grid_.setSelectSql(QString::fromLatin1(kColumnasLista) + QString::fromLatin1(kFiltros)
                       + QStringLiteral("ORDER BY V.EMPRESA, V.ANO DESC, V.CODIGO DESC"));
    gridLineas_.setSelectSql(QString::fromLatin1(kColumnasLineas) + QString::fromLatin1(kFiltros)
                             + QStringLiteral("ORDER BY V.EMPRESA, V.ANO, V.CODIGO, L.NUMEROLINEA"));
    busqueda_.setSelectSql(QString::fromLatin1(kColumnasLista) + QString::fromLatin1(kFiltros)
                           + QString::fromLatin1(kFiltrosBusqueda) + QStringLiteral("ORDER BY V.ANO, V.CODIGO"));
    clientes_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, NIF FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    transportistas_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NOMBRE, NIF, PORCENTAJEPRECIOVENTA FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA "
        "AND (CAST(:ESTAACTIVO AS INTEGER) = 1 OR FECHABAJA IS NULL OR FECHABAJA > CURRENT_DATE) ORDER BY NOMBRE"));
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
    r.setParam(QStringLiteral("FECHACARGADESDE"), fecha(f.fechaCargaDesde));
    r.setParam(QStringLiteral("FECHACARGAHASTA"), fecha(f.fechaCargaHasta));
    r.setParam(QStringLiteral("FECHACARGANULA"), f.fechaCargaNula ? 1 : 0);
    r.setParam(QStringLiteral("FECHADESDE"), fecha(f.fechaDesde));
    r.setParam(QStringLiteral("FECHAHASTA"), fecha(f.fechaHasta));
    r.setParam(QStringLiteral("CLIENTE"), entero(f.cliente));
    r.setParam(QStringLiteral("TRANSPORTISTA"), entero(f.transportista));
    r.setParam(QStringLiteral("POBCARGA"), texto(f.poblacionCarga));
    r.setParam(QStringLiteral("POBDESCARGA"), texto(f.poblacionDescarga));
    aplicaVisibilidad(r);
}

void TDMViajes::AbreLista(const TFiltroViajes& filtro)
{
    aplicaFiltro(grid_, filtro);
    grid_.open(sesion_->Conexion());
}

void TDMViajes::AbreListaLineas(const TFiltroViajes& filtro)
{
    aplicaFiltro(gridLineas_, filtro);
    gridLineas_.open(sesion_->Conexion());
}

void TDMViajes::AbreBusqueda(const TFiltroViajes& filtro)
{
    aplicaFiltro(busqueda_, filtro);
    busqueda_.setParam(QStringLiteral("CODIGO"), entero(filtro.codigo));
    busqueda_.setParam(QStringLiteral("CONTENEDOR"), texto(filtro.contenedor));
    busqueda_.setParam(QStringLiteral("REFERENCIA"), texto(filtro.referenciaCliente));
    busqueda_.open(sesion_->Conexion());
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
