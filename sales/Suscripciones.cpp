/*
 * Renews subscriptions by billing them: one or several are read, their lines are copied into a new
 * invoice, and their renewal dates move forward in the transaction that saves it. Reading comes
 * first and collects the old and the next date of each subscription; the save then runs a hook
 * that writes those dates, so that the invoice and the dates stand or fall together. Database
 * errors while reading or in the first save become user messages and a false result, after the
 * draft invoice is cancelled. Tag replacement in line texts and the list of subscriptions due on a
 * date complete the code.
 */
#include "sales/Suscripciones.h"

#include <QLocale>
#include <QRegularExpression>

#include "base/UtilidadesSQL.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"
#include "sales/FacturaCampos.h"

// Years, months and days are added in that order, and each step may clamp. From 29/02/2024 with
// one year and one month, the first step gives 28/02/2025 and the second 28/03/2025, whereas
// adding 13 months at once would give 29/03/2025. An invalid date gives an invalid date.
QDate SiguienteRenovacion(const QDate& renovacion, int anos, int meses, int dias)
{
    if (!renovacion.isValid()) return {};
    // QDate::addMonths keeps the day and clamps it to the end of the target month.
    return renovacion.addMonths(anos * 12).addMonths(meses).addDays(dias);
}

// The tag is matched with its brackets and in any letter case, so "[mes]" and "[MES]" are both
// replaced while a bare "mes" in the text stays. Every occurrence is replaced.
QString SustituyeEtiqueta(const QString& texto, const QString& palabra, const QString& valor)
{
    QString r = texto;
    return r.replace(QLatin1Char('[') + palabra + QLatin1Char(']'), valor, Qt::CaseInsensitive);
}

QString SustituyeEtiquetasFecha(const QString& texto, const QDate& fecha)
{
    // Without a valid date the tags stay in the text as they are.
    if (!fecha.isValid()) return texto;
    QString r = SustituyeEtiqueta(texto, QStringLiteral("CADUCIDAD"), fecha.toString(QStringLiteral("dd/MM/yyyy")));
    // The month name follows the default QLocale, not a fixed language. For 01/03/2025 the tags
    // become "01/03/2025", the locale's name for March, and "2025".
    r = SustituyeEtiqueta(r, QStringLiteral("MES"), QLocale().standaloneMonthName(fecha.month(), QLocale::LongFormat));
    return SustituyeEtiqueta(r, QStringLiteral("AÑO"), QString::number(fecha.year()));
}

namespace {

struct Suscripcion {
    int id = 0;
    QVariant cliente;
    QString serie;
    // The date as it was read is kept beside the next one because the later update uses it to
    // detect that somebody else has moved it.
    QDate renovacion, siguiente;
};

// Thrown for a subscription that cannot be renewed; reported as a subscription failure.
struct FalloSuscripcion {
    QString texto;
};

Suscripcion leeSuscripcion(db::Transaction& t, int empresa, int id, const QDate& fecha)
{
    // The left join keeps a subscription whose period is missing, so it gets its own message below
    // instead of being reported as not found. PID tells the two cases apart.
    db::Query q(t, QStringLiteral("SELECT S.CLIENTE, S.FACSERIE, S.RENOVACION, P.ID AS PID, P.ANOS, P.MESES, P.DIAS, P.ANTELACION "
                                  "FROM SUSCRIPCION S LEFT JOIN PERIODICIDAD P ON P.EMPRESA = S.EMPRESA AND P.ID = S.PERIODICIDAD "
                                  "WHERE S.EMPRESA = :E AND S.ID = :ID"));
    q.bind(QStringLiteral("E"), empresa);
    q.bind(QStringLiteral("ID"), id);
    q.execute();
    if (!q.next())
        throw FalloSuscripcion{QStringLiteral("No se ha encontrado el registro con clave %1, %2").arg(empresa).arg(id)};
    Suscripcion s;
    s.id = id;
    s.cliente = q.field(QStringLiteral("CLIENTE")).asVariant();
    s.serie = q.field(QStringLiteral("FACSERIE")).asString();
    s.renovacion = q.field(QStringLiteral("RENOVACION")).asDate();
    const int anos = q.field(QStringLiteral("ANOS")).asInt(), meses = q.field(QStringLiteral("MESES")).asInt(),
              dias = q.field(QStringLiteral("DIAS")).asInt(), antelacion = q.field(QStringLiteral("ANTELACION")).asInt();
    const bool periodicidad = !q.field(QStringLiteral("PID")).isNull();
    q.close();
    if (!s.renovacion.isValid())
        throw FalloSuscripcion{QStringLiteral("La suscripción %1 no tiene fecha de renovación.").arg(id)};
    // Without a period the date would never move and every renewal would bill the same period.
    if (!periodicidad || (anos == 0 && meses == 0 && dias == 0))
        throw FalloSuscripcion{QStringLiteral("La suscripción %1 no tiene una periodicidad válida.").arg(id)};
    // The comparison is strict, as in the list of pending subscriptions. With a renewal on 31/03
    // and 10 days of notice the limit is 21/03: on 21/03 the subscription is refused and on 22/03
    // it is accepted.
    if (!(s.renovacion.addDays(-antelacion) < fecha))
        throw FalloSuscripcion{QStringLiteral("La suscripción %1 no está pendiente de renovación el %2.")
                                   .arg(id)
                                   .arg(fecha.toString(QStringLiteral("dd/MM/yyyy")))};
    s.siguiente = SiguienteRenovacion(s.renovacion, anos, meses, dias);
    return s;
}

void copiaLineas(TDMFacturas& dm, db::Transaction& t, int empresa, const Suscripcion& s)
{
    // The price is the service's own at the time of renewal, as the query takes none from the
    // subscription line. The left join keeps lines that have no matching service.
    db::Query q(t, QStringLiteral("SELECT L.CANTIDAD, L.DESCUENTO, L.DESCRIPCION, SV.PRECIO FROM SUSCRIPCIONLINEA L "
                                  "LEFT JOIN SERVICIO SV ON SV.EMPRESA = L.EMPRESA AND SV.ID = L.SERVICIO "
                                  "WHERE L.EMPRESA = :E AND L.SUSCRIPCION = :ID ORDER BY L.ORDEN, L.ID"));
    q.bind(QStringLiteral("E"), empresa);
    q.bind(QStringLiteral("ID"), s.id);
    q.execute();
    struct Linea {
        QVariant cantidad, descuento, precio;
        QString concepto;
    };
    QList<Linea> lineas;
    while (q.next())
        lineas.append({q.field(0).asVariant(), q.field(1).asVariant(), q.field(3).asVariant(),
                       SustituyeEtiquetasFecha(q.field(2).asString(), s.siguiente)});
    q.close();
    db::RecordSet& l = dm.Lineas();
    for (const Linea& x : lineas) {
        dm.NuevaLinea();
        l.setValue(QStringLiteral("UNIDADES"), x.cantidad);
        // An invalid discount or price is stored as a default Currency, so the field always
        // receives a value.
        l.setValue(QStringLiteral("DESCUENTO"), x.descuento.isValid() ? x.descuento : QVariant::fromValue(Currency()));
        l.setValue(QStringLiteral("PRECIO"), x.precio.isValid() ? x.precio : QVariant::fromValue(Currency()));
        l.setValue(QStringLiteral("CONCEPTO"), x.concepto);
        l.post();
    }
}

bool contiene(const QString& texto, const char* palabra)
{
    return texto.contains(QLatin1String(palabra), Qt::CaseInsensitive);
}

} // namespace

TRenovacionSuscripciones::TRenovacionSuscripciones(TContextoSesion& sesion) : sesion_(&sesion) {}

bool TRenovacionSuscripciones::Renovar(int id)
{
    // A single renewal shows no message on success; the caller finds the invoice code in
    // UltimaFactura.
    return renueva({id}, false);
}

bool TRenovacionSuscripciones::RenovarJuntas(const QList<int>& ids)
{
    if (ids.isEmpty()) return false;
    const int empresa = sesion_->EmpresaCodigo();
    {
        db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
        // One invoice has one customer, so this is checked before any draft is made. Ids that do
        // not exist add nothing to the count; they are refused later, when each subscription is
        // read.
        db::Query q(t, QStringLiteral("SELECT COUNT(DISTINCT CLIENTE) FROM SUSCRIPCION WHERE EMPRESA = :E AND ID IN (") +
                           EnterosATexto(ids) + QLatin1Char(')'));
        q.bind(QStringLiteral("E"), empresa);
        q.execute();
        const int clientes = q.next() ? q.field(0).asInt() : 0;
        q.close();
        // This case is thrown to the caller, unlike the failures in renueva that are shown to the
        // user and return false.
        if (clientes > 1) throw ESuscripcion(QStringLiteral("No se pueden renovar juntas suscripciones de distintos clientes."));
    }
    return renueva(ids, true);
}

bool TRenovacionSuscripciones::renueva(const QList<int>& ids, bool juntas)
{
    const int empresa = sesion_->EmpresaCodigo();
    // Cleared first, so after a failed renewal it does not still hold the code of an earlier
    // invoice.
    UltimaFactura.clear();
    TDMFacturas dm(*sesion_);
    dm.ComprobarAvisoCliente = false;
    dm.ComprobarRiesgoCliente = false;
    QList<Suscripcion> renovadas;
    try {
        db::Transaction lectura(sesion_->Conexion(), db::Isolation::ReadCommitted);
        dm.NuevaFactura(QString(), false);
        db::RecordSet& f = dm.Factura();
        for (int id : ids) {
            const Suscripcion s = leeSuscripcion(lectura, empresa, id, Fecha);
            // The first subscription gives the invoice its series, customer and subscription id;
            // the following ones only add lines. The order of the ids therefore decides the
            // header.
            if (renovadas.isEmpty()) {
                f.setValue(QStringLiteral("SERIE"), s.serie);
                f.setValue(QStringLiteral("SUSCRIPCION"), s.id);
                f.setValue(QStringLiteral("CLICODIGO"), s.cliente);
            }
            copiaLineas(dm, lectura, empresa, s);
            renovadas.append(s);
        }
        lectura.commit();
    } catch (const FalloSuscripcion& e) {
        dm.CancelaFactura();
        MensajeError(QStringLiteral("Ha ocurrido un error modificando la suscripción:\r\n") + e.texto, true);
        return false;
    } catch (const db::Refused& e) {
        dm.CancelaFactura();
        MensajeError(QStringLiteral("Ha ocurrido un error modificando la suscripción:\r\n") + e.message(), true);
        return false;
    } catch (const db::Error& e) {
        dm.CancelaFactura();
        if (contiene(e.message(), "lock") || e.hasCode(db::codes::kLockConflict))
            MensajeAviso(QStringLiteral("La suscripción está siendo modificada por otro usuario."), true);
        else
            MensajeError(QStringLiteral("Ha ocurrido un error modificando la suscripción:\r\n") + e.message(), true);
        return false;
    }

    // The new dates are written in the invoice's transaction, each only if nobody moved it since
    // it was read; run again when a taken number makes the save retry.
    dm.AntesDeConfirmar = [&renovadas, empresa](db::Transaction& t) {
        // The hook holds renovadas by reference, so the list must stay alive and unchanged until
        // the save and its possible retry have ended.
        db::Query u(t, QStringLiteral("UPDATE SUSCRIPCION SET RENOVACION = :N WHERE EMPRESA = :E AND ID = :ID AND RENOVACION = :R"));
        for (const Suscripcion& s : renovadas) {
            u.bind(QStringLiteral("N"), s.siguiente);
            u.bind(QStringLiteral("E"), empresa);
            u.bind(QStringLiteral("ID"), s.id);
            u.bind(QStringLiteral("R"), s.renovacion);
            u.execute();
            // If the date read was 01/03 and another user has already moved it to 01/04, the
            // update matches no row. Throwing here stops the invoice from being confirmed, which
            // prevents billing the same period twice.
            if (u.rowsAffected() != 1)
                throw db::Refused(QStringLiteral("La suscripción %1 ha sido renovada por otro usuario.").arg(s.id));
        }
        u.close();
    };
    try {
        dm.GuardarFactura(false);
    } catch (const db::Refused& e) {
        dm.CancelaFactura();
        MensajeAviso(e.message().isEmpty() ? QStringLiteral("La factura no se ha podido guardar.") : e.message(), true);
        return false;
    } catch (const db::Error& e) {
        if (db::isDuplicateKey(e)) {
            // The failed transaction must be closed before ControlaKeyViolation tries the save
            // again. When that succeeds, control goes on below as after a normal save.
            if (dm.TransacFactura().isActive()) dm.TransacFactura().rollback();
            bool guardada = false;
            try {
                guardada = dm.ControlaKeyViolation(false);
            } catch (const db::Refused& r) {
                if (!r.message().isEmpty()) MensajeAviso(r.message(), true);
            }
            if (!guardada) {
                dm.CancelaFactura();
                return false;
            }
        } else {
            dm.CancelaFactura();
            if (e.isValidation()) {
                const QString texto = QStringLiteral("El campo \r\n") + e.message();
                juntas ? MensajeAviso(texto, true) : MensajeError(texto, true);
            } else if (e.hasCode(db::codes::kLockConflict) || e.hasCode(db::codes::kDeadlock) ||
                       e.hasCode(db::codes::kUpdateConflict) || contiene(e.message(), "lock")) {
                MensajeAviso(QStringLiteral("La suscripción está siendo modificada por otro usuario."), true);
            } else {
                MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
            }
            return false;
        }
    }
    // Built only after the save, because a retry may have changed the number.
    UltimaFactura = CodigoFactura(dm.Empresa(), dm.Ano, dm.Serie, dm.Numero);
    if (juntas) {
        QList<int> lista;
        for (const Suscripcion& s : renovadas) lista << s.id;
        MensajeInformacion(QStringLiteral("Se ha generado la factura ") + UltimaFactura + QStringLiteral(" para las suscripciones ") +
                               EnterosATexto(lista) + QLatin1Char('.'),
                           true);
    }
    return true;
}

void AbreSuscripcionesPendientes(db::RecordSet& lista, db::Connection& conexion, int empresa, const QDate& fecha)
{
    // RESTANTE is the number of days left and is negative once the date has passed: a renewal on
    // 31/03 seen on 25/03 gives 6. A null ANTELACION counts as 0, and a subscription whose BAJA is
    // the given date or earlier is left out. The inner join drops those without a period, which
    // could not be renewed anyway, while a missing customer only leaves the name null.
    lista.setSelectSql(QStringLiteral(
        "SELECT S.EMPRESA, S.ID, S.DESCRIPCION, S.CLIENTE, C.NOMBRE AS CLIENTENOMBRE, S.PERIODICIDAD, "
        "P.DESCRIPCION AS PERIODICIDADDESCRIPCION, S.ALTA, S.BAJA, S.RENOVACION, "
        "CAST(S.RENOVACION - CAST(:FECHA AS DATE) AS INTEGER) AS RESTANTE, S.FACSERIE "
        "FROM SUSCRIPCION S JOIN PERIODICIDAD P ON P.EMPRESA = S.EMPRESA AND P.ID = S.PERIODICIDAD "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = S.EMPRESA AND C.CODIGO = S.CLIENTE "
        "WHERE S.EMPRESA = :EMPRESA AND S.RENOVACION - COALESCE(P.ANTELACION, 0) < CAST(:FECHA AS DATE) "
        "AND (S.BAJA IS NULL OR S.BAJA > CAST(:FECHA AS DATE)) ORDER BY S.EMPRESA, S.ID"));
    lista.setParam(QStringLiteral("EMPRESA"), empresa);
    lista.setParam(QStringLiteral("FECHA"), fecha);
    lista.open(conexion);
}
