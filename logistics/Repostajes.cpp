/*
 * Edits one refuelling entry and lists the stored ones by year. TDmRepostaje holds the entry in a
 * record set that reads and writes through one transaction of its own: Nuevo or Modificar opens
 * it, handlers on its fields keep the amounts and the station's address up to date, and
 * GuardarRepostaje or Cancelar ends it. The lookup lists are read apart from that transaction,
 * straight from the connection. TDMRepostajes has a separate transaction for the list, so the two
 * classes do not share state. After a save or a deletion, the Guardado signal carries the entry's
 * code.
 */
#include "logistics/Repostajes.h"

#include <QDate>
#include <QDateTime>

#include "base/UtilidadesRedondeo.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"
#include "base/Reloj.h"

namespace logistics {

namespace {

// Subquery for the company's own carrier, placed in the vehicle and driver queries. It relies on
// the :EMPRESA parameter of the query around it. If the company has no own carrier the comparison
// is with NULL, and those lists come out empty.
const QString kPropio = QStringLiteral("(SELECT TRANSPORTISTAPROPIO FROM EMPRESAS WHERE CODIGO = :EMPRESA)");

// A NULL field counts as zero, so the amounts can be worked out while the entry is only half
// filled in.
Currency importe(const db::RecordSet& r, const QString& campo)
{
    return r.isNull(campo) ? Currency() : r.asCurrency(campo);
}

void abreLista(db::RecordSet& r, db::Connection& c, const QString& sql, int empresa)
{
    r.close();
    r.setSelectSql(sql);
    // The parameter is set only when the query mentions it; the tax type and country lists are
    // common to all companies and have none.
    if (sql.contains(QStringLiteral(":EMPRESA"))) r.setParam(QStringLiteral("EMPRESA"), empresa);
    r.open(c);
    r.fetchAll();
}

} // namespace

TImportesRepostaje ImportesRepostaje(Currency litros, Currency precio, Currency tipoIva, int decimales)
{
    TImportesRepostaje i;
    i.Base = precio * litros;
    i.Impuesto = Currency::mulDiv(tipoIva, i.Base, Currency::fromInt(100), Currency::Rounding::HalfAwayFromZero);
    // The total is added up before rounding, and then each amount is rounded by itself. With 1
    // litre at 10.014, 21 % and 2 decimals, the base 10.014 becomes 10.01, the tax 2.1029 becomes
    // 2.10 and the total 12.1169 becomes 12.12, one cent above the sum of the rounded parts. With
    // decimales at zero or less nothing is rounded here.
    i.Total = i.Base + i.Impuesto;
    if (decimales > 0) {
        i.Base = RedondeaImporte(decimales, i.Base);
        i.Impuesto = RedondeaImporte(decimales, i.Impuesto);
        i.Total = RedondeaImporte(decimales, i.Total);
    }
    return i;
}

Currency PrecioDesdeTotal(Currency total, Currency litros, Currency tipoIva)
{
    // No litres counts as one, which avoids dividing by zero and makes the price that of the whole
    // amount.
    if (litros.isZero()) litros = Currency::fromInt(1);
    const Currency divisor = Currency::fromInt(100) + tipoIva;
    // Only a rate of -100 gets here; the price is then zero.
    if (divisor.isZero()) return Currency();
    // Undoes the tax and the litres in a single division, so rounding happens once. A total of 121
    // for 10 litres at 21 % gives 121 × 100 / (10 × 121) = 10 per litre before tax.
    return Currency::mulDiv(total, Currency::fromInt(100), litros * divisor, Currency::Rounding::HalfAwayFromZero);
}

// ---- one refuelling ----

TDmRepostaje::TDmRepostaje(db::Connection& conexion, const TAjustesEmpresa& empresa, QObject* parent)
    : QObject(parent), conexion_(&conexion), empresa_(empresa.EmpresaCodigo), decimales_(empresa.EmpresaDecimalesCalculos),
      tipoImpuesto_(empresa.TipoImpuesto), tipoIva_(empresa.TipoIVA),
      transaccion_(std::make_unique<db::Transaction>(conexion, db::Isolation::ReadCommitted))
{
    repostaje_.setSelectSql(QStringLiteral("SELECT * FROM REPOSTAJE WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    repostaje_.setUpdateTable(QStringLiteral("REPOSTAJE"), {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
    db::checkWholeRecord(repostaje_);
    // The record set keeps a plain pointer to the transaction, which belongs to this object; abre
    // reads through the same one.
    repostaje_.setWriteTransaction(transaccion_.get());
    repostaje_.setLabel(QStringLiteral("FECHAREPOSTAJE"), QStringLiteral("Fecha"));
    // Runs when Nuevo appends the record. The code is a proposal read from the table and is not
    // reserved: if another user saves the same one first, this save fails and GuardarRepostaje
    // says so.
    repostaje_.onNewRecord([this](db::RecordSet& r) {
        r.setValue(QStringLiteral("EMPRESA"), empresa_);
        r.setValue(QStringLiteral("CODIGO"), SiguienteCodigo());
        r.setValue(QStringLiteral("FECHAREPOSTAJE"), QDateTime(reloj::hoy(), QTime(0, 0)));
        r.setValue(QStringLiteral("SURTIDORPROPIO"), 0);
        r.setValue(QStringLiteral("TIPOIMPUESTO"), tipoImpuesto_);
        r.setValue(QStringLiteral("TIPOIVA"), QVariant::fromValue(tipoIva_));
    });
    // These are the three inputs of the calculation. The fields it writes, BASEIMPONIBLE,
    // TOTALIMPUESTO and TOTAL, have no handler here, so a recalculation does not set off another.
    for (const char* campo : {"LITROS", "PRECIO", "TIPOIVA"})
        repostaje_.onChange(QString::fromLatin1(campo), [this](db::RecordSet&) { RecalculaImportes(); });
    // The addresses belong to the supplier, so they are reloaded when it changes. copiaDireccion
    // searches this list, which means the supplier has to be set before the address.
    repostaje_.onChange(QStringLiteral("PROVEEDORCODIGO"), [this](db::RecordSet&) { cargaDirecciones(); });
    repostaje_.onChange(QStringLiteral("PROVEEDORDIRECCION"), [this](db::RecordSet& r) {
        // Clearing the address code leaves the address text already copied into the entry.
        if (!r.isNull(QStringLiteral("PROVEEDORDIRECCION"))) copiaDireccion();
    });
    repostaje_.onChange(QStringLiteral("SURTIDORPROPIO"), [this](db::RecordSet&) { emit CambiaSurtidorPropio(); });
    // At the own pump there is no station.
    repostaje_.onBeforePost([](db::RecordSet& r) {
        // The station's fields are emptied just before writing, not when SURTIDORPROPIO changes;
        // the change handler only emits a signal. NULL counts as not being the own pump.
        if (r.isNull(QStringLiteral("SURTIDORPROPIO")) || r.asInt(QStringLiteral("SURTIDORPROPIO")) != 1) return;
        for (const char* campo : {"PROVEEDORCODIGO", "PROVEEDORDIRECCION", "GASOLINERADIRECCION", "GASOLINERACP",
                                  "GASOLINERAPOBLACION", "GASOLINERAPROVINCIA", "GASOLINERAPAISCODIGO"})
            r.clear(QString::fromLatin1(campo));
    });
}

TDmRepostaje::~TDmRepostaje() = default;

void TDmRepostaje::AbreListas()
{
    // Trailers are left out, and so is a vehicle whose type has no row in TIPOVEHICULO, because
    // EXISTS then finds nothing. A type with a NULL in REMOLQUE counts as not being a trailer.
    abreLista(vehiculos_, *conexion_,
              QStringLiteral("SELECT V.CODIGO, V.MATRICULA, V.PESOTARA, V.TIPO FROM VEHICULOS V WHERE V.EMPRESA = :EMPRESA "
                             "AND V.CODTRANSPORTISTA = %1 AND EXISTS (SELECT 1 FROM TIPOVEHICULO T WHERE T.NOMBRE = V.TIPO "
                             "AND COALESCE(T.REMOLQUE, 0) = 0) AND (V.FECHAVENTA IS NULL OR V.FECHAVENTA > CAST(:HOY AS DATE)) "
                             "ORDER BY V.MATRICULA")
                  .arg(kPropio),
              empresa_);
    // Joining text with a NULL gives NULL in SQL, so without COALESCE a driver with no second
    // surname would have no full name at all. TRIM takes off the spaces left at the ends by the
    // missing parts.
    abreLista(conductores_, *conexion_,
              QStringLiteral("SELECT CODIGO, EMPRESA, NOMBRE, TRIM(COALESCE(NOMBRE, '') || ' ' || COALESCE(APELLIDO1, '') || ' ' || "
                             "COALESCE(APELLIDO2, '')) AS NOMCOMPLETO FROM CONDUCTORES WHERE EMPRESA = :EMPRESA "
                             "AND CODTRANSPORTISTA = %1 AND (FECHADEBAJA IS NULL OR FECHADEBAJA > CAST(:HOY AS DATE)) ORDER BY NOMBRE")
                  .arg(kPropio),
              empresa_);
    abreLista(gasolineras_, *conexion_,
              QStringLiteral("SELECT EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, TIPOIVA, TIPORE, CLASEIVA, PAISCODIGO, TIPOIMPUESTO "
                             "FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND ESGASOLINERA = 1 ORDER BY NOMBRE"),
              empresa_);
    abreLista(combustibles_, *conexion_,
              QStringLiteral("SELECT EMPRESA, CODIGO, TIPOCOMBUSTIBLE FROM TIPOCOMBUSTIBLE WHERE EMPRESA = :EMPRESA ORDER BY TIPOCOMBUSTIBLE"),
              empresa_);
    abreLista(impuestos_, *conexion_, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO WHERE ACTIVADO = 1 ORDER BY NOMBRE"), empresa_);
    abreLista(paises_, *conexion_, QStringLiteral("SELECT CODIGO, NOMBRE FROM PAISES ORDER BY NOMBRE"), empresa_);
    cargaDirecciones();
}

void TDmRepostaje::cargaDirecciones()
{
    direcciones_.close();
    direcciones_.setSelectSql(QStringLiteral("SELECT * FROM PROVEEDORESDIRECCIONES WHERE EMPRESA = :EMPRESA AND PROVEEDOR = :PROVEEDOR "
                                             "ORDER BY DESCRIPCION"));
    direcciones_.setParam(QStringLiteral("EMPRESA"), empresa_);
    // With no entry open the supplier is NULL, which equals nothing in SQL, so the list is opened
    // empty instead of keeping the addresses of an earlier entry.
    direcciones_.setParam(QStringLiteral("PROVEEDOR"),
                          repostaje_.isOpen() && !repostaje_.isEmpty() ? repostaje_.value(QStringLiteral("PROVEEDORCODIGO")) : QVariant());
    direcciones_.open(*conexion_);
    direcciones_.fetchAll();
}

void TDmRepostaje::copiaDireccion()
{
    const QVariant codigo = repostaje_.value(QStringLiteral("PROVEEDORDIRECCION"));
    // If the address is not among those loaded for the supplier, the entry's address fields stay
    // as they were.
    if (!direcciones_.locate({{QStringLiteral("CODIGO"), codigo}})) return;
    const auto texto = [this](const char* campo) { return direcciones_.asString(QString::fromLatin1(campo)); };
    // The address is copied into the entry as text, so a later change to the supplier's address
    // does not alter refuellings already saved. Each text is cut to a fixed length.
    repostaje_.setValue(QStringLiteral("GASOLINERADIRECCION"), QString(texto("DIRECCION") + QLatin1Char(' ') + texto("NUMERO")).left(250));
    repostaje_.setValue(QStringLiteral("GASOLINERAPOBLACION"), texto("LOCALIDAD").left(100));
    repostaje_.setValue(QStringLiteral("GASOLINERAPROVINCIA"), texto("PROVINCIA").left(100));
    repostaje_.setValue(QStringLiteral("GASOLINERACP"), texto("CODPOSTAL").left(10));
    const QString pais = texto("PAIS").trimmed();
    // A blank country is stored as NULL, not as an empty code; the list joins PAISES on this
    // field.
    repostaje_.setValue(QStringLiteral("GASOLINERAPAISCODIGO"), pais.isEmpty() ? QVariant() : QVariant(pais.left(2)));
}

int TDmRepostaje::SiguienteCodigo() const
{
    // Uses a transaction of its own, apart from the one the entry is edited in. An empty table
    // gives 1, and a gap in the codes is not reused.
    db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) AS MAXIMO FROM REPOSTAJE WHERE EMPRESA = :EMPRESA"));
    q.bind(QStringLiteral("EMPRESA"), empresa_);
    q.execute();
    return (q.next() && !q.field(QStringLiteral("MAXIMO")).isNull() ? q.field(QStringLiteral("MAXIMO")).asInt() : 0) + 1;
}

void TDmRepostaje::abre(int codigo)
{
    repostaje_.close();
    repostaje_.setParam(QStringLiteral("EMPRESA"), empresa_);
    repostaje_.setParam(QStringLiteral("CODIGO"), codigo);
    // Opens on the object's own transaction, the one later used to write and commit. A code that
    // does not exist leaves the set open and empty, which Modificar and Eliminar check.
    repostaje_.open(*transaccion_);
    repostaje_.fetchAll();
}

void TDmRepostaje::Nuevo()
{
    // An entry still being edited is dropped without asking, and its transaction is rolled back
    // before the new one begins.
    Cancelar();
    // Codes are numbered from 1, so code 0 opens the set with no rows, ready for append.
    abre(0);
    repostaje_.append();
}

bool TDmRepostaje::Modificar(int codigo)
{
    Cancelar();
    abre(codigo);
    if (repostaje_.isEmpty()) return false;
    // Comes after the entry is open, because the supplier is taken from it.
    cargaDirecciones();
    repostaje_.edit();
    return true;
}

bool TDmRepostaje::EnEdicion() const
{
    return repostaje_.state() == db::RecordSet::State::Edit || repostaje_.state() == db::RecordSet::State::Insert;
}

void TDmRepostaje::RecalculaImportes()
{
    const TImportesRepostaje i = ImportesRepostaje(importe(repostaje_, QStringLiteral("LITROS")), importe(repostaje_, QStringLiteral("PRECIO")),
                                                   importe(repostaje_, QStringLiteral("TIPOIVA")), decimales_);
    repostaje_.setValue(QStringLiteral("BASEIMPONIBLE"), QVariant::fromValue(i.Base));
    repostaje_.setValue(QStringLiteral("TOTALIMPUESTO"), QVariant::fromValue(i.Impuesto));
    repostaje_.setValue(QStringLiteral("TOTAL"), QVariant::fromValue(i.Total));
}

void TDmRepostaje::PrecioDesdeTotalIvaIncluido(Currency total)
{
    // PrecioDesdeTotal would count zero litres as one; writing the 1 into the entry makes the
    // amounts use that same quantity. Without it the total would come out as zero.
    if (importe(repostaje_, QStringLiteral("LITROS")).isZero()) repostaje_.setValue(QStringLiteral("LITROS"), QVariant::fromValue(Currency::fromInt(1)));
    // Only the price is set; its change handler then works out the amounts. A total of 50 for 30
    // litres at 21 % gives a price of 1.3774, from which the total is 49.9996, or 50.00 with two
    // decimals. As the price is itself rounded, the total can differ slightly from the one typed.
    repostaje_.setValue(QStringLiteral("PRECIO"), QVariant::fromValue(PrecioDesdeTotal(total, importe(repostaje_, QStringLiteral("LITROS")),
                                                                                         importe(repostaje_, QStringLiteral("TIPOIVA")))));
}

bool TDmRepostaje::GuardarRepostaje()
{
    // Read before posting, while the record is sure to be the current one, for the signal at the
    // end.
    const int codigo = int(repostaje_.asInt(QStringLiteral("CODIGO")));
    // A failed save is rolled back and told; the entry stays as the user left it.
    QString motivo;
    try {
        repostaje_.post();
        transaccion_->commit();
    } catch (const db::Error& e) {
        motivo = TextoErrorBaseDatos(e, QStringLiteral("Otro usuario ha guardado un repostaje con el mismo número."));
    } catch (const db::Refused& e) {
        motivo = e.message();
    }
    // A null string means the save went well, so an error with an empty text would still count as
    // a failure. The rollback comes before the message, so the transaction is already closed when
    // the user is told.
    if (!motivo.isNull()) {
        if (transaccion_->isActive()) transaccion_->rollback();
        MensajeError(QStringLiteral("Ha ocurrido un error guardando el repostaje:\r\n") + motivo);
        return false;
    }
    emit Guardado(codigo);
    return true;
}

bool TDmRepostaje::Eliminar(int codigo)
{
    try {
        abre(codigo);
        // An entry that no longer exists is not an error: nothing is removed, and the method still
        // returns true and emits the signal.
        if (!repostaje_.isEmpty()) repostaje_.remove();
        transaccion_->commit();
    } catch (const db::Error& e) {
        Cancelar();
        // Related data, or a refusal raised by the database's own procedures or triggers, is told
        // as a warning; the rest is reported as an error.
        if (e.isForeignKey() || e.isPsqlException())
            MensajeAviso(QStringLiteral("El repostaje no puede ser eliminado porque tiene datos relacionados."));
        else
            MensajeError(QStringLiteral("Ha ocurrido un problema eliminando el repostaje:\r\n") + TextoErrorBaseDatos(e));
        return false;
    }
    repostaje_.close();
    // The same signal serves for saving and deleting, so a receiver cannot assume that the code it
    // gets still exists.
    emit Guardado(codigo);
    return true;
}

void TDmRepostaje::Cancelar()
{
    // The edit is cancelled first and the transaction undone afterwards. Both steps are
    // conditional, so calling this with nothing open has no effect.
    if (EnEdicion()) repostaje_.cancel();
    if (transaccion_->isActive()) transaccion_->rollback();
}

// ---- the list ----

TDMRepostajes::TDMRepostajes(db::Connection& conexion, int empresa, QObject* parent)
    : QObject(parent), conexion_(&conexion), empresa_(empresa),
      transaccion_(std::make_unique<db::Transaction>(conexion, db::TransactionOptions{db::Isolation::ReadCommitted, true}))
{
    // The LEFT JOINs keep a refuelling in the list even when its driver, supplier or country is
    // not set, as happens with the station's fields at the own pump. Year 0 lists every year.
    lista_.setSelectSql(QStringLiteral(
        "SELECT R.*, V.MATRICULA, "
        "SUBSTRING(TRIM(COALESCE(C.NOMBRE, '') || ' ' || COALESCE(C.APELLIDO1, '') || ' ' || COALESCE(C.APELLIDO2, '')) FROM 1 FOR 250) "
        "AS NOMBRECONDUCTOR, P.NOMBRE AS NOMBREPROVEEDOR, TI.NOMBRE AS TIPOIMPUESTONOMBRE, TC.TIPOCOMBUSTIBLE, "
        "PA.NOMBRE AS GASOLINERAPAIS "
        "FROM REPOSTAJE R "
        "LEFT JOIN VEHICULOS V ON V.EMPRESA = R.EMPRESA AND V.CODIGO = R.VEHICULOCODIGO "
        "LEFT JOIN CONDUCTORES C ON C.EMPRESA = R.EMPRESA AND C.CODIGO = R.CONDUCTORCODIGO "
        "LEFT JOIN PROVEEDORES P ON P.EMPRESA = R.EMPRESA AND P.CODIGO = R.PROVEEDORCODIGO "
        "LEFT JOIN TIPOIMPUESTO TI ON TI.CODIGO = R.TIPOIMPUESTO "
        "LEFT JOIN TIPOCOMBUSTIBLE TC ON TC.EMPRESA = R.EMPRESA AND TC.CODIGO = R.TIPOCOMBUSTIBLECODIGO "
        "LEFT JOIN PAISES PA ON PA.CODIGO = R.GASOLINERAPAISCODIGO "
        "WHERE R.EMPRESA = :EMPRESA AND (CAST(:ANO AS INTEGER) = 0 OR EXTRACT(YEAR FROM R.FECHAREPOSTAJE) = :ANO) "
        "ORDER BY R.FECHAREPOSTAJE, R.CODIGO"));
    lista_.setUpdateTable(QStringLiteral("REPOSTAJE"), {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
}

TDMRepostajes::~TDMRepostajes() = default;

void TDMRepostajes::AbreAno(int ano)
{
    ano_ = ano;
    lista_.close();
    // The transaction of the previous year is ended once the list is closed, and the same object
    // is used again for the new one. Unlike abreLista, this method does not fetch the rows itself.
    if (transaccion_->isActive()) transaccion_->commit();
    lista_.setParam(QStringLiteral("EMPRESA"), empresa_);
    lista_.setParam(QStringLiteral("ANO"), ano);
    lista_.open(*transaccion_);
}

QStringList TDMRepostajes::Anos() const
{
    QStringList anos;
    db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // Returns just the years that have refuellings, in ascending order; a company without them
    // gets an empty list. ORDER BY 1 sorts by the first column, the year.
    db::Query q(t, QStringLiteral("SELECT DISTINCT EXTRACT(YEAR FROM FECHAREPOSTAJE) AS ANO FROM REPOSTAJE WHERE EMPRESA = :EMPRESA ORDER BY 1"));
    q.bind(QStringLiteral("EMPRESA"), empresa_);
    q.execute();
    while (q.next()) anos << QString::number(q.field(QStringLiteral("ANO")).asInt());
    return anos;
}

} // namespace logistics
