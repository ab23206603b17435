/*
 * Loads one stored invoice, copies its fields and the company settings into a report object, sends
 * it, and writes the outcome back to the invoice row. Both entry points run their body inside
 * conTransaccion, which owns the transaction and turns exceptions into one prefixed message.
 * Inside it the order matters: the row is read in full, its query is closed, the report is sent,
 * and guardaResultado stores the answer and commits. The issued and received variants share the
 * helpers for settings, VAT brackets and total, and differ in their source query, amount rounding
 * and the tax number question.
 */
#include "accounting/sii/InformeSII.h"

#include <QDateTime>
#include <QDir>

#include "accounting/sii/AEATSIIEmitidas.h"
#include "accounting/sii/AEATSIIRecibidas.h"
#include "base/Excepciones.h"
#include "base/UtilidadesDigitosControl.h"
#include "base/UtilidadesRedondeo.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/ModulosDatos.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "base/Reloj.h"

namespace accounting {

namespace {

const QString kErrorInformando = QStringLiteral("Ha ocurrido un error informando la factura: \r\n");

// Must run before Informar. The settings come from the company open in the session, so the
// invoice's company passed by the caller has to be that same one.
void preparaInforme(sii::TSIIInforme& informe, const TContextoSesion& sesion, const TOpcionesSII& opciones)
{
    const TAjustesEmpresa& e = sesion.Empresa();
    informe.Certificado = e.EmpresaSIICertificadoNombre;
    informe.EntornoPruebas = e.EmpresaSIIEntornoPruebas;
    informe.Debug = e.EmpresaSIIDebug;
    // QDir::filePath adds no trailing slash, so one is appended here: the debug folder is expected
    // to end with a separator. A folder given in the options is used as it is and must already
    // carry it.
    informe.DebugRuta = opciones.debugRuta.isEmpty()
        ? QDir(DirectorioDocumentosComunes()).filePath(QStringLiteral("SII")) + QLatin1Char('/')
        : opciones.debugRuta;
    informe.TitularNombreRazon = e.EmpresaNombre;
    informe.TitularNIF = e.EmpresaCIF;
    // An unset option leaves the default the report object was constructed with.
    if (opciones.almacen)
        informe.Almacen = *opciones.almacen;
    if (opciones.servidores)
        informe.Servidores = *opciones.servidores;
}

// Brackets 1 to 4 whose base is not 0; bracket 1 when all are 0.
// The invoice's total amount as the tax agency asks it (ImporteTotal): bases, VAT and
// surcharge, before any withholding, without the disbursements, which are outside the
// operation. The stored TOTAL is what the customer pays: net of the withholding, with them.
Currency ImporteTotalSII(const db::Query& q, const char* retencion)
{
    // With base 100, VAT 21, withholding 1 and disbursements 10, the stored TOTAL is 130, and 130
    // + 1 - 10 gives 121. The caller names the withholding column because the two invoice tables
    // call it differently.
    return q["TOTAL"].asCurrency() + q[QString::fromLatin1(retencion)].asCurrency() - q["TOTALSUPLIDO"].asCurrency();
}

// Reads BASEn, TIPOIVAn, IVAn and REn for n from 1 to 4. With `redondea` the amounts are rounded
// to two decimals, while the rates are passed on as stored.
void tramos(sii::TSIIInforme& informe, const db::Query& q, bool redondea)
{
    auto valor = [&](const QString& c) {
        const Currency v = q[c].asCurrency();
        return redondea ? RedondeaImporte(2, v) : v;
    };
    // RE is the surcharge rate, one for the whole invoice and handed to each bracket; REn is the
    // surcharge amount of bracket n.
    const Currency re = q["RE"].asCurrency();
    bool todasCero = true;
    // The test uses the rounded value, so with `redondea` a base of 0.004 counts as 0.
    for (int i = 1; i <= 4; ++i)
        todasCero = todasCero && valor("BASE" + QString::number(i)) == Currency();
    for (int i = 1; i <= 4; ++i) {
        const QString n = QString::number(i);
        const Currency base = valor("BASE" + n);
        // Bases 0, 50, 0, 0 give bracket 2 alone; four zero bases give bracket 1 with base 0, so
        // the report has at least one bracket. Negative bases are kept.
        if (base == Currency() && !(i == 1 && todasCero))
            continue;
        informe.AddIVA(base, q["TIPOIVA" + n].asCurrency(), valor("IVA" + n), re, valor("RE" + n));
    }
}

QString recorta(const QString& texto, int longitud)
{
    return texto.size() > longitud ? texto.left(longitud) : texto;
}

// Commits the transaction, so it has to be the last database step of a report.
void guardaResultado(db::Transaction& t, const QString& tabla, int empresa, int ano, const QString& serie, int numero,
                     const sii::TResultadoSII& r)
{
    // COALESCE keeps the CSV of an earlier submission when this answer brings none. The state,
    // message and time are overwritten at each attempt, refused ones included.
    db::Query u(t, QStringLiteral("UPDATE %1 SET SIIESTADOREGISTRO = :ESTADO, SIIMENSAJE = :MENSAJE, SIIENVIO = :ENVIO, "
                                  "SIICSV = COALESCE(:CSV, SIICSV) "
                                  "WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE AND NUMERO = :NUMERO")
                       .arg(tabla));
    u.bind("ESTADO", r.estado);
    // An empty message is stored as NULL, which also clears the text of a previous refusal.
    if (r.mensaje.isEmpty())
        u.bind("MENSAJE", db::Null{});
    else
        u.bind("MENSAJE", recorta(r.mensaje, 255));
    u.bind("ENVIO", reloj::ahora());
    if (r.csv.isEmpty())
        u.bind("CSV", db::Null{});
    else
        u.bind("CSV", recorta(r.csv, 16));
    u.bind("EMPRESA", empresa).bind("ANO", ano).bind("SERIE", serie).bind("NUMERO", numero);
    u.execute();
    t.commit();
}

// `f` must commit by itself, as nothing is committed here. An empty result returned by `f` means
// that it left before sending or writing.
template <typename F>
std::optional<sii::TResultadoSII> conTransaccion(TContextoSesion& sesion, F&& f)
{
    db::Transaction t(sesion.Conexion(), db::Isolation::ReadCommitted);
    try {
        return f(t);
    } catch (const std::exception& e) {
        // The exception may arrive when the transaction has already ended, and only an active one
        // is rolled back.
        if (t.isActive())
            t.rollback();
        throw EVelmora(kErrorInformando + TextoExcepcion(e));
    }
}

}

bool ModificacionSII(const QVariant& estado, const QString& mensaje)
{
    // The null check matters because a null QVariant converts to 0, which would make an invoice
    // never reported look accepted. States 0 and 1 give a modification; -1 and 2 depend on the
    // message below.
    if (estado.isValid() && !estado.isNull() && (estado.toInt() == 0 || estado.toInt() == 1))
        return true;
    return mensaje.startsWith(QLatin1String("#3000"));
}

std::optional<sii::TResultadoSII> InformaSIIFactura(TContextoSesion& sesion, int empresa, const QString& serie, int ano,
                                                    int numero, const TOpcionesSII& opciones)
{
    return conTransaccion(sesion, [&](db::Transaction& t) -> std::optional<sii::TResultadoSII> {
        // The country comes from a scalar subquery, so an invoice whose customer record is missing
        // is still returned, with a NULL country.
        db::Query q(t, QStringLiteral(
                           "SELECT F.*, (SELECT C.PAISCODIGO FROM CLIENTES C WHERE C.EMPRESA = :CLIEMPRESA "
                           "AND C.CODIGO = F.CLICODIGO) AS CLIPAISCODIGO FROM FACTURAS F "
                           "WHERE F.EMPRESA = :EMPRESA AND F.ANO = :ANO AND F.SERIE = :SERIE AND F.NUMERO = :NUMERO"));
        // Customers may be kept under another company; a value of 0 or less means they belong to
        // the invoice's own.
        q.bind("CLIEMPRESA", sesion.EmpresaClientesEmpresa() > 0 ? sesion.EmpresaClientesEmpresa() : empresa);
        q.bind("EMPRESA", empresa).bind("ANO", ano).bind("SERIE", serie).bind("NUMERO", numero);
        q.execute();
        if (!q.next())
            throw EVelmora(QStringLiteral("La factura %1/%2/%3 no existe.").arg(ano).arg(serie).arg(numero));
        // Only an explicit 0 excludes the invoice; NULL is reported.
        if (!q["SIIINFORMAR"].isNull() && q["SIIINFORMAR"].asInt() == 0)
            return std::nullopt;
        const TAjustesEmpresa& e = sesion.Empresa();
        const QString identificacion = FormatoCodigoFactura(ano, serie, numero, e.EmpresaFormatoFacturaPos1, e.EmpresaFormatoFacturaPos2,
                                                            e.EmpresaFormatoFacturaPos3, e.EmpresaFormatoFacturaSeparador1,
                                                            e.EmpresaFormatoFacturaSeparador2, e.EmpresaFacCodigoDigitosEjercicio,
                                                            e.EmpresaFacCodigoDigitosNumero);
        // A Spanish customer's tax number that fails its check character: asked again before it
        // reaches the tax agency.
        const QString nif = q["CLINIFCIF"].asString().trimmed();
        const QString paisCliente = q["CLIPAISCODIGO"].asString().trimmed().toUpper();
        // Without a callback, with a blank number or with a foreign customer nothing is asked. A
        // blank country counts as Spain.
        if (opciones.confirmaNifIncorrecto && !nif.isEmpty() && (paisCliente.isEmpty() || paisCliente == QLatin1String("ES"))
            && !ValidaNifEspanol(nif)) {
            if (!opciones.confirmaNifIncorrecto(
                    QStringLiteral("El NIF/CIF %1 del cliente de la factura %2 no es correcto: su carácter de control no corresponde.\r\n"
                                   "¿Desea enviarla igualmente al SII?")
                        .arg(nif, identificacion)))
                return std::nullopt;
        }

        sii::TSIIFacturaEmitida informe;
        preparaInforme(informe, sesion, opciones);
        informe.TipoDesglose = e.EmpresaSIIEmitidaTipoDesglose;
        informe.MotivoNoSujeta = e.EmpresaSIIEmitidaMotivoNoSujeta;
        informe.Ejercicio = q["SIIEJERCICIO"].asInt();
        informe.Periodo = q["SIIPERIODO"].asString().trimmed();
        informe.Identificacion = identificacion;
        informe.FechaExpedicion = q["FECHA"].asDate();
        informe.ClaveTipoFactura = q["SIITIPOFACTURA"].asString().trimmed();
        informe.ClaveRegimenEspecial = q["SIICLAVEREGIMENESPECIAL"].asString().trimmed();
        informe.CausaExencion = q["SIICAUSAEXENCION"].asString().trimmed();
        informe.FechaOperacion = q["FECHAOPERACION"].asDate();
        informe.Descripcion = q["SIIDESCRIPCIONOPERACION"].asString();
        informe.ContraparteNombreRazon = q["CLIRAZONSOCIAL"].asString();
        informe.ContraparteNIF = q["CLINIFCIF"].asString();
        const QString pais = q["CLIPAISCODIGO"].asString();
        informe.ContrapartePais = pais.isEmpty() ? QStringLiteral("ES") : pais;
        tramos(informe, q, false);
        informe.Total = ImporteTotalSII(q, "IRPFTOTAL");
        // Decided from the state of the previous attempt, so it must be read before the query
        // closes and guardaResultado overwrites those columns.
        const bool modificacion = ModificacionSII(q["SIIESTADOREGISTRO"].asVariant(), q["SIIMENSAJE"].asString());
        q.close();

        // A refusal or a failed exchange does not throw but comes back as state 2, so it is stored
        // and returned like an acceptance. A missing certificate name does throw, and then nothing
        // is stored.
        informe.Informar(modificacion);
        const sii::TResultadoSII r{informe.ResultadoEstado(), informe.ResultadoMensaje(), informe.ResultadoCSV()};
        guardaResultado(t, QStringLiteral("FACTURAS"), empresa, ano, serie, numero, r);
        return r;
    });
}

std::optional<sii::TResultadoSII> InformaSIIFacturaRecibida(TContextoSesion& sesion, int empresa, int ano,
                                                            const QString& serie, int numero,
                                                            const TOpcionesSII& opciones)
{
    return conTransaccion(sesion, [&](db::Transaction& t) -> std::optional<sii::TResultadoSII> {
        // The LEFT JOIN keeps the invoice when its issuer is not found; the issuer columns are
        // then NULL.
        db::Query q(t, QStringLiteral(
                           "SELECT F.*, A.DESCRIPCION AS EMISORNOMBRE, A.NIFCIF AS EMISORNIF, A.PAISCODIGO AS EMISORPAIS "
                           "FROM FACTURASAJENAS F LEFT JOIN ACREPROVTRANS A ON A.EMPRESA = F.EMPRESA "
                           "AND A.TIPOPROVEEDOR = F.TIPOPROVEEDOR AND A.ACREPROVCODIGO = F.ACREPROVCODIGO "
                           "WHERE F.EMPRESA = :EMPRESA AND F.ANO = :ANO AND F.SERIE = :SERIE AND F.NUMERO = :NUMERO"));
        q.bind("EMPRESA", empresa).bind("ANO", ano).bind("SERIE", serie).bind("NUMERO", numero);
        q.execute();
        if (!q.next())
            throw EVelmora(QStringLiteral("La factura recibida %1/%2/%3 no existe.").arg(ano).arg(serie).arg(numero));
        if (!q["SIIINFORMAR"].isNull() && q["SIIINFORMAR"].asInt() == 0)
            return std::nullopt;

        sii::TSIIFacturaRecibida informe;
        preparaInforme(informe, sesion, opciones);
        informe.Ejercicio = q["SIIEJERCICIO"].asInt();
        informe.Periodo = q["SIIPERIODO"].asString().trimmed();
        informe.NumSerieFactura = q["FACTURANUMERO"].asString();
        informe.FechaExpedicion = q["FECHA"].asDate();
        // The date of entry in the books; an invoice without one is booked on its reception.
        QDate registro = q["SIIFECHAREGISTROCONTABLE"].asDate();
        // If the reception date is not valid either, the report is left without a registration
        // date and is refused before sending.
        if (!registro.isValid())
            registro = q["FECHARECEPCION"].asDate();
        informe.FechaRegistroContable = registro;
        informe.ClaveTipoFactura = q["SIITIPOFACTURA"].asString().trimmed();
        informe.ClaveRegimenEspecial = q["SIICLAVEREGIMENESPECIAL"].asString().trimmed();
        informe.FechaOperacion = q["FECHAOPERACION"].asDate();
        informe.Descripcion = q["CONCEPTOGENERAL"].asString();
        informe.EmisorNombreRazon = q["EMISORNOMBRE"].asString();
        informe.EmisorNIF = q["EMISORNIF"].asString();
        const QString pais = q["EMISORPAIS"].asString();
        informe.EmisorPais = pais.isEmpty() ? QStringLiteral("ES") : pais;
        // NULL means no reverse charge.
        informe.ISP = !q["INVERSIONSUJETOPASIVO"].isNull() && q["INVERSIONSUJETOPASIVO"].asInt() == 1;
        // Received amounts can carry more than two decimals, for example a VAT of 2.1021, so they
        // are rounded here, unlike those of issued invoices.
        tramos(informe, q, true);
        // NULL means the whole VAT is deductible, while a stored 0 stays 0: with IVATOTAL 21, NULL
        // gives 21 and 0 gives 0.
        informe.CuotaDeducible = RedondeaImporte(
            2, q["SIICUOTADEDUCIBLE"].isNull() ? q["IVATOTAL"].asCurrency() : q["SIICUOTADEDUCIBLE"].asCurrency());
        informe.Total = ImporteTotalSII(q, "RETENCIONTOTAL");
        const bool modificacion = ModificacionSII(q["SIIESTADOREGISTRO"].asVariant(), q["SIIMENSAJE"].asString());
        q.close();

        informe.Informar(modificacion);
        const sii::TResultadoSII r{informe.ResultadoEstado(), informe.ResultadoMensaje(), informe.ResultadoCSV()};
        guardaResultado(t, QStringLiteral("FACTURASAJENAS"), empresa, ano, serie, numero, r);
        return r;
    });
}

}
