/*
 * Loads what one vehicles report prints: a carrier's vehicles, then the company's cards, both
 * through the module's transaction. The cards are not narrowed to that carrier or to unsold
 * vehicles, so a card can belong to a vehicle absent from the first set; CODVEHICULO tells them
 * apart.
 */
#include "masterdata/VehiculosListados.h"

#include "core/ContextoSesion.h"
#include "db/Transaction.h"

namespace masterdata {

const QString TDMVehiculosListados::kDataset = QStringLiteral("VehiculosListado");
const QString TDMVehiculosListados::kDatasetTarjetas = QStringLiteral("VehiculosTarjetas");

TDMVehiculosListados::TDMVehiculosListados(TContextoSesion& sesion, QObject* parent)
    : ModuloListado(sesion, kTipoInforme, parent)
{
}

TDMVehiculosListados::~TDMVehiculosListados() { tarjetas_.close(); }

int TDMVehiculosListados::Abre(int propietario, bool noActivos)
{
    ConsultaListado consulta;
    consulta.tabla = QStringLiteral("VEHICULOS");
    consulta.empresa = sesion_->EmpresaCodigo();
    consulta.columnas = QStringLiteral("T.*, TR.NOMBRE AS NOMTRANS");
    // A left join keeps a vehicle whose carrier has no row, with NOMTRANS null.
    consulta.uniones = QStringLiteral("LEFT JOIN TRANSPORTISTAS TR ON TR.EMPRESA = T.EMPRESA AND TR.CODIGO = T.CODTRANSPORTISTA");
    QList<CondicionListado> condiciones{{QStringLiteral("T.CODTRANSPORTISTA = :PROPIETARIO"), QStringLiteral("PROPIETARIO"), propietario}};
    // Any sale date drops the vehicle, even a future one.
    if (!noActivos) condiciones.append({QStringLiteral("T.FECHAVENTA IS NULL"), QString(), QVariant()});
    AbreListadoEmpresa(listado_, *transaction_, consulta, condiciones, {QStringLiteral("T.TIPO"), QStringLiteral("T.MATRICULA")});

    ConsultaListado tarjetas;
    tarjetas.tabla = QStringLiteral("VEHICULOSTARJETAS");
    tarjetas.empresa = consulta.empresa;
    AbreListadoEmpresa(tarjetas_, *transaction_, tarjetas, {}, {QStringLiteral("T.CODVEHICULO"), QStringLiteral("T.CODTARJETA")});
    // Counts vehicles only, so it can be 0 while cards are loaded.
    return listado_.rowCount();
}

} // namespace masterdata
