/*
 * Adds to the tariff module the lookups that the customer's tariff page and its printing need.
 * Increment types and branches are read whole for the current company when the object is built,
 * while report models are read on request for the company whose models print. A method is turned
 * into a report kind by TipoInforme, and that kind then opens the list of models or a single one.
 */
#include "masterdata/ClientesTarifas.h"

#include "db/Transaction.h"

namespace masterdata {

TDMClientesTarifas::TDMClientesTarifas(db::Connection& connection, int empresaInformes, int empresa, QObject* parent)
    : TDMTarifas(connection, TipoTitular::Cliente, parent), empresaInformes_(empresaInformes), empresaActual_(empresa)
{
    modelos_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NOMBRE, RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND TIPO = :TIPO "
        "AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY NOMBRE, CODIGO"));
    modelos_.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Modelo"));
    // The kind is tested as well as the code, so a model's code given with another method's kind
    // opens nothing. A NULL in DESACTIVADO counts as active.
    modelo_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NOMBRE, RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO "
        "AND TIPO = :TIPO AND COALESCE(DESACTIVADO, 0) = 0"));
    tiposIncremento_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NOMBRE FROM TIPOINCREMENTODESCUENTO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    tiposIncremento_.setParam(QStringLiteral("EMPRESA"), empresaActual_);
    tiposIncremento_.open(Transaccion());
    tiposIncremento_.fetchAll();
    delegaciones_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, DELEGACIONESNOMBRE FROM DELEGACIONES WHERE EMPRESA = :EMPRESA ORDER BY DELEGACIONESNOMBRE"));
    delegaciones_.setParam(QStringLiteral("EMPRESA"), empresaActual_);
    delegaciones_.open(Transaccion());
    delegaciones_.fetchAll();
}

TDMClientesTarifas::~TDMClientesTarifas()
{
    // Closed here because the base class, which provides the transaction, is still alive while
    // this body runs.
    for (db::RecordSet* r : {&modelos_, &modelo_, &tiposIncremento_, &delegaciones_}) r->close();
}

int TDMClientesTarifas::TipoInforme(MetodoTarifa m)
{
    switch (m) {
    case MetodoTarifa::Kilometraje: return 9;
    case MetodoTarifa::Trayecto: return 10;
    case MetodoTarifa::Concepto: return 11;
    case MetodoTarifa::Peso: return 36;
    default: return 0;
    }
}

void TDMClientesTarifas::AbreModelos(int tipo)
{
    modelos_.close();
    modelos_.setParam(QStringLiteral("EMPRESA"), empresaInformes_);
    modelos_.setParam(QStringLiteral("TIPO"), tipo);
    modelos_.open(Transaccion());
    modelos_.fetchAll();
}

bool TDMClientesTarifas::AbreModelo(int codigo, int tipo)
{
    modelo_.close();
    modelo_.setParam(QStringLiteral("EMPRESA"), empresaInformes_);
    modelo_.setParam(QStringLiteral("CODIGO"), codigo);
    modelo_.setParam(QStringLiteral("TIPO"), tipo);
    modelo_.open(Transaccion());
    modelo_.fetchAll();
    return modelo_.rowCount() == 1;
}

QString TDMClientesTarifas::DescripcionListado(const QString& nombreCliente)
{
    // With no header loaded the text still has both lines, and the second ends after "Tarifa: ".
    const QString tarifa = Cabeceras().isEmpty() ? QString() : Cabeceras().asString(QStringLiteral("DESCRIPCION"));
    return QStringLiteral("Cliente: ") + nombreCliente + QStringLiteral("\r\nTarifa: ") + tarifa;
}

} // namespace masterdata
