/*
 * Reads a stored invoice into record sets and turns it into an Excel workbook, an EDIFACT INVOIC
 * text, a PDF, or a print, preview or e-mail job. The outputs go through abre, which composes the
 * queries, binds the invoice's key and opens the sets on the one transaction of DatosFactura; that
 * transaction is committed once the sets have been read. The printer gets pointers to the sets, so
 * they must live until Print returns. Excel, EDIFACT and ImprimeFacturas jobs turn exceptions into
 * a message and a false or zero result, while GeneraPDFFactura lets them reach its caller.
 */
#include "sales/SalidasFactura.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>

#include <xlsxwriter.h>

#include "base/Excepciones.h"
#include "base/UtilidadesDigitosControl.h"
#include "base/UtilidadesImporteEnLetras.h"
#include "base/UtilidadesTextos.h"
#include "base/Windows1252.h"
#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/DModPrincipal.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "sales/DModFacturasComun.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "output/Documentos.h"
#include "output/ReportOutput.h"
#include "output/VelMultiprint.h"
#include "output/VelJPGToPDF.h"
#include "output/VelMultiprintClasses.h"
#include "platform/SecretStore.h"
#include "platform/SystemError.h"
#include "portmessages/VelEDIFACT.h"
#include "portmessages/VelEDIFACT_INVOIC.h"
#include "sales/FacturaCampos.h"
#include "base/Reloj.h"

namespace sales {

namespace {

const QString kErrorInformando = QStringLiteral("Ha ocurrido un error informando la factura: ");

// The writer could not build the interchange.
class EDIFACTNoGenerado : public EVelmora {
public:
    using EVelmora::EVelmora;
};

// The stored invoice read in one read-only transaction: the printed header (payment term, own
// bank, delivery address), the lines with their trip data, the taxable lines and the
// disbursements apart, the tax brackets and the due items.
struct DatosFactura {
    explicit DatosFactura(TContextoSesion& s) : t(s.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true}) {}
    // Declared before the record sets, so it is built first and destroyed last: the sets opened on
    // it go away while it still exists.
    db::Transaction t;
    db::RecordSet cabecera, lineas, conceptos, suplidos, impuestos, vencimientos;
};

// The text in `condicion` goes straight after the WHERE clause, so it must be empty or begin with
// " AND ". The test on TIPOALBARAN stands in the joins and not in the WHERE, which keeps the lines
// that come from no trip: they are returned with the trip columns null. ORDEN sets the printed
// order and CODIGOLINEA settles ties.
QString lineasSql(const QString& condicion)
{
    return QStringLiteral(
        "SELECT L.*, %1 FROM FACTURASLINEAS L "
        "LEFT JOIN VIAJES V ON L.TIPOALBARAN STARTING WITH 'TRANSPORTE' AND V.EMPRESA = L.EMPRESA AND V.ANO = L.ALBANO "
        "AND V.CODIGO = L.ALBNUMERO "
        "LEFT JOIN VIAJESLINEAS VL ON L.TIPOALBARAN STARTING WITH 'TRANSPORTE' AND VL.EMPRESA = L.EMPRESA AND VL.ANO = L.ALBANO "
        "AND VL.CODVIAJE = L.ALBNUMERO AND VL.NUMEROLINEA = L.ALBNUMEROLINEA "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = V.CODCLIENTE "
        "WHERE L.EMPRESA = :EMPRESA AND L.ANO = :ANO AND L.SERIE = :SERIE AND L.NUMERO = :NUMERO%2 "
        "ORDER BY L.ORDEN, L.CODIGOLINEA").arg(facturas::columnasViajeLinea(), condicion);
}

// One row per used bracket: its tax name, base, rate, tax and surcharge.
QString impuestosSql()
{
    // The brackets lie side by side in one FACTURAS row, as BASE1 to BASE4 and so on, so one
    // SELECT per bracket turns them into rows. A bracket is left out only when both its base and
    // its tax are zero or null: base 100 with tax 0 still gives a row.
    QStringList tramos;
    // arg replaces every %1 with the same number: for k = 2 the SELECT reads BASE2, TIPOIVA2,
    // IVA2, RE2 and TOTALIMPUESTO2, and gives 2 as TRAMO. F.RE has no number because the surcharge
    // rate is one for the whole invoice.
    for (int k = 1; k <= 4; ++k)
        tramos << QStringLiteral(
                      "SELECT %1 AS TRAMO, COALESCE(T.NOMBRE, D.NOMBRE) AS NOMBREIMPUESTO, F.BASE%1 AS BASE, F.TIPOIVA%1 AS TIPOIVA, "
                      "F.IVA%1 AS IVA, F.RE AS TIPORE, F.RE%1 AS RE, F.TOTALIMPUESTO%1 AS TOTALIMPUESTO FROM FACTURAS F "
                      "LEFT JOIN TIPOIMPUESTO T ON T.CODIGO = F.TIPOIMPUESTO%1 LEFT JOIN TIPOIMPUESTO D ON D.CODIGO = :TIPODEFECTO "
                      "WHERE F.EMPRESA = :EMPRESA AND F.ANO = :ANO AND F.SERIE = :SERIE AND F.NUMERO = :NUMERO "
                      "AND (COALESCE(F.BASE%1, 0) <> 0 OR COALESCE(F.IVA%1, 0) <> 0)")
                      .arg(k);
    return tramos.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1");
}

// Fills `d` in a fixed order: the SQL of the six sets, the calculated fields, the parameters, and
// then the opening. With `soloImprimibles` the three line sets keep only the lines marked
// IMPRIMIBLE = 1, as the printed outputs ask; Excel and EDIFACT pass false and get them all.
// Throws EVelmora when the invoice does not exist.
void abre(TContextoSesion& s, const TIdFactura& id, DatosFactura& d, bool soloImprimibles)
{
    // The invoice must come out as one row even when its payment term, bank or delivery address is
    // not found, hence the LEFT JOINs. The due items are counted in a subquery because joining
    // them would repeat the header once for each.
    d.cabecera.setSelectSql(QStringLiteral(
        "SELECT %1, C.PAISCODIGO AS CLIPAISCODIGO, F.BASEIMPONIBLE + F.IVATOTAL AS BASEIVA, "
        "COALESCE(F.IVA1, 0) + COALESCE(F.IVA2, 0) + COALESCE(F.IVA3, 0) + COALESCE(F.IVA4, 0) AS TOTALIMPUESTOS, "
        "FP.NOMBRE AS FORMAPAGONOMBRE, FP.DIASVENCIMIENTO AS FORMAPAGODIAS, MP.NOMBRE AS MEDIOPAGONOMBRE, "
        "CB.CODNUMCUENTA AS CUENTABANCONUMERO, CB.IBAN AS CUENTABANCOIBAN, CB.BICSWIFT, CB.ENTIDAD AS BANCONOMBRE, "
        "CB.IBAN1, CB.IBAN2, CB.IBAN3, CB.IBAN4, CB.IBAN5, CB.IBAN6, CB.IBAN7, CB.IBAN8, CB.IBAN9, "
        "B.IBAN AS CLIIBAN, B.ENTIDAD AS CLIBANCONOMBRE, "
        "CD.TIPOVIA AS CDENVTIPOVIA, CD.DIRECCION AS CDENVDIRECCION, CD.NUMERO AS CDENVNUMERO, CD.ESCALERA AS CDENVESCALERA, "
        "CD.PUERTA AS CDENVPUERTA, CD.CODPOSTAL AS CDENVCODPOSTAL, CD.LOCALIDAD AS CDENVLOCALIDAD, "
        "CD.PROVINCIA AS CDENVPROVINCIA, CD.PAIS AS CDENVPAIS, COALESCE(TI.NOMBRE, TD.NOMBRE) AS NOMBREIMPUESTO, "
        "(SELECT COUNT(*) FROM FACVENCIMIENTO V WHERE V.EMPRESA = F.EMPRESA AND V.FACANO = F.ANO AND V.FACSERIE = F.SERIE "
        "AND V.FACNUMERO = F.NUMERO) AS NUMVENCIMIENTOS "
        "FROM FACTURAS F "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = F.CLICODIGO "
        "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = F.EMPRESA AND FP.CODIGO = F.FORMAPAGO "
        "LEFT JOIN MEDIOPAGO MP ON MP.CODIGO = FP.MEDIOPAGO "
        "LEFT JOIN CUENTASBANCOSEMPRESA CB ON CB.EMPRESA = F.EMPRESA AND CB.CODIGO = F.CUENTABANCO "
        "LEFT JOIN BANCOS B ON B.EMPRESA = F.EMPRESA AND B.CODCLIENTE = F.CLICODIGO AND B.NUMBANCO = F.BANCOCLIENTE "
        "LEFT JOIN CLIENTESDIRECCIONES CD ON CD.EMPRESA = :CLIENTESEMPRESA AND CD.CLIENTE = F.CLICODIGO "
        "AND CD.CODIGO = C.DIRECCIONENVIOFACTURA "
        "LEFT JOIN TIPOIMPUESTO TI ON TI.CODIGO = F.TIPOIMPUESTO1 LEFT JOIN TIPOIMPUESTO TD ON TD.CODIGO = :TIPODEFECTO "
        "WHERE F.EMPRESA = :EMPRESA AND F.ANO = :ANO AND F.SERIE = :SERIE AND F.NUMERO = :NUMERO")
                                .arg(facturas::columnasFacturaVisibles(s.Conexion(), QStringLiteral("F"))));
    d.lineas.setSelectSql(lineasSql(soloImprimibles ? QStringLiteral(" AND L.IMPRIMIBLE = 1") : QString()));
    const QString imprimibles = soloImprimibles ? QStringLiteral(" AND L.IMPRIMIBLE = 1") : QString();
    // Together with the next set this splits the lines in two without loss or repetition: a null
    // SUPLIDO counts as 0 and goes to the concepts, and only a 1 goes to the disbursements.
    d.conceptos.setSelectSql(lineasSql(imprimibles + QStringLiteral(" AND COALESCE(L.SUPLIDO, 0) <> 1")));
    d.suplidos.setSelectSql(lineasSql(imprimibles + QStringLiteral(" AND L.SUPLIDO = 1")));
    d.impuestos.setSelectSql(impuestosSql());
    // ORDER BY 4 is the VENCIMIENTO column, the real due date or, when that is null, the
    // theoretical one. A column inserted before it in the SELECT would change the order of the due
    // items.
    d.vencimientos.setSelectSql(QStringLiteral(
        "SELECT V.CODIGOVENCIMIENTO, V.VTOTEORICO, V.VTOREAL, COALESCE(V.VTOREAL, V.VTOTEORICO) AS VENCIMIENTO, V.IMPORTE, "
        "FP.NOMBRE AS FORMAPAGONOMBRE FROM FACVENCIMIENTO V "
        "LEFT JOIN FORMAPAGO FP ON FP.EMPRESA = V.EMPRESA AND FP.CODIGO = V.FORMAPAGO "
        "WHERE V.EMPRESA = :EMPRESA AND V.FACANO = :ANO AND V.FACSERIE = :SERIE AND V.FACNUMERO = :NUMERO "
        "ORDER BY 4, V.CODIGOVENCIMIENTO"));
    // Some of the calculated fields below keep this reference, so the company's settings must
    // outlive the record sets.
    const TAjustesEmpresa& a = s.Empresa();
    const QString codigo = CodigoFactura(a, id.Ano, id.Serie, id.Numero);
    db::RecordSet& c = d.cabecera;
    const auto txt = [](const db::RecordSet& r, const char* campo) { return r.asString(QString::fromLatin1(campo)).trimmed(); };
    c.addCalculatedField({QStringLiteral("CodFacturaCompleto"), db::FieldType::String, 100}, {},
                         [codigo](const db::RecordSet&) { return QVariant(codigo); });
    // A related number of zero or less means there is no related invoice, and the field stays
    // empty instead of showing a code composed from nothing.
    c.addCalculatedField({QStringLiteral("CodFacturaRelacionadaCompleto"), db::FieldType::String, 100}, {}, [&a, txt](const db::RecordSet& r) {
        const int numero = int(r.asInt(QStringLiteral("NUMEROFACTRELACIONADA")));
        if (numero <= 0) return QVariant(QString());
        return QVariant(CodigoFactura(a, int(r.asInt(QStringLiteral("ANOFACTRELACIONADA"))), txt(r, "SERIEFACTRELACIONADA"), numero));
    });
    // The outer trim removes the joining space when either part is missing, so a postcode without
    // a town gives "28001" and not "28001 ".
    c.addCalculatedField({QStringLiteral("CPPoblacion"), db::FieldType::String, 200}, {}, [txt](const db::RecordSet& r) {
        return QVariant((txt(r, "CLICODIGOPOSTAL") + QLatin1Char(' ') + txt(r, "CLILOCALIDAD")).trimmed());
    });
    c.addCalculatedField({QStringLiteral("CliLocalidadPostal"), db::FieldType::String, 250}, {}, [txt](const db::RecordSet& r) {
        return QVariant(ComponePoblacion(txt(r, "CLICODIGOPOSTAL"), txt(r, "CLILOCALIDAD"), txt(r, "CLIPROVINCIA")));
    });
    c.addCalculatedField({QStringLiteral("ProvinciaPais"), db::FieldType::String, 250}, {}, [txt](const db::RecordSet& r) {
        return QVariant(ProvinciaPais(txt(r, "CLIPROVINCIA"), txt(r, "CLIPAIS")));
    });
    c.addCalculatedField({QStringLiteral("AnoDosCifras"), db::FieldType::String, 2}, {},
                         [](const db::RecordSet& r) { return QVariant(AnoDosCifras(int(r.asInt(QStringLiteral("ANO"))))); });
    c.addCalculatedField({QStringLiteral("NumeroFormateado"), db::FieldType::String, 20}, {}, [&a](const db::RecordSet& r) {
        return QVariant(NumeroFormateado(int(r.asInt(QStringLiteral("NUMERO"))), a.EmpresaFacCodigoDigitosNumero));
    });
    // The IBAN typed in groups, IBAN1 to IBAN9, comes first. Only when those give an empty text is
    // the single CUENTABANCOIBAN field formatted in their place.
    c.addCalculatedField({QStringLiteral("IBANImprimir"), db::FieldType::String, 60}, {}, [](const db::RecordSet& r) {
        QStringList grupos;
        for (int k = 1; k <= 9; ++k) grupos << r.asString(QStringLiteral("IBAN%1").arg(k));
        const QString agrupado = FormateaIBANGrupos(grupos);
        return QVariant(agrupado.isEmpty() ? FormateaIBAN(r.asString(QStringLiteral("CUENTABANCOIBAN")).trimmed()) : agrupado);
    });
    c.addCalculatedField({QStringLiteral("CliIBANImprimir"), db::FieldType::String, 60}, {},
                         [txt](const db::RecordSet& r) { return QVariant(FormateaIBAN(txt(r, "CLIIBAN"))); });
    // MEDIOPAGO is joined through the payment term, so its name can only stand in for a term that
    // exists but has no name. An invoice whose term is not found gets an empty text.
    c.addCalculatedField({QStringLiteral("TextoFormaPago"), db::FieldType::String, 300}, {}, [txt](const db::RecordSet& r) {
        const QString nombre = txt(r, "FORMAPAGONOMBRE");
        return QVariant(nombre.isEmpty() ? txt(r, "MEDIOPAGONOMBRE") : nombre);
    });
    // The delivery address: the invoice's own, else the customer's invoice-delivery address, else
    // the customer's address.
    const auto envio = [txt](const db::RecordSet& r, int parte) -> QString {
        // The street decides which address is used, and the three parts then come from that same
        // source, so addresses are not mixed. An invoice with ENVIOLOCALIDAD filled but no
        // ENVIODIRECCION therefore passes on to the customer's delivery address. `parte` is 0 for
        // the street, 1 for the postcode, town and province, and 2 for the country.
        if (!txt(r, "ENVIODIRECCION").isEmpty()) {
            if (parte == 0)
                return ComponeDireccion(txt(r, "ENVIOTIPOVIA"), txt(r, "ENVIODIRECCION"), txt(r, "ENVIONUMERO"), txt(r, "ENVIOESCALERA"),
                                        txt(r, "ENVIOPUERTA"));
            if (parte == 1) return ComponePoblacion(txt(r, "ENVIOCODPOSTAL"), txt(r, "ENVIOLOCALIDAD"), txt(r, "ENVIOPROVINCIA"));
            return txt(r, "ENVIOPAIS");
        }
        if (r.asInt(QStringLiteral("CLICODIGO")) > 0 && !txt(r, "CDENVDIRECCION").isEmpty()) {
            if (parte == 0)
                return ComponeDireccion(txt(r, "CDENVTIPOVIA"), txt(r, "CDENVDIRECCION"), txt(r, "CDENVNUMERO"), txt(r, "CDENVESCALERA"),
                                        txt(r, "CDENVPUERTA"));
            if (parte == 1) return ComponePoblacion(txt(r, "CDENVCODPOSTAL"), txt(r, "CDENVLOCALIDAD"), txt(r, "CDENVPROVINCIA"));
            return txt(r, "CDENVPAIS");
        }
        // An invoice without a customer code and without a delivery street of its own gets three
        // empty fields, even if its CLIDIRECCION is filled.
        if (r.asInt(QStringLiteral("CLICODIGO")) <= 0) return {};
        if (parte == 0) return txt(r, "CLIDIRECCION");
        if (parte == 1) return ComponePoblacion(txt(r, "CLICODIGOPOSTAL"), txt(r, "CLILOCALIDAD"), txt(r, "CLIPROVINCIA"));
        return txt(r, "CLIPAIS");
    };
    // The position in this array is the `parte` given to envio. The third field holds only the
    // country, since the province already goes with the town in the second. Each lambda below
    // takes its own copies of envio and parte, because both locals are gone once abre returns.
    const char* nombresEnvio[] = {"DireccionEnvio", "CPPoblacionEnvio", "ProvinciaPaisEnvio"};
    for (int parte = 0; parte < 3; ++parte)
        c.addCalculatedField({QString::fromLatin1(nombresEnvio[parte]), db::FieldType::String, 300}, {},
                             [envio, parte](const db::RecordSet& r) { return QVariant(envio(r, parte)); });
    // What is left of the subtotal without the insurance: a SUBTOTAL of 1000.00 with a TOTALSEGURO
    // of 50.00 gives 950.00.
    c.addCalculatedField({QStringLiteral("TotalPortes"), db::FieldType::Currency, 0}, {}, [](const db::RecordSet& r) {
        return QVariant::fromValue(r.asCurrency(QStringLiteral("SUBTOTAL")) - r.asCurrency(QStringLiteral("TOTALSEGURO")));
    });
    // The words are made from the absolute value, so -121.00 and 121.00 read the same and the sign
    // has to be shown elsewhere in the template.
    c.addCalculatedField({QStringLiteral("TotalLetras"), db::FieldType::String, 500}, {}, [](const db::RecordSet& r) {
        Currency total = r.asCurrency(QStringLiteral("TOTAL"));
        if (total < Currency()) total = -total;
        return QVariant(ImporteEnLetras(total).toUpper());
    });
    // The limit is worked out from the service date, FECHASERVICIO, and not from the invoice's
    // FECHA.
    c.addCalculatedField({QStringLiteral("FechaLimiteCobro"), db::FieldType::Date, 0}, {}, [](const db::RecordSet& r) {
        return QVariant(TDMPrincipal::CalculaFechaLimitePago(int(r.asInt(QStringLiteral("FORMAPAGO"))), r.asDate(QStringLiteral("FECHASERVICIO"))));
    });
    // Customers are looked up under EmpresaClientesEmpresa, a parameter apart from the invoice's
    // own company. Of the six queries only these three and the header's have it, so it cannot be
    // bound in the common loop below.
    for (db::RecordSet* l : {&d.lineas, &d.conceptos, &d.suplidos}) {
        facturas::camposCalculadosLinea(*l, true);
        l->setParam(QStringLiteral("CLIENTESEMPRESA"), s.EmpresaClientesEmpresa());
    }
    // The six queries use the same four parameter names for the invoice's key. A set added to
    // DatosFactura has to follow them to be bound here, and must also be added to the opening at
    // the end.
    for (db::RecordSet* r : {&d.cabecera, &d.lineas, &d.conceptos, &d.suplidos, &d.impuestos, &d.vencimientos}) {
        r->setParam(QStringLiteral("EMPRESA"), a.EmpresaCodigo);
        r->setParam(QStringLiteral("ANO"), id.Ano);
        r->setParam(QStringLiteral("SERIE"), id.Serie);
        r->setParam(QStringLiteral("NUMERO"), id.Numero);
        r->setFetchBatch(0);
    }
    d.cabecera.setParam(QStringLiteral("CLIENTESEMPRESA"), s.EmpresaClientesEmpresa());
    d.cabecera.setParam(QStringLiteral("TIPODEFECTO"), a.TipoImpuesto);
    d.impuestos.setParam(QStringLiteral("TIPODEFECTO"), a.TipoImpuesto);
    // The header is opened before the rest so that a missing invoice stops here with its code in
    // the message, before the other five queries are run.
    d.cabecera.open(d.t);
    if (d.cabecera.isEmpty())
        throw EVelmora(QStringLiteral("No existe la factura %1.").arg(codigo));
    for (db::RecordSet* r : {&d.lineas, &d.conceptos, &d.suplidos, &d.impuestos, &d.vencimientos}) r->open(d.t);
}

// Hands the invoice's datasets to the report printer.
void ponDatasets(TVelMultiprint& impresora, DatosFactura& d)
{
    // The names are the ones the report templates use for their data, so renaming one breaks the
    // stored templates. Pointers are handed over, not copies: `d` must stay alive and open until
    // the printer has finished.
    impresora.SetDataset(QStringLiteral("Factura"), &d.cabecera);
    impresora.SetDataset(QStringLiteral("Lineas"), &d.lineas);
    impresora.SetDataset(QStringLiteral("Conceptos"), &d.conceptos);
    impresora.SetDataset(QStringLiteral("Suplidos"), &d.suplidos);
    impresora.SetDataset(QStringLiteral("Impuestos"), &d.impuestos);
    impresora.SetDataset(QStringLiteral("Vencimientos"), &d.vencimientos);
}

// Gives the field as stored, without the trim that the calculated fields of abre apply.
QString texto(const db::RecordSet& r, const char* campo) { return r.asString(QString::fromLatin1(campo)); }

[[noreturn]] void falloFichero(const QString& fichero, const QString& motivo)
{
    throw EVelmora(QStringLiteral("No se ha podido escribir el archivo %1: %2").arg(QDir::toNativeSeparators(fichero), motivo));
}

// ---------------------------------------------------------------- workbook

struct Libro {
    // The sheet and the formats belong to the workbook in libxlsxwriter: workbook_close frees them
    // together, and none of these pointers may be used after it.
    lxw_workbook* libro = nullptr;
    lxw_worksheet* hoja = nullptr;
    lxw_format *negrita = nullptr, *importe = nullptr, *fecha = nullptr, *fechaHora = nullptr;
    // Holds the first error. Once it is set, the three writers below do nothing, so escribeLibro
    // can fill the sheet without checking each cell and escribeExcel looks at the result once, at
    // the end.
    lxw_error error = LXW_NO_ERROR;

    void texto(int fila, int col, const QString& t, lxw_format* f = nullptr)
    {
        if (error == LXW_NO_ERROR && !t.isEmpty())
            error = worksheet_write_string(hoja, lxw_row_t(fila), lxw_col_t(col), t.toUtf8().constData(), f);
    }
    // A null or invalid value leaves the cell blank, which keeps "no data" apart from a real 0 in
    // the sheet.
    void numero(int fila, int col, const QVariant& v, lxw_format* f = nullptr)
    {
        if (error != LXW_NO_ERROR || v.isNull() || !v.isValid()) return;
        const double n = v.metaType() == QMetaType::fromType<Currency>()
            ? QString::fromStdString(v.value<Currency>().toString()).toDouble()
            : v.toDouble();
        error = worksheet_write_number(hoja, lxw_row_t(fila), lxw_col_t(col), n, f);
    }
    void momento(int fila, int col, const QVariant& v, lxw_format* f)
    {
        if (error != LXW_NO_ERROR || v.isNull() || !v.isValid()) return;
        // A plain date is taken as midnight of that day so that dates and date-times share one
        // path; under the fechaHora format it shows as 00:00.
        const QDateTime m = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        if (!m.isValid()) return;
        lxw_datetime dt{m.date().year(), m.date().month(), m.date().day(), m.time().hour(), m.time().minute(), double(m.time().second())};
        error = worksheet_write_datetime(hoja, lxw_row_t(fila), lxw_col_t(col), &dt, f);
    }
};

// Lays out the sheet from top to bottom: the invoice, company and customer in rows 0 to 2, the
// line titles in row 4, the lines from row 5 and the totals after them. Rows and columns count
// from 0, as libxlsxwriter does, so row 4 is the fifth in the sheet. It moves the cursor of `l`
// and leaves it on the last line.
void escribeLibro(const TAjustesEmpresa& a, const db::RecordSet& f, db::RecordSet& l, Libro& x)
{
    const auto v = [&f](const QString& c) { return f.value(c); };
    x.texto(0, 0, QStringLiteral("Factura:"), x.negrita);
    x.texto(0, 1, f.asString(QStringLiteral("CodFacturaCompleto")));
    x.momento(0, 2, v(QStringLiteral("FECHA")), x.fecha);
    x.texto(1, 0, QStringLiteral("Empresa:"), x.negrita);
    x.texto(1, 1, a.EmpresaNombre);
    x.texto(1, 2, a.EmpresaCIF);
    x.texto(1, 3, a.EmpresaDireccion + QLatin1Char(' ') + a.EmpresaPoblacion);
    x.texto(2, 0, QStringLiteral("Cliente:"), x.negrita);
    x.texto(2, 1, texto(f, "CLIRAZONSOCIAL"));
    x.texto(2, 2, texto(f, "CLINIFCIF"));
    x.texto(2, 3, texto(f, "CLIDIRECCION") + QLatin1Char(' ') + texto(f, "CLICODIGOPOSTAL") + QLatin1Char(' ') + texto(f, "CLILOCALIDAD"));
    const char* titulos[] = {"Albarán", "Fecha", "Referencia", "Contenedor", "Descripción", "Cant./Km.", "Precio", "% IVA", "Importe"};
    for (int c = 0; c < 9; ++c) x.texto(4, c, QString::fromUtf8(titulos[c]), x.negrita);
    // From here each position depends on the number of lines. With three lines they take rows 5 to
    // 7, row 8 stays empty, the bracket titles go in row 9, the four brackets in rows 10 to 13 and
    // the totals in row 14.
    int fila = 5;
    for (int i = 0; i < l.rowCount(); ++i, ++fila) {
        l.moveTo(i);
        x.texto(fila, 0, l.asString(QStringLiteral("Albaran")));
        x.momento(fila, 1, l.value(QStringLiteral("ALBFECHA")), x.fechaHora);
        x.texto(fila, 2, l.asString(QStringLiteral("RefClienteLineaCalculada")));
        x.texto(fila, 3, l.asString(QStringLiteral("VIAJECONTENEDOR")));
        x.texto(fila, 4, l.asString(QStringLiteral("CONCEPTO")));
        x.numero(fila, 5, l.value(QStringLiteral("UNIDADES")));
        x.numero(fila, 6, l.value(QStringLiteral("PRECIO")), x.importe);
        x.numero(fila, 7, l.value(QStringLiteral("TIPOIVA")));
        x.numero(fila, 8, l.value(QStringLiteral("IMPORTE")), x.importe);
    }
    ++fila;   // empty row
    const char* tramos[] = {"Importe", "Descuento", "Base imp.", "% IVA", "IVA", "% IRPF"};
    for (int c = 0; c < 6; ++c) x.texto(fila, c + 1, QString::fromUtf8(tramos[c]), x.negrita);
    ++fila;
    // The four brackets are written even when unused, so the totals lie at a fixed distance below
    // the titles. DESCUENTO and IRPF have no number because they are percentages of the whole
    // invoice, and they are repeated in each row.
    for (int k = 1; k <= 4; ++k, ++fila) {
        const QString n = QString::number(k);
        x.texto(fila, 0, QStringLiteral("Subtotal ") + n, x.negrita);
        x.numero(fila, 1, v(QStringLiteral("SUBTOTAL") + n), x.importe);
        x.numero(fila, 2, v(QStringLiteral("DESCUENTO")));
        x.numero(fila, 3, v(QStringLiteral("BASE") + n), x.importe);
        x.numero(fila, 4, v(QStringLiteral("TIPOIVA") + n));
        x.numero(fila, 5, v(QStringLiteral("IVA") + n), x.importe);
        x.numero(fila, 6, v(QStringLiteral("IRPF")));
    }
    x.texto(fila, 0, QStringLiteral("Totales:"), x.negrita);
    x.numero(fila, 1, v(QStringLiteral("SUBTOTAL")), x.importe);
    x.numero(fila, 3, v(QStringLiteral("BASEIMPONIBLE")), x.importe);
    x.numero(fila, 5, v(QStringLiteral("IVATOTAL")), x.importe);
    x.numero(fila, 7, v(QStringLiteral("TOTAL")), x.importe);
}

// A temporary file beside the target, renamed over it once complete.
class FicheroTemporal {
public:
    explicit FicheroTemporal(const QString& destino) : destino_(destino)
    {
        const QFileInfo info(destino);
        // Checked before creating anything, so that the user reads about the folder and not the
        // system's error for a temporary file.
        if (!info.absoluteDir().exists()) falloFichero(destino, QStringLiteral("la carpeta no existe."));
        // The temporary file lies in the target's own folder because a rename cannot cross file
        // systems. QTemporaryFile replaces the XXXXXX: "factura.xlsx" is first written as
        // something like ".factura.xlsx.Ab12Cd".
        temp_.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        temp_.setAutoRemove(true);
        if (!temp_.open()) falloFichero(destino, temp_.errorString());
        // Closed but still on disk, which keeps the name taken while the workbook library opens
        // the file by that name and writes it.
        temp_.close();
    }
    QString nombre() const { return temp_.fileName(); }
    void confirma()
    {
        const QFileInfo info(destino_);
        // An exception thrown here, or before confirma is reached, leaves auto-remove on, and the
        // destructor deletes the temporary file. It is switched off only after the rename, when
        // the file already bears its final name.
        if (std::rename(QFile::encodeName(temp_.fileName()).constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
            falloFichero(destino_, platform::systemErrorText(errno));
        temp_.setAutoRemove(false);
    }

private:
    QString destino_;
    QTemporaryFile temp_;
};

// Takes all the lines, printable or not. The temporary file must be declared before the workbook
// is made, since the workbook writes to its name, and confirma comes only after a close without
// error.
void escribeExcel(TContextoSesion& s, const TIdFactura& id, const QString& fichero)
{
    DatosFactura d(s);
    abre(s, id, d, false);
    FicheroTemporal temp(fichero);
    const QByteArray nombre = QFile::encodeName(temp.nombre());
    Libro x;
    x.libro = workbook_new(nombre.constData());
    if (!x.libro) falloFichero(fichero, QStringLiteral("no se puede crear el libro."));
    x.hoja = workbook_add_worksheet(x.libro, "Factura");
    x.negrita = workbook_add_format(x.libro);
    format_set_bold(x.negrita);
    x.importe = workbook_add_format(x.libro);
    format_set_num_format(x.importe, "#,##0.00");
    x.fecha = workbook_add_format(x.libro);
    format_set_num_format(x.fecha, "DD-MM-YYYY");
    x.fechaHora = workbook_add_format(x.libro);
    format_set_num_format(x.fechaHora, "DD-MM-YYYY hh:mm");
    escribeLibro(s.Empresa(), d.cabecera, d.lineas, x);
    // Closing is what writes the file and frees the workbook, so it is done even when a cell has
    // already failed. The cell's error, being the earlier cause, is then kept in preference to the
    // one from closing.
    const lxw_error cerrado = workbook_close(x.libro);
    if (x.error == LXW_NO_ERROR) x.error = cerrado;
    if (x.error != LXW_NO_ERROR) falloFichero(fichero, QString::fromUtf8(lxw_strerror(x.error)));
    // Until this point a workbook already present under the target name is untouched; any failure
    // above leaves it as it was.
    temp.confirma();
    d.t.commit();
}

// ---------------------------------------------------------------- EDIFACT

QString textoEdifact(TContextoSesion& s, const TIdFactura& id)
{
    // The sender and receiver are checked before the invoice is read, so a company without them
    // configured gets that message straight away, whatever the state of the invoice.
    const TAjustesEmpresa& a = s.Empresa();
    if (a.EmpresaEDIFACTFacturaEmisor.trimmed().isEmpty() || a.EmpresaEDIFACTFacturaReceptor.trimmed().isEmpty())
        throw EVelmora(QStringLiteral("No están configurados el emisor y el receptor EDIFACT de las facturas.\r\n"
                                      "Configúrelos en los parámetros de empresa."));
    DatosFactura d(s);
    abre(s, id, d, false);
    db::RecordSet& l = d.lineas;
    QString buque, escala;
    // The message has room for one vessel and one call, taken from the first line and then
    // required of the rest. An empty text counts as a value: an invoice with one line for a vessel
    // and another without any is refused. With no lines at all both stay empty.
    if (!l.isEmpty()) {
        l.first();
        buque = l.asString(QStringLiteral("BUQUE"));
        escala = l.asString(QStringLiteral("NUMEROESCALA"));
    }
    for (int i = 0; i < l.rowCount(); ++i) {
        l.moveTo(i);
        if (l.asString(QStringLiteral("BUQUE")) != buque || l.asString(QStringLiteral("NUMEROESCALA")) != escala)
            throw EVelmora(QStringLiteral("La factura incluye viajes de distintos buques y escalas, por lo que no puede ser informada "
                                          "mediante EDIFACT."));
    }
    const db::RecordSet& f = d.cabecera;
    TEDIFACT_Intercambio ic;
    ic.Procedencia = a.EmpresaEDIFACTFacturaEmisor.trimmed();
    ic.Destino = a.EmpresaEDIFACTFacturaReceptor.trimmed();
    ic.FechaHora = reloj::ahora();
    // Both this number and the message's NumeroControl are fixed at 1: each call builds a new
    // interchange with a single message in it.
    ic.ICR = QStringLiteral("1");
    TEDIFACT_INVOIC& m = ic.Anade<TEDIFACT_INVOIC>();
    m.NumeroControl = QStringLiteral("1");
    m.ID = f.asString(QStringLiteral("CodFacturaCompleto"));
    m.Fecha = f.asDate(QStringLiteral("FECHA"));
    m.EmpresaCodigo = QString::number(a.EmpresaCodigo);
    m.EmpresaRazonSocial = a.EmpresaNombre;
    m.EmpresaDireccion = a.EmpresaDireccion;
    m.EmpresaPoblacion = a.EmpresaPoblacion;
    m.EmpresaNIF = a.EmpresaCIF;
    m.ClienteCodigo = texto(f, "CLICODIGO");
    m.ClienteRazonSocial = texto(f, "CLIRAZONSOCIAL");
    m.ClienteDireccion = texto(f, "CLIDIRECCION");
    m.ClienteCodigoPostal = texto(f, "CLICODIGOPOSTAL");
    m.ClientePoblacion = texto(f, "CLILOCALIDAD");
    m.ClientePais = texto(f, "CLIPAISCODIGO");
    m.ClienteNIF = texto(f, "CLINIFCIF");
    m.Buque = buque;
    m.EscalaPortuaria = escala;
    for (int i = 0; i < l.rowCount(); ++i) {
        l.moveTo(i);
        TEDIFACT_INVOIC_Linea x;
        x.Codigo = int(l.asInt(QStringLiteral("CODIGOLINEA")));
        x.CodigoArticulo = l.asString(QStringLiteral("TIPOCONCEPTO"));
        x.Descripcion = l.asString(QStringLiteral("CONCEPTO"));
        x.Cantidad = l.asCurrency(QStringLiteral("UNIDADES"));
        x.Precio = l.asCurrency(QStringLiteral("PRECIO"));
        x.ImporteLinea = l.asCurrency(QStringLiteral("IMPORTE"));
        x.TipoIVA = l.asCurrency(QStringLiteral("TIPOIVA"));
        x.FechaTransporte = l.asDate(QStringLiteral("ALBFECHA"));
        x.Contenedor = l.asString(QStringLiteral("VIAJECONTENEDOR"));
        x.BL = l.asString(QStringLiteral("BLNUMBER"));
        // Only the first character of the movement type goes into the message; an empty type stays
        // empty.
        x.Movimiento = l.asString(QStringLiteral("MOVIMIENTOTIPO")).left(1);
        m.Lineas.push_back(x);
    }
    m.BaseImponible = f.asCurrency(QStringLiteral("BASEIMPONIBLE"));
    m.TotalIVA = f.asCurrency(QStringLiteral("IVATOTAL"));
    m.Total = f.asCurrency(QStringLiteral("TOTAL"));
    // By now everything needed has been copied into the message, so the transaction ends before
    // the text is generated.
    d.t.commit();
    TVelEDIFACT w;
    // The writer is given the address of `ic`, which therefore has to exist until
    // GeneraMensajeTexto has run.
    w.setEDIFACT(&ic);
    // A failure while generating is rethrown as its own type, so that GeneraEDIFACTFactura can
    // tell it from a failure reading the invoice and word the message accordingly.
    try {
        w.GeneraMensajeTexto();
    } catch (const std::exception& e) {
        throw EDIFACTNoGenerado(QString::fromUtf8(e.what()));
    }
    return w.MensajeTexto();
}

} // namespace

// Puts the invoice's year, series and number before the extension: "/tmp/factura.pdf" with 2024,
// "A" and 15 gives "/tmp/factura 2024A15.pdf". A null `extension` keeps the file's own, an empty
// one that is not null removes it, and any other must bring its dot. Only the last suffix counts,
// so "a.b.pdf" keeps "a.b" as its base.
QString FicheroFacturaNumerado(const QString& fichero, int ano, const QString& serie, int numero, const QString& extension)
{
    const QFileInfo info(fichero);
    const QString propia = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.completeBaseName() + QLatin1Char(' ') + QString::number(ano) + serie + QString::number(numero)
        + (extension.isNull() ? propia : extension);
    // QFileInfo gives "." as the path of a bare name as well as of "./name". The test on the start
    // tells them apart, so "factura.pdf" does not come back with a "./" that the caller did not
    // write.
    return info.path() == QLatin1String(".") && !fichero.startsWith(QLatin1String("./")) ? base : info.path() + QLatin1Char('/') + base;
}

QString NombrePdfFactura(const QString& codigo, const QString& cliente)
{
    return NombreFicheroValido(codigo) + QStringLiteral(" - ") + NombreFicheroValido(cliente) + QStringLiteral(".pdf");
}

// Exceptions end here as a message to the user and a false result. db::Error has its own handler,
// before the general one, so that its text goes through TextoErrorBaseDatos.
bool GeneraExcelFactura(TContextoSesion& s, const TIdFactura& id, const QString& fichero)
{
    try {
        escribeExcel(s, id, fichero);
        return true;
    } catch (const db::Error& e) {
        MensajeError(kErrorInformando + QStringLiteral("\r\n") + TextoErrorBaseDatos(e), true);
    } catch (const std::exception& e) {
        MensajeError(kErrorInformando + QStringLiteral("\r\n") + QString::fromUtf8(e.what()), true);
    }
    return false;
}

bool GeneraEDIFACTFactura(TContextoSesion& s, const TIdFactura& id, const QString& fichero)
{
    try {
        const QString mensaje = textoEdifact(s, id);
        QString salida;
        // Whatever line ends the writer used, the file gets CR LF after each line, the last one
        // included, and no empty lines: "A\n\nB" becomes "A\r\nB\r\n".
        for (const QString& linea : mensaje.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts))
            salida += linea + QStringLiteral("\r\n");
        // The whole text is encoded before the file is opened. One character outside Windows-1252
        // stops the output, instead of sending a message with a replaced character.
        const std::optional<QByteArray> bytes = windows1252::encode(salida);
        if (!bytes) throw EVelmora(QStringLiteral("El mensaje contiene caracteres que no se pueden escribir en el archivo."));
        // QSaveFile writes to a temporary file and puts it in place only at commit. If opening,
        // writing or committing fails, the condition stops there and a file already under that
        // name is kept.
        QSaveFile f(fichero);
        if (!f.open(QIODevice::WriteOnly) || f.write(*bytes) != bytes->size() || !f.commit()) falloFichero(fichero, f.errorString());
        return true;
    } catch (const EDIFACTNoGenerado& e) {
        // The first handler that matches is the one that runs, so this narrower type must stay
        // above std::exception.
        MensajeError(QStringLiteral("Ha ocurrido un error generando el mensaje EDIFACT:\r\n") + e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(kErrorInformando + QStringLiteral("\r\n") + TextoErrorBaseDatos(e), true);
    } catch (const std::exception& e) {
        MensajeError(kErrorInformando + QStringLiteral("\r\n") + QString::fromUtf8(e.what()), true);
    }
    return false;
}

// Prints the invoice with the company's PDF template, EmpresaDisenoFacturaPDF, and only its
// printable lines. It returns false after a notice when there are no such lines or no template;
// other failures leave as exceptions, unlike in the Excel and EDIFACT functions.
bool GeneraPDFFactura(TContextoSesion& s, const TIdFactura& id, const QString& fichero)
{
    const TAjustesEmpresa& a = s.Empresa();
    DatosFactura d(s);
    abre(s, id, d, true);
    if (d.lineas.isEmpty()) {
        MensajeAviso(QStringLiteral("No existen líneas imprimibles en esta factura."), true);
        return false;
    }
    QString plantilla;
    int copias = 1, encontrados = 0;
    {
        // The inner block ends the query before the report is printed and the transaction it runs
        // on is committed.
        db::Query q(d.t, QStringLiteral("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), a.EmpresaCodigo).bind(QStringLiteral("C"), a.EmpresaDisenoFacturaPDF);
        q.execute();
        while (q.next()) {
            ++encontrados;
            plantilla = q.field(0).asString();
            // A null, zero or negative number of copies prints one: 0 gives 1, and 3 stays 3.
            copias = q.field(1).isNull() ? 1 : std::max(1, q.field(1).asInt());
        }
    }
    if (encontrados != 1) {
        MensajeAviso(QStringLiteral("No existe ningun formato de factura definido.\rConfigúrelo en los parámetros de empresa."), true);
        return false;
    }
    // Opened on the transaction of `d` and declared after it, so it is destroyed first. The
    // printer, which points to both, is declared later still for the same reason.
    db::RecordSet empresa;
    empresa.setSelectSql(QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = :E"));
    empresa.setParam(QStringLiteral("E"), a.EmpresaCodigo);
    empresa.setFetchBatch(0);
    empresa.open(d.t);
    const QFileInfo info(fichero);
    TVelMultiprint impresora;
    impresora.SetConnection(&s.Conexion());
    impresora.Empresa = a.EmpresaCodigo;
    impresora.CliCodigo = d.cabecera.value(QStringLiteral("CLICODIGO")).toInt();
    impresora.Copies = copias;
    impresora.ZoomFactor = a.UsuarioZoomFactor;
    impresora.OutputPrinter = outPDF;
    impresora.SetDataset(QStringLiteral("Empresa"), &empresa);
    ponDatasets(impresora, d);
    // The printer takes the folder, with its final slash, and the file name separately:
    // "/tmp/F1.pdf" is given as "/tmp/" and "F1.pdf".
    impresora.ExportFilepath = info.absolutePath() + QLatin1Char('/');
    impresora.SetExportFilename(info.fileName());
    impresora.SetReportFile(plantilla);
    impresora.Print();
    // Committed only after Print, because the report reads sets that are open on this transaction.
    d.t.commit();
    return true;
}

namespace {

struct ModeloFactura {
    QString ruta;
    int copias = 1;
};

// A `codigo` of 1 or more is used as given, without looking at its kind or whether it is
// deactivated. Otherwise the active templates are searched: the first by code with the invoice's
// series wins, else the first marked as default. With 3 as default and 7 and 9 for series "A", an
// invoice of "A" gets 7 and one of "B" gets 3. Throws when nothing fits.
ModeloFactura modeloFactura(db::Transaction& t, int empresa, int codigo, TVelOutputPrinter destino, const QString& serie)
{
    const QString sinFormato = QStringLiteral("No existe un formato de factura configurado.");
    if (codigo < 1) {
        db::Query q(t, QStringLiteral("SELECT CODIGO, TRIM(COALESCE(SERIE, '')), COALESCE(PORDEFECTO, 0) FROM INFORMESIMPRESION "
                                      "WHERE EMPRESA = :E AND TIPO = :T AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY CODIGO"));
        // E-mail and PDF choose among the templates of kind 41, and the other destinations among
        // those of kind 1.
        q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("T"), destino == outEmail || destino == outPDF ? 41 : 1);
        q.execute();
        int porSerie = 0, porDefecto = 0;
        while (q.next()) {
            // An empty series never matches, since templates without a series also read as empty
            // here and the first of them would be taken as the invoice's own.
            if (!porSerie && !serie.isEmpty() && q.field(1).asString() == serie) porSerie = q.field(0).asInt();
            if (!porDefecto && q.field(2).asInt() == 1) porDefecto = q.field(0).asInt();
        }
        codigo = porSerie ? porSerie : porDefecto;
        if (codigo < 1) throw EVelmora(sinFormato);
    }
    db::Query q(t, QStringLiteral("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :E AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("C"), codigo);
    q.execute();
    if (!q.next()) throw EVelmora(sinFormato);
    return {q.field(0).asString(), q.field(1).isNull() ? 1 : std::max(1, q.field(1).asInt())};
}

// Each character that a file name may not contain becomes an underscore, slashes included, so
// "A/15" gives "A_15". It is therefore meant for a name alone: a whole path would lose its
// folders.
QString ficheroValido(QString nombre)
{
    static const QRegularExpression prohibidos(QStringLiteral("[\"*/:<>?\\\\|]"));
    return nombre.replace(prohibidos, QStringLiteral("_"));
}

// Goes from the specific to the general: the database text, then the application's own message,
// and what() for the rest.
QString mensajeDe(const std::exception& e)
{
    if (const auto* b = dynamic_cast<const db::Error*>(&e)) return TextoErrorBaseDatos(*b);
    if (const auto* v = dynamic_cast<const EVelmora*>(&e)) return v->message();
    return QString::fromUtf8(e.what());
}

// The documents that go with an invoice's e-mail: its own, those of its trips and notes, its
// customer's and the company's marked for invoices; merged into one PDF in `carpeta` when the
// company says so. A listed document whose file is missing is named to the user, and the
// invoice goes with the others.
void adjuntaDocumentos(TContextoSesion& s, const TIdFactura& id, const QString& codigo, const QString& carpeta,
                       TVelMultiprint& impresora)
{
    const TAjustesEmpresa& a = s.Empresa();
    TDMDocumentos dm(s.Conexion(), a.EmpresaCodigo, s.EmpresaClientesEmpresa(), a);
    QStringList ficheros, nombres;
    // The two lists run in parallel, the name at each position belonging to the file at the same
    // one, so whatever is removed from one below is removed from the other.
    dm.ObtenerListaDocumentosFactura(ficheros, &nombres, QString::number(a.EmpresaCodigo), QString::number(id.Ano), id.Serie,
                                     QString::number(id.Numero));
    QStringList faltan;
    // The index moves on only when a file is kept. After a removal the next file falls into the
    // same position: with a, b and c and b missing, c moves to 1 and is examined there.
    for (qsizetype i = 0; i < ficheros.size();) {
        if (QFileInfo(ficheros.at(i)).isFile()) {
            if (nombres.value(i).isEmpty()) nombres[i] = QFileInfo(ficheros.at(i)).fileName();
            ++i;
            continue;
        }
        const QString nombre = nombres.value(i);
        faltan << (nombre.isEmpty() ? ficheros.at(i) : nombre + QStringLiteral(" (") + ficheros.at(i) + u')');
        ficheros.removeAt(i);
        if (i < nombres.size()) nombres.removeAt(i);
    }
    if (!faltan.isEmpty())
        MensajeAviso(QStringLiteral("No se han encontrado estos documentos de la factura %1, que se envía sin ellos:\r\n").arg(codigo)
                         + faltan.join(QStringLiteral("\r\n")),
                     true);
    if (ficheros.isEmpty()) return;
    // Without merging, the files are attached one by one where they are, and both printer lists
    // grow in step.
    if (!a.EmpresaDocumentosUnificarPDF) {
        impresora.Attachments += ficheros;
        impresora.AttachmentsFileNames += nombres;
        return;
    }
    TVelJPGToPDF unido;
    unido.FPathInput = ficheros;
    unido.FTitle = QStringLiteral("Documentos fact. ") + codigo;
    unido.FAuthor = a.EmpresaNombre;
    unido.FOwnerPassword = platform::SecretStore::forMachine().reveal(a.EmpresaDocumentosPDFClave,
                                                                      TDMEmpresa::NombreClave(QStringLiteral("DOCUMENTOSPDFCLAVE")));
    // One password both opens the merged PDF and controls its permissions.
    unido.FOpenPassword = unido.FOwnerPassword;
    // The invoice's code is part of the name because a combined e-mail merges the documents of
    // several invoices in the same folder, and each needs a file of its own. It is cleaned first,
    // as a code may contain a slash.
    unido.FPathOutput = QDir(carpeta).filePath(QStringLiteral("Documentos ") + ficheroValido(codigo) + QStringLiteral(".pdf"));
    unido.Execute();
    // The result of Execute is judged by the file itself: only a PDF that is really there is
    // attached.
    if (!QFileInfo(unido.FPathOutput).isFile()) return;
    impresora.Attachments << unido.FPathOutput;
    impresora.AttachmentsFileNames << QFileInfo(unido.FPathOutput).fileName();
}

} // namespace

// Returns how many invoices were output. The lambda trabajo does one job from reading to sending,
// protegido keeps a failure inside that job, and the code after them decides between one combined
// job, a series of previews or a batch with progress.
int ImprimeFacturas(TContextoSesion& s, const QList<TIdFactura>& facturas, int modelo, int copias, const QString& ruta,
                    const QString& nombreFichero, TVelOutputPrinter destino, bool combinar,
                    const std::function<void(TVelMultiprint&)>& correoVista)
{
    const TAjustesEmpresa& a = s.Empresa();
    // Direct e-mail uses the automatic invoicing account; the other destinations, a preview from
    // which the user may send included, use the ordinary one.
    const TEmailConfig& cuenta = destino == outEmail ? a.EmailConfigFacturacionAutomatico : a.EmailConfigFacturacion;
    // One print job: all the invoices when combined, else one invoice.
    auto trabajo = [&](const QList<TIdFactura>& ids) {
        // The printer points into these objects until Print returns, so they are kept for the
        // whole job. Being held by pointer, they do not move when the vector grows, and being
        // declared before the printer they are destroyed after it.
        std::vector<std::unique_ptr<DatosFactura>> datos;
        // The merged documents of an e-mail live until it has gone.
        std::optional<QTemporaryDir> temporal;
        db::RecordSet empresa;
        TVelMultiprint impresora;
        impresora.SetConnection(&s.Conexion());
        impresora.Empresa = a.EmpresaCodigo;
        impresora.ZoomFactor = a.UsuarioZoomFactor;
        impresora.OutputPrinter = destino;
        impresora.MultipleReport = ids.size() > 1;
        impresora.EmailSystem = emailSystemFromTipoEnvio(a.EmailConfigGeneral.EmailTipoEnvio);
        if (correoVista) impresora.OnFormPreviewEmailClick = correoVista;
        impresora.EmailConfig = cuenta;
        impresora.EmailFrom = cuenta.EmailFrom;
        impresora.EmailName = cuenta.EmailNombre;
        impresora.EmailSubject = cuenta.EmailFacturaAsunto;
        impresora.EmailBody = ComponeCuerpoCorreoTexto(cuenta.EmailFacturaCuerpo, cuenta.EmailFirma, cuenta.EmailHTML)
                                  .join(QStringLiteral("\r\n"));
        // A caller's `ruta` is passed on as it comes, with no slash added, while the default
        // temporary folder gets its own here.
        impresora.ExportFilepath = ruta.isEmpty() ? QDir::tempPath() + QLatin1Char('/') : ruta;
        int anadidas = 0;
        for (const TIdFactura& id : ids) {
            auto d = std::make_unique<DatosFactura>(s);
            abre(s, id, *d, true);
            // An invoice without printable lines is announced and skipped, and does not count in
            // the result; the others in a combined job go on.
            if (d->lineas.isEmpty()) {
                MensajeAviso(QStringLiteral("No existen líneas imprimibles en esta factura."), true);
                continue;
            }
            // The company's row is read once, on the transaction of the first invoice with
            // printable lines, and serves the whole job; `datos` then keeps that transaction
            // alive.
            if (!empresa.isOpen()) {
                empresa.setSelectSql(QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = :E"));
                empresa.setParam(QStringLiteral("E"), a.EmpresaCodigo);
                empresa.setFetchBatch(0);
                empresa.open(d->t);
                impresora.SetDataset(QStringLiteral("Empresa"), &empresa);
            }
            // In a combined job the series is left blank, so the search falls to the default
            // template for all the invoices and one document does not mix the designs of different
            // series.
            const ModeloFactura m = modeloFactura(d->t, a.EmpresaCodigo, modelo, destino, combinar ? QString() : id.Serie);
            impresora.Copies = copias > 0 ? copias : m.copias;
            impresora.TablaOrigen = QStringLiteral("facturas");
            impresora.TablaPk1 = QString::number(a.EmpresaCodigo);
            impresora.TablaPk2 = QString::number(id.Ano);
            impresora.TablaPk3 = id.Serie;
            impresora.TablaPk4 = QString::number(id.Numero);
            impresora.CliCodigo = d->cabecera.value(QStringLiteral("CLICODIGO")).toInt();
            ponDatasets(impresora, *d);
            impresora.SetReportFile(m.ruta);
            ++anadidas;
            datos.push_back(std::move(d));
        }
        // Must come before the name and the recipient are worked out, because both read
        // datos.front(), which does not exist when every invoice was skipped.
        if (!anadidas) return 0;
        QString nombre = nombreFichero;
        // The date or the code may bring slashes, which ficheroValido replaces below: a combined
        // job of 1 March 2024 ends up as "Facturas_01_03_2024.pdf".
        if (nombre.isEmpty())
            nombre = combinar || ids.first().Numero < 1
                ? QStringLiteral("Facturas_") + reloj::hoy().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(".pdf")
                : CodigoFactura(a, ids.first().Ano, ids.first().Serie, ids.first().Numero) + QStringLiteral(" - ")
                    + datos.front()->cabecera.asString(QStringLiteral("CLIRAZONSOCIAL")) + QStringLiteral(".pdf");
        impresora.SetExportFilename(ficheroValido(nombre));
        {
            // The customer's invoicing address: the e-mail's recipient, or the preview's.
            const db::RecordSet& c = datos.front()->cabecera;
            // A job has one recipient, that of the first invoice kept, so invoices combined into
            // one e-mail should belong to the same customer. If the procedure returns no row, the
            // address is left empty.
            db::Query q(datos.front()->t, QStringLiteral("SELECT RESULT FROM CLIENTEEMAIL(:EMPRESA, :CLIENTE, :DELEGACION, :TIPO)"));
            q.bind(QStringLiteral("EMPRESA"), s.EmpresaClientesEmpresa())
                .bind(QStringLiteral("CLIENTE"), c.value(QStringLiteral("CLICODIGO")).toInt())
                .bind(QStringLiteral("DELEGACION"), c.value(QStringLiteral("DELEGACION")).toInt())
                .bind(QStringLiteral("TIPO"), QStringLiteral("facturacion"));
            q.execute();
            impresora.EmailTo = q.next() ? q.field(0).asString().trimmed() : QString();
            if (destino == outEmail && (a.AutoAdjuntarDocsFactura == 2 || a.AutoAdjuntarDocsFactura == 3)) {
                // The folder is created only when documents are going to be attached. `temporal`
                // is declared outside this block because its destructor deletes the folder, and
                // the printer still has to read the files.
                temporal.emplace();
                if (!temporal->isValid()) throw EVelmora(QStringLiteral("No se ha podido crear una carpeta temporal."));
                for (const TIdFactura& id : ids)
                    adjuntaDocumentos(s, id, CodigoFactura(a, id.Ano, id.Serie, id.Numero), temporal->path(), impresora);
            }
        }
        impresora.Print();
        // The reading transactions end only now, after the report has used their sets.
        for (auto& d : datos) d->t.commit();
        if (destino == outEmail && impresora.Enviado()) {
            // Sent: the invoices get today's sending date.
            db::Transaction t(s.Conexion());
            for (const TIdFactura& id : ids) {
                db::Query u(t, QStringLiteral("UPDATE FACTURAS SET FECHAENVIO = :HOY WHERE EMPRESA = :E AND ANO = :A "
                                              "AND SERIE = :S AND NUMERO = :N"));
                u.bind(QStringLiteral("E"), a.EmpresaCodigo).bind(QStringLiteral("A"), id.Ano).bind(QStringLiteral("S"), id.Serie)
                    .bind(QStringLiteral("N"), id.Numero).bind(QStringLiteral("HOY"), reloj::hoy());
                u.execute();
            }
            t.commit();
        }
        return anadidas;
    };
    // A failure is shown with the invoice's code and counts as 0, which lets a batch go on with
    // the next invoice. A combined job is one unit: an error in any of its invoices gives 0 for
    // them all, and the message carries no code.
    auto protegido = [&](const QList<TIdFactura>& ids, const QString& codigo) {
        try {
            return trabajo(ids);
        } catch (const std::exception& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error imprimiendo la factura %1.\r\n%2").arg(codigo, mensajeDe(e)), true);
            return 0;
        }
    };
    if (facturas.isEmpty()) return 0;
    if (combinar) return protegido(facturas, QString());
    // One by one under the progress window; a cancel ends the batch quietly, the invoices
    // already output stay so. A preview is a window of its own that the user closes, and a
    // modal progress window over it would take its input: previews go without one.
    const int n = int(facturas.size());
    int hechas = 0;
    if (destino == outPrinterPreview) {
        for (const TIdFactura& id : facturas) hechas += protegido({id}, CodigoFactura(a, id.Ano, id.Serie, id.Numero));
        return hechas;
    }
    IDialogs& dialogos = Dialogos();
    dialogos.progressBegin(QStringLiteral("Imprimiendo facturas"), n);
    // Closes the progress window on every way out of the function, the early return of a cancel
    // included.
    struct Fin {
        IDialogs& d;
        ~Fin() { d.progressEnd(); }
    } fin{dialogos};
    for (int i = 0; i < n; ++i) {
        // The step reports the invoices already finished and the text names the one about to
        // start: with three, the steps are 0, 1 and 2 for the texts 1, 2 and 3, and the call after
        // the loop completes the bar. A false result is the user's cancel, checked between
        // invoices and never in the middle of one.
        if (!dialogos.progressStep(i, QStringLiteral("Imprimiendo factura %1 de %2").arg(i + 1).arg(n))) return hechas;
        const TIdFactura& id = facturas.at(i);
        hechas += protegido({id}, CodigoFactura(a, id.Ano, id.Serie, id.Numero));
    }
    dialogos.progressStep(n);
    return hechas;
}

} // namespace sales
