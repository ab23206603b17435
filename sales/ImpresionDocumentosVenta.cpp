/*
 * Produces the printed side of delivery notes and quotes: single documents through a report
 * template, listings over a date range, and a delivery note receipt built as raw bytes for a
 * ticket printer. Document printing and the receipt both go through abreImpresion, which opens the
 * header and its printable lines on the caller's transaction. A listing takes two calls in order:
 * AbreListadoDocumentosVenta fills the caller's record set, then ImprimeListadoDocumentosVenta
 * hands that open set to the report. Report templates and their copy counts come from
 * INFORMESIMPRESION, while the receipt has its layout fixed in code.
 */
#include "sales/ImpresionDocumentosVenta.h"

#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"
#include "base/UtilidadesTextos.h"
#include "base/Windows1252.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ModulosDatos.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "output/VelMultiprint.h"
#include "sales/TicketFactura.h"

namespace {

// The choices made through this test have two outcomes, so any type other than Albaran takes the
// quote branch. Only the table names in abreImpresion come from TClaseDocumentoVenta instead.
bool esAlbaran(TTipoDocumentoVenta t) { return t == TTipoDocumentoVenta::Albaran; }

// Shipping address lines of the printout: the document's own, else the customer's
// invoice-shipping address, else the holder's.
struct Envio {
    // The texts are ready to print: poblacion already joins postal code, town and province. A
    // default Envio gives three empty strings.
    QString direccion, poblacion, pais;
};

// Reads the current row of d, so the header must be open and not empty. ENVIODIRECCION alone
// decides whether the document has its own address; one with only a town filled in falls through
// to the customer.
Envio direccionEnvio(db::Transaction& t, const TAjustesEmpresa& a, const db::RecordSet& d)
{
    auto s = [&d](const char* c) { return d.asString(QString::fromLatin1(c)); };
    if (!s("ENVIODIRECCION").isEmpty())
        return {ComponeDireccion(s("ENVIOTIPOVIA"), s("ENVIODIRECCION"), s("ENVIONUMERO"), s("ENVIOESCALERA"), s("ENVIOPUERTA")),
                ComponePoblacion(s("ENVIOCODPOSTAL"), s("ENVIOLOCALIDAD"), s("ENVIOPROVINCIA")), s("ENVIOPAIS")};
    // A null code reads as 0. Without a customer the shipping address stays empty; the holder's
    // address further down is reached only with a positive code.
    const int cliente = d.value(QStringLiteral("CLICODIGO")).toInt();
    if (cliente <= 0) return {};
    db::Query q(t, QStringLiteral(
        "SELECT C.DIRECCIONENVIOFACTURA, D.TIPOVIA, D.DIRECCION, D.NUMERO, D.ESCALERA, D.PUERTA, D.CODPOSTAL, D.LOCALIDAD, "
        "D.PROVINCIA, D.PAIS FROM CLIENTES C JOIN CLIENTESDIRECCIONES D ON D.EMPRESA = C.EMPRESA AND D.CLIENTE = C.CODIGO "
        "AND D.CODIGO = C.DIRECCIONENVIOFACTURA WHERE C.EMPRESA = :E AND C.CODIGO = :C"));
    // Customers are looked up under EmpresaClientesEmpresa, which may differ from the
    // EmpresaCodigo that the documents are read with.
    q.bind(QStringLiteral("E"), a.EmpresaClientesEmpresa).bind(QStringLiteral("C"), cliente);
    q.execute();
    QList<Envio> filas;
    int codigo = 0;
    while (q.next()) {
        codigo = q.field(0).isNull() ? 0 : q.field(0).asInt();
        auto f = [&q](int i) { return q.field(i).asString(); };
        filas.append({ComponeDireccion(f(1), f(2), f(3), f(4), f(5)), ComponePoblacion(f(6), f(7), f(8)), f(9)});
    }
    q.close();
    // A null DIRECCIONENVIOFACTURA matches nothing in the join, so no row comes back and the
    // holder's address on the document is used. An address code of 0 counts as not chosen too.
    if (filas.size() == 1 && codigo > 0) return filas.first();
    return {s("CLIDIRECCION"), ComponePoblacion(s("CLICODIGOPOSTAL"), s("CLILOCALIDAD"), s("CLIPROVINCIA")), s("CLIPAIS")};
}

// Returns with lineas never opened when the document does not exist, so callers must test
// cabecera.isEmpty() before touching the lines. Otherwise both sets are left open on t, which has
// to outlive their use.
void abreImpresion(TTipoDocumentoVenta tipo, db::Transaction& t, const TAjustesEmpresa& a, const TIdDocumentoVenta& id,
                   db::RecordSet& cabecera, db::RecordSet& lineas)
{
    const TClaseDocumentoVenta& c = TClaseDocumentoVenta::De(tipo);
    // The COALESCE calls keep BASEIVA from turning null when one part is null: a base of 100 with
    // a null tax total gives 100.
    cabecera.setSelectSql(QStringLiteral("SELECT D.*, COALESCE(D.BASEIMPONIBLE, 0) + COALESCE(D.IVATOTAL, 0) AS BASEIVA FROM %1 D "
                                         "WHERE D.EMPRESA = :EMPRESA AND D.ANO = :ANO AND D.SERIE = :SERIE AND D.NUMERO = :NUMERO")
                              .arg(c.tabla));
    // Lines whose IMPRIMIBLE is 0 or null are left out. CODIGOLINEA settles the order of lines
    // that share the same ORDEN.
    lineas.setSelectSql(QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE "
                                       "AND NUMERO = :NUMERO AND IMPRIMIBLE = 1 ORDER BY ORDEN, CODIGOLINEA").arg(c.tablaLineas));
    for (db::RecordSet* r : {&cabecera, &lineas}) {
        r->setParam(QStringLiteral("EMPRESA"), a.EmpresaCodigo);
        r->setParam(QStringLiteral("ANO"), id.Ano);
        r->setParam(QStringLiteral("SERIE"), id.Serie);
        r->setParam(QStringLiteral("NUMERO"), id.Numero);
        r->setFetchBatch(0);
    }
    cabecera.open(t);
    if (cabecera.isEmpty()) return;
    // Needs the first opening of the header, because the address is taken from its columns.
    const Envio envio = direccionEnvio(t, a, cabecera);
    auto s = [&cabecera](const char* campo) { return cabecera.asString(QString::fromLatin1(campo)); };
    const QString pais = s("CLIPAIS");
    const QString ano = QString::number(id.Ano);
    // Values worked out once, which is enough because the header is a single document. For year
    // 2024, AnoDosCifras is 24; number 45 with six configured digits becomes 000045, and a number
    // with more digits than configured is not cut. The brackets in ProvinciaPais disappear when
    // there is no country.
    const QVariantMap calculados{
        {"CPPoblacion", s("CLICODIGOPOSTAL") + QLatin1Char(' ') + s("CLILOCALIDAD")},
        {"CodCompleto", TDMDocumentoVenta::CodigoCompleto(a, id.Ano, id.Serie, id.Numero)},
        {"ProvinciaPais", s("CLIPROVINCIA") + (pais.isEmpty() ? QString() : QStringLiteral(" (") + pais + QLatin1Char(')'))},
        {"AnoDosCifras", ano.mid(2, 2)},
        {"NumeroFormateado", QStringLiteral("%1").arg(id.Numero, a.EmpresaFacCodigoDigitosNumero, 10, QLatin1Char('0'))},
        {"CliLocalidadPostal", ComponePoblacion(s("CLICODIGOPOSTAL"), s("CLILOCALIDAD"), s("CLIPROVINCIA"))},
        {"DireccionEnvio", envio.direccion},
        {"CPPoblacionEnvio", envio.poblacion},
        {"ProvinciaPaisEnvio", envio.pais}};
    QList<QVariantList> filas;
    QVariantList fila;
    // The header was opened first only to read the values above. It is closed while the calculated
    // fields are added and then opened again, so that the report sees them as ordinary columns.
    cabecera.close();
    // Each text is captured by value, since calculados is gone by the time the report reads the
    // fields.
    for (auto it = calculados.begin(); it != calculados.end(); ++it)
        cabecera.addCalculatedField({it.key(), db::FieldType::String, 255}, {}, [v = it.value()](const db::RecordSet&) { return v; });
    cabecera.open(t);
    // Only quote lines get the amount with tax: an IMPORTE of 100 with a TIPOIVA of 21 gives 121.
    // TIPOIVA is a percentage here, not a fraction, and a null in either column counts as 0.
    if (!esAlbaran(tipo))
        lineas.addCalculatedField({QStringLiteral("ImporteIVAInc"), db::FieldType::Double}, {QStringLiteral("IMPORTE"), QStringLiteral("TIPOIVA")},
                                  [](const db::RecordSet& l) {
                                      return QVariant(l.value(QStringLiteral("IMPORTE")).toDouble()
                                                      * (1 + l.value(QStringLiteral("TIPOIVA")).toDouble() / 100));
                                  });
    lineas.open(t);
}

} // namespace

int TipoInformeDocumentoVenta(TTipoDocumentoVenta tipo) { return esAlbaran(tipo) ? 35 : 34; }
// Selects by the TIPO column of INFORMESIMPRESION when ImprimeListadoDocumentosVenta looks for a
// template, so these numbers must agree with the stored rows.
int TipoInformeListadoDocumentoVenta(TTipoDocumentoVenta tipo) { return esAlbaran(tipo) ? 40 : 39; }

// Returns how many documents were printed. One that cannot be printed gets its own message and is
// skipped, and the loop goes on with the rest, so a result below documents.size() means some were
// left out.
int ImprimeDocumentosVenta(TTipoDocumentoVenta tipo, db::Connection& conexion, const TAjustesEmpresa& a,
                           const QList<TIdDocumentoVenta>& documentos, int modelo, const QString& formato, const QString& ruta)
{
    const bool albaran = esAlbaran(tipo);
    if (documentos.isEmpty()) {
        if (albaran) MensajeInformacion(QStringLiteral("Debe seleccionar algún albarán."), true);
        else MensajeError(QStringLiteral("Seleccione alguna Presupuesto"), true);
        return 0;
    }
    int impresos = 0;
    for (const TIdDocumentoVenta& id : documentos) {
        // One transaction per document. It is declared before the record sets so that they are
        // destroyed first, also when a continue leaves the iteration without a commit.
        db::Transaction t(conexion, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::RecordSet cabecera, lineas;
        abreImpresion(tipo, t, a, id, cabecera, lineas);
        // The order of the two tests matters: with no header, the lines were never opened. A
        // missing document and one without printable lines give the same message.
        if (cabecera.isEmpty() || lineas.isEmpty()) {
            MensajeAviso(albaran ? QStringLiteral("No existen líneas imprimibles en este albarán.")
                                 : QStringLiteral("No existen lineas imprimibles en este Presupuesto"), true);
            continue;
        }
        QString plantilla;
        int copias = 1, encontrados = 0;
        {
            // A deactivated template is refused for delivery notes but still accepted for quotes.
            db::Query q(t, albaran ? QStringLiteral("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :E AND CODIGO = :C "
                                                    "AND COALESCE(DESACTIVADO, 0) = 0")
                                   : QStringLiteral("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :E AND CODIGO = :C"));
            q.bind(QStringLiteral("E"), a.EmpresaCodigo).bind(QStringLiteral("C"), modelo);
            q.execute();
            while (q.next()) {
                ++encontrados;
                plantilla = q.field(0).asString();
                // A null, zero or negative copy count prints one copy.
                copias = q.field(1).isNull() ? 1 : std::max(1, q.field(1).asInt());
            }
        }
        // Exactly one template must match modelo; with none or several, the document is skipped.
        if (encontrados != 1) {
            if (albaran)
                MensajeAviso(QStringLiteral("No existe formato de albarán definido.\r\nConfigúrelo en los parámetros de la empresa."), true);
            else
                MensajeError(QStringLiteral("No existe ningun formato de Presupuesto definido.\rConfigúrelo en los parámetros de empresa."), true);
            continue;
        }
        TVelMultiprint impresora;
        impresora.SetConnection(&conexion);
        impresora.Empresa = a.EmpresaCodigo;
        impresora.CliCodigo = cabecera.value(QStringLiteral("CLICODIGO")).toInt();
        impresora.ContactSearchDefault = QStringLiteral("clientes");
        impresora.EmailConfig = a.EmailConfigGeneral;
        impresora.EmailSystem = emailSystemFromTipoEnvio(a.EmailConfigGeneral.EmailTipoEnvio);
        impresora.Copies = copias;
        // PDF wins whatever the number of documents. Otherwise a single document opens in the
        // preview, while several go straight to the printer. The choice depends on how many were
        // asked for, not on how many turn out printable.
        impresora.OutputPrinter = formato == QLatin1String("PDF") ? outPDF
            : documentos.size() == 1                              ? outPrinterPreview
                                                                  : outDirectPrinter;
        // The names are those the template knows the data by, so renaming one breaks the stored
        // templates. The pointers refer to locals of this iteration, which must stay open until
        // Print returns.
        impresora.SetDataset(albaran ? QStringLiteral("Albaran") : QStringLiteral("Presupuesto"), &cabecera);
        impresora.SetDataset(albaran ? QStringLiteral("AlbaranLineas") : QStringLiteral("PresupuestoLineas"), &lineas);
        // The template's own statements read the document.
        impresora.SetReportParam(QStringLiteral("ANO"), id.Ano);
        impresora.SetReportParam(QStringLiteral("SERIE"), id.Serie);
        impresora.SetReportParam(QStringLiteral("NUMERO"), id.Numero);
        // The folder must end in a slash before it is used: /tmp/out becomes /tmp/out/.
        QString carpeta = ruta.isEmpty() ? DirectorioTemporal() : ruta;
        if (!carpeta.endsWith(QLatin1Char('/'))) carpeta += QLatin1Char('/');
        impresora.ExportFilepath = carpeta;
        impresora.SetExportFilename(NombreFicheroDocumentoVenta(tipo, id.Serie, id.Ano, id.Numero));
        impresora.SetReportFile(plantilla);
        impresora.Print();
        // Committed only after Print, because the header and lines were opened on this
        // transaction.
        t.commit();
        ++impresos;
    }
    return impresos;
}

// ---------------------------------------------------------------- listing

namespace {

// Turns a criterion into column names, ignoring case and outer spaces. Text that is not recognised
// gives an empty string, so what the caller typed never reaches the SQL itself.
QString columnasOrden(const QString& criterio)
{
    const QString c = criterio.trimmed().toUpper();
    if (c == QLatin1String("CLIENTE")) return QStringLiteral("CLIRAZONSOCIAL");
    if (c == QLatin1String("FECHA")) return QStringLiteral("FECHA");
    if (c == QLatin1String("SERIE/ANO/NUMERO")) return QStringLiteral("SERIE, ANO, NUMERO");
    return {};
}

} // namespace

QString ConsultaListadoDocumentosVenta(TTipoDocumentoVenta tipo, const QString& filtrado, const QString& orden1,
                                       const QString& orden2)
{
    QString sql = esAlbaran(tipo) ? QStringLiteral("SELECT AL.* FROM ALBARANES AL WHERE AL.EMPRESA = :EMPRESA")
                                  : QStringLiteral("SELECT P.* FROM PRESUPUESTOS P WHERE P.EMPRESA = :EMPRESA");
    const QString alias = esAlbaran(tipo) ? QStringLiteral("AL.") : QStringLiteral("P.");
    // The comparison is exact, unlike the sort criteria: "Cliente" would not filter. The
    // :CLICODIGO parameter exists only in this case.
    if (filtrado == QLatin1String("CLIENTE")) sql += QStringLiteral(" AND ") + alias + QStringLiteral("CLICODIGO = :CLICODIGO");
    sql += QStringLiteral(" AND (") + alias + QStringLiteral("FECHA >= :FECHADESDE AND ") + alias + QStringLiteral("FECHA <= :FECHAHASTA)");
    // The second criterion counts only when the first is recognised. "Cliente" and "Fecha" give
    // ORDER BY CLIRAZONSOCIAL,FECHA; an empty first one leaves the listing unsorted even if the
    // second is valid.
    const QString o1 = columnasOrden(orden1), o2 = columnasOrden(orden2);
    if (!o1.isEmpty()) {
        sql += QStringLiteral(" ORDER BY ") + o1;
        if (!o2.isEmpty()) sql += QLatin1Char(',') + o2;
    }
    return sql;
}

void AbreListadoDocumentosVenta(TTipoDocumentoVenta tipo, db::Connection& conexion, const TAjustesEmpresa& a,
                                const QString& filtrado, const QDate& desde, const QDate& hasta, int cliente,
                                const QString& orden1, const QString& orden2, db::RecordSet& listado)
{
    // Closed first so that the same record set can be filled again with another filter or order.
    listado.close();
    listado.setSelectSql(ConsultaListadoDocumentosVenta(tipo, filtrado, orden1, orden2));
    listado.setParam(QStringLiteral("EMPRESA"), a.EmpresaCodigo);
    // The whole of the last day counts.
    listado.setParam(QStringLiteral("FECHADESDE"), QDateTime(desde, QTime(0, 0)));
    listado.setParam(QStringLiteral("FECHAHASTA"), QDateTime(hasta, QTime(23, 59, 59, 999)));
    // Must repeat the test of ConsultaListadoDocumentosVenta, so that the parameter is set exactly
    // when the statement contains it.
    if (filtrado == QLatin1String("CLIENTE")) listado.setParam(QStringLiteral("CLICODIGO"), cliente);
    listado.setFetchBatch(0);
    listado.open(conexion);
}

// Gives, for example, "Albaranes entre 01/03/2024 y 31/03/2024", followed by the customer only
// when one is passed.
QString DescripcionListadoDocumentosVenta(TTipoDocumentoVenta tipo, const QDate& desde, const QDate& hasta, const QString& cliente)
{
    const QString f = QStringLiteral("dd/MM/yyyy");
    QString d = (esAlbaran(tipo) ? QStringLiteral("Albaranes entre ") : QStringLiteral("Presupuestos entre ")) + desde.toString(f)
        + QStringLiteral(" y ") + hasta.toString(f);
    if (!cliente.isEmpty()) d += QStringLiteral(" del Cliente ") + cliente;
    return d;
}

// Expects listado to be already open. Returns false, without telling the user, when the company
// has no active template for this kind of listing; the caller has to report it.
bool ImprimeListadoDocumentosVenta(TTipoDocumentoVenta tipo, db::Connection& conexion, const TAjustesEmpresa& a,
                                   db::RecordSet& listado, int modelo, const QString& descripcion)
{
    QString plantilla;
    int copias = 1;
    {
        // This transaction serves only the template lookup and ends before printing; the listing
        // was opened separately on the connection.
        db::Transaction t(conexion, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // The chosen template, else the first one offered.
        db::Query q(t, QStringLiteral("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :E AND TIPO = :T "
                                      "AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY IIF(CODIGO = :C, 0, 1), CODIGO"));
        q.bind(QStringLiteral("E"), a.EmpresaCodigo).bind(QStringLiteral("T"), TipoInformeListadoDocumentoVenta(tipo))
            .bind(QStringLiteral("C"), modelo);
        q.execute();
        // Only the first row is read. With templates 3, 5 and 8, modelo 5 sorts them 5, 3, 8 and
        // takes 5, while an unknown modelo 9 falls back to 3.
        if (!q.next()) return false;
        plantilla = q.field(0).asString();
        copias = q.field(1).isNull() ? 1 : std::max(1, q.field(1).asInt());
        q.close();
        t.commit();
    }
    TVelMultiprint impresora;
    impresora.SetConnection(&conexion);
    impresora.Empresa = a.EmpresaCodigo;
    impresora.ContactSearchDefault = QStringLiteral("clientes");
    impresora.EmailConfig = a.EmailConfigGeneral;
    impresora.EmailSystem = emailSystemFromTipoEnvio(a.EmailConfigGeneral.EmailTipoEnvio);
    impresora.Copies = copias;
    impresora.OutputPrinter = outPrinterPreview;
    impresora.SetDataset(esAlbaran(tipo) ? QStringLiteral("ListadoAlbaranes") : QStringLiteral("ListadoPresupuestos"), &listado);
    impresora.SetReportParam(QStringLiteral("PTextoDescripcionListado"), descripcion);
    impresora.SetReportFile(plantilla);
    impresora.Print();
    return true;
}

// ---------------------------------------------------------------- receipt

namespace {

// Encodes character by character so that one that does not exist in Windows-1252 becomes a
// question mark and the rest of the text survives.
QByteArray cp1252(const QString& texto)
{
    QByteArray out;
    for (const QChar c : texto) {
        const std::optional<QByteArray> b = windows1252::encode(QString(c));
        out += b ? *b : QByteArray("?");
    }
    return out;
}

// Always seven characters, to keep the amount column straight: "12,50" gets two spaces in front,
// and a longer text keeps its first seven characters.
QString importe7(Currency v)
{
    return ImporteTicket(v).left(7).rightJustified(7, QLatin1Char(' '));
}

} // namespace

// Throws EVelmora when the delivery note does not exist. One without printable lines still gives a
// receipt, with an empty detail.
QByteArray ComponeResguardoAlbaran(db::Connection& conexion, const TAjustesEmpresa& a, const TIdDocumentoVenta& id)
{
    db::Transaction t(conexion, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::RecordSet cabecera, lineas;
    abreImpresion(TTipoDocumentoVenta::Albaran, t, a, id, cabecera, lineas);
    if (cabecera.isEmpty())
        throw EVelmora(QStringLiteral("No existe el albarán %1.").arg(TDMDocumentoVenta::CodigoCompleto(a, id.Ano, id.Serie, id.Numero)));
    QByteArray out;
    // 0x80 is the euro sign in Windows-1252. It is added as a byte after text already encoded, so
    // it must not go through cp1252() again.
    const char esc = char(0x1B), euro = char(0x80);
    auto linea = [&out](const QString& s) { out += cp1252(s) + "\r\n"; };
    // A null date leaves the label with nothing after it.
    auto fecha = [&cabecera](const char* c) {
        const QVariant v = cabecera.value(QString::fromLatin1(c));
        return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    };
    // Printer commands in the ESC/POS manner, sent before any text because they govern what
    // follows: ESC t 16 selects the Windows-1252 code page that cp1252() encodes for, and ESC a 0
    // aligns to the left.
    out += esc;
    out += "t";
    out += char(16);
    out += esc;
    out += "a0";
    linea(a.EmpresaNombre);
    linea(QStringLiteral("CIF: ") + a.EmpresaCIF);
    linea(QStringLiteral("Tel.: ") + a.EmpresaTelefono);
    linea(a.EmpresaDireccion);
    linea(QStringLiteral("Horario: Lunes a Viernes"));
    linea(QStringLiteral("Mañanas: 10:00 - 13:30"));
    linea(QStringLiteral("Tardes: 17:00 - 20:30"));
    linea(QStringLiteral(" "));
    linea(QStringLiteral("Fecha: ") + cabecera.value(QStringLiteral("FECHA")).toDateTime().date().toString(QStringLiteral("dd/MM/yyyy")));
    linea(QStringLiteral("Pedido: ") + QString::number(id.Numero));
    linea(cabecera.asString(QStringLiteral("CLIRAZONSOCIAL")));
    linea(QStringLiteral("Fecha Entrada: ") + fecha("FECHAENTRADA"));
    linea(QStringLiteral("Fecha Prevista: ") + fecha("FECHAPREVISTAENTREGA"));
    linea(QStringLiteral(" "));
    linea(QStringLiteral("TRABAJOS A REALIZAR:"));
    linea(cabecera.asString(QStringLiteral("OBSERVACIONES")));
    linea(QStringLiteral(" "));
    const QString regla(42, QLatin1Char('-'));
    linea(regla);
    linea(QStringLiteral("Cant. Descripción                  Importe"));
    linea(regla);
    for (int i = 0; i < lineas.rowCount(); ++i) {
        lineas.moveTo(i);
        // A null quantity is passed on as an empty QVariant, so CantidadTicket can tell it from a
        // zero.
        const QVariant unidades = lineas.isNull(QStringLiteral("UNIDADES"))
            ? QVariant()
            : QVariant(QString::fromStdString(lineas.asCurrency(QStringLiteral("UNIDADES")).toString(4)).toDouble());
        // The detail fills the width of the rule exactly: 4 for the quantity, 1 space, 28 for the
        // description, 1 space, 7 for the amount and 1 for the euro sign make 42. Changing one
        // width means adjusting the others and the heading.
        const QString cantidad = CantidadTicket(unidades).left(4).rightJustified(4, QLatin1Char(' '));
        const QString concepto = lineas.asString(QStringLiteral("CONCEPTO")).left(28).leftJustified(28, QLatin1Char(' '));
        // Only the line amounts are rounded to whole units; the totals below are printed from the
        // stored values, so the printed lines need not add up to them.
        const Currency entero = Currency::fromInt(RedondeaEntero(lineas.asCurrency(QStringLiteral("IMPORTE"))));
        out += cp1252(cantidad + QLatin1Char(' ') + concepto + QLatin1Char(' ') + importe7(entero)) + euro + "\r\n";
    }
    linea(regla);
    linea(QStringLiteral(" "));
    linea(QStringLiteral("                          IMPORTE PREVISTO"));
    // The labels share one width, which puts the amounts in the same column as those of the lines.
    const struct {
        const char* etiqueta;
        const char* campo;
    } totales[] = {{"                            Base: ", "BASEIMPONIBLE"},
                   {"                         IVA 21%: ", "IVATOTAL"},
                   {"                           TOTAL: ", "TOTAL"}};
    for (const auto& x : totales)
        out += cp1252(QString::fromUtf8(x.etiqueta) + importe7(cabecera.asCurrency(QString::fromLatin1(x.campo)))) + euro + "\r\n";
    linea(QStringLiteral(" "));
    linea(regla);
    linea(QStringLiteral("     Gracias por confiar en nosotros      "));
    linea(regla);
    // The blank lines and the form feed move the paper on before the closing ESC i, the cut
    // command, so the last text is clear of the blade.
    for (int i = 0; i < 5; ++i) linea(QStringLiteral(" "));
    linea(QString(QChar(12)));
    out += esc;
    out += "i\r\n";
    t.commit();
    return out;
}

void ImprimeResguardo(db::Connection& conexion, const TAjustesEmpresa& a, const TIdDocumentoVenta& id, const QString& dispositivo)
{
    // The receipt is composed in full before EnviaTicket is called, so if the delivery note is
    // missing the exception leaves the device untouched.
    EnviaTicket(dispositivo, ComponeResguardoAlbaran(conexion, a, id));
}
