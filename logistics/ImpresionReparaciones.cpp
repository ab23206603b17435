/*
 * Prints the selected repairs one by one, each with its own transaction and its own pair of record
 * sets: the repair with its owner, driver and vehicle, and its lines. The template number comes
 * from the caller, normally from the lookup below, where -1 stands for none. The record sets are
 * bound to the caller's print engine, and the printing itself is left to the shared template
 * routine. A repair that cannot be printed does not stop the ones after it, so the returned count
 * can be lower than the selection.
 */
#include "logistics/ImpresionReparaciones.h"

#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "output/ImpresionModelo.h"
#include "output/VelMultiprint.h"

namespace logistics {

// Several active templates may exist; the lowest CODIGO wins because of the ORDER BY, and only the
// first row is read. A null DESACTIVADO counts as active.
int ModeloReparaciones(db::Connection& conexion, int empresa)
{
    db::Transaction t(conexion, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT CODIGO FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND TIPO = :TIPO AND "
                                  "COALESCE(DESACTIVADO, 0) = 0 ORDER BY CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa).bind(QStringLiteral("TIPO"), kTipoInformeReparaciones);
    q.execute();
    const int modelo = q.next() ? q.field(0).asInt() : -1;
    t.commit();
    return modelo;
}

int ImprimeReparaciones(TVelMultiprint& impresora, db::Connection& conexion, const TAjustesEmpresa& ajustes,
                        const QList<TIdReparacion>& reparaciones, int modelo, int zoom)
{
    if (reparaciones.isEmpty()) {
        MensajeError(QStringLiteral("Seleccione alguna reparacion"), true);
        return 0;
    }
    int impresas = 0;
    for (const TIdReparacion& id : reparaciones) {
        db::Transaction t(conexion, db::Isolation::ReadCommitted);
        // Both sets are local to this pass and are handed to the engine by address, so they have
        // to stay open until the print call below has returned.
        db::RecordSet reparacion, lineas;
        reparacion.setSelectSql(QStringLiteral(
            "SELECT R.*, COALESCE(T.RAZONSOCIAL, '') AS PROPRAZONSOCIAL, COALESCE(T.NIF, '') AS PROPNIF, "
            "COALESCE(T.TIPOVIA, '') AS PROPTIPOVIA, COALESCE(T.DIRECCION, '') AS PROPDIRECCION, "
            "COALESCE(CAST(T.NUMERO AS VARCHAR(20)), '') AS PROPNUMERO, COALESCE(CAST(T.PUERTA AS VARCHAR(20)), '') AS PROPPUERTA, "
            "COALESCE(CAST(T.ESCALERA AS VARCHAR(20)), '') AS PROPESCALERA, COALESCE(T.LOCALIDAD, '') AS PROPLOCALIDAD, "
            "COALESCE(T.PROVINCIA, '') AS PROPPROVINCIA, COALESCE(T.CODPOSTAL, '') AS PROPCODPOSTAL, "
            "COALESCE(T.TELEFONO, '') AS PROPTELEFONO, COALESCE(C.NOMBRE, '') AS CONDNOMBRE, "
            "COALESCE(C.APELLIDO1, '') AS CONDAPELLIDO1, COALESCE(C.APELLIDO2, '') AS CONDAPELLIDO2, "
            "COALESCE(C.NIF, '') AS CONDNIF, COALESCE(C.TIPOVIA, '') AS CONDTIPOVIA, COALESCE(C.DIRECCION, '') AS CONDDIRECCION, "
            "COALESCE(CAST(C.NUMERO AS VARCHAR(20)), '') AS CONDNUMERO, COALESCE(CAST(C.PUERTA AS VARCHAR(20)), '') AS CONDPUERTA, "
            "COALESCE(CAST(C.ESCALERA AS VARCHAR(20)), '') AS CONDESCALERA, COALESCE(C.LOCALIDAD, '') AS CONDLOCALIDAD, "
            "COALESCE(C.PROVINCIA, '') AS CONDPROVINCIA, COALESCE(C.CODPOSTAL, '') AS CONDCODPOSTAL, "
            "COALESCE(C.TELEFONO, '') AS CONDTELEFONO, COALESCE(V.MATRICULA, '') AS MATRICULA FROM REPARACIONES R "
            "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = R.EMPRESA AND T.CODIGO = R.PROPIETARIO "
            "LEFT JOIN CONDUCTORES C ON C.EMPRESA = R.EMPRESA AND C.CODIGO = R.CONDUCTOR "
            "LEFT JOIN VEHICULOS V ON V.EMPRESA = R.EMPRESA AND V.CODIGO = R.CODVEHICULO "
            "WHERE R.EMPRESA = :EMPRESA AND R.ANO = :ANO AND R.CODIGO = :CODIGO"));
        lineas.setSelectSql(QStringLiteral("SELECT * FROM REPARACIONESLINEAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND "
                                           "CODIGO = :CODIGO ORDER BY LINEA"));
        for (db::RecordSet* rs : {&reparacion, &lineas}) {
            rs->setParam(QStringLiteral("EMPRESA"), ajustes.EmpresaCodigo);
            // The year is held as text in the identifier: the query takes it as a number, while
            // TablaPk2 further down keeps the text.
            rs->setParam(QStringLiteral("ANO"), id.Ano.toInt());
            rs->setParam(QStringLiteral("CODIGO"), id.Codigo);
            rs->open(t);
        }
        // A repair no longer in the table is passed over without a message; one without lines gets
        // a notice.
        if (reparacion.rowCount() == 0) continue;
        if (lineas.rowCount() == 0) {
            MensajeAviso(QStringLiteral("No existen lineas imprimibles en esta reparacion"));
            continue;
        }
        PedidoImpresion pedido;
        pedido.codigoTipo = kTipoInformeReparaciones;
        pedido.modelo = modelo;
        // The destination depends on how many repairs were selected, not on how many turn out
        // printable: with three selected and two skipped, the remaining one still goes straight to
        // the printer.
        pedido.destino = reparaciones.size() > 1 ? outDirectPrinter : outPrinterPreview;
        impresora.SetConnection(&conexion);
        impresora.ZoomFactor = zoom;
        impresora.ContactSearchDefault = QStringLiteral("clientes");
        impresora.TablaOrigen = QStringLiteral("reparaciones");
        impresora.TablaPk1 = QString::number(ajustes.EmpresaCodigo);
        impresora.TablaPk2 = id.Ano;
        impresora.TablaPk3 = QString::number(id.Codigo);
        impresora.SetDataset(QStringLiteral("Reparaciones"), &reparacion);
        impresora.SetDataset(QStringLiteral("ReparacionesLineas"), &lineas);
        // The test on modelo comes first, so -1 or 0 never reaches the template routine and the
        // repair counts as not printed.
        const bool impresa = modelo > 0 && ImprimeConModelo(impresora, conexion, ajustes.EmpresaCodigo, pedido);
        t.commit();
        if (!impresa) {
            MensajeError(QStringLiteral("No existe ningun formato de reparacion definido.\r\nConfigúrelo en los parámetros de empresa."), true);
            continue;
        }
        ++impresas;
    }
    return impresas;
}

} // namespace logistics
