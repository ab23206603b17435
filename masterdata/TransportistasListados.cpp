#include "masterdata/TransportistasListados.h"

#include "core/ContextoSesion.h"
#include "db/Transaction.h"

namespace masterdata {

const QString TDMTransportistasListados::kDataset = QStringLiteral("TransportistasListado");
const QString TDMTransportistasListados::kDatasetConexion = QStringLiteral("RvDsTransportistasConexion");

TDMTransportistasListados::TDMTransportistasListados(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion),
      transaction_(std::make_unique<db::Transaction>(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true}))
{
    AbreModelosListado(modelos_, *transaction_, sesion.EmpresaCodigo(), kTipoInforme);
}

TDMTransportistasListados::~TDMTransportistasListados()
{
    listado_.close();
    modelos_.close();
}

void TDMTransportistasListados::ComponConsultaListadoTransportistas(const QString& filtro, int de, int transportista,
                                                                    const QString& orden2, const QString& orden1, int a)
{
    Abre(FiltroListadoDeTexto(filtro), de, a, transportista, OrdenListadoDeTexto(orden1).value_or(OrdenListado::Ninguno),
         OrdenListadoDeTexto(orden2).value_or(OrdenListado::Ninguno));
}

void TDMTransportistasListados::Abre(FiltroListado filtro, int de, int a, int transportista, OrdenListado orden1, OrdenListado orden2)
{
    ConsultaListado consulta;
    consulta.tabla = QStringLiteral("TRANSPORTISTAS");
    consulta.empresa = sesion_->EmpresaCodigo();
    AbreListado(listado_, *transaction_, consulta, filtro, de, a, transportista, orden1, orden2);
}

QString TDMTransportistasListados::TextoDescripcion(FiltroListado filtro, int de, int a, const QString& nombre)
{
    switch (filtro) {
    case FiltroListado::Codigo: return QStringLiteral("Transportistas con codigo entre %1 y %2").arg(de).arg(a);
    case FiltroListado::Nombre: return QStringLiteral("Transportista ") + nombre;
    default: return QString();
    }
}

} // namespace masterdata
