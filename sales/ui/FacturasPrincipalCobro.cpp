// The invoice list's "Cobro": one treasury movement over the selected invoices' open due items.
#include <QPointer>

#include "core/ContextoSesion.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/ui/FacturasPrincipal.h"
#include "treasury/ui/CobCobroLote.h"

namespace sales {

// An item counts as open when its amount differs from the sum of its non-cancelled collections, so
// an over-collected one is listed too. With an amount of 100, a live collection of 60 and a
// cancelled one of 40, the test is 100 against 60 and the code is returned; were both live, it
// would drop out. Without collections the sum counts as 0. An invoice with PAGADO at 'T' gives an
// empty list.
QList<int> TfrmFacturasPrincipal::VencimientosPendientes(TContextoSesion& sesion, const TIdFactura& factura)
{
    QList<int> codigos;
    db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral(
        "SELECT V.CODIGOVENCIMIENTO FROM FACVENCIMIENTO V "
        "JOIN FACTURAS F ON F.EMPRESA = V.EMPRESA AND F.ANO = V.FACANO AND F.SERIE = V.FACSERIE AND F.NUMERO = V.FACNUMERO "
        "WHERE V.EMPRESA = :E AND V.FACANO = :A AND V.FACSERIE = :S AND V.FACNUMERO = :N AND COALESCE(F.PAGADO, 'F') <> 'T' "
        "AND COALESCE(V.IMPORTE, 0) <> COALESCE((SELECT SUM(CV.IMPORTE) FROM COBROVENCIMIENTO CV "
        "JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO "
        "WHERE CV.EMPRESA = V.EMPRESA AND CV.VTOFACTIPO = 'FAC' AND CV.VTOFACANO = V.FACANO AND CV.VTOFACSERIE = V.FACSERIE "
        "AND CV.VTOFACNUMERO = V.FACNUMERO AND CV.VTOCODIGOVENCIMIENTO = V.CODIGOVENCIMIENTO AND COALESCE(C.CANCELADO, 0) = 0), 0) "
        "ORDER BY V.CODIGOVENCIMIENTO"));
    q.bind(QStringLiteral("E"), sesion.EmpresaCodigo()).bind(QStringLiteral("A"), factura.Ano).bind(QStringLiteral("S"), factura.Serie)
        .bind(QStringLiteral("N"), factura.Numero).execute();
    while (q.next()) codigos << q.field(0).asInt();
    return codigos;
}

treasury::TFrmCobCobro* TfrmFacturasPrincipal::Cobro()
{
    // Stays empty when nothing is open, and CobroVencimientos is still called with it.
    QList<treasury::TVencimientoCobro> vencimientos;
    for (const TIdFactura& id : FacturasSeleccionadas()) {
        if (id.Numero <= 0) continue;
        for (int codigo : VencimientosPendientes(*sesion_, id)) vencimientos.append({false, id.Ano, id.Serie, id.Numero, codigo});
    }
    // The callback may run after this list window has been destroyed; the QPointer is null by then
    // and the refresh is skipped.
    QPointer<TfrmFacturasPrincipal> yo(this);
    return treasury::CobroVencimientos(*sesion_, vencimientos, [yo](const QVariant&) {
        if (yo) yo->RefrescaGrid();
    });
}

} // namespace sales
