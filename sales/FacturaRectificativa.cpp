/*
 * Builds the corrective invoice that reverses an issued one, and deletes invoices. The original is
 * copied to memory through one data module, a second module is filled with the reversed lines, and
 * saving it runs a hook that marks the original in the same transaction. The copy must be taken
 * before that marking, because the marking changes the kinds of the original's lines. Failures
 * caught here come back as an empty key or false, not as exceptions.
 */
#include "sales/FacturaRectificativa.h"

#include <QList>
#include <QVariantMap>
#include <algorithm>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"
#include "sales/FacturaCampos.h"
#include "sales/DModFacturasComun.h"

using namespace facturas;

namespace sales {

namespace {

// Header fields of an invoice without customer code that a corrective invoice repeats.
const char* const kDatosTitular[] = {"CLIRAZONSOCIAL", "CLIDIRECCION", "CLICODIGOPOSTAL", "CLILOCALIDAD",
                                     "CLIPROVINCIA",   "CLINIFCIF",    "CLIPAIS"};

// Line fields copied as they are.
const char* const kCamposLinea[] = {"ALBANO",   "ALBSERIE",  "ALBNUMERO",  "ALBNUMEROLINEA", "ALBFECHA",
                                    "CONCEPTO", "PRECIO",    "DESCUENTO",  "SUPLIDO",        "IMPRIMIBLE",
                                    "REFCLIENTELINEA", "TIPOCARGALINEA", "REFERENCIA", "ARTCODIGO", "BARCODE",
                                    "TIPOCONCEPTO"};

// A value with its sign changed (null stays null).
QVariant negado(const QVariant& v)
{
    if (nulo(v)) return v;
    // The result is a Currency variant whatever type the field had: 12.5 gives -12.5, and a line
    // that was already negative turns positive.
    return dinero(Currency() - ImporteDe(v));
}

// Sets or clears a variable that Firebird keeps for the current transaction only; binding NULL
// removes it. RDB$SET_CONTEXT is a function, so it is called through a select on the one-row table
// RDB$DATABASE.
void contextoAuditoria(db::Transaction& t, bool activo)
{
    db::Query q(t, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'AppLogTriggerEnabled', :V) FROM RDB$DATABASE"));
    if (activo) q.bind(QStringLiteral("V"), QStringLiteral("1"));
    else q.bind(QStringLiteral("V"), db::Null{});
    q.execute();
    // The function is evaluated as the row is produced, so the row is fetched before the query is
    // closed.
    q.next();
    q.close();
}

// The map keys must match the :E, :A, :S and :N placeholders of the statements in marcaOriginal.
QVariantMap claveSql(int empresa, const TClaveFactura& c)
{
    return {{QStringLiteral("E"), empresa}, {QStringLiteral("A"), c.Ano}, {QStringLiteral("S"), c.Serie}, {QStringLiteral("N"), c.Numero}};
}

void enlaza(db::Query& q, const QVariantMap& p)
{
    for (auto it = p.begin(); it != p.end(); ++it) q.bindVariant(it.key(), it.value());
}

// The original marked as corrected inside the corrective invoice's transaction: its lines' kinds
// take "-RECTIFICADA", its observations the sentence naming the corrective invoice, and it is
// collected when the corrective invoice is.
void marcaOriginal(db::Transaction& t, const TAjustesEmpresa& e, const TClaveFactura& original, const QString& codigo,
                   const QDate& fecha, bool pagada)
{
    const QVariantMap clave = claveSql(e.EmpresaCodigo, original);
    QString observaciones, pagado;
    {
        // WITH LOCK holds the row until the transaction ends, so nobody can change the
        // observations between this read and the update that rewrites them whole.
        db::Query q(t, QStringLiteral("SELECT OBSERVACIONES, PAGADO FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S "
                                      "AND NUMERO = :N WITH LOCK"));
        enlaza(q, clave);
        q.execute();
        // Thrown before either update has run, with modificandoOriginal still set, so the user
        // sees the message about the original invoice.
        if (!q.next()) throw EVelmora(QStringLiteral("La factura rectificada ya no existe."));
        observaciones = q.field(0).asString();
        pagado = q.field(1).asString();
        q.close();
    }
    const QString frase = QStringLiteral("Factura rectificada con la factura ") + codigo + QStringLiteral(", de fecha ")
        + fechaCorta(fecha) + QLatin1Char('.');
    // Existing observations are kept and the sentence goes on a new line below them.
    observaciones = observaciones.isEmpty() ? frase : observaciones + QStringLiteral("\r\n") + frase;
    // Otherwise PAGADO is written back with the value just read.
    if (e.EmpresaFacturaRectificativaPagada && pagada) pagado = QStringLiteral("T");
    {
        // A line of kind "TRANSPORTE" becomes "TRANSPORTE-RECTIFICADA"; lines without a kind are
        // left alone.
        db::Query q(t, QStringLiteral("UPDATE FACTURASLINEAS SET TIPOALBARAN = TIPOALBARAN || '-RECTIFICADA' WHERE EMPRESA = :E "
                                      "AND ANO = :A AND SERIE = :S AND NUMERO = :N AND TIPOALBARAN IS NOT NULL"));
        enlaza(q, clave);
        q.execute();
        q.close();
    }
    // The variable is on for the header update only; the line update above runs without it.
    contextoAuditoria(t, true);
    db::Query q(t, QStringLiteral("UPDATE FACTURAS SET OBSERVACIONES = :O, PAGADO = :P WHERE EMPRESA = :E AND ANO = :A "
                                  "AND SERIE = :S AND NUMERO = :N"));
    enlaza(q, clave);
    q.bind(QStringLiteral("O"), observaciones);
    // An empty text is stored as NULL, not as an empty string.
    if (pagado.isEmpty()) q.bind(QStringLiteral("P"), db::Null{});
    else q.bind(QStringLiteral("P"), pagado);
    q.execute();
    q.close();
    contextoAuditoria(t, false);
}

// Plain copies of the original's values, so its data module can be closed before the corrective
// invoice is filled.
struct DatosOriginal {
    QVariantMap cabecera;
    QList<QVariantMap> lineas;   // by ORDEN
};

// Uses a data module of its own with messages off. Returns false, leaving `d` untouched, when the
// invoice cannot be opened.
bool leeOriginal(TContextoSesion& sesion, const TClaveFactura& c, DatosOriginal& d)
{
    TDMFacturas dm(sesion);
    dm.MostrarMensajes = false;
    if (!dm.AbreFactura(c.Ano, c.Serie, c.Numero)) return false;
    d.cabecera = dm.Factura().snapshot();
    d.cabecera.insert(QStringLiteral("CODFACTURACOMPLETO"), dm.Factura().value(QStringLiteral("CODFACTURACOMPLETO")));
    db::RecordSet& l = dm.Lineas();
    for (int i = 0; i < l.rowCount(); ++i) {
        l.moveTo(i);
        d.lineas << l.snapshot();
    }
    // Lines sharing an ORDEN keep their row order; a null ORDEN counts as 0.
    std::stable_sort(d.lineas.begin(), d.lineas.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("ORDEN")).toInt() < b.value(QStringLiteral("ORDEN")).toInt();
    });
    dm.CancelaFactura();
    return true;
}

// Expects `dm` to hold an invoice already started with NuevaFactura. Fills the header first, then
// the lines, and works out the totals once at the end; saving is left to the caller.
void llenaRectificativa(TDMFacturas& dm, const TAjustesEmpresa& e, const TClaveFactura& c, const DatosOriginal& o)
{
    const auto orig = [&](const char* campo) { return o.cabecera.value(QString::fromLatin1(campo)); };
    db::RecordSet& f = dm.Factura();
    f.setValue(QStringLiteral("ANOFACTRELACIONADA"), c.Ano);
    f.setValue(QStringLiteral("SERIEFACTRELACIONADA"), c.Serie);
    f.setValue(QStringLiteral("NUMEROFACTRELACIONADA"), c.Numero);
    // With null or 0 the new invoice keeps the value it started with.
    if (!nulo(orig("DELEGACIONPROPIA")) && orig("DELEGACIONPROPIA").toInt() != 0)
        f.setValue(QStringLiteral("DELEGACIONPROPIA"), orig("DELEGACIONPROPIA"));
    if (!e.EmpresaSIIEmitidaTipoFacturaRectificativa.isEmpty())
        f.setValue(QStringLiteral("SIITIPOFACTURA"), e.EmpresaSIIEmitidaTipoFacturaRectificativa);
    f.setValue(QStringLiteral("PROCEDENCIA"), orig("PROCEDENCIA"));
    // Null and 0 both mean that the original has no customer code.
    if (!nulo(orig("CLICODIGO")) && orig("CLICODIGO").toInt() != 0) {
        f.setValue(QStringLiteral("CLICODIGO"), orig("CLICODIGO"));
    } else {
        // Holder data typed into the original.
        for (const char* campo : kDatosTitular) f.setValue(QString::fromLatin1(campo), orig(campo));
    }
    // The header's percentages as the original had them: its discount, surcharge and withholding
    // then apply to the negative amounts.
    f.setValue(QStringLiteral("DESCUENTO"), dinero(ImporteDe(orig("DESCUENTO"))));
    f.setValue(QStringLiteral("RE"), dinero(ImporteDe(orig("RE"))));
    f.setValue(QStringLiteral("IRPF"), dinero(ImporteDe(orig("IRPF"))));
    // With the setting on, an uncollected original ("F") makes the corrective invoice collected
    // ("T"); marcaOriginal then sees that "T" and marks the original collected too.
    if (e.EmpresaFacturaRectificativaPagada && orig("PAGADO").toString() == QLatin1String("F"))
        f.setValue(QStringLiteral("PAGADO"), QStringLiteral("T"));
    f.setValue(kSerie, dm.SerieRectificativa(c.Serie));

    // Recalcular stays off while the lines are posted and is put back on both ways out, since the
    // caller still holds `dm` after an exception.
    const bool recalcular = dm.Recalcular;
    dm.Recalcular = false;
    try {
        db::RecordSet& l = dm.Lineas();
        // The first line is a heading that carries only the text and the original's first tax type
        // and rate.
        dm.NuevaLinea();
        l.setValue(QStringLiteral("TIPOIMPUESTO"), orig("TIPOIMPUESTO1"));
        l.setValue(QStringLiteral("TIPOIVA"), orig("TIPOIVA1"));
        l.setValue(QStringLiteral("CONCEPTO"), QStringLiteral("Rectificación de la factura ") + orig("CODFACTURACOMPLETO").toString()
                                                   + QStringLiteral(", de fecha ") + fechaCorta(comoFecha(orig("FECHA"))));
        l.post();
        for (const QVariantMap& lo : o.lineas) {
            dm.NuevaLinea();
            l.setValue(QStringLiteral("TIPOALBARAN"), lo.value(QStringLiteral("TIPOALBARAN")).toString() + QStringLiteral("-RECTIFICATIVA"));
            for (const char* campo : kCamposLinea) {
                const QString n = QString::fromLatin1(campo);
                // Null fields are skipped, so the new line keeps whatever NuevaLinea put there.
                if (!nulo(lo.value(n))) l.setValue(n, lo.value(n));
            }
            // Unlike the fields above, these are assigned even when null.
            l.setValue(QStringLiteral("TIPOIMPUESTO"), lo.value(QStringLiteral("TIPOIMPUESTO")));
            l.setValue(QStringLiteral("TIPOIVA"), lo.value(QStringLiteral("TIPOIVA")));
            l.setValue(QStringLiteral("TIPOUNIDADES"), lo.value(QStringLiteral("TIPOUNIDADES")));
            l.setValue(QStringLiteral("SEGURO"), nulo(lo.value(QStringLiteral("SEGURO"))) ? dinero(Currency()) : negado(lo.value(QStringLiteral("SEGURO"))));
            // The sign goes on the units and not on the price: 3 units at 100 become -3 at 100,
            // that is -300 before discount.
            l.setValue(QStringLiteral("UNIDADES"), negado(lo.value(QStringLiteral("UNIDADES"))));
            l.post();
        }
    } catch (...) {
        dm.Recalcular = recalcular;
        throw;
    }
    dm.Recalcular = recalcular;
    dm.CalculaTotales();
}

} // namespace

// Returns the new invoice's key, or a default one after a failure.
TClaveFactura FacturaRectificativa(TContextoSesion& sesion, const TClaveFactura& original)
{
    const TAjustesEmpresa& e = sesion.Empresa();
    DatosOriginal o;
    TDMFacturas dm(sesion);
    dm.MostrarMensajes = false;
    // True only while the hook marks the original; an exception there leaves it set, which is how
    // `falla` picks its heading.
    bool modificandoOriginal = false;
    const QString errorCreando = QStringLiteral("Ha ocurrido un error creando la factura rectificativa:\r\n");
    const auto falla = [&](const QString& texto) {
        dm.CancelaFactura();
        // A refusal without text closes the invoice and shows nothing.
        if (texto.isEmpty()) return;
        MensajeError((modificandoOriginal ? QStringLiteral("Ha ocurrido un error modificando la factura original:\r\n") : errorCreando)
                     + texto);
    };
    try {
        if (!leeOriginal(sesion, original, o)) {
            MensajeError(errorCreando + QStringLiteral("La factura ") + CodigoFactura(e, original.Ano, original.Serie, original.Numero)
                         + QStringLiteral(" no existe."));
            return {};
        }
        dm.NuevaFactura(QString(), false);
        llenaRectificativa(dm, e, original, o);
        // The code, date and PAGADO are read when the hook runs during Guarda, not when it is
        // assigned here.
        dm.AntesDeConfirmar = [&](db::Transaction& t) {
            modificandoOriginal = true;
            const db::RecordSet& f = dm.Factura();
            marcaOriginal(t, e, original, f.asString(QStringLiteral("CODFACTURACOMPLETO")), comoFecha(f.value(QStringLiteral("FECHA"))),
                          f.asString(QStringLiteral("PAGADO")) == QLatin1String("T"));
            modificandoOriginal = false;
        };
        dm.Guarda(true);
    } catch (const db::Refused& r) {
        falla(r.message());
        return {};
    } catch (const db::Error& err) {
        falla(TextoErrorBaseDatos(err));
        return {};
    } catch (const EVelmora& err) {
        falla(err.message());
        return {};
    } catch (const std::exception& err) {
        falla(QString::fromUtf8(err.what()));
        return {};
    }
    // The hook refers to locals of this function, so it is dropped once the save is over.
    dm.AntesDeConfirmar = nullptr;
    // Key and code are taken while the invoice is still open, ahead of CancelaFactura.
    const TClaveFactura nueva{dm.Ano, dm.Serie, dm.Numero};
    MensajeInformacion(QStringLiteral("Se ha generado una factura rectificativa, con código ")
                       + dm.Factura().asString(QStringLiteral("CODFACTURACOMPLETO")) + QLatin1Char('.'));
    dm.CancelaFactura();
    return nueva;
}

// True only when EliminaFactura finished without throwing. An invoice that cannot be opened gives
// false with no message from here.
bool EliminarFactura(TContextoSesion& sesion, const TClaveFactura& c)
{
    TDMFacturas dm(sesion);
    try {
        if (!dm.AbreFactura(c.Ano, c.Serie, c.Numero)) {
            dm.CancelaFactura();
            return false;
        }
        dm.EliminaFactura();
    } catch (const db::Refused& r) {
        dm.CancelaFactura();
        if (!r.message().isEmpty()) MensajeAviso(r.message());
        return false;
    } catch (const db::Error& err) {
        dm.CancelaFactura();
        MensajeError(QStringLiteral("Ha ocurrido un error eliminando la factura: \r\n") + TextoErrorBaseDatos(err));
        return false;
    } catch (const std::exception& err) {
        dm.CancelaFactura();
        // EVelmora carries its text in message(); other exceptions have only what(), read as
        // UTF-8.
        const auto* v = dynamic_cast<const EVelmora*>(&err);
        MensajeError(QStringLiteral("Ha ocurrido un error eliminando la factura: \r\n") + (v ? v->message() : QString::fromUtf8(err.what())));
        return false;
    }
    return true;
}

} // namespace sales
