/*
 * Keeps one transport trip in memory as a master row with its detail sets, and holds numbering,
 * amounts and totals together while it is edited. The trip is read in a snapshot transaction,
 * edits stay cached in the record sets, and field hooks carry each change from the line to the
 * trip totals. Saving posts the rows, applies deletes from details to masters and the rest the
 * other way, then commits; a duplicate key leads to a new number and another try. Counters and
 * checks read through a second, read-only transaction. Shared flags such as RecalculandoLinea and
 * ActualizandoLineas stop hooks from re-entering one another.
 */
#include "trips/DModViajes.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <memory>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/DModPrincipal.h"
#include "core/Enganches.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/RowConflict.h"
#include "db/Transaction.h"
#include "trips/ReglasViaje.h"
#include "trips/ValenciaportViaje.h"
#include "trips/ViajeMovimiento.h"
#include "base/Reloj.h"

namespace {

// Key columns as VIAJES names them. The trip number is CODVIAJE in the lines and VIAJECODIGO in
// stops, incidents and expenses, so the master links and renumeraHijos have to map the names;
// trailers and acceptance tows use CODIGO as here.
const QString kEmpresa = QStringLiteral("EMPRESA");
const QString kAno = QStringLiteral("ANO");
const QString kCodigo = QStringLiteral("CODIGO");
const QString kNumeroLinea = QStringLiteral("NUMEROLINEA");
// How long a renumbering waits for the new trips other users are saving at that moment, and how
// many numbers it tries: each number found taken is a trip another user has just saved.
constexpr int kEsperaNumeracionSegundos = 10;
// Each try may use the full wait before it reads the number, so ten tries of ten seconds can keep
// the user waiting about 100 seconds before the save is given up.
constexpr int kRenumeraciones = 10;

// Wraps the amount as a Currency inside the QVariant, so it reaches the field without passing
// through a double and its rounding.
QVariant dinero(Currency c)
{
    return QVariant::fromValue(c);
}

// Null, an empty text and a text of blanks all count as empty. A stamp such as "0/0/0" does not,
// which is how a trip marked as invoiced without a real invoice still counts as invoiced.
bool vacio(const db::RecordSet& r, const QString& campo)
{
    return r.isNull(campo) || r.asString(campo).trimmed().isEmpty();
}

// Columns a change of which recalculates the line's amounts.
const QStringList& camposImporteLinea()
{
    // KILOMETROS holds the line's quantity in the unit of TIPOUNIDADES, not just a distance: the
    // weight and driver hours totals add up this same column. If the calculation itself writes a
    // column of this list, the hook fires again and is stopped by CalculandoTotalLinea.
    static const QStringList campos{
        QStringLiteral("IMPORTE"), QStringLiteral("KILOMETROS"), QStringLiteral("PRECIOUNITARIO"), QStringLiteral("TIPOUNIDADES"),
        QStringLiteral("DESCUENTO"), QStringLiteral("INCREMENTARRIESGO"), QStringLiteral("APLICARINCREMENTOESPECIAL1"),
        QStringLiteral("APLICARINCREMENTOESPECIAL2"), QStringLiteral("INCREMENTOESPECIAL2ACUMULATIVO"),
        QStringLiteral("PRECIOTRANSPORTISTA"), QStringLiteral("CANTIDADTRANSPORTISTA"), QStringLiteral("PRECIOCONDUCTOR"),
        QStringLiteral("CANTIDADCONDUCTOR"), QStringLiteral("USARDESCUENTOENTRANSPORTISTA"),
        QStringLiteral("USARDESCUENTOENCONDUCTOR"), QStringLiteral("APLICARINCREMENTOESPECIALTRANS1"),
        QStringLiteral("APLICARINCREMENTOESPECIALTRANS2"), QStringLiteral("APLICARINCREMENTOESPECIALCOND1"),
        QStringLiteral("APLICARINCREMENTOESPECIALCOND2"), QStringLiteral("TRANSPORTISTA"), QStringLiteral("CONDUCTOR")};
    return campos;
}

// Trip options whose change recalculates every line and the trip.
const QStringList& opcionesViaje()
{
    // The hooks on these columns do nothing while RecalculandoLinea is set. That lets a change of
    // customer or the defaults of a new trip write several of them without a full recalculation
    // for each one.
    static const QStringList campos{
        QStringLiteral("INCREMENTO"), QStringLiteral("DESCUENTO"), QStringLiteral("INCREMENTOCOMBUSTIBLE"),
        QStringLiteral("ANADIRRIESGOACONDUCTOR"), QStringLiteral("ANADIRRIESGOATRANSPORTISTA"),
        QStringLiteral("ANADIRCOMBUSTIBLEATRANSPORTISTA"), QStringLiteral("ANADIRCOMBUSTIBLEACONDUCTOR"),
        QStringLiteral("USARDESCUENTOENCONDUCTOR"), QStringLiteral("USARDESCUENTOENTRANSPORTISTA"),
        QStringLiteral("INCREMENTOESPECIAL1PORCENTAJE"), QStringLiteral("INCREMENTOESPECIAL2PORCENTAJE"),
        QStringLiteral("INCREMENTOESPECIAL1PORCENTAJETR"), QStringLiteral("INCREMENTOESPECIAL2PORCENTAJETR")};
    return campos;
}

// Sets a flag for the life of a scope, whatever way it ends.
struct Bandera {
    explicit Bandera(bool& b) : b_(b), antes_(b) { b_ = true; }
    // Puts back the earlier value instead of false, so scopes on the same flag can be nested: if
    // it was already true on entry, the inner scope leaves it true for the outer one.
    ~Bandera() { b_ = antes_; }
    bool& b_;
    bool antes_;
};

// Keeps a record set's current row across a walk over its rows.
struct MantieneFila {
    // Remembers the position of the row, not its key, so it suits walks that edit rows without
    // reordering or removing them.
    explicit MantieneFila(db::RecordSet& r) : r_(r), fila_(r.currentRow()) {}
    ~MantieneFila()
    {
        // With no current row at the start (a negative index), or when the set has shrunk below
        // the remembered position, the cursor stays where the walk left it.
        if (fila_ >= 0 && fila_ < r_.rowCount()) r_.moveTo(fila_);
    }
    db::RecordSet& r_;
    int fila_;
};

trips::DesenlazaPorticViaje& desenlacePortic()
{
    // A function-local static is built on first use, so the hook can be installed from another
    // unit's start-up code whatever the order of static initialisation. It stays empty until
    // InstalaDesenlacePortic fills it, and EliminaViaje tests it before calling.
    static trips::DesenlazaPorticViaje f;
    return f;
}

// "year/series/number" of an invoice key, "year/number" without series; empty without number.
QVariant codigoFactura(const db::RecordSet& r, const QString& ano, const QString& serie, const QString& numero)
{
    // The arguments are column names, not values. With year 2024, series A and number 15 the
    // result is "2024/A/15"; with an empty series name it is "2024/15". The null test is on the
    // number alone, so a number of 0 still gives a text.
    if (r.isNull(numero)) return QString();
    QStringList partes{r.asString(ano)};
    if (!serie.isEmpty()) partes << r.asString(serie);
    partes << r.asString(numero);
    return partes.join(QLatin1Char('/'));
}

// Rows of a small catalogue by code, read once when first asked for.
class CatalogoPorCodigo {
public:
    // The query must select the code first and take an EMPRESA parameter. The connection is kept
    // as a plain pointer and used at the first lookup, not here, so it has to outlive the
    // catalogue.
    CatalogoPorCodigo(db::Connection& c, QString sql, int empresa) : conexion_(&c), sql_(std::move(sql)), empresa_(empresa) {}
    QVariant valor(const QVariant& codigo, int columna)
    {
        if (!leido_) lee();
        // Columns count from the one after the code: for CODIGO, NOMBRE, CODPOSTAL, LOCALIDAD,
        // column 2 is LOCALIDAD. An unknown code finds an empty list, and asking that for a column
        // gives an invalid QVariant, so the field shows as blank. A null code is looked up as 0.
        return filas_.value(codigo.toLongLong()).value(columna);
    }

private:
    void lee()
    {
        // Set before the query runs, so a failed read is not tried again for each row painted. The
        // price is that the catalogue then stays empty, and codes added later are not seen, until
        // the object is built anew.
        leido_ = true;
        try {
            // A short read-only transaction of its own: a lookup made while a grid is drawn
            // neither starts nor disturbs the trip's snapshot.
            db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
            db::Query q(t, sql_);
            q.bind(QStringLiteral("EMPRESA"), empresa_).execute();
            while (q.next()) {
                QVariantList fila;
                // Starts at 1 because field 0 is the code and becomes the key of the hash.
                for (int i = 1; i < q.fieldCount(); ++i) fila << q.field(i).asVariant();
                filas_.insert(q.field(0).asVariant().toLongLong(), fila);
            }
            q.close();
            t.commit();
        } catch (const db::Error&) {
            // Rows already read before the error are dropped, so the catalogue is either whole or
            // empty, never half filled. The error goes no further, since a blank name is no reason
            // to stop the trip from opening.
            filas_.clear();
        }
    }
    db::Connection* conexion_;
    QString sql_;
    int empresa_;
    bool leido_ = false;
    QHash<qlonglong, QVariantList> filas_;
};

} // namespace

// A class outside 1 and 2 gives an empty text. That includes the 0 which STRTIPOCLASE passes when
// the incident's type is not in the catalogue.
QString ClaseIncidenciaToString(int clase)
{
    switch (clase) {
    case 1: return QStringLiteral("Tráfico");
    case 2: return QStringLiteral("Administración");
    default: return QString();
    }
}

// Each field names the columns it is computed from. FACTURA and FACTURARECIBIDA of the lines are
// more than display texts: CalculaPermisosFacturado reads them to tell whether a line is invoiced,
// so their names and their empty value must be kept.
void TDMViajes::calculadosHijos()
{
    using db::FieldType;
    const QString ano = QStringLiteral("ANO");
    lineas_.addCalculatedField({QStringLiteral("FACTURA"), FieldType::String, 40}, {QStringLiteral("FACTURAANO"), QStringLiteral("FACTURASERIE"), QStringLiteral("FACTURANUMERO")},
                               [](const db::RecordSet& r) { return codigoFactura(r, QStringLiteral("FACTURAANO"), QStringLiteral("FACTURASERIE"), QStringLiteral("FACTURANUMERO")); });
    // The series is left out of a received invoice's text, so a line stamped with zeros gives
    // "0/0" here and "0/0/0" in FACTURA. Both are non-empty and count as invoiced.
    lineas_.addCalculatedField({QStringLiteral("FACTURARECIBIDA"), FieldType::String, 40}, {QStringLiteral("FACRECANO"), QStringLiteral("FACRECNUMERO")},
                               [](const db::RecordSet& r) { return codigoFactura(r, QStringLiteral("FACRECANO"), QString(), QStringLiteral("FACRECNUMERO")); });
    lineas_.addCalculatedField({QStringLiteral("GRUPAJE"), FieldType::String, 40}, {QStringLiteral("GRUPAJEANO"), QStringLiteral("GRUPAJECODIGO")},
                               [](const db::RecordSet& r) { return codigoFactura(r, QStringLiteral("GRUPAJEANO"), QString(), QStringLiteral("GRUPAJECODIGO")); });

    // The lambdas below share this catalogue by shared pointer, which keeps it alive as long as
    // any of the three warehouse fields and makes one query serve them all.
    auto almacenes = std::make_shared<CatalogoPorCodigo>(sesion_->Conexion(),
        QStringLiteral("SELECT CODIGO, NOMBRE, CODPOSTAL, LOCALIDAD FROM ALMACENES WHERE EMPRESA = :EMPRESA"), sesion_->EmpresaCodigo());
    const QStringList almacen{QStringLiteral("ALMACENCODIGO")};
    paradas_.addCalculatedField({QStringLiteral("ALMACENNOMBRE"), FieldType::String, 250, 0, false, QStringLiteral("Almacén")}, almacen,
                                [almacenes](const db::RecordSet& r) { return almacenes->valor(r.value(QStringLiteral("ALMACENCODIGO")), 0); });
    paradas_.addCalculatedField({QStringLiteral("ALMACENCODPOSTAL"), FieldType::String, 10, 0, false, QStringLiteral("Cód. postal")}, almacen,
                                [almacenes](const db::RecordSet& r) { return almacenes->valor(r.value(QStringLiteral("ALMACENCODIGO")), 1); });
    paradas_.addCalculatedField({QStringLiteral("ALMACENLOCALIDAD"), FieldType::String, 250, 0, false, QStringLiteral("Localidad")}, almacen,
                                [almacenes](const db::RecordSet& r) { return almacenes->valor(r.value(QStringLiteral("ALMACENCODIGO")), 2); });
    paradas_.addCalculatedField({QStringLiteral("GRUPAJECODIGOCOMPLETO"), FieldType::String, 40, 0, false, QStringLiteral("Grupaje")},
                                {QStringLiteral("GRUPAJEANO"), QStringLiteral("GRUPAJECODIGO")},
                                [](const db::RecordSet& r) { return codigoFactura(r, QStringLiteral("GRUPAJEANO"), QString(), QStringLiteral("GRUPAJECODIGO")); });

    // Column 0 of this catalogue is CLASE and column 1 is NOMBRE. Changing the order of the SELECT
    // means changing the indexes in the three fields below.
    auto tipos = std::make_shared<CatalogoPorCodigo>(sesion_->Conexion(),
        QStringLiteral("SELECT CODIGO, CLASE, NOMBRE FROM TIPOINCIDENCIA WHERE EMPRESA = :EMPRESA"), sesion_->EmpresaCodigo());
    const QStringList tipo{QStringLiteral("TIPO")};
    incidencias_.addCalculatedField({QStringLiteral("TIPOCLASE"), FieldType::Integer}, tipo,
                                    [tipos](const db::RecordSet& r) { return tipos->valor(r.value(QStringLiteral("TIPO")), 0); });
    incidencias_.addCalculatedField({QStringLiteral("TIPONOMBRE"), FieldType::String, 250, 0, false, QStringLiteral("Tipo")}, tipo,
                                    [tipos](const db::RecordSet& r) { return tipos->valor(r.value(QStringLiteral("TIPO")), 1); });
    incidencias_.addCalculatedField({QStringLiteral("STRTIPOCLASE"), FieldType::String, 50, 0, false, QStringLiteral("Clase")}, tipo,
                                    [tipos](const db::RecordSet& r) {
                                        return ClaseIncidenciaToString(tipos->valor(r.value(QStringLiteral("TIPO")), 0).toInt());
                                    });
    incidencias_.addCalculatedField({QStringLiteral("FACTURA"), FieldType::String, 40, 0, false, QStringLiteral("Factura")},
                                    {QStringLiteral("FACANO"), QStringLiteral("FACSERIE"), QStringLiteral("FACNUMERO")},
                                    [](const db::RecordSet& r) { return codigoFactura(r, QStringLiteral("FACANO"), QStringLiteral("FACSERIE"), QStringLiteral("FACNUMERO")); });
    incidencias_.addCalculatedField({QStringLiteral("FACTURARECIBIDA"), FieldType::String, 40, 0, false, QStringLiteral("Factura recibida")},
                                    {QStringLiteral("FACRECANO"), QStringLiteral("FACRECNUMERO")},
                                    [](const db::RecordSet& r) { return codigoFactura(r, QStringLiteral("FACRECANO"), QString(), QStringLiteral("FACRECNUMERO")); });

    // The expense's tax and amount with tax, in four-decimal currency arithmetic.
    const QStringList importe{QStringLiteral("IMPORTE"), QStringLiteral("TIPOIVA")};
    // An expense without a tax rate has zero tax, not a null one, so its amount with tax equals
    // its plain amount.
    auto impuestos = [](const db::RecordSet& r) {
        if (r.isNull(QStringLiteral("TIPOIVA"))) return Currency();
        // Multiplies and divides in one operation: 50.00 at 21 gives 10.50, and the field with tax
        // adds it to the amount for 60.50.
        return Currency::mulDiv(r.asCurrency(QStringLiteral("IMPORTE")), r.asCurrency(QStringLiteral("TIPOIVA")), Currency::fromInt(100));
    };
    gastos_.addCalculatedField({QStringLiteral("IMPORTEIMPUESTOS"), FieldType::Currency, 0, 4, false, QStringLiteral("Impuestos")}, importe,
                               [impuestos](const db::RecordSet& r) { return dinero(impuestos(r)); });
    gastos_.addCalculatedField({QStringLiteral("IMPORTEIMPUESTOSINC"), FieldType::Currency, 0, 4, false, QStringLiteral("Importe con impuestos")}, importe,
                               [impuestos](const db::RecordSet& r) { return dinero(r.asCurrency(QStringLiteral("IMPORTE")) + impuestos(r)); });
}

void trips::InstalaDesenlacePortic(DesenlazaPorticViaje desenlaza)
{
    // Has to come before the move in the next line: after it the parameter may be empty, and the
    // mark would record that no function was installed.
    enganches::Marca(QStringLiteral("trips::InstalaDesenlacePortic"), bool(desenlaza));
    desenlacePortic() = std::move(desenlaza);
}

const trips::DesenlazaPorticViaje& trips::DesenlacePortic() { return desenlacePortic(); }

// The transaction object is created first and the hooks are set up without opening the trip. The
// business rules are installed after the record sets are configured.
TDMViajes::TDMViajes(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion)
{
    // A snapshot lets the trip and its details be read as of one moment, even if another user
    // saves between two of the queries. Unlike the one in lectura(), this transaction can write.
    transaccion_ = std::make_unique<db::Transaction>(sesion.Conexion(),
                                                     db::TransactionOptions{db::Isolation::Snapshot, false});
    configuraViajes();
    configuraHijos();
    configuraListas();
    configuraCambios();
    configuraDatos();
    configuraAvisosMaestros();
    InstalaReglasViaje(*this);
    // A working copy of the setting, because CargaLibreriaComision switches it off when the
    // library cannot be loaded. MargenViaje must use this copy and not the company's value.
    modoComision_ = Empresa().EmpresaViajeComisionModo;
    if (modoComision_ == int(TViajeComisionModo::vcmExterno)) CargaLibreriaComision();
}

TDMViajes::~TDMViajes()
{
    // The sets are closed before the transactions they read in come to an end, the trip's details
    // ahead of the trip itself.
    for (db::RecordSet* r : {&acceptanceTow_, &remolqueCarga_, &incidFacturas_, &gastos_, &incidencias_, &paradas_, &lineas_, &viajes_,
                             &grid_, &gridLineas_, &busqueda_, &clientes_, &transportistas_, &conductores_})
        r->close();
    // Whatever was not saved is dropped. The read-only transaction below has nothing to lose, so
    // it is simply committed.
    if (transaccion_->isActive()) transaccion_->rollback();
    if (lecturaListas_ && lecturaListas_->isActive()) lecturaListas_->commit();
}

const TAjustesEmpresa& TDMViajes::Empresa() const
{
    return sesion_->Empresa();
}

// Made on first use and then shared by the numbering, the key check, the customer lookups and the
// state notices. It stays open between reads until the destructor ends it, so callers must not
// assume it is fresh or commit it themselves.
db::Transaction& TDMViajes::lectura() const
{
    // One read-only read-committed transaction for the counters and checks: it sees what other
    // users commit, holds back no garbage collection and needs no commit per read.
    if (!lecturaListas_)
        lecturaListas_ = std::make_unique<db::Transaction>(sesion_->Conexion(),
                                                           db::TransactionOptions{db::Isolation::ReadCommitted, true});
    return *lecturaListas_;
}

// ---------------------------------------------------------------- configuration

void TDMViajes::configuraViajes()
{
    // NuevoViaje opens this same query with a null year and number. A comparison with null matches
    // no row, so the set comes up empty but with its columns ready for the append.
    viajes_.setSelectSql(QStringLiteral("SELECT * FROM VIAJES WHERE EMPRESA = :EMPRESA AND ANO = :ANYO AND CODIGO = :COD"));
    viajes_.setUpdateTable(QStringLiteral("VIAJES"), {kEmpresa, kAno, kCodigo});
    // Posting a row changes just the memory copy. The database sees it when GuardarViaje applies
    // the changes, which is what makes cancelling and retrying under another number possible.
    viajes_.setCachedUpdates(true);
    viajes_.setFetchBatch(0);
    // A trip another user saved since it was read is refused, also on a retry in a snapshot
    // begun after that save, until it is opened again. The program stamps the printing and
    // e-mailing of orders, the invoices of its lines, the returned papers and the port states.
    db::checkWholeRecord(viajes_, {QStringLiteral("ALBARANIMPRIMIDO"), QStringLiteral("FECHAENVIOEMAIL"), QStringLiteral("FACTURAS"),
                                   QStringLiteral("FACTURASNORMALES"), QStringLiteral("FACTURASRECTIFICATIVAS"),
                                   QStringLiteral("FACTURASRECIBIDAS"), QStringLiteral("FACTURAAJENAANO"),
                                   QStringLiteral("FACTURAAJENASERIE"), QStringLiteral("FACTURAAJENANUMERO"),
                                   QStringLiteral("DOCUMENTACIONDEVUELTA"), QStringLiteral("FECHADEVOLUCIONDOCUMENTACION"),
                                   QStringLiteral("VALENCIAPORTESTADO"), QStringLiteral("VALENCIAPORTACKESTADO"),
                                   QStringLiteral("PORTICESTADO"), QStringLiteral("PORTICACKESTADO")});

    viajes_.onNewRecord([this](db::RecordSet& v) { valoresNuevoViaje(v); });
    // Changing the year gives the trip a new number: numera writes CODIGO, which runs the
    // validation and change hooks below in turn. Setting the year is therefore enough to number a
    // new trip.
    viajes_.onChange(kAno, [this](db::RecordSet&) { numera(); });
    viajes_.onValidate(kCodigo, [this](db::RecordSet&, const QVariant& nuevo) { compruebaCodigo(nuevo); });
    viajes_.onChange(kCodigo, [this](db::RecordSet& v) {
        const int codigo = int(v.asInt(kCodigo));
        if (codigo != CodigoViajeOrig) {
            // Updated before the signal goes out, so a listener that looks at CodigoViajeOrig
            // finds the new number, and a second write of the same number emits nothing.
            CodigoViajeOrig = codigo;
            emit CambiaClave(codigo);
        }
    });
    viajes_.onChange(QStringLiteral("CODCLIENTE"), [this](db::RecordSet&) {
        // A customer written by code that holds the flag, as the recalculations do, must not
        // restart this whole sequence.
        if (RecalculandoLinea) return;
        // Must come first: the values written below are taken from the members this call fills.
        LeeDatosFiscalesCliente();
        // Each line post below would otherwise recalculate the whole trip through the lines'
        // onAfterPost hook. The recalculation is held until EndUpdateLineas runs it once.
        BeginUpdateLineas();
        {
            // INCREMENTO and DESCUENTO are trip options with a hook of their own; the flag keeps
            // them from walking all the lines while the customer's values are still being written.
            Bandera b(RecalculandoLinea);
            viajes_.setValue(QStringLiteral("RE"), dinero(REClienteActual));
            viajes_.setValue(QStringLiteral("INCREMENTO"), dinero(TipoIncrementoActual));
            viajes_.setValue(QStringLiteral("DESCUENTO"), dinero(DescuentoClienteActual));
            const auto seguro = SeguroCliente(int(viajes_.asInt(QStringLiteral("CODCLIENTE"))));
            viajes_.setValue(QStringLiteral("SEGUROPORCENTAJE"), dinero(seguro.first));
            viajes_.setValue(QStringLiteral("SEGUROMINIMO"), dinero(seguro.second));
            // The movement counts as exempt in any mix of upper and lower case, and just when the
            // company setting is 1.
            const QString movimiento = viajes_.asString(QStringLiteral("MOVIMIENTOTIPO")).toUpper();
            const bool exentos = Empresa().EmpresaEXPORTIVA0 == 1
                && (movimiento == QLatin1String("EXPORT") || movimiento == QLatin1String("IMPIVA"));
            MantieneFila f(lineas_);
            for (int i = 0; i < lineas_.rowCount(); ++i) {
                lineas_.moveTo(i);
                lineas_.edit();
                // With a customer at 21, an ordinary line gets 21 and a line with SUPLIDOS = 1
                // gets 0. On an exempt movement every line gets 0.
                const bool cero = exentos || lineas_.asInt(QStringLiteral("SUPLIDOS")) == 1;
                lineas_.setValue(QStringLiteral("TIPOIVA"), dinero(cero ? Currency() : IVAClienteActual));
                lineas_.post();
            }
        }
        // Stands outside the block above on purpose. RecalculaTotalViaje returns at once while
        // RecalculandoLinea is set, so inside the block the trip totals would stay as they were.
        EndUpdateLineas();
        // Special increment percentages: looked up for the first customer or when none is set;
        // otherwise only when the company asks and the user agrees.
        const bool sinPorcentajes = viajes_.asCurrency(QStringLiteral("INCREMENTOESPECIAL1PORCENTAJE")) <= Currency()
            && viajes_.asCurrency(QStringLiteral("INCREMENTOESPECIAL2PORCENTAJE")) <= Currency();
        // The conditions are tested from left to right, so the question appears only if the trip
        // already has a percentage, had a customer before, and the company asks for it. In the
        // other cases the lookup either runs unasked or is left out.
        if (sinPorcentajes || clienteAnterior_ < 1
            || (Empresa().EmpresaRecalcularIncrementos
                && MensajePregunta(QStringLiteral("El cliente ha sido modificado. ¿Desea recalcular los porcentajes de incrementos?"), 2))) {
            const int cliente = int(viajes_.asInt(QStringLiteral("CODCLIENTE")));
            for (int n = 1; n <= 2; ++n) {
                const int tipo = int(viajes_.asInt(QStringLiteral("INCREMENTOESPECIAL%1TIPO").arg(n)));
                if (tipo > 0) BuscaIncremento(false, tipo, QStringLiteral("INCREMENTOESPECIAL%1PORCENTAJE").arg(n), cliente);
            }
        }
        // Updated last, because the test above needs the customer the trip had before this change.
        clienteAnterior_ = int(viajes_.asInt(QStringLiteral("CODCLIENTE")));
        // The lookups that follow the customer.
        RefrescaClienteDelegacion();
        RefrescaContactosCliente();
    });
    for (const QString& campo : opcionesViaje())
        viajes_.onChange(campo, [this](db::RecordSet&) {
            if (RecalculandoLinea) return;
            // Lines come before the trip, since the trip totals are added up from line amounts
            // that must already be current.
            RecalculaTotalLineas();
            RecalculaTotalViaje();
        });
    viajes_.onChange(QStringLiteral("INCREMENTOESPECIAL1TIPO"), [this](db::RecordSet&) {
        if (!RecalculandoLinea) IncrementoEspecialCambiado(1);
    });
    viajes_.onChange(QStringLiteral("INCREMENTOESPECIAL2TIPO"), [this](db::RecordSet&) {
        if (!RecalculandoLinea) IncrementoEspecialCambiado(2);
    });
    viajes_.onBeforePost([this](db::RecordSet&) { antesDePostViaje(); });
    // Refuses the deletion of a trip with issued or received invoices, whatever code path asks for
    // it. EliminaViaje makes the same test earlier, so that its caller gets false and not an
    // exception.
    viajes_.onBeforeDelete([](db::RecordSet& v) {
        if (!vacio(v, QStringLiteral("FACTURAS")) || !vacio(v, QStringLiteral("FACTURASRECIBIDAS"))) throw db::Refused();
    });

    // Margin and commission of the trip.
    const QStringList entradas{QStringLiteral("BASEIMPONIBLE"), QStringLiteral("COMISIONTRANSPORTISTA"),
                               QStringLiteral("COMISIONCONDUCTOR"), QStringLiteral("IMPORTEGASTOS"),
                               QStringLiteral("IMPORTEINCIDENCIAS"), QStringLiteral("IMPORTEINCIDENCIASTRANSPORTISTA"),
                               QStringLiteral("USUARIOCOMPARTIDO")};
    // The record passed in is ignored: MargenViaje reads the current row of viajes_, which works
    // because the set holds a single trip. When there is no margin to give, the field is null and
    // not zero.
    viajes_.addCalculatedField({QStringLiteral("MARGEN"), db::FieldType::Currency}, entradas, [this](const db::RecordSet&) {
        const TMargenViaje m = MargenViaje();
        return m.margen ? dinero(*m.margen) : QVariant();
    });
    viajes_.addCalculatedField({QStringLiteral("PORCENTAJEBENEFICIO"), db::FieldType::Double}, entradas,
                               [this](const db::RecordSet&) { return QVariant(MargenViaje().porcentajeBeneficio); });
    viajes_.addCalculatedField({QStringLiteral("COMISION"), db::FieldType::Currency}, entradas,
                               [this](const db::RecordSet&) { return dinero(MargenViaje().comision); });
    viajes_.addCalculatedField({QStringLiteral("MARGENUSUARIO"), db::FieldType::Currency}, entradas,
                               [this](const db::RecordSet&) { return dinero(MargenViaje().margenUsuario); });
    viajes_.addCalculatedField({QStringLiteral("COMISIONUSUARIO"), db::FieldType::Currency}, entradas,
                               [this](const db::RecordSet&) { return dinero(MargenViaje().comisionUsuario); });
}

void TDMViajes::configuraHijos()
{
    lineas_.setSelectSql(QStringLiteral("SELECT L.* FROM VIAJESLINEAS L "
                                        "WHERE L.EMPRESA = :EMPRESA AND L.ANO = :ANO AND L.CODVIAJE = :CODVIAJE "
                                        "ORDER BY L.ORDEN, L.NUMEROLINEA"));
    lineas_.setUpdateTable(QStringLiteral("VIAJESLINEAS"), {kEmpresa, kAno, QStringLiteral("CODVIAJE"), kNumeroLinea});
    lineas_.setCachedUpdates(true);
    // The same for its lines; the invoices stamp them.
    db::checkWholeRecord(lineas_, {QStringLiteral("FACTURASERIE"), QStringLiteral("FACTURAANO"), QStringLiteral("FACTURANUMERO"),
                                   QStringLiteral("FACRECANO"), QStringLiteral("FACRECSERIE"), QStringLiteral("FACRECNUMERO")});
    // The trip's number feeds CODVIAJE. While this link is active the lines follow the trip's key,
    // so code that changes the key of a trip in memory first switches it off with enlacesMaestro.
    lineas_.setMaster(&viajes_, {{kEmpresa, kEmpresa}, {kAno, kAno}, {kCodigo, QStringLiteral("CODVIAJE")}});
    lineas_.onNewRecord([this](db::RecordSet& l) {
        Bandera b(CreandoLinea);
        // The number is taken when the line is posted: a new line cancelled leaves it free.
        l.setValue(kNumeroLinea, UltimaLineaViaje + 1);
        // The position starts equal to the line number, so a new line goes to the end unless the
        // order has been changed.
        l.setValue(QStringLiteral("ORDEN"), double(UltimaLineaViaje + 1));
        l.setValue(QStringLiteral("PRECIOTRANSPORTISTAMANUAL"), 0);
        l.setValue(QStringLiteral("PRECIOCONDUCTORMANUAL"), 0);
        l.setValue(QStringLiteral("MOSTRARENLISTADOS"), 1);
        // The tax comes from the members LeeDatosFiscalesCliente filled, so they must match the
        // trip's customer before a line is added. NuevoViaje and EditaViaje both see to that.
        l.setValue(QStringLiteral("TIPOIVA"), dinero(IVAClienteActual));
        l.setValue(QStringLiteral("TIPOIMPUESTO"), TipoImpuestoClienteActual);
    });
    for (const QString& campo : camposImporteLinea())
        lineas_.onChange(campo, [this](db::RecordSet&) { RecalculaTotalLinea(); });
    lineas_.onBeforePost([this](db::RecordSet& l) {
        // With lines up to 3, a new line shows 4 and the counter moves to 4 when it is posted; if
        // it is cancelled the next one is 4 again. Taking the maximum stops a line posted with a
        // lower number from pulling the counter back.
        if (l.state() == db::RecordSet::State::Insert && !l.isNull(kNumeroLinea))
            UltimaLineaViaje = std::max(UltimaLineaViaje, int(l.asInt(kNumeroLinea)));
    });
    // Runs after each line post, but RecalculaViaje does nothing while ActualizandoLineas is set,
    // so walks over many lines pay for one recalculation.
    lineas_.onAfterPost([this](db::RecordSet&) { RecalculaViaje(); });
    // Whether the current line's customer and carrier sides may change.
    lineas_.onAfterScroll([this](db::RecordSet&) { CalculaPermisosFacturado(); });
    lineas_.onNewRecord([this](db::RecordSet&) { CalculaPermisosFacturado(); });
    lineas_.onChange(QStringLiteral("TRANSPORTISTACOMISIONPORCENTAJE"), [this](db::RecordSet&) { PorcentajeTecleado(true); });
    lineas_.onChange(QStringLiteral("CONDUCTORCOMISIONPORCENTAJE"), [this](db::RecordSet&) { PorcentajeTecleado(false); });

    auto hijo = [this](db::RecordSet& r, const QString& tabla, int& ultimo) {
        r.setSelectSql(QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA AND VIAJEANO = :VIAJEANO "
                                      "AND VIAJECODIGO = :VIAJECODIGO ORDER BY NUMEROLINEA").arg(tabla));
        r.setUpdateTable(tabla, {kEmpresa, QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO"), kNumeroLinea});
        r.setCachedUpdates(true);
        r.setMaster(&viajes_, {{kEmpresa, kEmpresa}, {kAno, QStringLiteral("VIAJEANO")}, {kCodigo, QStringLiteral("VIAJECODIGO")}});
        // The counter goes up as soon as the row is added, so a cancelled stop, incident or
        // expense leaves a gap, unlike a line. It is captured by reference and must be a member
        // that lives as long as the record set.
        r.onNewRecord([&ultimo](db::RecordSet& n) { n.setValue(kNumeroLinea, ++ultimo); });
    };
    hijo(paradas_, QStringLiteral("VIAJESPARADAS"), UltimaParadaViaje);
    // Stops are shown in the order the user dragged them to.
    paradas_.setSelectSql(QStringLiteral("SELECT * FROM VIAJESPARADAS WHERE EMPRESA = :EMPRESA AND VIAJEANO = :VIAJEANO "
                                         "AND VIAJECODIGO = :VIAJECODIGO ORDER BY ORDEN, NUMEROLINEA"));
    hijo(incidencias_, QStringLiteral("VIAJESINCIDENCIAS"), UltimaIncidenciaViaje);
    hijo(gastos_, QStringLiteral("VIAJESGASTOS"), UltimoGastoViaje);
    for (db::RecordSet* r : {&incidencias_, &gastos_})
        r->onAfterPost([this](db::RecordSet&) {
            // RecalculaTotalViaje puts the trip into edit when it is not. The state test stops an
            // incident or expense posted while the trip is merely being viewed from opening it for
            // editing.
            if (!ActualizandoLineas && viajes_.state() != db::RecordSet::State::Browse) RecalculaTotalViaje();
        });

    calculadosHijos();

    remolqueCarga_.setSelectSql(QStringLiteral("SELECT * FROM REMOLQUECARGA WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO "
                                               "ORDER BY MATRICULA, CODVEHICULO"));
    remolqueCarga_.setUpdateTable(QStringLiteral("REMOLQUECARGA"), {kEmpresa, kAno, kCodigo, QStringLiteral("CODVEHICULO")});
    remolqueCarga_.setCachedUpdates(true);
    // The vehicle is part of the key, so a trailer can be on a trip once. CargaRemolque checks for
    // that before it adds a row.
    remolqueCarga_.setMaster(&viajes_, {{kEmpresa, kEmpresa}, {kAno, kAno}, {kCodigo, kCodigo}});

    // Every acceptance tow of the company; changes are held and written with the trip (a failed
    // save keeps them for the next). A new row belongs to the open trip, under its key at saving.
    acceptanceTow_.setSelectSql(QStringLiteral("SELECT * FROM ACCEPTANCETOW WHERE EMPRESA = :EMPRESA "
                                               "ORDER BY ACCEPTANCETOWIDENTIFIER, ANO, CODIGO"));
    acceptanceTow_.setUpdateTable(QStringLiteral("ACCEPTANCETOW"), {kEmpresa, kAno, kCodigo, QStringLiteral("ACCEPTANCETOWIDENTIFIER")});
    // There is no master link to the trip, since the set covers the whole company. That is why
    // saving, cancelling and deleting a trip each handle it apart from conjuntosViaje.
    acceptanceTow_.setCachedUpdates(true);
    acceptanceTow_.setLabel(QStringLiteral("ACCEPTANCETOWIDENTIFIER"), QStringLiteral("Remolque de admisión"));
    acceptanceTow_.setRequired(QStringLiteral("ACCEPTANCETOWIDENTIFIER"), true);
    acceptanceTow_.onNewRecord([this](db::RecordSet& r) {
        r.setValue(kEmpresa, sesion_->EmpresaCodigo());
        // With no trip at hand the year and number stay unset; guardaAcceptanceTow writes them
        // when a trip is saved.
        if (viajes_.isOpen() && !viajes_.isEmpty()) {
            r.setValue(kAno, viajes_.value(kAno));
            r.setValue(kCodigo, viajes_.value(kCodigo));
        }
    });

    // Issued (kind 1) and received (kind 2) invoices of the current incident, with the invoice's
    // emitter (the customer of an issued one), base and total.
    incidFacturas_.setSelectSql(QStringLiteral(
        "SELECT F.EMPRESA, F.VIAJEANO, F.VIAJECODIGO, F.NUMEROLINEA, 1 AS TIPOFACTURA, F.FACANO, "
        "CAST(F.FACSERIE AS VARCHAR(4)) AS FACSERIE, F.FACNUMERO, CAST(NULL AS VARCHAR(25)) AS TIPOEMISOR, "
        "FA.CLICODIGO AS EMISORCODIGO, CAST(FA.CLIRAZONSOCIAL AS VARCHAR(250)) AS EMISORRAZONSOCIAL, "
        "FA.BASEIMPONIBLE, FA.TOTAL FROM VIAJESINCIDENCIASFACTURAS F "
        "LEFT JOIN FACTURAS FA ON FA.EMPRESA = F.EMPRESA AND FA.ANO = F.FACANO AND FA.SERIE = F.FACSERIE AND FA.NUMERO = F.FACNUMERO "
        "WHERE F.EMPRESA = :EMPRESA AND F.VIAJEANO = :VIAJEANO AND F.VIAJECODIGO = :VIAJECODIGO AND F.NUMEROLINEA = :NUMEROLINEA "
        "UNION ALL "
        "SELECT R.EMPRESA, R.VIAJEANO, R.VIAJECODIGO, R.NUMEROLINEA, 2, R.FACRECANO, R.FACRECSERIE, R.FACRECNUMERO, "
        "FR.TIPOPROVEEDOR, FR.ACREPROVCODIGO, CAST(AP.DESCRIPCION AS VARCHAR(250)), FR.BASEIMPONIBLE, FR.TOTAL "
        "FROM VIAJESINCIDENCIASFACREC R "
        "LEFT JOIN FACTURASAJENAS FR ON FR.EMPRESA = R.EMPRESA AND FR.ANO = R.FACRECANO AND FR.SERIE = R.FACRECSERIE "
        "  AND FR.NUMERO = R.FACRECNUMERO "
        "LEFT JOIN ACREPROVTRANS AP ON AP.EMPRESA = FR.EMPRESA AND AP.TIPOPROVEEDOR = FR.TIPOPROVEEDOR "
        "  AND AP.ACREPROVCODIGO = FR.ACREPROVCODIGO "
        "WHERE R.EMPRESA = :EMPRESA AND R.VIAJEANO = :VIAJEANO AND R.VIAJECODIGO = :VIAJECODIGO AND R.NUMEROLINEA = :NUMEROLINEA "
        "ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9"));
    {
        using db::FieldType;
        const QStringList claveFactura{QStringLiteral("TIPOFACTURA"), QStringLiteral("FACANO"), QStringLiteral("FACSERIE"),
                                       QStringLiteral("FACNUMERO")};
        incidFacturas_.addCalculatedField({QStringLiteral("STRTIPOFACTURA"), FieldType::String, 20, 0, false, QStringLiteral("Tipo")},
                                          {QStringLiteral("TIPOFACTURA")}, [](const db::RecordSet& r) -> QVariant {
                                              const int tipo = int(r.asInt(QStringLiteral("TIPOFACTURA")));
                                              return tipo == 1 ? QStringLiteral("Emitida") : tipo == 2 ? QStringLiteral("Recibida") : QString();
                                          });
        incidFacturas_.addCalculatedField({QStringLiteral("STRFACTURA"), FieldType::String, 40, 0, false, QStringLiteral("Factura")},
                                          claveFactura, [](const db::RecordSet& r) {
                                              // A received invoice is named by year and number only.
                                              const bool emitida = r.asInt(QStringLiteral("TIPOFACTURA")) == 1;
                                              // An empty column name tells codigoFactura to leave
                                              // the series out, giving "2024/A/15" for an issued
                                              // invoice and "2024/15" for a received one.
                                              return codigoFactura(r, QStringLiteral("FACANO"), emitida ? QStringLiteral("FACSERIE") : QString(),
                                                                   QStringLiteral("FACNUMERO"));
                                          });
        incidFacturas_.addCalculatedField({QStringLiteral("IMPORTECORREGIDO"), FieldType::Currency, 0, 2, false, QStringLiteral("Importe")},
                                          {QStringLiteral("TIPOFACTURA"), QStringLiteral("TOTAL")}, [](const db::RecordSet& r) -> QVariant {
                                              // The total is null when the left join finds no
                                              // invoice for the link. The amount is then blank,
                                              // which is not the same as an invoice of zero.
                                              if (r.isNull(QStringLiteral("TOTAL"))) return QVariant();
                                              // A total of 120.00 counts as 120.00 when issued and
                                              // as -120.00 when received.
                                              const Currency total = r.asCurrency(QStringLiteral("TOTAL"));
                                              // What a received invoice costs counts against the incident.
                                              return QVariant::fromValue(r.asInt(QStringLiteral("TIPOFACTURA")) == 2 ? -total : total);
                                          });
        incidFacturas_.setLabel(QStringLiteral("EMISORRAZONSOCIAL"), QStringLiteral("Cliente/Emisor"));
    }
    incidFacturas_.setUpdateTable(QStringLiteral("VIAJESINCIDENCIASFACTURAS"), {kEmpresa, QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO"), kNumeroLinea,
                                              QStringLiteral("TIPOFACTURA"), QStringLiteral("FACANO"), QStringLiteral("FACSERIE"),
                                              QStringLiteral("FACNUMERO")});
    // The rows come from a union of two link tables, so one plain INSERT could not serve both
    // kinds. The procedure gets TIPOFACTURA along with the key.
    incidFacturas_.setInsertSql(QStringLiteral(
        "EXECUTE PROCEDURE INSERTVIAJESINCIDFAC(:EMPRESA, :VIAJEANO, :VIAJECODIGO, :NUMEROLINEA, :TIPOFACTURA, :FACANO, "
        ":FACSERIE, :FACNUMERO)"));
    // Takes the OLD_ values, the key under which the link was read, since a deletion must find the
    // stored row.
    incidFacturas_.setDeleteSql(QStringLiteral(
        "EXECUTE PROCEDURE DELETEVIAJESINCIDFAC(:OLD_EMPRESA, :OLD_VIAJEANO, :OLD_VIAJECODIGO, :OLD_NUMEROLINEA, "
        ":OLD_TIPOFACTURA, :OLD_FACANO, :OLD_FACSERIE, :OLD_FACNUMERO)"));
    incidFacturas_.setCachedUpdates(true);
    // Hangs from the incident and not from the trip, so it holds the links of the current incident
    // and has to be opened after incidencias_.
    incidFacturas_.setMaster(&incidencias_, {{kEmpresa, kEmpresa}, {QStringLiteral("VIAJEANO"), QStringLiteral("VIAJEANO")},
                                             {QStringLiteral("VIAJECODIGO"), QStringLiteral("VIAJECODIGO")},
                                             {kNumeroLinea, kNumeroLinea}});
}

// The order matters: each set comes after the one it depends on. GuardarViaje walks the list
// forwards for inserts and updates and backwards for deletes, so a new detail set must be placed
// after its master. Acceptance tows are left out because they are not limited to one trip.
QList<db::RecordSet*> TDMViajes::conjuntosViaje()
{
    return {&viajes_, &lineas_, &paradas_, &incidencias_, &incidFacturas_, &gastos_, &remolqueCarga_};
}

// ---------------------------------------------------------------- trip

void TDMViajes::NuevoViaje()
{
    // Cached changes of the previous trip are dropped before anything is reopened; otherwise they
    // could reach the next save.
    for (db::RecordSet* r : conjuntosViaje()) r->cancelUpdates();
    // Ending the old transaction makes the next reads use a new snapshot, which sees what other
    // users have saved since.
    if (transaccion_->isActive()) transaccion_->rollback();
    viajes_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    viajes_.setParam(QStringLiteral("ANYO"), QVariant());
    viajes_.setParam(QStringLiteral("COD"), QVariant());
    viajes_.open(*transaccion_);
    // Opened after the trip, because their parameters come from it through the master link.
    for (db::RecordSet* r : {&lineas_, &paradas_, &incidencias_, &gastos_, &remolqueCarga_}) r->open(*transaccion_);
    incidFacturas_.open(*transaccion_);
    // Its rows were read in the transaction just rolled back, so it is read again in the current
    // one.
    if (acceptanceTow_.isOpen()) AbreAcceptanceTow();
    // The append fires valoresNuevoViaje, which numbers the trip and fills the defaults.
    viajes_.append();
}

void TDMViajes::valoresNuevoViaje(db::RecordSet& v)
{
    const TAjustesEmpresa& e = Empresa();
    // The counters hold the last number used, so 0 makes the first line, stop, incident or expense
    // number 1.
    UltimaLineaViaje = UltimaParadaViaje = UltimaIncidenciaViaje = UltimoGastoViaje = 0;
    PermitirFac = PermitirFacRec = true;
    clienteAnterior_ = 0;
    transportistaAnterior_ = 0;
    // In these two modes a trip belongs to a user, whose code is written below. A session without
    // a user is therefore turned away before any value is set.
    const bool visibilidad = sesion_->ModoViajes == TModoSeguridadViajes::mvUsuario
        || sesion_->ModoViajes == TModoSeguridadViajes::mvDelegacion;
    if (visibilidad && sesion_->Usuario <= 0)
        throw EVelmora(QStringLiteral("El usuario no tiene permiso para crear nuevos transportes."));
    v.setValue(kEmpresa, sesion_->EmpresaCodigo());
    v.setValue(kAno, reloj::hoy().year());  // numbers the trip
    // Read after the year has numbered the trip. These are the reference values against which a
    // later change of the number is compared.
    AnoViajeOrig = int(v.asInt(kAno));
    CodigoViajeOrig = int(v.asInt(kCodigo));
    {
        // The defaults include trip options and special increment types whose hooks would start
        // recalculations and lookups on a half-filled trip.
        Bandera b(RecalculandoLinea);
        const QDate hoy = reloj::hoy();
        v.setValue(QStringLiteral("MODO"), e.UsuarioViajeModo);
        v.setValue(QStringLiteral("ISLSP"), 0);
        v.setValue(QStringLiteral("CUBACONTENEDOR"), QStringLiteral("CONTENEDOR"));
        v.setValue(QStringLiteral("ENGANCHE"), 0);
        v.setValue(QStringLiteral("TRANSPORTECEDIDO"), 0);
        v.setValue(QStringLiteral("INCREMENTO"), dinero(Currency()));
        v.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
        v.setValue(QStringLiteral("RE"), dinero(Currency()));
        // 0 is a valid default state; a negative setting means there is none and leaves the field
        // null.
        if (e.EmpresaViajeEstadoDefecto >= 0) v.setValue(QStringLiteral("ESTADO"), e.EmpresaViajeEstadoDefecto);
        v.setValue(QStringLiteral("CLAVE"), 0);
        v.setValue(QStringLiteral("IRPF"), dinero(e.EmpresaIRPF));
        v.setValue(QStringLiteral("INCREMENTOCOMBUSTIBLE"), dinero(e.EmpresaIncrementoCombustible));
        v.setValue(QStringLiteral("FECHAESTIMADACARGA"), QDateTime(hoy, QTime(0, 0)));
        v.setValue(QStringLiteral("ANADIRRIESGOACONDUCTOR"), e.EmpresaAnadirRiesgoAConductor);
        v.setValue(QStringLiteral("ANADIRRIESGOATRANSPORTISTA"), e.EmpresaAnadirRiesgoATransportista);
        v.setValue(QStringLiteral("ANADIRCOMBUSTIBLEACONDUCTOR"), e.EmpresaAnadirCombustibleAConductor);
        v.setValue(QStringLiteral("ANADIRCOMBUSTIBLEATRANSPORTISTA"), e.EmpresaAnadirCombustibleATransportista);
        v.setValue(QStringLiteral("USARDESCUENTOENCONDUCTOR"), e.EmpresaUSARDESCUENTOENCONDUCTOR);
        v.setValue(QStringLiteral("USARDESCUENTOENTRANSPORTISTA"), e.EmpresaUSARDESCUENTOENTRANSPORTISTA);
        if (!e.EmpresaOBSERVACIONESTRANSPORTISTA.isEmpty())
            v.setValue(QStringLiteral("OBSERVACIONESTRANSPORTISTA"), e.EmpresaOBSERVACIONESTRANSPORTISTA);
        if (!e.EmpresaViajePobCarga.isEmpty()) v.setValue(QStringLiteral("POBCARGA"), e.EmpresaViajePobCarga);
        if (!e.EmpresaViajePobDescarga.isEmpty()) v.setValue(QStringLiteral("POBDESCARGA"), e.EmpresaViajePobDescarga);
        v.setValue(QStringLiteral("SEGUROPORCENTAJE"), dinero(Currency()));
        v.setValue(QStringLiteral("TARIFACPORIGEN"), 0);
        if (e.EmpresaIncremento1 > 0) v.setValue(QStringLiteral("INCREMENTOESPECIAL1TIPO"), e.EmpresaIncremento1);
        if (e.EmpresaIncremento2 > 0) v.setValue(QStringLiteral("INCREMENTOESPECIAL2TIPO"), e.EmpresaIncremento2);
        v.setValue(QStringLiteral("SEGUROMINIMO"), dinero(Currency()));
        v.setValue(QStringLiteral("DOCUMENTACIONDEVUELTA"), 0);
        v.setValue(QStringLiteral("TRANSPORTISTASVARIOS"), 0);
        if (visibilidad) {
            v.setValue(QStringLiteral("USUARIO"), sesion_->Usuario);
            if (sesion_->Delegacion > 0) v.setValue(QStringLiteral("DELEGACION"), sesion_->Delegacion);
        }
        v.setValue(QStringLiteral("INTERCAMBIOPALETS"), 0);
        v.setValue(QStringLiteral("FECHA"), hoy);
        v.setValue(QStringLiteral("MERCANCIAADR"), 0);
    }
    // Written after the flag scope has ended, so hooks that test RecalculandoLinea treat the
    // default carrier like one entered by hand.
    if (e.EmpresaUsarTransportistaPorDefecto && e.EmpresaTransportistaPropietario != 0)
        v.setValue(QStringLiteral("CODTRANSPORTISTA"), e.EmpresaTransportistaPropietario);
    LeeDatosFiscalesCliente();
    // Must stay last: the defaults then form the starting point of the edit and do not count as
    // changes made by the user.
    tomaValoresEdicion();
}

void TDMViajes::tomaValoresEdicion()
{
    // While a trip is being renumbered the edit is still the same one, so the values it began
    // with, and any authorisation already given, must survive.
    if (ControlandoKeyViolation) return;
    valoresViajeAnteriores_ = viajes_.snapshot();
    // Customer and total at the start of the edit let riesgoViaje take this trip's earlier amount
    // out of the customer's live risk. An authorisation is valid for one edit, hence the reset
    // below.
    ClienteInicial = int(viajes_.asInt(QStringLiteral("CODCLIENTE")));
    TotalInicial = viajes_.asCurrency(QStringLiteral("TOTAL"));
    RiesgoAutorizado = false;
}

// The customer's risk with this trip (texto and bloquea filled; nothing when it is not watched
// or the trip's customer and total are those of when editing began).
void TDMViajes::riesgoViaje(QString& texto, bool& bloquea)
{
    const int cliente = int(viajes_.asInt(QStringLiteral("CODCLIENTE")));
    const Currency total = viajes_.asCurrency(QStringLiteral("TOTAL"));
    if (RiesgoAutorizado || (total == TotalInicial && cliente == ClienteInicial)) return;
    TDMPrincipal* dm = DMPrincipal();
    // Without the main module, without a customer, or for a customer whose risk is not watched,
    // the caller's text and blocking flag stay untouched.
    if (!dm || cliente == 0 || !dm->RiesgoInformar(cliente)) return;
    Currency concedido, vivo;
    QDate caducidad;
    const bool bloqueaCliente = dm->RiesgoCliente(cliente, concedido, vivo, caducidad);
    // The live risk already includes the trip as it was. With 1000 live and a trip going from 200
    // to 300, the result is 1000 + 300 - 200 = 1100. For a newly chosen customer nothing is taken
    // off, which gives 1300.
    const Currency vivoConViaje = vivo + total - (cliente == ClienteInicial ? TotalInicial : Currency());
    const QString saltos = QStringLiteral("\r\n\r\n");
    // Reaching the limit counts as exceeding it: 1100 granted against 1100 live gives the notice,
    // 1100.01 granted does not.
    if (!(concedido > vivoConViaje)) {
        texto = (QStringLiteral("Al aceptar este transporte el cliente excederá el riesgo concedido de ")
                 + FormateaImporte(concedido, FormatoFlotante::Numero, 2) + QStringLiteral(" con un vivo de ")
                 + FormateaImporte(vivoConViaje, FormatoFlotante::Numero, 2) + QLatin1Char('.') + saltos + texto).trimmed();
        bloquea = bloqueaCliente;
    }
    // The expiry date itself already counts as expired. This notice is put in front of the one
    // about the limit, so both can appear in one message.
    if (caducidad.isValid() && caducidad <= reloj::hoy()) {
        texto = (QStringLiteral("El riesgo del cliente tiene caducidad ") + caducidad.toString(QStringLiteral("dd/MM/yyyy"))
                 + QLatin1Char('.') + saltos + texto).trimmed();
        bloquea = bloqueaCliente;
    }
}

// Gives the highest number in use, not the next free one; callers add 1. If 2023 ended at 500 and
// 2024 has no trips, it returns 0 for 2024 when numbering restarts each year and 500 when it runs
// on.
int TDMViajes::UltimoCodigo(int ano, bool enCurso) const
{
    const bool reiniciar = Empresa().EmpresaViajeReiniciarNumeracion;
    const auto lee = [&](db::Transaction& t) {
        db::Query q(t, reiniciar ? QStringLiteral("SELECT MAX(CODIGO) FROM VIAJES WHERE EMPRESA = :E AND ANO = :A")
                                 : QStringLiteral("SELECT MAX(CODIGO) FROM VIAJES WHERE EMPRESA = :E"));
        q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo());
        if (reiniciar) q.bind(QStringLiteral("A"), ano);
        q.execute();
        // MAX over no rows still returns one row, holding null, which becomes 0 so that the first
        // trip is number 1.
        const int maximo = q.next() && !q.field(0).isNull() ? int(q.field(0).asInt()) : 0;
        q.close();
        return maximo;
    };
    if (enCurso) {
        // A save that does not end within the wait leaves the number read committed.
        try {
            // Used when a save has just met a taken number. This isolation waits for rows other
            // users have not yet committed, so the number read takes their trips into account.
            db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommittedLatest, true, true,
                                                                          kEsperaNumeracionSegundos});
            return lee(t);
        } catch (const db::Error& e) {
            // A wait that ran out falls through to the plain committed read below. Any other
            // database error goes to the caller.
            if (!e.isLockConflict()) throw;
        }
    }
    return lee(lectura());
}

// The number is a proposal and reserves nothing. Two users may be given the same one, and whoever
// saves second is renumbered by ControlaKeyViolation.
void TDMViajes::numera()
{
    if (viajes_.isNull(kAno)) return;
    // Tells compruebaCodigo that the number comes from the program, so it skips the checks meant
    // for a number typed by the user.
    Bandera b(numerando_);
    viajes_.setValue(kCodigo, UltimoCodigo(int(viajes_.asInt(kAno))) + 1);
}

void TDMViajes::compruebaCodigo(const QVariant& nuevo)
{
    if (viajes_.state() == db::RecordSet::State::Browse) return;
    if (!nuevo.isValid() || nuevo.isNull()) {
        MensajeAviso(QStringLiteral("El código de transporte no debe estar en blanco."), true);
        throw db::Refused();
    }
    // Placed after the blank test, so even a number set by the program may not be null, and before
    // the query, which a freshly computed number does not need.
    if (numerando_) return;
    const int codigo = nuevo.toInt();
    // Detail rows carry the trip's number in their own key, so it may not be changed under rows
    // still waiting to be saved. A CodigoViajeOrig of 0 means no number has been taken yet.
    // Renumbering is exempt because it rewrites the details itself.
    if (!ControlandoKeyViolation && codigo != CodigoViajeOrig && CodigoViajeOrig != 0) {
        for (db::RecordSet* r : {&lineas_, &paradas_, &incidencias_, &incidFacturas_, &gastos_, &remolqueCarga_})
            if (r->hasPendingChanges()) {
                MensajeAviso(QStringLiteral("No se puede modificar el código porque hay cambios pendientes de guardar."), true);
                throw db::Refused();
            }
    }
    db::Transaction* t = &lectura();
    // Reads through lectura() and not the trip's snapshot, which would not show numbers other
    // users have taken since the trip was opened.
    db::Query q(*t, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), viajes_.asInt(kEmpresa)).bind(QStringLiteral("A"), viajes_.asInt(kAno)).bind(QStringLiteral("C"), codigo);
    q.execute();
    const int cuenta = q.next() ? int(q.field(0).asInt()) : 0;
    q.close();
    const bool insertando = viajes_.state() == db::RecordSet::State::Insert
        && viajes_.rowStatus(viajes_.currentRow()) == db::RecordSet::RowStatus::Inserted;
    // Typing a saved trip's own number back, say 15 to 16 and then 15 again, finds one row, which
    // is the trip itself, and is accepted. A new trip has no stored row, so any match belongs to
    // another trip.
    const bool elMismo = !insertando && cuenta == 1 && codigo == int(viajes_.oldValue(kCodigo).toInt())
        && viajes_.asInt(kAno) == viajes_.oldValue(kAno).toInt();
    if (cuenta == 0 || elMismo) return;
    MensajeAviso(QStringLiteral("El código de transporte indicado ya está siendo utilizado."), true);
    throw db::Refused();
}

// Loads the trip for viewing, and EditaViaje is the separate step that starts the edit. Unsaved
// changes of the trip open before are lost without a question, so the caller must ask first. When
// the trip does not exist the sets stay open but empty and the result is false.
bool TDMViajes::AbreViaje(int ano, int codigo)
{
    for (db::RecordSet* r : conjuntosViaje()) r->cancelUpdates();
    if (transaccion_->isActive()) transaccion_->rollback();
    viajes_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    viajes_.setParam(QStringLiteral("ANYO"), ano);
    viajes_.setParam(QStringLiteral("COD"), codigo);
    viajes_.open(*transaccion_);
    for (db::RecordSet* r : {&lineas_, &paradas_, &incidencias_, &gastos_, &remolqueCarga_}) r->open(*transaccion_);
    incidFacturas_.open(*transaccion_);
    if (acceptanceTow_.isOpen()) AbreAcceptanceTow();
    AnoViajeOrig = ano;
    CodigoViajeOrig = codigo;
    return !viajes_.isEmpty();
}

// Runs in the trip's own transaction, so it counts the same rows the record sets were loaded from.
// Table and column names go into the SQL text and must be literals, as in EditaViaje; the key
// values are bound. Line numbers 1, 2 and 5 give 5.
int TDMViajes::maximoHijo(const QString& tabla, const QString& anoCampo, const QString& codigoCampo) const
{
    db::Query q(*transaccion_, QStringLiteral("SELECT MAX(NUMEROLINEA) FROM %1 WHERE EMPRESA = :E AND %2 = :A AND %3 = :C")
                                   .arg(tabla, anoCampo, codigoCampo));
    q.bind(QStringLiteral("E"), viajes_.asInt(kEmpresa)).bind(QStringLiteral("A"), viajes_.asInt(kAno))
        .bind(QStringLiteral("C"), viajes_.asInt(kCodigo));
    q.execute();
    const int m = q.next() && !q.field(0).isNull() ? int(q.field(0).asInt()) : 0;
    q.close();
    return m;
}

void TDMViajes::EditaViaje()
{
    if (viajes_.isEmpty()) return;
    // The counters continue from the highest stored number and not from the count of rows, since
    // deleted rows leave gaps and a count could repeat a number in use.
    UltimaLineaViaje = maximoHijo(QStringLiteral("VIAJESLINEAS"), kAno, QStringLiteral("CODVIAJE"));
    UltimaParadaViaje = maximoHijo(QStringLiteral("VIAJESPARADAS"), QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO"));
    UltimaIncidenciaViaje = maximoHijo(QStringLiteral("VIAJESINCIDENCIAS"), QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO"));
    UltimoGastoViaje = maximoHijo(QStringLiteral("VIAJESGASTOS"), QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO"));
    AnoViajeOrig = int(viajes_.asInt(kAno));
    CodigoViajeOrig = int(viajes_.asInt(kCodigo));
    LeeDatosFiscalesCliente();
    // The customer and carrier at the start of the edit are kept so that a later change can be
    // compared with them.
    clienteAnterior_ = int(viajes_.asInt(QStringLiteral("CODCLIENTE")));
    transportistaAnterior_ = int(viajes_.asInt(QStringLiteral("CODTRANSPORTISTA")));
    viajes_.edit();
    // Taken once the row is in edit and before the user can alter it, so later comparisons show
    // just the changes of this edit.
    tomaValoresEdicion();
    CalculaPermisosFacturado();
}

void TDMViajes::CancelaViaje()
{
    // Two steps: a row still being typed is abandoned first, then the posted but unsaved changes
    // are undone, details before masters. EliminaViaje also relies on this to bring the rows back
    // after a failure.
    for (db::RecordSet* r : conjuntosViaje())
        if (r->isOpen() && r->state() != db::RecordSet::State::Browse) r->cancel();
    const QList<db::RecordSet*> conjuntos = conjuntosViaje();
    for (auto it = conjuntos.rbegin(); it != conjuntos.rend(); ++it) (*it)->cancelUpdates();
    if (acceptanceTow_.isOpen()) {
        if (acceptanceTow_.state() != db::RecordSet::State::Browse) acceptanceTow_.cancel();
        acceptanceTow_.cancelUpdates();
    }
    if (transaccion_->isActive()) transaccion_->rollback();
    CambioCodigoManual = false;
}

// Adds a trailer to the trip from the list of available ones. The result is false, with nothing
// changed, if either set is closed, the vehicle is not in the list or it is already loaded.
bool TDMViajes::CargaRemolque(int codVehiculo)
{
    if (!remolqueCargaGrid_.isOpen() || !remolqueCarga_.isOpen()) return false;
    // The list may have been read in part, and a trailer further down would not be found without
    // reading it to the end.
    remolqueCargaGrid_.fetchAll();
    const int codigo = remolqueCargaGrid_.fieldIndex(QStringLiteral("CODVEHICULO"));
    int fila = -1;
    for (int i = 0; i < remolqueCargaGrid_.rowCount() && fila < 0; ++i)
        if (remolqueCargaGrid_.valueAt(i, codigo).toInt() == codVehiculo) fila = i;
    if (fila < 0) return false;
    // The vehicle is part of the table's key, so a second row for it would make the whole save
    // fail.
    for (int i = 0; i < remolqueCarga_.rowCount(); ++i)
        if (remolqueCarga_.valueAt(i, remolqueCarga_.fieldIndex(QStringLiteral("CODVEHICULO"))).toInt() == codVehiculo) return false;
    remolqueCarga_.append();
    remolqueCarga_.setValue(QStringLiteral("CODVEHICULO"), codVehiculo);
    remolqueCarga_.setValue(QStringLiteral("MATRICULA"),
                            remolqueCargaGrid_.valueAt(fila, remolqueCargaGrid_.fieldIndex(QStringLiteral("MATRICULA"))));
    remolqueCarga_.setValue(QStringLiteral("IDVEHICULO"),
                            remolqueCargaGrid_.valueAt(fila, remolqueCargaGrid_.fieldIndex(QStringLiteral("IDVEHICULO"))));
    remolqueCarga_.post();
    return true;
}

void TDMViajes::DescargaRemolque()
{
    if (remolqueCarga_.isOpen() && !remolqueCarga_.isEmpty()) remolqueCarga_.remove();
}

// The line's number, order and tax defaults come from the onNewRecord hook set in configuraHijos.
void TDMViajes::NuevaLinea()
{
    lineas_.append();
}

void TDMViajes::NuevaParada()
{
    paradas_.append();
}

void TDMViajes::NuevaIncidencia()
{
    incidencias_.append();
}

void TDMViajes::NuevoGasto()
{
    gastos_.append();
}

void TDMViajes::EliminaLinea()
{
    if (lineas_.isEmpty()) return;
    lineas_.remove();
    // The recalculation normally follows a post, and a removal posts nothing, so the totals are
    // brought up to date here.
    RecalculaViaje();
}

bool TDMViajes::HayGrupaje() const
{
    const int campo = lineas_.fieldIndex(QStringLiteral("GRUPAJECODIGO"));
    // Before the lines are opened the column may not be known, which counts as no groupage. The
    // walk reads by row index and leaves the current line alone.
    if (campo < 0) return false;
    for (int i = 0; i < lineas_.rowCount(); ++i) {
        const QVariant g = lineas_.valueAt(i, campo);
        if (g.isValid() && !g.isNull()) return true;
    }
    return false;
}

void TDMViajes::antesDePostViaje()
{
    // These flags mark posts made by the program, such as a renumbering or a copy. The checks
    // would ask the user again, or refuse a trip that has already been accepted.
    if (EnCreacionRegistro || CambioCodigoManual || CambiandoAnoViaje || ControlandoKeyViolation || RecalculandoTodos
        || CopiandoViaje)
        return;
    const TAjustesEmpresa& e = Empresa();
    if (e.EmpresaViajeDelegacionObligatoria && viajes_.asInt(QStringLiteral("DELEGACION")) == 0) {
        MensajeAviso(QStringLiteral("No se puede aceptar un transporte sin delegación especificada."), true);
        throw db::Refused();
    }
    if (e.EmpresaViajeClienteObligatorio && viajes_.asInt(QStringLiteral("CODCLIENTE")) == 0) {
        MensajeAviso(QStringLiteral("No se puede aceptar un transporte sin cliente especificado."), true);
        throw db::Refused();
    }
    QString texto;
    bool bloquea = false;
    riesgoViaje(texto, bloquea);
    // Just one reminder is shown, for the first thing absent in the order carrier, vehicle,
    // trailer. A trip with several carriers gets none, as the header fields do not describe it.
    if (viajes_.asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 0) {
        QString aviso;
        if (e.EmpresaViajeAvisarSinTransportista && viajes_.asInt(QStringLiteral("CODTRANSPORTISTA")) == 0)
            aviso = QStringLiteral("Recuerde que no ha asignado transportista al viaje.");
        else if (e.EmpresaViajeAvisarSinVehiculo && vacio(viajes_, QStringLiteral("VEHICULOMATRICULA"))
                 && viajes_.asInt(QStringLiteral("VEHICULOADMISIONCODIGO")) == 0)
            aviso = QStringLiteral("Recuerde que no ha asignado vehículo al viaje.");
        else if (e.EmpresaViajeAvisarSinRemolque && vacio(viajes_, QStringLiteral("REMOLQUEMATRICULA"))
                 && viajes_.asInt(QStringLiteral("REMOLQUE")) == 0)
            aviso = QStringLiteral("Recuerde que no ha asignado remolque al viaje.");
        if (!aviso.isEmpty()) texto = aviso + QStringLiteral("\r\n\r\n") + texto;
    }
    if (!texto.isEmpty()) {
        // Beyond a blocking risk, a supervisor may authorise the trip when users are managed.
        const bool casilla = bloquea && sesion_->ModoSeguridad != TModoSeguridad::msAbierto;
        const bool marcada = MensajeConCasilla(1, texto, QString(), casilla ? QStringLiteral("Autorizar") : QString());
        // A reminder or a risk that does not block lets the trip through once the message is
        // closed. A blocking one refuses it unless the box is ticked and the authorisation
        // succeeds.
        bool permitido = !bloquea;
        if (casilla && marcada) {
            const std::optional<bool> autorizado = DMPrincipal() ? DMPrincipal()->AutorizaRiesgo() : std::nullopt;
            // No answer, or no main module to ask, counts as not authorised.
            permitido = autorizado.value_or(false);
            // Remembered for the rest of this edit: riesgoViaje then returns at once if the trip
            // is posted again.
            RiesgoAutorizado = permitido;
        }
        if (!permitido) throw db::Refused();
    }
    // A new state may ask for notices to the customer or the carrier.
    if (viajes_.changedFields(valoresViajeAnteriores_).contains(QStringLiteral("ESTADO")) && !viajes_.isNull(QStringLiteral("ESTADO"))) {
        // The notice settings of the state are read as now committed, not as they were when the
        // trip's snapshot began.
        db::Transaction* t = &lectura();
        db::Query q(*t, QStringLiteral("SELECT INFORMECLIENTE, INFORMETRANSPORTISTA FROM TRANSPESTADO WHERE CODIGO = :C"));
        q.bind(QStringLiteral("C"), viajes_.asInt(QStringLiteral("ESTADO")));
        q.execute();
        if (q.next()) {
            // The marks are raised and never lowered here, so one set by hand stays. As this runs
            // before the post, they are stored together with the new state.
            Bandera b(RecalculandoLinea);
            if (!q.field(0).isNull() && q.field(0).asInt() == 1 && viajes_.asInt(QStringLiteral("INFORMARCAMBIOSCLIENTE")) == 0)
                viajes_.setValue(QStringLiteral("INFORMARCAMBIOSCLIENTE"), 1);
            if (!q.field(1).isNull() && q.field(1).asInt() == 1 && viajes_.asInt(QStringLiteral("INFORMARCAMBIOSTRANSPORTISTA")) == 0)
                viajes_.setValue(QStringLiteral("INFORMARCAMBIOSTRANSPORTISTA"), 1);
        }
        q.close();
        }
}

// Leaves the rollback to its callers. If anything throws, the cached changes remain in the record
// sets, and Guarda either retries them under a new number or passes the error on.
void TDMViajes::GuardarViaje()
{
    if (!transaccion_->isActive()) transaccion_->start();
    // The trip is posted first because its before-post checks can refuse it, and that must happen
    // before a single change is written.
    if (viajes_.state() != db::RecordSet::State::Browse) viajes_.post();
    const QList<db::RecordSet*> conjuntos = conjuntosViaje();
    for (db::RecordSet* r : conjuntos)
        if (r->isOpen() && r->state() != db::RecordSet::State::Browse) r->post();
    // Details before masters for deletes; masters before details for the rest.
    for (auto it = conjuntos.rbegin(); it != conjuntos.rend(); ++it) (*it)->applyDeletes(*transaccion_);
    for (db::RecordSet* r : conjuntos) r->applyChanges(*transaccion_);
    // Runs after the trip has been applied and before the commit, so tows and trip are stored
    // together or not at all.
    guardaAcceptanceTow();
    transaccion_->commit();
    // The cached changes are forgotten only once the commit has succeeded. Doing this earlier
    // would leave nothing to retry after a duplicate key.
    for (db::RecordSet* r : conjuntos) r->commitUpdates();
    if (acceptanceTow_.isOpen()) acceptanceTow_.commitUpdates();
    CambioCodigoManual = false;
    // Sent after the commit, so a listener that reads the trip in another transaction finds it.
    // After a deletion the set is empty and no signal goes out.
    if (!viajes_.isEmpty()) emit ViajeGuardado(int(viajes_.asInt(kAno)), int(viajes_.asInt(kCodigo)));
}

void TDMViajes::guardaAcceptanceTow()
{
    if (!acceptanceTow_.isOpen() || viajes_.isEmpty()) return;
    if (acceptanceTow_.state() != db::RecordSet::State::Browse) acceptanceTow_.post();
    // New rows go under the trip's key as saved (it may have been renumbered meanwhile).
    {
        // The hooks are off because this is a correction of keys, not a user's edit.
        db::RecordSet::HooksOff sinReglas(acceptanceTow_);
        MantieneFila f(acceptanceTow_);
        for (int i = 0; i < acceptanceTow_.rowCount(); ++i) {
            // Rows already stored may belong to other trips of the company, so just the newly
            // added ones are given this trip's key.
            if (acceptanceTow_.rowStatus(i) != db::RecordSet::RowStatus::Inserted) continue;
            acceptanceTow_.moveTo(i);
            if (acceptanceTow_.value(kAno) == viajes_.value(kAno) && acceptanceTow_.value(kCodigo) == viajes_.value(kCodigo)) continue;
            acceptanceTow_.edit();
            acceptanceTow_.setValue(kAno, viajes_.value(kAno));
            acceptanceTow_.setValue(kCodigo, viajes_.value(kCodigo));
            acceptanceTow_.post();
        }
    }
    acceptanceTow_.applyDeletes(*transaccion_);
    acceptanceTow_.applyChanges(*transaccion_);
}

// With the links active, a change of the trip's number would make the details follow it to a key
// with no stored rows. They are off while a trip is renumbered or deleted and must be on again
// afterwards.
void TDMViajes::enlacesMaestro(bool activos)
{
    for (db::RecordSet* r : {&lineas_, &paradas_, &incidencias_, &gastos_, &incidFacturas_, &remolqueCarga_}) r->setMasterLinkActive(activos);
}

// Rewrites the trip number in the detail rows held in memory, which would otherwise be saved under
// the number that was taken. Expects the master links to be off. Company and year do not change
// here.
void TDMViajes::renumeraHijos(int codigo)
{
    auto renumera = [codigo](db::RecordSet& r, const QString& campo) {
        if (!r.isOpen()) return;
        // Without this, posting each line would recalculate the trip and could ask the user
        // questions in the middle of a save.
        db::RecordSet::HooksOff sinReglas(r);
        MantieneFila f(r);
        for (int i = 0; i < r.rowCount(); ++i) {
            r.moveTo(i);
            r.edit();
            r.setValue(campo, codigo);
            r.post();
        }
    };
    renumera(lineas_, QStringLiteral("CODVIAJE"));
    renumera(paradas_, QStringLiteral("VIAJECODIGO"));
    renumera(incidencias_, QStringLiteral("VIAJECODIGO"));
    renumera(incidFacturas_, QStringLiteral("VIAJECODIGO"));
    renumera(gastos_, QStringLiteral("VIAJECODIGO"));
    // Loaded trailers follow the trip's new number too.
    renumera(remolqueCarga_, kCodigo);
}

// Called by Guarda after a save failed with a duplicate key. If another user saved 101 first, the
// first try reads 101 as the highest, moves this trip and its details to 102 and saves again. The
// cached changes must still be in place.
bool TDMViajes::ControlaKeyViolation()
{
    // While set, the checks of antesDePostViaje are skipped, pending details do not block the new
    // number, and the values from the start of the edit are kept.
    Bandera b(ControlandoKeyViolation);
    bool terminado = false;
    enlacesMaestro(false);
    // Its destructor switches the links back on however the function is left, also when an
    // exception passes through.
    struct Restaura {
        TDMViajes* m;
        ~Restaura() { m->enlacesMaestro(true); }
    } restaura{this};
    for (int intento = 1; intento <= kRenumeraciones && !terminado; ++intento) {
        // Each try starts from a clean transaction: this undoes what the failed one wrote and
        // drops its old snapshot.
        if (transaccion_->isActive()) transaccion_->rollback();
        const int codigo = UltimoCodigo(int(viajes_.asInt(kAno)), true) + 1;
        // The failed save had already posted the trip, so it must go back into edit before its
        // number can change.
        if (viajes_.state() == db::RecordSet::State::Browse) viajes_.edit();
        {
            Bandera n(numerando_);
            viajes_.setValue(kCodigo, codigo);
        }
        renumeraHijos(codigo);
        try {
            GuardarViaje();
            terminado = true;
            MensajeAviso(QStringLiteral("Otro usuario ha creado un viaje con el mismo código. Su código ha sido cambiado."), true);
        } catch (const db::Error& e) {
            // Another duplicate key means the new number was taken too, and the loop goes on. Any
            // other database error is shown and ends the attempt.
            if (!db::isDuplicateKey(e)) {
                if (transaccion_->isActive()) transaccion_->rollback();
                MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
                return false;
            }
        }
    }
    if (!terminado) {
        if (transaccion_->isActive()) transaccion_->rollback();
        MensajeError(QStringLiteral("En estos momentos existe algún problema que impide guardar viajes."), true);
    }
    return terminado;
}

// The entry point for saving with recovery. Other database errors are passed on after the
// rollback. When renumbering does not succeed either, the throw passes on the first duplicate key
// error, although ControlaKeyViolation has already shown its own message.
void TDMViajes::Guarda()
{
    try {
        GuardarViaje();
    } catch (const db::Error& e) {
        if (transaccion_->isActive()) transaccion_->rollback();
        if (!db::isDuplicateKey(e)) throw;
        if (!ControlaKeyViolation()) throw;
    }
}

bool TDMViajes::EliminaViaje()
{
    if (viajes_.isEmpty()) return false;
    // Answers false for an invoiced trip before anything is touched, so the caller can tell a
    // refusal from a database failure, which arrives as an exception.
    if (!vacio(viajes_, QStringLiteral("FACTURAS")) || !vacio(viajes_, QStringLiteral("FACTURASRECIBIDAS"))) return false;
    // The children go with the trip, in the same transaction.
    enlacesMaestro(false);
    try {
        for (db::RecordSet* r : {&remolqueCarga_, &incidFacturas_, &gastos_, &incidencias_, &paradas_, &lineas_}) {
            if (!r->isOpen()) continue;
            // With the hooks on, each removed line would recalculate a trip that is about to
            // disappear. The removals stay cached until GuardarViaje applies them.
            db::RecordSet::HooksOff sinReglas(*r);
            while (!r->isEmpty()) r->remove();
        }
        // Its Valencia queue rows lose the link in the same transaction.
        TValenciaportViaje mensajes(*transaccion_, sesion_->EmpresaCodigo());
        // The key is copied now because it is no longer available once the trip row has been
        // removed below, and the later steps use these copies.
        mensajes.AnoViaje = int(viajes_.asInt(QStringLiteral("ANO")));
        mensajes.CodigoViaje = int(viajes_.asInt(QStringLiteral("CODIGO")));
        mensajes.EliminaViaje();
        // And its received Portic messages go back to pending without a trip.
        if (desenlacePortic())
            desenlacePortic()(*transaccion_, sesion_->EmpresaCodigo(), mensajes.AnoViaje, mensajes.CodigoViaje);
        // Its acceptance tows go too: a trip later given the same number must not inherit them.
        if (acceptanceTow_.isOpen()) {
            // Pending tow changes are given up, also those for other trips, because the table is
            // cleaned directly by SQL and the set is read again at the end.
            if (acceptanceTow_.state() != db::RecordSet::State::Browse) acceptanceTow_.cancel();
            acceptanceTow_.cancelUpdates();
        }
        if (!transaccion_->isActive()) transaccion_->start();
        db::Query tows(*transaccion_, QStringLiteral("DELETE FROM ACCEPTANCETOW WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
        tows.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), mensajes.AnoViaje)
            .bind(QStringLiteral("C"), mensajes.CodigoViaje).execute();
        viajes_.remove();
        // Applies the cached removals, details first, and commits them together with the message
        // and tow changes made above in the same transaction.
        GuardarViaje();
    } catch (...) {
        // The cancel comes before the links are switched on, so the restored details meet a trip
        // that has its key back. The exception still reaches the caller.
        CancelaViaje();
        enlacesMaestro(true);
        throw;
    }
    enlacesMaestro(true);
    if (acceptanceTow_.isOpen()) AbreAcceptanceTow();
    return true;
}

// Reads the tows again in the trip's transaction, starting it if needed. Unsaved tow changes are
// dropped, so it is no plain refresh while a trip is being edited.
void TDMViajes::AbreAcceptanceTow()
{
    if (acceptanceTow_.isOpen()) acceptanceTow_.cancelUpdates();
    if (!transaccion_->isActive()) transaccion_->start();
    acceptanceTow_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    acceptanceTow_.open(*transaccion_);
}

// Marks the lines as invoiced without a real invoice. Zeros are not null, so the FACTURA text
// becomes "0/0/0" and the line counts as invoiced. The update goes straight to the table and is
// not committed here, so several trips can be marked before TerminaMarcarViajeComoFacturado ends
// them together.
void TDMViajes::MarcarViajeComoFacturado(int empresa, int ano, int numero)
{
    db::Query q(*transaccion_, QStringLiteral("UPDATE VIAJESLINEAS SET FACTURAANO = 0, FACTURASERIE = '0', FACTURANUMERO = 0 "
                                              "WHERE EMPRESA = :E AND ANO = :A AND CODVIAJE = :C"));
    q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), numero).execute();
}

void TDMViajes::TerminaMarcarViajeComoFacturado()
{
    if (transaccion_->isActive()) transaccion_->commit();
}

void TDMViajes::MarcarViajeConFacturaRecibida(int empresa, int ano, int numero)
{
    db::Query l(*transaccion_, QStringLiteral("UPDATE VIAJESLINEAS SET FACRECANO = 0, FACRECSERIE = '0', FACRECNUMERO = 0 "
                                              "WHERE EMPRESA = :E AND ANO = :A AND CODVIAJE = :C"));
    l.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), numero).execute();
    // The header is stamped too. FACTURASRECIBIDAS is then no longer empty, so the trip cannot be
    // deleted and CalculaPermisosFacturado treats its carrier side as invoiced.
    db::Query v(*transaccion_, QStringLiteral("UPDATE VIAJES SET FACTURASRECIBIDAS = '0/0/0', FACTURAAJENAANO = 0, "
                                              "FACTURAAJENASERIE = '0', FACTURAAJENANUMERO = 0 "
                                              "WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
    v.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), numero).execute();
}

void TDMViajes::TerminaMarcarViajeConFacturaRecibida()
{
    // Makes the marks of one or more calls permanent in one commit; until then a rollback would
    // undo them all.
    if (transaccion_->isActive()) transaccion_->commit();
}

// Several modes share a heading: 1 and 2 give "Contenedores", while 3, 4, 5 and 7 give "General".
// A mode outside 1 to 8 keeps the text passed in.
QString TDMViajes::NombreGrupoModo(int modo, const QString& texto)
{
    switch (modo) {
    case 1:
    case 2: return QStringLiteral("Contenedores");
    case 3:
    case 4:
    case 5:
    case 7: return QStringLiteral("General");
    case 6: return QStringLiteral("Origen-Destino");
    case 8: return QStringLiteral("Grupaje");
    default: return texto;
    }
}

// ---------------------------------------------------------------- totals

void TDMViajes::LeeDatosFiscalesCliente()
{
    // Starts from the company's tax and zero for the rest, so a trip without a customer, or with
    // one not found, never keeps the values of the customer before. The results go to members that
    // new lines, the customer hook and the margin use later.
    const TAjustesEmpresa& e = Empresa();
    IVAClienteActual = e.TipoIVA;
    TipoImpuestoClienteActual = e.TipoImpuesto;
    REClienteActual = TipoIncrementoActual = DescuentoClienteActual = RappelClienteActual = Currency();
    if (!viajes_.isOpen() || viajes_.isEmpty() || viajes_.isNull(QStringLiteral("CODCLIENTE"))) return;
    db::Transaction* t = &lectura();
    db::Query q(*t, QStringLiteral("SELECT TIPOIVA, TIPORE, TIPOINCREMENTO, DESCUENTO, TIPOIMPUESTO, DESCUENTORAPPEL "
                                   "FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"));
    // Companies may share another company's customer file; a company code above 0 says whose.
    // Looking under the trip's own company would then find nobody.
    q.bind(QStringLiteral("E"), sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo())
        .bind(QStringLiteral("C"), viajes_.asInt(QStringLiteral("CODCLIENTE")));
    q.execute();
    if (q.next()) {
        auto valor = [&q](int i) { return q.field(i).isNull() ? Currency() : ComoImporte(q.field(i).asVariant()); };
        // A null here keeps the company's rate, while a null in the surcharge, increment, discount
        // or rappel becomes zero. A customer with a rate of 0 is therefore different from one with
        // none.
        if (!q.field(0).isNull()) IVAClienteActual = valor(0);
        if (!q.field(4).isNull()) TipoImpuestoClienteActual = int(q.field(4).asInt());
        REClienteActual = valor(1);
        TipoIncrementoActual = valor(2);
        DescuentoClienteActual = valor(3);
        RappelClienteActual = valor(5);
    }
    q.close();
}

void TDMViajes::RecalculaTotalLinea()
{
    // Does nothing unless the line is being edited. It also keeps out its own writes, which would
    // fire the column hooks again, and the defaults of a line still being created.
    if (CalculandoTotalLinea || CreandoLinea || lineas_.state() == db::RecordSet::State::Browse) return;
    Bandera b(CalculandoTotalLinea);
    const TAjustesTotales a = TAjustesTotales::DeEmpresa(Empresa());
    // The customer side and the carrier side are worked out separately, so a line whose customer
    // invoice is locked can still have its carrier amounts changed, and the reverse.
    if (PermitirFac) CalculaImportesLinea(lineas_, viajes_, a, true, false);
    if (PermitirFacRec) {
        // The carrier and driver prices are settled before the amounts, which take those prices as
        // input.
        CalculaPrecioTransportista();
        CalculaPrecioConductor();
        CalculaImportesLinea(lineas_, viajes_, a, false, true);
    }
}

// Returns while RecalculandoLinea is set, so callers must let their flag go first. It puts the
// trip into edit if needed, which means that calling it on a trip being viewed starts an edit.
void TDMViajes::RecalculaTotalViaje()
{
    if (RecalculandoLinea || !viajes_.isOpen() || viajes_.isEmpty()) return;
    Bandera b(RecalculandoLinea);
    if (viajes_.state() == db::RecordSet::State::Browse) viajes_.edit();
    CalculaTotalesViaje(viajes_, lineas_, &incidencias_, &gastos_, TAjustesTotales::DeEmpresa(Empresa()));
}

void TDMViajes::RecalculaViaje()
{
    // Held during a walk over the lines; whoever started the walk recalculates once at the end.
    if (ActualizandoLineas) return;
    RecalculaTotalViaje();
    RecalculaHorasConductor();
    RecalculaPesoViaje();
    // The header's places follow the lines (the line rules listen).
    emit TReglasViaje::De(*this).ViajeRecalculado();
}

// The flag is released first, since RecalculaViaje would return at once with it set. It goes to
// false whatever it was before, so these update blocks cannot be nested: an inner end would
// release the outer one.
void TDMViajes::EndUpdateLineas()
{
    ActualizandoLineas = false;
    RecalculaViaje();
}

void TDMViajes::RecalculaTotalLineas()
{
    if (RecalculandoLinea) return;
    MantieneFila f(lineas_);
    // Keeps each post from recalculating the trip. This function leaves the trip totals as they
    // are, so the caller runs RecalculaTotalViaje afterwards.
    Bandera b(ActualizandoLineas);
    for (int i = 0; i < lineas_.rowCount(); ++i) {
        lineas_.moveTo(i);
        // RecalculaTotalLinea ignores a line that is not in edit, so leaving this out would turn
        // the walk into nothing.
        lineas_.edit();
        RecalculaTotalLinea();
        lineas_.post();
    }
}

void TDMViajes::RecalculaPesoViaje()
{
    const TAjustesEmpresa& e = Empresa();
    const int modo = e.EmpresaRecalculaPesoModo;
    // Modes 0, 1 and 2 go on; any other value leaves the weight alone.
    if (modo == 3 || modo < 0 || modo > 2 || viajes_.isEmpty()) return;
    Currency suma;
    bool alguna = false;
    const int unidades = lineas_.fieldIndex(QStringLiteral("TIPOUNIDADES"));
    const int cantidad = lineas_.fieldIndex(QStringLiteral("KILOMETROS"));
    for (int i = 0; i < lineas_.rowCount(); ++i)
        if (lineas_.valueAt(i, unidades).toString() == e.EmpresaUnidadPeso && !e.EmpresaUnidadPeso.isEmpty()) {
            // With KG as the weight unit, lines of 500 KG, 300 KG and 20 H add up to 800. An empty
            // unit setting matches no line.
            suma += ComoImporte(lineas_.valueAt(i, cantidad));
            alguna = true;
        }
    // In modes 0 and 1, a weight typed by hand is kept as long as no line is in the weight unit.
    // Mode 2 replaces it in any case.
    if (modo == 2 || alguna) {
        Bandera b(RecalculandoLinea);
        if (viajes_.state() == db::RecordSet::State::Browse) viajes_.edit();
        // Mode 2 always writes the sum: 0, never null, without lines in the weight unit.
        if (modo == 2 || !viajes_.asCurrency(QStringLiteral("MERCANCIAPESO")).isZero() || !suma.isZero()
            || !viajes_.isNull(QStringLiteral("MERCANCIAPESO")))
            viajes_.setValue(QStringLiteral("MERCANCIAPESO"), dinero(suma));
    }
}

void TDMViajes::RecalculaHorasConductor()
{
    if (Empresa().EmpresaCalcularHorasConductor != 1 || viajes_.isEmpty()) return;
    Currency horas;
    const int unidades = lineas_.fieldIndex(QStringLiteral("TIPOUNIDADES"));
    const int cantidad = lineas_.fieldIndex(QStringLiteral("KILOMETROS"));
    // Lines measured in "H" count as driver hours, with the quantity taken from KILOMETROS.
    for (int i = 0; i < lineas_.rowCount(); ++i)
        if (lineas_.valueAt(i, unidades).toString() == QLatin1String("H")) horas += ComoImporte(lineas_.valueAt(i, cantidad));
    const Currency actuales = viajes_.asCurrency(QStringLiteral("HORASCONDUCTOR"));
    if (horas == actuales) return;
    // Hours not yet filled in are written without asking. If the trip says 8 and the lines add up
    // to 6, the user decides, and a no leaves the 8.
    if (actuales <= Currency() || MensajePregunta(QStringLiteral("¿Desea recalcular el total de horas del conductor?"), 1)) {
        Bandera b(RecalculandoLinea);
        if (viajes_.state() == db::RecordSet::State::Browse) viajes_.edit();
        viajes_.setValue(QStringLiteral("HORASCONDUCTOR"), dinero(horas));
    }
}

// Decides which halves of the current line RecalculaTotalLinea may change. It depends on the
// current row, so it has to run again whenever another line becomes current.
void TDMViajes::CalculaPermisosFacturado()
{
    const TAjustesEmpresa& e = Empresa();
    // Setting 2 lets everyone change invoiced amounts. Otherwise it takes a named permission,
    // which counts only when users are managed and the setting names one.
    const bool precios = e.EmpresaViajePermitirCambioFacturado == 2
        || (sesion_->ModoSeguridad != TModoSeguridad::msAbierto && !e.EmpresaViajePermisoModificarPrecios.isEmpty()
            && sesion_->Puede(e.EmpresaViajePermisoModificarPrecios));
    auto permiso = [&](const QString& facturasViaje, const QString& facturaLinea) {
        if (!viajes_.isOpen() || viajes_.isEmpty() || vacio(viajes_, facturasViaje)) return true;
        const bool lineaLibre = !lineas_.isOpen() || lineas_.isEmpty() || vacio(lineas_, facturaLinea);
        if (e.EmpresaViajePermitirCambioFacturado == 1 && lineaLibre) return true;
        return precios;
    };
    PermitirFac = permiso(QStringLiteral("FACTURAS"), QStringLiteral("FACTURA"));
    PermitirFacRec = permiso(QStringLiteral("FACTURASRECIBIDAS"), QStringLiteral("FACTURARECIBIDA"));
}

// The percentage comes first and the minimum second. Both are zero without a customer, with one
// not found, or where the column is null, so the caller can write them to the trip as they are.
std::pair<Currency, Currency> TDMViajes::SeguroCliente(int cliente) const
{
    std::pair<Currency, Currency> r;
    if (cliente <= 0) return r;
    const int clientesEmpresa = sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    db::Query q(lectura(), QStringLiteral("SELECT SEGUROPORCENTAJE, SEGUROMINIMO FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), clientesEmpresa).bind(QStringLiteral("C"), cliente).execute();
    if (q.next()) {
        if (!q.field(0).isNull()) r.first = q.field(0).asCurrency();
        if (!q.field(1).isNull()) r.second = q.field(1).asCurrency();
    }
    q.close();
    return r;
}

TMargenViaje TDMViajes::MargenViaje() const
{
    TDatosMargen d;
    // Without an open trip the amounts keep their starting values, so the calculated fields can be
    // asked for at any time.
    if (viajes_.isOpen() && !viajes_.isEmpty()) {
        d.baseImponible = viajes_.asCurrency(QStringLiteral("BASEIMPONIBLE"));
        d.comisionTransportista = viajes_.asCurrency(QStringLiteral("COMISIONTRANSPORTISTA"));
        d.comisionConductor = viajes_.asCurrency(QStringLiteral("COMISIONCONDUCTOR"));
        d.importeGastos = viajes_.asCurrency(QStringLiteral("IMPORTEGASTOS"));
        d.importeIncidencias = viajes_.asCurrency(QStringLiteral("IMPORTEINCIDENCIAS"));
        d.importeIncidenciasTransportista = viajes_.asCurrency(QStringLiteral("IMPORTEINCIDENCIASTRANSPORTISTA"));
        d.usuarioCompartido = !viajes_.isNull(QStringLiteral("USUARIOCOMPARTIDO"));
    }
    // The rappel is not stored in the trip. It comes from the customer data last read by
    // LeeDatosFiscalesCliente.
    d.descuentoRappel = RappelClienteActual;
    return CalculaMargen(d, Empresa().EmpresaCalculoMargen, modoComision_,
                         Empresa().EmpresaViajeComisionPorcentaje, &comision_);
}

bool TDMViajes::CargaLibreriaComision()
{
    const QString ruta = Empresa().EmpresaViajeComisionDLL;
    QString detalle;
    switch (comision_.CargaLibreria(ruta, &detalle)) {
    case TLibreriaComision::Carga::Cargada: return true;
    case TLibreriaComision::Carga::SinFuncion:
        MensajeAviso(QStringLiteral("No se puede iniciar el cálculo de comisiones:\r\nNo se encentra la función ViajeComision en la DLL."), true);
        return false;
    case TLibreriaComision::Carga::NoCargada:
        MensajeAviso(QStringLiteral("No se puede iniciar el cálculo de comisiones:\r\nNo se ha podido cargar %1.").arg(ruta), true);
        // Turns the external commission off for this module, so MargenViaje does not go on asking
        // a library that never loaded. The company's setting itself is not touched.
        modoComision_ = int(TViajeComisionModo::vcmNada);
        return false;
    }
    return false;
}
