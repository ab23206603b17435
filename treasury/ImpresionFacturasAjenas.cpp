/*
 * Loads received invoices by their keys and sends them to a report printer, one document each or
 * all in one. Imprimir chooses between the two and hands each job to imprime, which has the data
 * module open header and lines, looks up the report model, fills the printer and prints. Printer
 * and data module are members reused from one invoice to the next, so each run has to set or clear
 * what the previous one left. The recordsets stay open until Print returns. Errors caught while
 * printing end as a message, so a batch goes on.
 */
#include "treasury/ImpresionFacturasAjenas.h"

#include <QDir>

#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/Transportistas.h"
#include "output/VelMultiprintClasses.h"
#include "base/Reloj.h"

namespace treasury {

namespace {

QString c(const char* s) { return QString::fromUtf8(s); }

// Taken by reference so that the casts see the real exception. Anything that is none of the three
// types falls back to what(), read as UTF-8.
QString mensajeDe(const std::exception& e)
{
    if (auto v = dynamic_cast<const EVelmora*>(&e)) return v->message();
    if (auto d = dynamic_cast<const db::Error*>(&e)) return TextoErrorBaseDatos(*d);
    if (auto r = dynamic_cast<const db::Refused*>(&e)) return r->message();
    return QString::fromUtf8(e.what());
}

// "(F.EMPRESA = :E AND F.ANO = :A0 AND F.SERIE = :S0 AND F.NUMERO = :N0) OR ...", its values given to `r`.
QString claves(const TIdFacturasRecibidas& ids, db::RecordSet& r)
{
    QStringList o;
    for (int i = 0; i < ids.size(); ++i) {
        // arg replaces every %1 at once, so the key at position 0 reads :A0, :S0 and :N0 and each
        // key has its own parameters. The company is not part of this text; the caller's WHERE
        // adds it.
        o << c("(F.ANO = :A%1 AND F.SERIE = :S%1 AND F.NUMERO = :N%1)").arg(i);
        r.setParam(c("A%1").arg(i), ids[i].Ano);
        r.setParam(c("S%1").arg(i), ids[i].Serie);
        r.setParam(c("N%1").arg(i), ids[i].Numero);
    }
    // An empty list matches nothing; an empty pair of parentheses in the caller's WHERE would be a
    // syntax error.
    return o.isEmpty() ? c("1 = 0") : o.join(c(" OR "));
}

} // namespace

QString CodigoFacturaAjena(const TAjustesEmpresa& e, int ano, const QString& serie, int numero)
{
    // Without any digit setting a fixed layout applies: 2024, "A " and 15 give "2024/A/00015". One
    // positive setting is enough to use the company's format.
    if (e.EmpresaFacCodigoDigitosNumero <= 0 && e.EmpresaFacCodigoDigitosEjercicio <= 0)
        return QStringLiteral("%1/%2/%3").arg(ano).arg(serie.trimmed()).arg(numero, 5, 10, QLatin1Char('0'));
    return FormatoCodigoFactura(ano, serie.trimmed(), numero, e.EmpresaFormatoFacturaPos1, e.EmpresaFormatoFacturaPos2,
                                e.EmpresaFormatoFacturaPos3, e.EmpresaFormatoFacturaSeparador1, e.EmpresaFormatoFacturaSeparador2,
                                e.EmpresaFacCodigoDigitosEjercicio, e.EmpresaFacCodigoDigitosNumero);
}

QString NombrePdfFacturaAjena(const QString& facturaNumero, const QString& proveedor, bool combinada, const QDate& hoy)
{
    const QString nombre = combinada ? c("FacturaRecibida_") + hoy.toString(c("dd/MM/yyyy")) + c(".pdf")
                                     : facturaNumero.trimmed() + c(" - ") + proveedor.trimmed() + c(".pdf");
    return NombreFicheroValido(nombre);
}

// ---------------------------------------------------------------- data

TDMFacturasRecibidasImprimir::TDMFacturasRecibidasImprimir(TContextoSesion& sesion) : sesion_(&sesion)
{
    cabecera_.setFetchBatch(0);
    lineas_.setFetchBatch(0);
    const auto direccion = [](const db::RecordSet& r) -> QVariant {
        return ComponeDireccion(r.asString(c("PROVEEDORTIPOVIA")), r.asString(c("PROVEEDORDOMICILIO")), r.asString(c("PROVEEDORNUMERO")),
                                r.asString(c("PROVEEDORESCALERA")), r.asString(c("PROVEEDORPUERTA")));
    };
    cabecera_.addCalculatedField({c("PROVEEDORDIRECCION"), db::FieldType::String, 250, 0, false, QString(), true},
                                 {c("PROVEEDORTIPOVIA"), c("PROVEEDORDOMICILIO"), c("PROVEEDORNUMERO"), c("PROVEEDORESCALERA"),
                                  c("PROVEEDORPUERTA")}, direccion);
    // The discount is not read but deduced: what the four bases lack to reach the subtotal. A
    // SUBTOTAL of 1000 with BASE1 700 and BASE2 200, the others zero, gives 100.
    cabecera_.addCalculatedField({c("DESCUENTOIMPORTE"), db::FieldType::Currency, 0, 4, false, QString(), true},
                                 {c("SUBTOTAL"), c("BASE1"), c("BASE2"), c("BASE3"), c("BASE4")}, [](const db::RecordSet& r) -> QVariant {
                                     Currency d = r.asCurrency(c("SUBTOTAL"));
                                     for (const char* b : {"BASE1", "BASE2", "BASE3", "BASE4"}) d = d - r.asCurrency(c(b));
                                     return QVariant::fromValue(d);
                                 });
}

TDMFacturasRecibidasImprimir::~TDMFacturasRecibidasImprimir() = default;

// Closes the recordsets before ending the transaction they were read in. Abre calls it ahead of
// each load, the first included, when transaccion_ is still null; hence the pointer test.
void TDMFacturasRecibidasImprimir::Cierra()
{
    cabecera_.close();
    lineas_.close();
    if (transaccion_ && transaccion_->isActive()) transaccion_->commit();
    transaccion_.reset();
}

void TDMFacturasRecibidasImprimir::Abre(const TIdFacturasRecibidas& ids)
{
    Cierra();
    // Held in a member so that it outlives this call; header and lines are read in the same
    // transaction, until Cierra ends it.
    transaccion_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    const int empresa = sesion_->EmpresaCodigo();
    cabecera_.setParam(c("EMPRESA"), empresa);
    const QString donde = claves(ids, cabecera_);
    // The parentheses around the keys matter: AND binds tighter than OR, so without them the
    // second and later keys would match in any company. The outer joins keep an invoice whose
    // counterpart, country, payment form, bank or tax type has no row.
    cabecera_.setSelectSql(c(
        "SELECT F.*, P.DESCRIPCION AS PROVEEDORNOMBRE, P.NIFCIF AS PROVEEDORCIF, P.TIPOVIA AS PROVEEDORTIPOVIA, "
        "P.DOMICILIO AS PROVEEDORDOMICILIO, P.NUMERO AS PROVEEDORNUMERO, P.PUERTA AS PROVEEDORPUERTA, P.ESCALERA AS PROVEEDORESCALERA, "
        "P.POBLACION AS PROVEEDORPOBLACION, P.PROVINCIA AS PROVEEDORPROVINCIA, P.CODIGOPOSTAL AS PROVEEDORCP, "
        "PA.NOMBRE AS PROVEEDORPAIS, FP.NOMBRE AS FORMAPAGOTEXTO, B.NOMBRE AS PROVEEDORBANCONOMBRE, B.IBAN AS PROVEEDORBANCOIBAN, "
        "B.BICSWIFT AS PROVEEDORBANCOBICSWIFT, TI.NOMBRE AS NOMBREIMPUESTO "
        "FROM FACTURASAJENAS F "
        "LEFT JOIN ACREPROVTRANS P ON P.EMPRESA = F.EMPRESA AND P.TIPOPROVEEDOR = F.TIPOPROVEEDOR AND P.ACREPROVCODIGO = F.ACREPROVCODIGO "
        "LEFT JOIN PAISES PA ON PA.CODIGO = P.PAISCODIGO "
        "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = F.EMPRESA AND FP.CODIGO = F.FORMAPAGO "
        "LEFT JOIN CAPTBANCO B ON B.EMPRESA = F.EMPRESA AND B.TIPO = F.TIPOPROVEEDOR AND B.CAPTCODIGO = F.ACREPROVCODIGO "
        " AND B.CODIGO = F.CODIGOBANCOPROVEEDOR "
        "LEFT JOIN TIPOIMPUESTO TI ON TI.CODIGO = F.TIPOIMPUESTO1 "
        "WHERE F.EMPRESA = :EMPRESA AND (") + donde + c(") ORDER BY F.ANO, F.SERIE, F.NUMERO"));
    cabecera_.open(*transaccion_);
    lineas_.setParam(c("EMPRESA"), empresa);
    const QString dondeLineas = claves(ids, lineas_);
    // ALBTIPO decides where a line's vehicle comes from: 1 the trip, 2 the groupage, 3 the trip
    // line. Types 1 and 3 both join the trip, so a groupage line gets no container, dates or
    // order. NULLIF turns an empty plate into null, and COALESCE then takes the one from the
    // vehicle's own record.
    lineas_.setSelectSql(c(
        "SELECT F.*, CASE F.ALBTIPO WHEN 1 THEN V.VEHICULOADMISIONCODIGO WHEN 2 THEN G.VEHICULOCODIGO WHEN 3 THEN VL.VEHICULO END "
        "AS TRANSVEHICULO, COALESCE(NULLIF(CASE F.ALBTIPO WHEN 1 THEN V.VEHICULOMATRICULA WHEN 2 THEN G.VEHICULOMATRICULA "
        "WHEN 3 THEN VL.VEHICULOMATRICULA END, ''), VH.MATRICULA) AS TRANSVEHICULOMATRICULA, V.CONTENEDOR, "
        "V.FECHAESTIMADACARGA, V.FECHAESTIMADAENTREGA, V.ORDERCLIENTE "
        "FROM FACTURASAJENASLINEAS F "
        "LEFT JOIN VIAJES V ON F.ALBTIPO IN (1, 3) AND V.EMPRESA = F.EMPRESA AND V.ANO = CAST(F.ALBANO AS INTEGER) "
        " AND V.CODIGO = F.ALBNUMERO "
        "LEFT JOIN GRUPAJES G ON F.ALBTIPO = 2 AND G.EMPRESA = F.EMPRESA AND G.ANO = CAST(F.ALBANO AS INTEGER) AND G.CODIGO = F.ALBNUMERO "
        "LEFT JOIN VIAJESLINEAS VL ON F.ALBTIPO = 3 AND VL.EMPRESA = F.EMPRESA AND VL.ANO = CAST(F.ALBANO AS INTEGER) "
        " AND VL.CODVIAJE = F.ALBNUMERO AND VL.NUMEROLINEA = F.ALBNUMEROLINEA "
        "LEFT JOIN VEHICULOS VH ON VH.EMPRESA = F.EMPRESA AND VH.CODIGO = CASE F.ALBTIPO WHEN 1 THEN V.VEHICULOADMISIONCODIGO "
        " WHEN 2 THEN G.VEHICULOCODIGO WHEN 3 THEN VL.VEHICULO END "
        "WHERE F.EMPRESA = :EMPRESA AND (") + dondeLineas + c(") ORDER BY F.ANO, F.SERIE, F.NUMERO, F.CODIGOLINEA"));
    lineas_.open(*transaccion_);
}

// ---------------------------------------------------------------- printer

TFacturaAjenaOpcionesImprimir::TFacturaAjenaOpcionesImprimir(TContextoSesion& sesion) : sesion_(&sesion), datos_(sesion)
{
    impresora_.Title = c("Velmora");
    impresora_.ContactSearchDefault = c("transportistas");
}

TFacturaAjenaOpcionesImprimir::~TFacturaAjenaOpcionesImprimir() = default;

// Prints one document for all of ids and tells whether it came out; false follows a warning or an
// error message. ids must not be empty, since ids.first() is read when unica is set; Imprimir sees
// to that.
bool TFacturaAjenaOpcionesImprimir::imprime(const TIdFacturasRecibidas& ids, bool unica, int codigoReport, TVelOutputPrinter salida,
                                            const QString& nombre, const QString& ruta, int copias)
{
    const TAjustesEmpresa& e = sesion_->Empresa();
    // Named before anything can fail, so that every error says which invoice it was.
    const QString codigo = unica ? CodigoFacturaAjena(e, ids.first().Ano, ids.first().Serie, ids.first().Numero) : QString();
    try {
        datos_.Abre(ids);
        db::RecordSet& cab = datos_.Cabecera();
        if (cab.isEmpty() || datos_.Lineas().isEmpty()) {
            MensajeAviso(c("No existen líneas imprimibles en esta factura recibida."), true);
            datos_.Cierra();
            return false;
        }
        // The model: the one given, else the company's default received-invoice model.
        QString plantilla;
        int copiasModelo = 1;
        {
            db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
            int modelo = codigoReport;
            if (modelo < 1) {
                // If several models are marked as default, the lowest code wins.
                db::Query q(t, c("SELECT FIRST 1 CODIGO FROM INFORMESIMPRESION WHERE EMPRESA = :E AND TIPO = 20 AND PORDEFECTO = 1 "
                                 "ORDER BY CODIGO"));
                q.bind(c("E"), e.EmpresaCodigo);
                q.execute();
                if (!q.next()) throw EVelmora(c("No existe un formato de factura recibida configurado."));
                modelo = q.field(0).asInt();
                q.close();
            }
            db::Query q(t, c("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :E AND CODIGO = :C"));
            q.bind(c("E"), e.EmpresaCodigo).bind(c("C"), modelo);
            q.execute();
            if (!q.next()) throw EVelmora(c("No existe un formato de factura recibida configurado."));
            plantilla = q.field(0).asString().trimmed();
            // A null, zero or negative COPIAS counts as one copy.
            copiasModelo = q.field(1).isNull() ? 1 : std::max(1, q.field(1).asInt());
            q.close();
            t.commit();
        }
        // Key and recipient come from the first header row, so in a combined print they are those
        // of the lowest year, series and number, not of the first key asked for.
        cab.first();
        impresora_.TablaOrigen = c("facturasajenas");
        impresora_.TablaPk1 = cab.asString(c("EMPRESA"));
        impresora_.TablaPk2 = cab.asString(c("ANO"));
        impresora_.TablaPk3 = cab.asString(c("SERIE"));
        impresora_.TablaPk4 = cab.asString(c("NUMERO"));
        impresora_.Copies = copias > 0 ? copias : copiasModelo;
        // The printer is reused through the batch: without this reset, an invoice of a supplier
        // that is not a carrier would keep the previous carrier's address.
        impresora_.EmailTo.clear();
        impresora_.TransCodigo = 0;
        if (cab.asString(c("TIPOPROVEEDOR")) == c("Transportista")) {
            impresora_.TransCodigo = int(cab.asInt(c("ACREPROVCODIGO")));
            masterdata::TDMTransportistas transportistas(*sesion_);
            // Carrier contacts are looked up in EmpresaClientesEmpresa when it is above zero,
            // otherwise in the current company.
            const int empresaTrans = e.EmpresaClientesEmpresa > 0 ? e.EmpresaClientesEmpresa : e.EmpresaCodigo;
            impresora_.EmailTo = transportistas.GetCorreo(empresaTrans, impresora_.TransCodigo, c("facturacion"));
        }
        impresora_.EmailSystem = emailSystemFromTipoEnvio(e.EmailConfigGeneral.EmailTipoEnvio);
        impresora_.EmailConfig = e.EmailConfigGeneral;
        impresora_.EmailFrom = e.EmailConfigGeneral.EmailFrom;
        impresora_.EmailName = e.EmailConfigGeneral.EmailNombre;
        impresora_.EmailSubject = c("Factura");
        impresora_.OutputPrinter = salida;
        // A number below 1 gets the dated name of a combined print, even for a single invoice. A
        // name given by the caller replaces either.
        QString fichero = NombrePdfFacturaAjena(cab.asString(c("FACTURANUMERO")), cab.asString(c("PROVEEDORNOMBRE")),
                                                !unica || ids.first().Numero < 1, reloj::hoy());
        if (!nombre.isEmpty()) fichero = NombreFicheroValido(nombre);
        impresora_.SetExportFilename(fichero);
        impresora_.Empresa = int(cab.asInt(c("EMPRESA")));
        impresora_.ExportFilepath = !ruta.isEmpty() ? ruta : QDir::tempPath() + QLatin1Char('/');
        impresora_.ZoomFactor = e.UsuarioZoomFactor;
        impresora_.SetConnection(&sesion_->Conexion());
        // The printer gets pointers to recordsets owned by datos_, so closing them must wait until
        // Print has returned.
        impresora_.SetDataset(c("FacturaAjena"), &cab);
        impresora_.SetDataset(c("FacturaAjenaLineas"), &datos_.Lineas());
        impresora_.SetReportParam(c("EMPRESA"), e.EmpresaCodigo);
        impresora_.SetReportFile(plantilla);
        impresora_.Print();
        datos_.Cierra();
        return true;
    } catch (const std::exception& ex) {
        // Closed before the message, so that the transaction is over by the time the user is told.
        // codigo is empty for a combined print.
        datos_.Cierra();
        MensajeError(c("Ha ocurrido un error imprimiendo la factura recibida ") + codigo + c(".\r\n") + mensajeDe(ex), true);
        return false;
    }
}

int TFacturaAjenaOpcionesImprimir::Imprimir(const TIdFacturasRecibidas& facturas, int codigoReport, bool combinar,
                                            TVelOutputPrinter salida, const QString& nombre, const QString& ruta, int copias)
{
    if (facturas.isEmpty()) return 0;
    if (combinar) return imprime(facturas, false, codigoReport, salida, nombre, ruta, copias) ? 1 : 0;
    IDialogs& dialogos = Dialogos();
    dialogos.progressBegin(c("Imprimiendo facturas recibidas"), int(facturas.size()));
    // Ends the progress window from its destructor, so that it also closes after a cancel or when
    // an exception leaves the loop.
    struct Fin {
        IDialogs& d;
        ~Fin() { d.progressEnd(); }
    } fin{dialogos};
    int hechas = 0;
    for (int i = 0; i < facturas.size(); ++i) {
        const TIdFacturaRecibida& id = facturas[i];
        if (!dialogos.progressStep(i, c("Factura recibida %1/%2/%3").arg(id.Ano).arg(id.Serie).arg(id.Numero))) break;
        // Only finished prints count: of five invoices with one lacking lines, the result is 4.
        if (imprime({id}, true, codigoReport, salida, nombre, ruta, copias)) ++hechas;
    }
    return hechas;
}

} // namespace treasury
