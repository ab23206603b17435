// Routines shared by the issued and received invoices data modules.
#include "sales/DModFacturasComun.h"

#include <algorithm>

#include "base/UtilidadesTextos.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "sales/FacturaCampos.h"
#include "sales/FacturaTotales.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace facturas {

// Reads the Firebird catalogue instead of keeping a fixed list, so a column added to the table is
// picked up on the next call. The name in `tabla` has to match the catalogue's spelling, as the
// callers do with "FACTURAS". A table that is not found gives an empty list.
QStringList columnasTabla(db::Connection& c, const QString& tabla, const QStringList& excluidas)
{
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // The TRIM drops the blanks the catalogue pads its names with; without it the comparison with
    // `excluidas` and the SQL built from these names would carry them. Columns with a COMPUTED_BLR
    // are computed by the database and cannot be written, so they are filtered out here.
    db::Query q(t, QStringLiteral("SELECT TRIM(R.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS R "
                                  "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                  "WHERE R.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL ORDER BY R.RDB$FIELD_POSITION"));
    q.bind(QStringLiteral("T"), tabla);
    q.execute();
    QStringList columnas;
    while (q.next())
        if (!excluidas.contains(q.field(0).asString())) columnas << q.field(0).asString();
    q.close();
    t.commit();
    return columnas;
}

// With alias "F" the result reads "F.EMPRESA, F.ANO, ..." in table order. Computed columns drop
// out as well, because columnasTabla filters them.
QString columnasFacturaVisibles(db::Connection& c, const QString& alias)
{
    QStringList columnas = columnasTabla(c, QStringLiteral("FACTURAS"), {kImporteCobrado});
    for (QString& columna : columnas) columna.prepend(alias + QLatin1Char('.'));
    return columnas.join(QStringLiteral(", "));
}

// The text has no comma at either end, so the caller places it after its own columns and before
// FROM. The query must name its joins V, VL and C. Most trip columns get a VIAJE prefix to keep
// them apart from the line's own; MERCANCIAPESO comes twice because the PESO calculation reads it
// under its plain name.
QString columnasViajeLinea()
{
    return QStringLiteral(
        "V.INCREMENTO, V.MERCANCIAPESO, V.MERCANCIAPESO AS VIAJEPESO, V.MERCANCIAVOLUMEN, V.PRECINTO AS VIAJEPRECINTO, "
        "V.PRECINTOADMISION AS VIAJEPRECINTOADMISION, V.CONTENEDOR AS VIAJECONTENEDOR, V.VEHICULOMATRICULA AS VIAJEMATRICULA, "
        "V.REMOLQUEMATRICULA AS VIAJEREMOLQUE, V.POBCARGA AS VIAJEPOBCARGA, V.POBDESCARGA AS VIAJEPOBDESCARGA, "
        "V.KILOMETROS AS VIAJEKILOMETROS, V.BULTOSNUM AS VIAJEBULTOS, V.ORDERCLIENTE AS VIAJEORDERCLIENTE, "
        "V.BUQUE, V.NUMEROESCALA, V.MOVIMIENTOTIPO, V.BLNUMBER, "
        "V.ORIGENEMPRESATIPOVIA AS VIAJEORIGENTIPOVIA, V.ORIGENEMPRESADIRECCION AS VIAJEORIGENDIRECCION, "
        "V.ORIGENEMPRESANUMERO AS VIAJEORIGENNUMERO, V.ORIGENEMPRESAESCALERA AS VIAJEORIGENESCALERA, "
        "V.ORIGENEMPRESAPUERTA AS VIAJEORIGENPUERTA, V.DESTINOEMPRESATIPOVIA AS VIAJEDESTINOTIPOVIA, "
        "V.DESTINOEMPRESADIRECCION AS VIAJEDESTINODIRECCION, V.DESTINOEMPRESANUMERO AS VIAJEDESTINONUMERO, "
        "V.DESTINOEMPRESAESCALERA AS VIAJEDESTINOESCALERA, V.DESTINOEMPRESAPUERTA AS VIAJEDESTINOPUERTA, "
        "VL.ORDENDELCLIENTE AS VIAJELINEAORDENDELCLIENTE, C.FACTORPESOVOLUMEN");
}

// Each field is registered with the columns its function reads, and that list must be kept in step
// with the function. The functions run later, on whatever row they are given, so the small readers
// below are captured by copy and hold nothing of this call.
void camposCalculadosLinea(db::RecordSet& l, bool impresion)
{
    const auto texto = [](const db::RecordSet& r, const char* c) { return r.asString(QString::fromLatin1(c)).trimmed(); };
    const auto entero = [](const db::RecordSet& r, const char* c) { return int(r.asInt(QString::fromLatin1(c))); };
    const auto importe = [](const db::RecordSet& r, const char* c) { return ImporteDe(r.value(QString::fromLatin1(c))); };
    const auto campos = [](std::initializer_list<const char*> nombres) {
        QStringList r;
        for (const char* n : nombres) r << QString::fromLatin1(n);
        return r;
    };
    l.addCalculatedField({QStringLiteral("ALBARAN"), db::FieldType::String, 25}, campos({"ALBANO", "ALBSERIE", "ALBNUMERO"}),
                         [=](const db::RecordSet& r) {
                             return QVariant(TextoAlbaran(entero(r, "ALBANO"), texto(r, "ALBSERIE"), entero(r, "ALBNUMERO")));
                         });
    l.addCalculatedField({QStringLiteral("ORIGEN"), db::FieldType::String, 250}, campos({"TIPOALBARAN", "ALBANO", "ALBSERIE", "ALBNUMERO"}),
                         [=](const db::RecordSet& r) {
                             return QVariant(TextoOrigen(texto(r, "TIPOALBARAN"), entero(r, "ALBANO"), texto(r, "ALBSERIE"),
                                                         entero(r, "ALBNUMERO")));
                         });
    l.addCalculatedField({QStringLiteral("PESO"), db::FieldType::Currency, 0, 4}, campos({"MERCANCIAPESO", "MERCANCIAVOLUMEN", "FACTORPESOVOLUMEN"}),
                         [=](const db::RecordSet& r) {
                             return dinero(PesoFacturable(importe(r, "MERCANCIAPESO"), importe(r, "MERCANCIAVOLUMEN"),
                                                          importe(r, "FACTORPESOVOLUMEN")));
                         });
    l.addCalculatedField({QStringLiteral("PRECIOSININCREMENTO"), db::FieldType::Currency, 0, 4}, campos({"IMPORTE", "INCREMENTO"}),
                         [=](const db::RecordSet& r) { return dinero(PrecioSinIncremento(importe(r, "IMPORTE"), importe(r, "INCREMENTO"))); });
    // Taken as the remainder, so the two price fields add up to IMPORTE again: if
    // PrecioSinIncremento returns 100 for an amount of 110, this field gives 10.
    l.addCalculatedField({QStringLiteral("PRECIOINCREMENTO"), db::FieldType::Currency, 0, 4}, campos({"IMPORTE", "INCREMENTO"}),
                         [=](const db::RecordSet& r) {
                             const Currency i = importe(r, "IMPORTE");
                             return dinero(i - PrecioSinIncremento(i, importe(r, "INCREMENTO")));
                         });
    // Builds one function per side of the trip. The column name is put together from three pieces:
    // "VIAJE", "ORIGEN" and "TIPOVIA" give VIAJEORIGENTIPOVIA. The inner function keeps `lado` as
    // a pointer, so pass string literals, which outlive the call.
    const auto direccion = [=](const char* lado) {
        return [=](const db::RecordSet& r) {
            const auto parte = [&](const char* p) { return texto(r, (QByteArray("VIAJE") + lado + p).constData()); };
            return QVariant(ComponeDireccion(parte("TIPOVIA"), parte("DIRECCION"), parte("NUMERO"), parte("ESCALERA"), parte("PUERTA")));
        };
    };
    l.addCalculatedField({QStringLiteral("VIAJEORIGENDIRECCIONCOMPLETA"), db::FieldType::String, 250},
                         campos({"VIAJEORIGENTIPOVIA", "VIAJEORIGENDIRECCION", "VIAJEORIGENNUMERO", "VIAJEORIGENESCALERA", "VIAJEORIGENPUERTA"}),
                         direccion("ORIGEN"));
    l.addCalculatedField({QStringLiteral("VIAJEDESTINODIRECCIONCOMPLETA"), db::FieldType::String, 250},
                         campos({"VIAJEDESTINOTIPOVIA", "VIAJEDESTINODIRECCION", "VIAJEDESTINONUMERO", "VIAJEDESTINOESCALERA",
                                 "VIAJEDESTINOPUERTA"}),
                         direccion("DESTINO"));
    l.addCalculatedField({QStringLiteral("VIAJEPRECINTOS"), db::FieldType::String, 250}, campos({"VIAJEPRECINTO", "VIAJEPRECINTOADMISION"}),
                         [=](const db::RecordSet& r) {
                             return QVariant(r.asString(QStringLiteral("VIAJEPRECINTO")) + QStringLiteral("  ")
                                             + r.asString(QStringLiteral("VIAJEPRECINTOADMISION")));
                         });
    // The trip line's order, the line's reference, else the trip's order.
    l.addCalculatedField({QStringLiteral("REFCLIENTELINEACALCULADA"), db::FieldType::String, 250},
                         campos({"VIAJELINEAORDENDELCLIENTE", "REFCLIENTELINEA", "VIAJEORDERCLIENTE"}), [](const db::RecordSet& r) {
                             return QVariant(RefClienteLinea(r.asString(QStringLiteral("VIAJELINEAORDENDELCLIENTE")),
                                                             r.asString(QStringLiteral("REFCLIENTELINEA")),
                                                             r.asString(QStringLiteral("VIAJEORDERCLIENTE"))));
                         });
    // The value is passed on untouched, so a trip without a package count prints as null and not
    // as 0.
    if (impresion)
        l.addCalculatedField({QStringLiteral("BULTOS"), db::FieldType::Integer}, campos({"VIAJEBULTOS"}),
                             [](const db::RecordSet& r) { return r.value(QStringLiteral("VIAJEBULTOS")); });
}

// Used when an invoice changes number, year or series: the rows carry the invoice's key in columns
// of their own, under names that differ from one table to another, hence the three name
// parameters.
void cambiaClaveFilas(db::RecordSet& r, const QString& cAno, const QString& cSerie, const QString& cNumero, int ano,
                      const QString& serie, int numero)
{
    if (!r.isOpen()) return;
    // A pending edit is posted while the rules are still on, so it goes through its normal checks
    // before the walk moves away from the row.
    if (r.state() != db::RecordSet::State::Browse) r.post();
    // With the rules on, every post in the loop would run the set's own handlers, such as the
    // totals after each line. The row keeper is declared after this, so it is destroyed first and
    // the row is restored with the rules still off.
    db::RecordSet::HooksOff sinReglas(r);
    MantieneFila fila(r);
    for (int i = 0; i < r.rowCount(); ++i) {
        r.moveTo(i);
        r.edit();
        r.setValue(cAno, ano);
        r.setValue(cSerie, serie);
        r.setValue(cNumero, numero);
        r.post();
    }
}

void descartaCambios(std::initializer_list<db::RecordSet*> conjuntos)
{
    // The open edit goes first and the cached changes after it. A closed set skips the first step
    // but still drops its cache.
    for (db::RecordSet* r : conjuntos) {
        if (r->isOpen() && r->state() != db::RecordSet::State::Browse) r->cancel();
        r->cancelUpdates();
    }
}

// The three invoice queries use the same parameter names, even the due items' one, whose columns
// are FACANO, FACSERIE and FACNUMERO, so one map serves them all.
void ponClave(const QVariantMap& claves, std::initializer_list<db::RecordSet*> conjuntos)
{
    for (auto it = claves.begin(); it != claves.end(); ++it)
        for (db::RecordSet* r : conjuntos) r->setParam(it.key(), it.value());
}

void aplicaCambios(db::Transaction& t, db::RecordSet& factura, db::RecordSet& lineas, db::RecordSet& vencimientos)
{
    // An edit still open is not yet among the cached changes and would be missed by the writes
    // below.
    for (db::RecordSet* r : {&factura, &lineas, &vencimientos})
        if (r->state() != db::RecordSet::State::Browse) r->post();
    // Removed children go before the invoice's changes, and new children after them, so that a
    // line of a new invoice finds its header already written. The caller commits; nothing here
    // does.
    vencimientos.applyDeletes(t);
    lineas.applyDeletes(t);
    factura.applyChanges(t);
    lineas.applyChanges(t);
    vencimientos.applyChanges(t);
}

// Works in two stages: the rows are first removed in memory, children before header, and then the
// deletes are written in that same order.
void eliminaConHijos(db::RecordSet& factura, db::RecordSet& lineas, db::RecordSet& vencimientos,
                     const std::function<db::Transaction&()>& transaccion)
{
    for (db::RecordSet* r : {&vencimientos, &lineas}) {
        if (r->state() != db::RecordSet::State::Browse) r->cancel();
        db::RecordSet::HooksOff sinReglas(*r);
        while (!r->isEmpty()) r->remove();
    }
    if (factura.state() != db::RecordSet::State::Browse) factura.cancel();
    {
        db::RecordSet::HooksOff sinReglas(factura);
        factura.remove();
    }
    // The transaction is asked for only now, once the removals in memory have gone through.
    db::Transaction& t = transaccion();
    vencimientos.applyDeletes(t);
    lineas.applyDeletes(t);
    factura.applyDeletes(t);
    t.commit();
    // Comes after the commit on purpose: if a delete or the commit throws, the sets keep their
    // pending deletes instead of treating them as written.
    for (db::RecordSet* r : {&factura, &lineas, &vencimientos}) r->commitUpdates();
}

// The removal stays in the record set's cache until the invoice is saved. An empty set, a posted
// item and a declined question all return false.
bool eliminaVencimiento(db::RecordSet& vencimientos)
{
    if (vencimientos.isEmpty()) return false;
    if (vencimientos.state() != db::RecordSet::State::Browse) vencimientos.cancel();
    if (!vencimientos.isNull(QStringLiteral("ASIENTO"))) {
        MensajeAviso(QStringLiteral("El vencimiento que desea eliminar está asignado a un cobro contabilizado."));
        return false;
    }
    if (!vencimientos.isNull(QStringLiteral("VTOREAL"))
        && !MensajePregunta(QStringLiteral("El vencimiento que desea eliminar tiene fecha real asignada.\r\n"
                                           "¿Está seguro de que desea eliminarlo?"), 2, true))
        return false;
    vencimientos.remove();
    return true;
}

// Gaps are not filled: codes 1, 2 and 5 give 6. A null code counts as 0.
int siguienteCodigo(const db::RecordSet& r, const QString& campo)
{
    int ultima = 0;
    const int c = r.fieldIndex(campo);
    for (int i = 0; i < r.rowCount(); ++i) ultima = std::max(ultima, r.valueAt(i, c).toInt());
    return ultima + 1;
}

// The three values are worked out separately and may come from different rows. An invalid QDate
// sorts before any valid one, so items without a date do not affect the maximum, and a date stays
// invalid when no item has one.
ResumenVencimientos resumenVencimientos(const db::RecordSet& vencimientos)
{
    ResumenVencimientos r;
    const int cTeorico = vencimientos.fieldIndex(QStringLiteral("VTOTEORICO"));
    const int cReal = vencimientos.fieldIndex(QStringLiteral("VTOREAL"));
    const int cBanco = vencimientos.fieldIndex(QStringLiteral("BANCO"));
    for (int i = 0; i < vencimientos.rowCount(); ++i) {
        r.teorico = std::max(r.teorico, comoFecha(vencimientos.valueAt(i, cTeorico)));
        r.real = std::max(r.real, comoFecha(vencimientos.valueAt(i, cReal)));
        r.banco = std::max(r.banco, vencimientos.valueAt(i, cBanco).toInt());
    }
    return r;
}

// Limits of 2023, "04" and 2023, "06" read as "2023-04 y 2023-06". The periods are text, so their
// leading zero is kept.
QString avisoPeriodoSIIAjustado(const TAjustesEmpresa& e)
{
    return QStringLiteral("El periodo SII ha sido ajustado para estar entre los límites, ") + QString::number(e.EmpresaSIIEjercicioMin)
        + QLatin1Char('-') + e.EmpresaSIIPeriodoMin + QStringLiteral(" y ") + QString::number(e.EmpresaSIIEjercicioMax)
        + QLatin1Char('-') + e.EmpresaSIIPeriodoMax + QLatin1Char('.');
}

} // namespace facturas
