/*
 * Replaces the made-up entry codes of the demo data by real accounting entries. The accounting
 * database and the library's configuration folder are set up first, since the posting classes work
 * after that. The documents that carry a code are then listed, their codes cleared, and the same
 * documents posted again; issued invoices are chosen separately, by being paid and without entry.
 * The order matters: the old code is the mark that tells which documents to post, so clearing
 * before listing would lose the selection.
 */
#include "tools/DemoContabilidad.h"

#include <QList>
#include <QVariantList>

#include "accounting/AsentarConta.h"
#include "accounting/AsentarRemesas.h"
#include "accounting/ContabilidadLocal.h"
#include "accounting/EnlaceContable.h"
#include "base/Excepciones.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace tools {

namespace {

constexpr int kEmpresa = 1;

// Copies the whole result into memory and ends its transaction before returning, so no query is
// open while the caller posts. The statement must have an :E parameter, which receives the
// company.
QList<QVariantList> filas(db::Connection& c, const QString& sql)
{
    QList<QVariantList> r;
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, sql);
    q.bind(QStringLiteral("E"), kEmpresa).execute();
    while (q.next()) {
        QVariantList f;
        for (int i = 0; i < q.fieldCount(); ++i) f << q.field(i).asVariant();
        r << f;
    }
    t.commit();
    return r;
}

// Commits on its own; the clearing is therefore already stored when the posting starts, and a
// later failure does not bring the old codes back.
void ejecuta(db::Connection& c, const QString& sql)
{
    db::Transaction t(c);
    db::Query q(t, sql);
    q.bind(QStringLiteral("E"), kEmpresa).execute();
    t.commit();
}

// A setting outside 0 to maximo falls back to option 0: with a maximum of 3, a 3 is kept and a 4
// becomes 0.
TFechaFiscal fecha(int ajuste, int maximo) { return TFechaFiscal(ajuste >= 0 && ajuste <= maximo ? ajuste : 0); }

} // namespace

DemoAsientos contabilizaDemo(db::Connection& c, const QString& path)
{
    contabilidad::PreparaContabilidadLocal(c, path, kEmpresa);
    TLedgrid::EstableceCarpetaConfiguracion(contabilidad::ContabilidadLocal(path).carpeta);
    const TAjustesEmpresa a = LeeAjustesEmpresa(c, kEmpresa);

    // What the demo shows posted, in the order the entries were numbered (by date, then kind).
    const auto recibidas = filas(c, QStringLiteral("SELECT ANO, SERIE, NUMERO FROM FACTURASAJENAS WHERE EMPRESA = :E "
                                                   "AND ASIENTO IS NOT NULL ORDER BY FECHARECEPCION, ANO, SERIE, NUMERO"));
    // Movements that belong to a remittance are left out of this list, though the update of COBRO
    // below clears their codes too.
    const auto movimientos = filas(c, QStringLiteral("SELECT CODIGO FROM COBRO WHERE EMPRESA = :E AND ASIENTO IS NOT NULL "
                                                     "AND REMESA IS NULL ORDER BY CODIGO"));
    const auto remesas = filas(c, QStringLiteral("SELECT CODIGO FROM REMESA WHERE EMPRESA = :E AND ASIENTO IS NOT NULL ORDER BY CODIGO"));
    // Its entry codes were made up: they give way to those of the entries posted now.
    ejecuta(c, QStringLiteral("UPDATE FACTURASAJENAS SET ASIENTO = NULL WHERE EMPRESA = :E AND ASIENTO IS NOT NULL"));
    ejecuta(c, QStringLiteral("UPDATE COBRO SET ASIENTO = NULL, ASIENTOEJERCICIO = NULL WHERE EMPRESA = :E AND ASIENTO IS NOT NULL"));
    ejecuta(c, QStringLiteral("UPDATE REMESA SET ASIENTO = NULL WHERE EMPRESA = :E AND ASIENTO IS NOT NULL"));

    DemoAsientos hechos;
    // One object posts the three kinds that follow, all with the settings read above.
    TAsentadorFacturas facturas(c, a);
    // The paid issued invoices; the open ones are left for "Asentar facturas".
    for (const QVariantList& f : filas(c, QStringLiteral("SELECT ANO, SERIE, NUMERO FROM FACTURAS WHERE EMPRESA = :E "
                                                         "AND PAGADO = 'T' AND ASIENTO IS NULL ORDER BY FECHA, ANO, SERIE, NUMERO")))
        if (facturas.AsientaEmitida(f[0].toInt(), f[1].toString(), f[2].toInt(), fecha(a.EmpresaFacturaFechaFiscalEmitidas, 4)) > 0)
            ++hechos.emitidas;
    // Posted in the order of the list, by reception date. Here and below, a result of zero or less
    // is not counted, so the totals tell what was really posted.
    for (const QVariantList& f : recibidas)
        if (facturas.AsientaRecibida(f[0].toInt(), f[1].toString(), f[2].toInt(), fecha(a.EmpresaFacturaFechaAsientoRecibidas, 3),
                                     fecha(a.EmpresaFacturaFechaFiscalRecibidas, 4)) > 0)
            ++hechos.recibidas;
    for (const QVariantList& m : movimientos)
        if (facturas.AsientaMovimiento(m[0].toInt()).asiento1 > 0) ++hechos.movimientos;
    // Remittances go last, after the invoices and the separate movements.
    TAsentadorRemesas r(c, a);
    for (const QVariantList& m : remesas)
        if (r.Asienta(m[0].toInt()) > 0) ++hechos.remesas;
    return hechos;
}

} // namespace tools
