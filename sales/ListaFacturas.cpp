#include "sales/ListaFacturas.h"

#include <QVariant>

#include "base/Currency.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturaCampos.h"
#include "sales/FacturaTotales.h"

namespace sales {

namespace {

// The stored non-blob columns of FACTURAS, in table order, but the collected amount the
// database keeps for the footer (the list has it as TOTALPAGADO).
QStringList columnasSimples(db::Connection& c)
{
    QStringList r;
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                                  "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                  "WHERE RF.RDB$RELATION_NAME = 'FACTURAS' AND F.RDB$FIELD_TYPE <> 261 "
                                  "AND F.RDB$COMPUTED_BLR IS NULL ORDER BY RF.RDB$FIELD_POSITION"));
    q.execute();
    while (q.next())
        if (q.field(0).asString() != facturas::kImporteCobrado) r << q.field(0).asString();
    q.close();
    t.commit();
    return r;
}

} // namespace

void AbreListaFacturas(TContextoSesion& s, db::RecordSet& lista, const QString& ano, int delegacion, int filasPagina)
{
    lista.close();
    bool esAno = false;
    const int n = ano.trimmed().toInt(&esAno);
    esAno = esAno && ano.trimmed().size() > 3;
    // Only the conditions in use are written (values always bound): a condition that may be
    // switched off would keep the server from reading the rows in key order, one page at a time.
    const QString condiciones = QString(esAno ? QStringLiteral(" AND F.ANO = :ANO") : QString())
        + (delegacion > 0 ? QStringLiteral(" AND F.DELEGACIONPROPIA = :DELEGACION") : QString());
    const bool primera = lista.selectSql().isEmpty();
    {
        QStringList columnas;
        for (const QString& c : columnasSimples(s.Conexion())) columnas << QStringLiteral("F.") + c;
        const QString cobros = QStringLiteral(
            "FROM COBROVENCIMIENTO CV LEFT JOIN COBRO CO ON CO.EMPRESA = CV.EMPRESA AND CO.CODIGO = CV.COBCODIGO "
            "LEFT JOIN MEDIOPAGO MC ON MC.CODIGO = CO.MEDIOPAGO "
            "WHERE CV.EMPRESA = F.EMPRESA AND CV.VTOFACTIPO = 'FAC' AND CV.VTOFACANO = F.ANO AND CV.VTOFACSERIE = F.SERIE "
            "AND CV.VTOFACNUMERO = F.NUMERO AND COALESCE(CO.CANCELADO, 0) = 0");
        const QString transitarios = QStringLiteral(
            "FROM TRANSITARIO T %1WHERE T.EMPRESA = F.EMPRESA AND EXISTS (SELECT 1 FROM FACTURASLINEAS L "
            "WHERE L.EMPRESA = F.EMPRESA AND L.ANO = F.ANO AND L.SERIE = F.SERIE AND L.NUMERO = F.NUMERO "
            "AND L.TIPOALBARAN = 'TRANSITARIO' AND L.ALBANO = CAST(T.ANO AS INTEGER) AND L.ALBNUMERO = T.CODIGO)");
        lista.setSelectSql(QStringLiteral(
            "SELECT %1, CAST(SUBSTRING(F.OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)) AS OBSERVACIONES, "
            "CAST(SUBSTRING(F.VIAJES FROM 1 FOR 2048) AS VARCHAR(2048)) AS VIAJES, "
            "(SELECT SUM(CV.IMPORTE) %2) AS TOTALPAGADO, "
            "(SELECT MAX(CO.VENCIMIENTO) %2) AS MAXVENCIMIENTO, "
            "(SELECT MAX(CO.NEGOCIACION) %2) AS MAXNEGOCIACION, "
            // The promissory notes and the instruments of the invoice's collections, by name.
            "(SELECT CAST(SUBSTRING(LIST(DISTINCT CO.PAGARENUMERO, ', ') FROM 1 FOR 250) AS VARCHAR(250)) %2) AS PAGARENUMERO, "
            "(SELECT CAST(SUBSTRING(LIST(DISTINCT MC.NOMBRE, ', ') FROM 1 FOR 250) AS VARCHAR(250)) %2) AS MEDIOPAGO, "
            "F.BASE1 AS BASE, (SELECT RESULT FROM DIRECCIONCOMPLETA(F.ENVIOTIPOVIA, F.ENVIODIRECCION, F.ENVIONUMERO, "
            "F.ENVIOESCALERA, F.ENVIOPUERTA)) AS ENVIODIRECCIONCOMPLETA, "
            "FP.NOMBRE AS FORMAPAGOTEXTO, FP.DIASVENCIMIENTO AS FORMAPAGODIASVENCIMIENTO, MP.CARTERA AS MEDIOPAGOCARTERA, "
            "C.PAISCODIGO AS CLIPAISCODIGO, PA.NOMBRE AS CLIPAISNOMBRE, C.TIPOVENTA, C.FACTURACIONASEGURABLE, "
            "CAST(SUBSTRING(C.AVISOFACTEXTO FROM 1 FOR 2048) AS VARCHAR(2048)) AS CLIENTEAVISOFACTEXTO, "
            "CAST(SUBSTRING(C.OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)) AS CLIENTEOBSERVACIONES, "
            "CAST(SUBSTRING(C.OBSERVACIONESADMIN FROM 1 FOR 2048) AS VARCHAR(2048)) AS CLIENTEOBSERVACIONESADMIN, "
            "UC.FULLNAME AS CLIENTEUSUARIONOMBRE, UCC.FULLNAME AS CLIENTEUSUARIOCOMPARTIDONOMBRE, "
            "B.IBAN AS CLIIBAN, B.BICSWIFT AS CLIBICSWIFT, B.ENTIDAD AS CLINOMBREBANCO, "
            "CP.NOMBRECOMPLETO AS CONTACTONOMBRE, CP.TELEFONO AS CONTACTOTELEFONO, CP.MOVIL AS CONTACTOMOVIL, CP.EMAIL AS CONTACTOEMAIL, "
            "CF.NOMBRECOMPLETO AS CTFACTURACIONNOMBRE, CF.TELEFONO AS CTFACTURACIONTELEFONO, CF.MOVIL AS CTFACTURACIONMOVIL, "
            "CF.EMAIL AS CTFACTURACIONEMAIL, CG.NOMBRECOMPLETO AS CTPAGOSNOMBRE, CG.TELEFONO AS CTPAGOSTELEFONO, "
            "CG.MOVIL AS CTPAGOSMOVIL, CG.EMAIL AS CTPAGOSEMAIL, "
            "PR.RAZONSOCIAL AS NOMBREPROCEDENCIA, UV.FULLNAME AS USUARIOPPALVIAJESNOMBRE, "
            "D.DELEGACIONESNOMBRE AS DELEGACIONPROPIANOMBRE, "
            // The forwarding files invoiced on the invoice's lines and their intermediaries.
            "(SELECT CAST(SUBSTRING(LIST(DISTINCT T.ANO || '/' || T.CODIGO, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) "
            "%4) AS TRANSITARIOINTERMEDIO, "
            "(SELECT CAST(SUBSTRING(LIST(DISTINCT I.NOMBRE, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) "
            "%5) AS TRANSITARIOINTERMEDIONOMBRE "
            "FROM FACTURAS F "
            "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = F.EMPRESA AND FP.CODIGO = F.FORMAPAGO "
            "LEFT JOIN MEDIOPAGO MP ON MP.CODIGO = FP.MEDIOPAGO "
            "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = F.CLICODIGO "
            "LEFT JOIN PAISES PA ON PA.CODIGO = C.PAISCODIGO "
            "LEFT JOIN SEGURIDADUSERS UC ON UC.USERID = C.USUARIO "
            "LEFT JOIN SEGURIDADUSERS UCC ON UCC.USERID = C.USUARIOCOMPARTIDO "
            "LEFT JOIN SEGURIDADUSERS UV ON UV.USERID = F.USUARIOPPALVIAJES "
            "LEFT JOIN BANCOS B ON B.EMPRESA = F.EMPRESA AND B.CODCLIENTE = F.CLICODIGO AND B.NUMBANCO = F.BANCOCLIENTE "
            "LEFT JOIN CAPTCONTACTO CP ON CP.EMPRESA = C.EMPRESA AND CP.TIPO = 'Cliente' AND CP.CAPTCODIGO = C.CODIGO "
            "AND CP.CODIGO = C.CONTACTOPRINCIPAL "
            "LEFT JOIN CAPTCONTACTO CF ON CF.EMPRESA = C.EMPRESA AND CF.TIPO = 'Cliente' AND CF.CAPTCODIGO = C.CODIGO "
            "AND CF.CODIGO = C.CONTACTOFACTURACION "
            "LEFT JOIN CAPTCONTACTO CG ON CG.EMPRESA = C.EMPRESA AND CG.TIPO = 'Cliente' AND CG.CAPTCODIGO = C.CODIGO "
            "AND CG.CODIGO = C.CONTACTOPAGOS "
            "LEFT JOIN CLIENTES PR ON PR.EMPRESA = :CLIENTESEMPRESA AND PR.CODIGO = F.PROCEDENCIA "
            "LEFT JOIN DELEGACIONES D ON D.EMPRESA = F.EMPRESA AND D.CODIGO = F.DELEGACIONPROPIA "
            "WHERE F.EMPRESA = :EMPRESA%3 "
            "ORDER BY F.EMPRESA, F.ANO, F.SERIE, F.NUMERO").arg(columnas.join(QStringLiteral(", ")), cobros, condiciones, transitarios.arg(QString()),
                 transitarios.arg(QStringLiteral("JOIN INTERMEDIARIOS I ON I.EMPRESA = T.EMPRESA AND I.CODIGO = T.INTERMEDIARIO "))));
    }
    if (primera) {
        lista.addCalculatedField({QStringLiteral("TotalPendiente"), db::FieldType::Currency, 0, 2},
                                 {QStringLiteral("TOTAL"), QStringLiteral("TOTALPAGADO")}, [](const db::RecordSet& r) {
                                     return facturas::dinero(ImporteDe(r.value(QStringLiteral("TOTAL")))
                                                             - ImporteDe(r.value(QStringLiteral("TOTALPAGADO"))));
                                 });
        lista.addCalculatedField({QStringLiteral("Incidencias"), db::FieldType::Integer},
                                 {QStringLiteral("VIAJESINCIDENCIAS"), QStringLiteral("VIAJESINCIDENCIASPDTES")}, [](const db::RecordSet& r) {
                                     return QVariant(IndicadorIncidencias(r.value(QStringLiteral("VIAJESINCIDENCIAS")).toInt(),
                                                                          r.value(QStringLiteral("VIAJESINCIDENCIASPDTES")).toInt()));
                                 });
        lista.addCalculatedField({QStringLiteral("FechaLimiteCobro"), db::FieldType::Date},
                                 {QStringLiteral("FORMAPAGO"), QStringLiteral("FECHASERVICIO")}, [](const db::RecordSet& r) {
                                     const QDate d = TDMPrincipal::CalculaFechaLimitePago(
                                         r.value(QStringLiteral("FORMAPAGO")).toInt(), facturas::comoFecha(r.value(QStringLiteral("FECHASERVICIO"))));
                                     return d.isValid() ? QVariant(d) : QVariant();
                                 });
        lista.addCalculatedField({QStringLiteral("TipoVentaNombre"), db::FieldType::String, 50}, {QStringLiteral("TIPOVENTA")},
                                 [](const db::RecordSet& r) { return QVariant(TipoVentaNombre(r.value(QStringLiteral("TIPOVENTA")))); });
        const TAjustesEmpresa ajustes = s.Empresa();
        lista.addCalculatedField({QStringLiteral("CodFacturaRelacionadaCompleto"), db::FieldType::String, 40},
                                 {QStringLiteral("ANOFACTRELACIONADA"), QStringLiteral("SERIEFACTRELACIONADA"),
                                  QStringLiteral("NUMEROFACTRELACIONADA")},
                                 [ajustes](const db::RecordSet& r) {
                                     const int numero = r.value(QStringLiteral("NUMEROFACTRELACIONADA")).toInt();
                                     if (numero <= 0) return QVariant(QString());
                                     return QVariant(CodigoFactura(ajustes, r.value(QStringLiteral("ANOFACTRELACIONADA")).toInt(),
                                                                   r.value(QStringLiteral("SERIEFACTRELACIONADA")).toString().trimmed(), numero));
                                 });
    }
    lista.setParam(QStringLiteral("EMPRESA"), s.EmpresaCodigo());
    lista.setParam(QStringLiteral("CLIENTESEMPRESA"), s.EmpresaClientesEmpresa());
    if (esAno) lista.setParam(QStringLiteral("ANO"), n);
    if (delegacion > 0) lista.setParam(QStringLiteral("DELEGACION"), delegacion);
    lista.setFetchBatch(std::max(1, filasPagina));
    lista.setFirstFetch(std::max(1, std::min(filasPagina, kFilasPrimeraLecturaFacturas)));
    lista.open(s.Conexion());
}

QString SentenciaPieListaFacturas(const QString& listaSql)
{
    const qsizetype donde = listaSql.indexOf(QLatin1String("WHERE F.EMPRESA = :EMPRESA"));
    if (donde < 0) return QString();
    // The collected amount as the list's: the sum of the invoice's uncancelled collections, as
    // the database keeps it on the invoice.
    return QStringLiteral("SELECT F.*, F.IMPORTECOBRADO AS TOTALPAGADO FROM FACTURAS F ") + listaSql.mid(donde);
}

QList<db::FooterSource> FuentesPieListaFacturas(const QString& listaSql)
{
    // The invoice columns the list reads come first, each as F.NAME; the grid narrows them.
    static const QLatin1String inicio("SELECT "), finColumnas(", CAST(SUBSTRING(F.OBSERVACIONES"),
        condiciones("WHERE F.EMPRESA = :EMPRESA");
    const qsizetype fin = listaSql.indexOf(finColumnas), donde = listaSql.indexOf(condiciones);
    if (!listaSql.startsWith(inicio) || fin < 0 || donde < fin) return {};
    const QString columnas = listaSql.mid(inicio.size(), fin - inicio.size());
    const QString resto = listaSql.mid(donde + QLatin1String("WHERE ").size());
    // The collected amount is kept on each invoice (the sum of its uncancelled collections, NULL
    // without any, as the list's TOTALPAGADO), so one statement over the invoices gives every
    // figure, and a filter on "Total cobrado" compares the same values.
    db::FooterSource facturas{
        QStringLiteral("SELECT %1, F.IMPORTECOBRADO AS TOTALPAGADO FROM FACTURAS F WHERE %2").arg(columnas, resto), {}};
    facturas.values.insert(QStringLiteral("NUMERO"), QStringLiteral("NUMERO"));
    for (const char* c : {"BASEIMPONIBLE", "IVATOTAL", "TOTAL", "IRPFTOTAL", "TOTALSUPLIDO", "TOTALPAGADO"})
        facturas.values.insert(QString::fromLatin1(c), QString::fromLatin1(c));
    facturas.values.insert(QStringLiteral("TotalPendiente"), QStringLiteral("COALESCE(TOTAL, 0) - COALESCE(TOTALPAGADO, 0)"));
    return {facturas};
}

EstadoCobroFactura EstadoCobro(const QString& pagado, const QVariant& cartera, const QVariant& maxNegociacion, const QDate& hoy)
{
    if (pagado != QLatin1String("T")) return EstadoCobroFactura::Pendiente;
    if (facturas::nulo(cartera) || cartera.toInt() != 1) return EstadoCobroFactura::Pagada;
    const QDate negociacion = facturas::comoFecha(maxNegociacion);
    return !negociacion.isValid() || negociacion > hoy ? EstadoCobroFactura::Cartera : EstadoCobroFactura::Pagada;
}

bool CobradaFueraDePlazo(const QVariant& fechaLimiteCobro, const QVariant& fechaCobro)
{
    const QDate limite = facturas::comoFecha(fechaLimiteCobro), cobro = facturas::comoFecha(fechaCobro);
    return limite.isValid() && cobro.isValid() && limite < cobro;
}

} // namespace sales
