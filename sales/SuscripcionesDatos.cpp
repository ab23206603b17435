/*
 * Keeps one subscription in memory, header and service lines, and writes both back together. The
 * constructor sets up the record sets and opens header and lines empty; AbreTablas loads the
 * lookups, which the customer rule, the service rules and the calculated price and total all read,
 * so it has to run before a line shows real amounts. Nuevo and Abre first drop pending edits, then
 * point header and lines at the same id. Edits stay cached until Guarda applies them or Cancela
 * discards them, while Elimina works directly on the database.
 */
#include "sales/SuscripcionesDatos.h"

#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/RowConflict.h"
#include "db/Transaction.h"
#include "base/Reloj.h"

namespace {

const QString kEmpresa = QStringLiteral("EMPRESA");

// Takes the next number in a short transaction of its own, committed at once. Firebird generators
// do not roll back, so a number taken for an entry that is later cancelled leaves a gap instead of
// being reused. The generator's name goes into the SQL text because an identifier cannot be bound
// as a parameter, so pass fixed names as the callers here do.
int siguienteValor(db::Connection& c, const char* generador)
{
    db::Transaction t(c, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(QLatin1String(generador)));
    q.execute();
    const int v = q.next() ? int(q.field(0).asInt64()) : 0;
    q.close();
    t.commit();
    return v;
}

// A missing or null value counts as zero, which lets the calculated fields work on a line that is
// only half filled in.
Currency dinero(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.value<Currency>() : Currency();
}

} // namespace

Currency TdmSuscripcion::TotalLinea(const Currency& cantidad, const Currency& precio, const Currency& descuento)
{
    const Currency cien = Currency::fromInt(100);
    // Each product rounded to four decimals, ties to even (Currency's own product rule).
    return Currency::mulDiv(cantidad * precio, cien - descuento, cien);
}

TdmSuscripcion::TdmSuscripcion(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(&sesion)
{
    // Has to come before the opens below, since it gives the record sets their SELECT statements.
    configura();
    // Opened empty, so that the windows know the fields before a subscription is chosen.
    suscripcion_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    suscripcion_.setParam(QStringLiteral("ID"), -1);
    suscripcion_.open(sesion_->Conexion());
    abreLineas(-1);
}

// The lines have their own query parameters, so whoever changes the subscription's id must call
// this with the same id, or the lines shown would belong to another header.
void TdmSuscripcion::abreLineas(int id)
{
    lineas_.close();
    lineas_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    lineas_.setParam(QStringLiteral("SUSCRIPCION"), id);
    lineas_.open(sesion_->Conexion());
}

void TdmSuscripcion::configura()
{
    suscripcion_.setSelectSql(QStringLiteral("SELECT * FROM SUSCRIPCION WHERE EMPRESA = :EMPRESA AND ID = :ID"));
    suscripcion_.setUpdateTable(QStringLiteral("SUSCRIPCION"), {kEmpresa, QStringLiteral("ID")});
    // The renewal run stamps RENOVACION while a window may hold the subscription.
    db::checkWholeRecord(suscripcion_, {QStringLiteral("RENOVACION")});
    suscripcion_.setCachedUpdates(true);
    // The ID is not set here: Nuevo fills it in after the append, and the lines copy it from the
    // header.
    suscripcion_.onNewRecord([this](db::RecordSet& r) {
        r.setValue(kEmpresa, sesion_->EmpresaCodigo());
        r.setValue(QStringLiteral("ALTA"), reloj::hoy());
        r.setValue(QStringLiteral("RENOVACION"), reloj::hoy());
    });
    // When the customer has a default series different from the header's, a new subscription takes
    // it over, while a stored one keeps its own and the user is only told. An unknown customer, an
    // empty default or an equal series changes nothing.
    suscripcion_.onChange(QStringLiteral("CLIENTE"), [this](db::RecordSet& r) {
        if (!clientes_.locate({{QStringLiteral("CODIGO"), r.value(QStringLiteral("CLIENTE"))}})) return;
        const QString serie = clientes_.asString(QStringLiteral("SERIEFACTURA"));
        if (serie.isEmpty() || serie == r.asString(QStringLiteral("FACSERIE"))) return;
        if (flagNuevo) r.setValue(QStringLiteral("FACSERIE"), serie);
        else MensajeAviso(QStringLiteral("El cliente indicado tiene la serie ") + serie + QStringLiteral(" por defecto."));
    });

    lineas_.setSelectSql(QStringLiteral("SELECT * FROM SUSCRIPCIONLINEA WHERE EMPRESA = :EMPRESA AND SUSCRIPCION = :SUSCRIPCION"));
    lineas_.setUpdateTable(QStringLiteral("SUSCRIPCIONLINEA"), {kEmpresa, QStringLiteral("SUSCRIPCION"), QStringLiteral("ID")});
    lineas_.setCachedUpdates(true);
    // Links the header's ID to the lines' SUSCRIPCION; the company has the same name on both
    // sides.
    lineas_.setMaster(&suscripcion_, {{kEmpresa, kEmpresa}, {QStringLiteral("ID"), QStringLiteral("SUSCRIPCION")}});
    // The price comes from the loaded services, not from the line, so a changed service price
    // shows in existing subscriptions once the lookups are loaded again.
    lineas_.addCalculatedField({QStringLiteral("SERVICIOPRECIO"), db::FieldType::Currency, 0, 4, false, QStringLiteral("Precio"), true},
                               {QStringLiteral("SERVICIO")},
                               [this](const db::RecordSet& r) { return QVariant::fromValue(precioServicio(r.value(QStringLiteral("SERVICIO")))); });
    // The second list holds the fields the formula reads; if the formula comes to use another
    // field, add it there too.
    lineas_.addCalculatedField({QStringLiteral("TOTAL"), db::FieldType::Currency, 0, 4, false, QStringLiteral("Total"), true},
                               {QStringLiteral("SERVICIO"), QStringLiteral("CANTIDAD"), QStringLiteral("DESCUENTO")},
                               [this](const db::RecordSet& r) {
                                   return QVariant::fromValue(TotalLinea(dinero(r.value(QStringLiteral("CANTIDAD"))),
                                                                         precioServicio(r.value(QStringLiteral("SERVICIO"))),
                                                                         dinero(r.value(QStringLiteral("DESCUENTO")))));
                               });
    lineas_.onNewRecord([this](db::RecordSet& r) {
        r.setValue(kEmpresa, sesion_->EmpresaCodigo());
        r.setValue(QStringLiteral("SUSCRIPCION"), suscripcion_.value(QStringLiteral("ID")));
        // The number is taken when the line is added, not when it is saved.
        r.setValue(QStringLiteral("ID"), siguienteValor(sesion_->Conexion(), "GEN_SUSCRIPCIONLINEA_ID"));
        r.setValue(QStringLiteral("CANTIDAD"), QVariant::fromValue(Currency::fromInt(1)));
    });
    // The service column shows and takes the service's name.
    lineas_.onGetText(QStringLiteral("SERVICIO"), [this](const db::RecordSet&, const QVariant& v) -> QString {
        // Walks the rows by index instead of using locate, so showing a cell does not move the
        // current row of the services. An id that is not in the list is shown as its number.
        for (int i = 0; i < servicios_.rowCount(); ++i)
            if (!v.isNull() && servicios_.valueAt(i, servicios_.fieldIndex(QStringLiteral("ID"))).toInt() == v.toInt())
                return servicios_.valueAt(i, servicios_.fieldIndex(QStringLiteral("NOMBRE"))).toString();
        return v.isNull() ? QString() : v.toString();
    });
    // A name is tried before a number: with a service named "365", typing 365 selects that service
    // and not the one whose ID is 365. The first name that matches, without regard to case, wins.
    // A number matching no name is taken as an ID without looking it up, and other text gives
    // null.
    lineas_.onSetText(QStringLiteral("SERVICIO"), [this](db::RecordSet&, const QString& texto) -> QVariant {
        if (texto.trimmed().isEmpty()) return {};
        for (int i = 0; i < servicios_.rowCount(); ++i)
            if (servicios_.valueAt(i, servicios_.fieldIndex(QStringLiteral("NOMBRE"))).toString().compare(texto.trimmed(), Qt::CaseInsensitive) == 0)
                return servicios_.valueAt(i, servicios_.fieldIndex(QStringLiteral("ID")));
        bool ok = false;
        const int id = texto.trimmed().toInt(&ok);
        return ok ? QVariant(id) : QVariant();
    });
    // Offers the service's own description. An empty one is filled in silently, an equal one is
    // left alone, and a text that differs is replaced only if the user agrees, so wording typed by
    // hand is not lost.
    lineas_.onChange(QStringLiteral("SERVICIO"), [this](db::RecordSet& r) {
        if (!servicios_.locate({{QStringLiteral("ID"), r.value(QStringLiteral("SERVICIO"))}})) return;
        const QString original = servicios_.asString(QStringLiteral("DESCRIPCION"));
        const QString actual = r.asString(QStringLiteral("DESCRIPCION"));
        if (original == actual) return;
        if (actual.isEmpty() ||
            MensajePregunta(QStringLiteral("¿Desea cambiar la descripción por la que tiene el servicio por defecto?"), 1, true))
            r.setValue(QStringLiteral("DESCRIPCION"), original);
    });

    periodicidades_.setSelectSql(QStringLiteral("SELECT EMPRESA, ID, DESCRIPCION, ANOS, MESES, DIAS FROM PERIODICIDAD "
                                                "WHERE EMPRESA = :EMPRESA ORDER BY ID"));
    servicios_.setSelectSql(QStringLiteral("SELECT EMPRESA, ID, NOMBRE, DESCRIPCION, PRECIO FROM SERVICIO "
                                           "WHERE EMPRESA = :EMPRESA ORDER BY DESCRIPCION"));
    clientes_.setSelectSql(QStringLiteral("SELECT EMPRESA, CODIGO, NOMBRE, SERIEFACTURA FROM CLIENTES "
                                          "WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"));
}

// Gives zero for a null service, for one not in the list and while the services have no ID column
// to search, so the calculated fields can be evaluated before AbreTablas has run.
Currency TdmSuscripcion::precioServicio(const QVariant& servicio) const
{
    if (servicio.isNull() || !servicio.isValid()) return {};
    const int id = servicios_.fieldIndex(QStringLiteral("ID")), precio = servicios_.fieldIndex(QStringLiteral("PRECIO"));
    if (id < 0) return {};
    for (int i = 0; i < servicios_.rowCount(); ++i)
        if (servicios_.valueAt(i, id).toInt() == servicio.toInt()) return dinero(servicios_.valueAt(i, precio));
    return {};
}

// Customers may be kept under a different company than the subscriptions, hence two company codes.
// The loop gives all three sets the customers' company; the two lines after it put the session's
// company back for periodicities and services before anything is opened.
void TdmSuscripcion::AbreTablas()
{
    for (db::RecordSet* r : {&periodicidades_, &servicios_, &clientes_}) {
        r->close();
        r->setParam(kEmpresa, sesion_->EmpresaClientesEmpresa());
    }
    periodicidades_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    servicios_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    for (db::RecordSet* r : {&periodicidades_, &servicios_, &clientes_}) r->open(sesion_->Conexion());
}

// The order matters: the append runs the new-record rule, the ID is set next, and the lines are
// then opened on that ID. The flag goes up last, once the new header is complete.
void TdmSuscripcion::Nuevo()
{
    Cancela();
    suscripcion_.close();
    suscripcion_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    suscripcion_.setParam(QStringLiteral("ID"), -1);
    suscripcion_.open(sesion_->Conexion());
    suscripcion_.append();
    const int id = siguienteValor(sesion_->Conexion(), "GEN_SUSCRIPCION_ID");
    suscripcion_.setValue(QStringLiteral("ID"), id);
    abreLineas(id);
    flagNuevo = true;
}

bool TdmSuscripcion::Abre(int id)
{
    Cancela();
    flagNuevo = false;
    suscripcion_.close();
    suscripcion_.setParam(kEmpresa, sesion_->EmpresaCodigo());
    suscripcion_.setParam(QStringLiteral("ID"), id);
    suscripcion_.open(sesion_->Conexion());
    abreLineas(id);
    return !suscripcion_.isEmpty();
}

// Rows still being edited are posted to the cache first, because applyAll works on cached changes.
// The header leads the list so that it exists when its lines are written. If applying throws,
// flagNuevo keeps its value and a new entry can be saved again as new.
void TdmSuscripcion::Guarda()
{
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.post();
    if (suscripcion_.state() != db::RecordSet::State::Browse) suscripcion_.post();
    db::RecordSet::applyAll(sesion_->Conexion(), {&suscripcion_, &lineas_});
    flagNuevo = false;
}

// Undoes two levels: first the row being edited, then the changes already posted to the cache.
void TdmSuscripcion::Cancela()
{
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.cancel();
    if (suscripcion_.state() != db::RecordSet::State::Browse) suscripcion_.cancel();
    lineas_.cancelUpdates();
    suscripcion_.cancelUpdates();
}

// A row still in edit counts as a change even though nothing of it has reached the cache yet.
bool TdmSuscripcion::HayCambios() const
{
    return suscripcion_.state() != db::RecordSet::State::Browse || lineas_.state() != db::RecordSet::State::Browse ||
           suscripcion_.hasPendingChanges() || lineas_.hasPendingChanges();
}

// Static because it needs no opened subscription; an object showing the same one keeps its rows in
// memory. If the delete throws, the commit is not reached. An id that matches nothing deletes
// nothing and raises no error here.
void TdmSuscripcion::Elimina(TContextoSesion& sesion, int id)
{
    db::Transaction t(sesion.Conexion(), db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("DELETE FROM SUSCRIPCION WHERE EMPRESA = :E AND ID = :ID"));
    q.bind(QStringLiteral("E"), sesion.EmpresaCodigo());
    q.bind(QStringLiteral("ID"), id);
    q.execute();
    q.close();
    t.commit();
}
