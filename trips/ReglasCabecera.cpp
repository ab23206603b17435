// Trip header rules: goods and container weights, container number, estimated dates and the
// year of the trip, movement kind and VAT, allowances, returned documents, recalculations.
#include "trips/ReglasCabecera.h"

#include <QDateTime>
#include <QRegularExpression>

#include "base/UtilidadesDigitosControl.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "trips/ComposicionLineas.h"
#include "trips/DModViajes.h"
#include "trips/ReglasLineas.h"
#include "trips/ReglasViaje.h"
#include "trips/ValoracionTarifa.h"
#include "base/Reloj.h"

namespace {

QVariant dinero(Currency c)
{
    return QVariant::fromValue(c);
}

// Asked before walking a set row by row, since the edit and post of such a loop would interfere
// with a row the user has open.
bool editando(const db::RecordSet& r)
{
    return r.state() == db::RecordSet::State::Edit || r.state() == db::RecordSet::State::Insert;
}

// Remembers the current row and returns to it when the scope ends, also after an exception. It
// keeps a position and not a key: if the set has shrunk below that position, the cursor stays
// where the loop left it.
struct MantieneFila {
    explicit MantieneFila(db::RecordSet& r) : r_(r), fila_(r.currentRow()) {}
    ~MantieneFila()
    {
        if (fila_ >= 0 && fila_ < r_.rowCount()) r_.moveTo(fila_);
    }
    db::RecordSet& r_;
    int fila_;
};

// Accepts a date or a date with time and drops the time. A null gives an invalid QDate, which the
// callers test with isValid or through its year, 0.
QDate fechaDe(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QDate();
    return v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
}

// Empty when there is no vehicle code, no such vehicle or no tare recorded. That differs from a
// tare of 0, and lets the caller refuse to calculate with an unknown weight.
std::optional<Currency> taraVehiculo(TDMViajes& dm, const QVariant& codigo)
{
    if (!codigo.isValid() || codigo.isNull()) return std::nullopt;
    db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT PESOTARA FROM VEHICULOS WHERE EMPRESA = :E AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("C"), codigo.toInt()).execute();
    std::optional<Currency> r;
    if (q.next() && !q.field(0).isNull()) r = q.field(0).asCurrency();
    q.close();
    t.commit();
    return r;
}

// The first trip of the company other than this one that a statement finds; empty when none.
QString otroViaje(TDMViajes& dm, const QString& condicion, const QList<QPair<QString, QString>>& textos, const QDate& fecha)
{
    db::RecordSet& v = dm.Viajes();
    db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // The condition is put between parentheses so that an OR inside it stays limited to the
    // company and the date. Only fixed text with parameter names belongs in it; the values arrive
    // through textos and are bound.
    db::Query q(t, QStringLiteral("SELECT ANO, CODIGO FROM VIAJES WHERE EMPRESA = :E AND CAST(FECHAESTIMADACARGA AS DATE) = :F AND (")
                       + condicion + QStringLiteral(") ORDER BY EMPRESA, ANO, CODIGO"));
    q.bind(QStringLiteral("E"), int(v.asInt(QStringLiteral("EMPRESA")))).bind(QStringLiteral("F"), fecha);
    for (const auto& p : textos) q.bind(p.first, p.second);
    q.execute();
    // The trip as saved (an insert has no saved row yet).
    const bool insertando = v.state() == db::RecordSet::State::Insert;
    // The saved key is used because the key in the record may already have been edited, and the
    // trip would then be reported as a duplicate of itself. For an insert, -1 stands for a key
    // that no row matches.
    const int anoPropio = insertando ? -1 : v.oldValue(QStringLiteral("ANO")).toInt();
    const int codigoPropio = insertando ? -1 : v.oldValue(QStringLiteral("CODIGO")).toInt();
    QString r;
    // Passes over the trip's own row and stops at the first other one, returned as year/number,
    // for example 2024/15.
    while (r.isEmpty() && q.next()) {
        const int ano = q.field(0).asInt(), codigo = q.field(1).asInt();
        if (ano == anoPropio && codigo == codigoPropio) continue;
        r = QStringLiteral("%1/%2").arg(ano).arg(codigo);
    }
    q.close();
    t.commit();
    return r;
}

// A text column of one vehicle of the company; empty when none.
QString datoVehiculo(TDMViajes& dm, const QVariant& codigo, const QString& columna)
{
    if (!codigo.isValid() || codigo.isNull()) return QString();
    db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // A column name cannot be bound, so it becomes part of the statement. Callers must pass a
    // fixed name, as those here do with TIPO.
    db::Query q(t, QStringLiteral("SELECT %1 FROM VEHICULOS WHERE EMPRESA = :E AND CODIGO = :C").arg(columna));
    q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("C"), codigo.toInt()).execute();
    const QString r = q.next() ? q.field(0).asString() : QString();
    q.close();
    t.commit();
    return r;
}

} // namespace

QString EmailContactoTransportista(TDMViajes& dm, int transportista, const QString& contacto)
{
    if (transportista <= 0 || contacto.isEmpty()) return QString();
    try {
        db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT FIRST 1 EMAIL FROM TRANSPORTISTASCONTACTOS WHERE EMPRESA = :E AND TRANSPORTISTA = :T AND NOMBRE = :N"));
        q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("T"), transportista).bind(QStringLiteral("N"), contacto).execute();
        // Trimmed, so an address made only of blanks comes back empty and EmailDelContacto ignores
        // it.
        const QString r = q.next() ? q.field(0).asString().trimmed() : QString();
        q.close();
        t.commit();
        return r;
    } catch (const std::exception&) {
        return QString();  // a failed look-up counts as no e-mail
    }
}

void EmailDelContacto(db::RecordSet& r, const QString& email, const QString& pregunta)
{
    const QString campo = QStringLiteral("TRANSCONTACTOEMAIL");
    if (email.isEmpty()) return;
    // A blank field is filled without asking. A different address already in place is replaced
    // only if the user agrees, and an equal one raises no question.
    if (r.asString(campo).trimmed().isEmpty()) r.setValue(campo, email);
    else if (r.asString(campo) != email && MensajePregunta(pregunta, 1, true)) r.setValue(campo, email);
}

QStringList AvisosMatriculaContenedor(const QString& contenedor)
{
    // Exactly eleven characters are taken as one complete number and checked whole, with a message
    // that does not repeat it.
    if (contenedor.size() == 11)
        return ValidaMatriculaContenedor(contenedor) ? QStringList() : QStringList{QStringLiteral("La matrícula del contenedor no es válida.")};
    QStringList avisos;
    static const QRegularExpression separadores(QStringLiteral("[ \\-/]"));
    // Other lengths are treated as a list separated by blanks, hyphens or slashes. Two numbers
    // joined by a slash give two pieces, each checked and named in its own warning; an empty text
    // gives no pieces and no warnings.
    for (const QString& item : contenedor.split(separadores, Qt::SkipEmptyParts))
        if (!ValidaMatriculaContenedor(item)) avisos << QStringLiteral("La matrícula del contenedor %1 no es válida.").arg(item);
    return avisos;
}

bool AvisaContenedorRepetido(TDMViajes& dm, const QString& contenedor, const QDate& fechaCarga)
{
    // Returns true only when a warning was shown. Without an open edit, a valid date or a
    // container number there is nothing to compare and no query is run.
    if (!editando(dm.Viajes()) || !fechaCarga.isValid() || contenedor.trimmed().isEmpty()) return false;
    const QString otro = otroViaje(dm, QStringLiteral("CONTENEDOR = :C"), {{QStringLiteral("C"), contenedor}}, fechaCarga);
    if (otro.isEmpty()) return false;
    MensajeAviso(QStringLiteral("El transporte %1 tiene el mismo contenedor y fecha de carga.").arg(otro), true);
    return true;
}

bool AvisaReferenciaRepetida(TDMViajes& dm, const QString& referencia1, const QString& referencia2, const QDate& fechaCarga)
{
    if (!dm.Empresa().EmpresaViajeAvisarReferenciasRepe || !editando(dm.Viajes()) || !fechaCarga.isValid()) return false;
    QStringList condiciones;
    QList<QPair<QString, QString>> textos;
    int n = 0;
    // Each reference that has text is compared with both reference columns, so a match is found
    // even if the other trip has it in the other place. The counter advances only for those used:
    // if just the second one is filled, its parameter is R1.
    for (const QString& r : {referencia1.trimmed(), referencia2.trimmed()}) {
        if (r.isEmpty()) continue;
        const QString p = QStringLiteral("R%1").arg(++n);
        condiciones << QStringLiteral("ORDERCLIENTE = :%1 OR ORDER2CLIENTE = :%1").arg(p);
        textos.append({p, r});
    }
    // With both references blank the condition would be empty and the statement invalid.
    if (condiciones.isEmpty()) return false;
    const QString otro = otroViaje(dm, condiciones.join(QStringLiteral(" OR ")), textos, fechaCarga);
    if (otro.isEmpty()) return false;
    MensajeAviso(QStringLiteral("El transporte %1 tiene la misma referencia y fecha de carga.").arg(otro), true);
    return true;
}

// Gives the trip a new key in another year and takes everything that hangs from it along. The
// order matters: save, detach the children, change the header, rewrite the children's keys, update
// the tows, save again and reopen under the new key.
void CambiaAnoViaje(TDMViajes& dm, int ano)
{
    db::RecordSet& v = dm.Viajes();
    // The save runs every check; a refusal leaves the trip where it was.
    dm.GuardarViaje();
    // The old key is noted now because the header will already hold the new one when the tows are
    // updated.
    const int anoAntes = int(v.asInt(QStringLiteral("ANO"))), codigoAntes = int(v.asInt(QStringLiteral("CODIGO")));
    // The children follow by hand, not through the master link.
    const QList<db::RecordSet*> hijos{&dm.Lineas(), &dm.Paradas(), &dm.Incidencias(), &dm.Gastos(), &dm.IncidFacturas(),
                                      &dm.RemolqueCarga()};
    // If the links stayed active, the children would follow the header as soon as its key changed,
    // before their own rows had been rewritten.
    for (db::RecordSet* h : hijos) h->setMasterLinkActive(false);
    // Reattaches the children when the function ends, whether normally or by an exception. It
    // refers to the list declared above, which outlives it.
    struct Enlaza {
        const QList<db::RecordSet*>& h;
        ~Enlaza()
        {
            for (db::RecordSet* r : h) r->setMasterLinkActive(true);
        }
    } enlaza{hijos};
    v.edit();
    v.setValue(QStringLiteral("ANO"), ano);  // takes the next number of that year
    // Can only be read after the year is set, since that assignment is what gives the new number.
    const int codigo = int(v.asInt(QStringLiteral("CODIGO")));
    auto mueve = [&](db::RecordSet& r, const QString& campoAno, const QString& campoCodigo) {
        // A set that is not open has no rows in memory to rewrite.
        if (!r.isOpen()) return;
        // Rules are off while only the keys change, so that no recalculation or question starts
        // for each row. This guard is declared before the row keeper and so ends after it: the
        // return to the former row also happens without rules.
        db::RecordSet::HooksOff sinReglas(r);
        MantieneFila f(r);
        for (int i = 0; i < r.rowCount(); ++i) {
            r.moveTo(i);
            r.edit();
            r.setValue(campoAno, ano);
            r.setValue(campoCodigo, codigo);
            r.post();
        }
    };
    // The key columns are named differently in each set, so they are passed in: ANO and CODVIAJE
    // for the lines, VIAJEANO and VIAJECODIGO for stops, incidents, expenses and invoice
    // incidents.
    mueve(dm.Lineas(), QStringLiteral("ANO"), QStringLiteral("CODVIAJE"));
    mueve(dm.Paradas(), QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO"));
    mueve(dm.Incidencias(), QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO"));
    mueve(dm.Gastos(), QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO"));
    mueve(dm.IncidFacturas(), QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO"));
    // The loaded trailers and the acceptance tows go with the trip.
    mueve(dm.RemolqueCarga(), QStringLiteral("ANO"), QStringLiteral("CODIGO"));
    try {
        db::Transaction& t = dm.TransacViajes();
        if (!t.isActive()) t.start();
        // The tows are updated straight in the database, within the transaction that the handler
        // below rolls back, so a failed save undoes this update as well. The WHERE uses the old
        // key and the SET the new one.
        db::Query q(t, QStringLiteral("UPDATE ACCEPTANCETOW SET ANO = :NA, CODIGO = :NC WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
        q.bind(QStringLiteral("NA"), ano).bind(QStringLiteral("NC"), codigo).bind(QStringLiteral("E"), int(v.asInt(QStringLiteral("EMPRESA"))))
            .bind(QStringLiteral("A"), anoAntes).bind(QStringLiteral("C"), codigoAntes).execute();
        dm.GuardarViaje();
    } catch (...) {
        // Nothing moved: the trip stays saved under its old key.
        if (dm.TransacViajes().isActive()) dm.TransacViajes().rollback();
        dm.AbreViaje(dm.AnoViajeOrig, dm.CodigoViajeOrig);
        // Thrown on after the old trip is open again, so the caller learns that the year was not
        // changed.
        throw;
    }
    // The trip is reopened under its new key and put back in edit, so the user goes on working
    // where the change of date interrupted.
    dm.AbreViaje(ano, codigo);
    dm.EditaViaje();
    dm.Viajes().edit();
}

// Attaches the header rules to the trip's fields. The onValidate rules run before the value is
// stored: the record still holds the old value and the new one comes as an argument. The onChange
// rules read the new value from the record. The handlers keep references to dm and reglas, so both
// must live as long as the hooks can fire.
void InstalaReglasCabecera(TDMViajes& dm, TReglasViaje& reglas)
{
    db::RecordSet& v = dm.Viajes();

    // ---- goods ----
    v.onChange(QStringLiteral("MERCANCIAPESO"), [&dm](db::RecordSet& r) {
        // The weight fields write to one another. While one handler is doing so the flag is up,
        // and the others return here instead of recalculating in a circle.
        if (dm.RecalculandoLinea) return;
        {
            // The flag covers only the write of the tare, and is back to its former value before
            // the lines are recalculated.
            BanderaViaje b(dm.RecalculandoLinea);
            // The total is taken as the fixed figure and the tare as the difference: total 24000
            // and goods 20000 give a tare of 4000. Without a total there is nothing to subtract
            // from.
            if (!r.isNull(QStringLiteral("PESOCONTENEDORTOTAL")))
                r.setValue(QStringLiteral("PESOCONTENEDORTARA"),
                           dinero(r.asCurrency(QStringLiteral("PESOCONTENEDORTOTAL")) - r.asCurrency(QStringLiteral("MERCANCIAPESO"))));
        }
        // The lines receive the chargeable weight, obtained from weight and volume together, which
        // is why a change of either field leads to this call.
        RecalcularLineaPeso(dm, TReglasViaje::De(dm).Valoracion().PesoFacturable(r.asCurrency(QStringLiteral("MERCANCIAPESO")),
                                                                                r.asCurrency(QStringLiteral("MERCANCIAVOLUMEN"))));
    });
    v.onChange(QStringLiteral("MERCANCIAVOLUMEN"), [&dm](db::RecordSet& r) {
        RecalcularLineaPeso(dm, TReglasViaje::De(dm).Valoracion().PesoFacturable(r.asCurrency(QStringLiteral("MERCANCIAPESO")),
                                                                                r.asCurrency(QStringLiteral("MERCANCIAVOLUMEN"))));
    });
    v.onChange(QStringLiteral("MERCANCIAMETROS"), [&dm](db::RecordSet& r) {
        RecalcularLineaMetros(dm, r.asCurrency(QStringLiteral("MERCANCIAMETROS")));
    });
    v.onChange(QStringLiteral("BULTOSNUM"), [&dm](db::RecordSet& r) {
        RecalcularLineaBultos(dm, r.asCurrency(QStringLiteral("BULTOSNUM")));
    });
    // A change of postal code alters neither weight nor packages, yet both kinds of line are
    // recalculated, with the quantities the trip already has.
    for (const char* campo : {"ORIGENCODIGOPOSTAL", "DESTINOCODIGOPOSTAL", "TARIFACPORIGEN"})
        v.onChange(QString::fromLatin1(campo), [&dm](db::RecordSet& r) {
            RecalcularLineaPeso(dm, r.asCurrency(QStringLiteral("MERCANCIAPESO")));
            RecalcularLineaBultos(dm, r.asCurrency(QStringLiteral("BULTOSNUM")));
        });

    // ---- container weights ----
    v.onChange(QStringLiteral("PESOCONJUNTO"), [&dm](db::RecordSet& r) {
        if (dm.RecalculandoLinea || r.isNull(QStringLiteral("PESOCONJUNTO"))) return;
        // Both the total and the goods weight are written here, so the flag keeps the handlers of
        // those fields from recalculating the weights in between.
        BanderaViaje b(dm.RecalculandoLinea);
        const auto camion = taraVehiculo(dm, r.value(QStringLiteral("VEHICULOADMISIONCODIGO")));
        const auto remolque = taraVehiculo(dm, r.value(QStringLiteral("REMOLQUE")));
        // Both tares must be known. If either is missing the user is told and the weights stay as
        // they were.
        if (!camion || !remolque) {
            MensajeAviso(QStringLiteral("No se puede calcular el peso bruto del contenedor al no estar indicada la tara de vehículo y plataforma."), true);
            return;
        }
        // Example: 40000 for the whole set, 7500 for the truck and 6500 for the trailer leave
        // 26000 for the container. With a container tare of 4000 the goods weigh 22000.
        const Currency bruto = r.asCurrency(QStringLiteral("PESOCONJUNTO")) - *camion - *remolque;
        r.setValue(QStringLiteral("PESOCONTENEDORTOTAL"), dinero(bruto));
        r.setValue(QStringLiteral("MERCANCIAPESO"), dinero(bruto - r.asCurrency(QStringLiteral("PESOCONTENEDORTARA"))));
    });
    for (const char* campo : {"PESOCONTENEDORTOTAL", "PESOCONTENEDORTARA"})
        v.onChange(QString::fromLatin1(campo), [&dm](db::RecordSet& r) {
            // Counterpart of the goods rule: here the goods weight is the result, 26000 in total
            // less a tare of 4000 giving 22000. Without a total no weight is derived.
            if (dm.RecalculandoLinea || r.isNull(QStringLiteral("PESOCONTENEDORTOTAL"))) return;
            BanderaViaje b(dm.RecalculandoLinea);
            r.setValue(QStringLiteral("MERCANCIAPESO"),
                       dinero(r.asCurrency(QStringLiteral("PESOCONTENEDORTOTAL")) - r.asCurrency(QStringLiteral("PESOCONTENEDORTARA"))));
        });

    // ---- container ----
    v.onChange(QStringLiteral("CONTENEDORTIPO"), [&dm](db::RecordSet& r) {
        // Stays at zero if the type was removed, is not found or has no tare recorded.
        Currency tara;
        if (!r.isNull(QStringLiteral("CONTENEDORTIPO"))) {
            db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
            db::Query q(t, QStringLiteral("SELECT PESOTARA FROM TIPOCONTENEDORES WHERE EMPRESA = :E AND CODIGO = :C"));
            q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("C"), int(r.asInt(QStringLiteral("CONTENEDORTIPO")))).execute();
            if (q.next() && !q.field(0).isNull()) tara = q.field(0).asCurrency();
            q.close();
            t.commit();
        }
        // The question appears only when one positive tare would replace another, for instance
        // 3800 in place of 2200. Otherwise the tare is written directly.
        if (tara > Currency() && r.asCurrency(QStringLiteral("PESOCONTENEDORTARA")) > Currency()
            && !MensajePregunta(QStringLiteral("¿Desea sustituir la tara actual por la indicada en el tipo de contenedor?"), 1, true))
            return;
        // This write fires the rule of PESOCONTENEDORTARA above, which brings the goods weight
        // into line with the new tare.
        r.setValue(QStringLiteral("PESOCONTENEDORTARA"), dinero(tara));
    });
    // Warns but does not refuse: an invalid or repeated number is still accepted. The format check
    // depends on a company setting, the search for a repeated container does not.
    v.onValidate(QStringLiteral("CONTENEDOR"), [&dm](db::RecordSet& r, const QVariant& nuevo) {
        const QString contenedor = nuevo.toString();
        if (dm.Empresa().EmpresaViajeValidarContenedor && !contenedor.isEmpty()) {
            const QStringList avisos = AvisosMatriculaContenedor(contenedor);
            if (!avisos.isEmpty()) MensajeAviso(avisos.join(QString()), true);
        }
        AvisaContenedorRepetido(dm, contenedor, fechaDe(r.value(QStringLiteral("FECHAESTIMADACARGA"))));
    });

    // ---- estimated dates ----
    v.onValidate(QStringLiteral("FECHAESTIMADACARGA"), [&dm](db::RecordSet& r, const QVariant& nuevo) {
        // While the year of the trip is being changed the date is not a new decision of the user,
        // so limits and duplicates are not checked again.
        if (dm.CambiandoAnoViaje) return;
        if (!dm.Empresa().EmpresaViajeGenerarInfoCD) CompruebaFechaLimite(dm, nuevo);
        // The checks get the new date explicitly, because the record still has the previous one at
        // this point.
        const QDate fecha = fechaDe(nuevo);
        AvisaContenedorRepetido(dm, r.asString(QStringLiteral("CONTENEDOR")), fecha);
        AvisaReferenciaRepetida(dm, r.asString(QStringLiteral("ORDERCLIENTE")), r.asString(QStringLiteral("ORDER2CLIENTE")), fecha);
    });
    v.onValidate(QStringLiteral("FECHAESTIMADAENTREGA"), [&dm](db::RecordSet&, const QVariant& nuevo) {
        if (!dm.Empresa().EmpresaViajeGenerarInfoCD) CompruebaFechaLimite(dm, nuevo);
    });
    v.onChange(QStringLiteral("FECHAESTIMADACARGA"), [&dm, &reglas](db::RecordSet& r) {
        // Changing the year saves, reopens and edits the trip from inside this handler. The flag
        // keeps a further change of the loading date from starting the process again.
        if (reglas.CambiandoFechaCarga || r.isNull(QStringLiteral("FECHAESTIMADACARGA"))) return;
        BanderaViaje b(reglas.CambiandoFechaCarga);
        const TAjustesEmpresa& e = dm.Empresa();
        db::RecordSet& l = dm.Lineas();
        // The date is copied only when there is a single line; with two or more, each keeps its
        // own. A line being edited is left alone, because the post would close the user's edit.
        if (!e.EmpresaViajeGenerarInfoCD && l.isOpen() && l.rowCount() == 1 && !editando(l)) {
            MantieneFila f(l);
            l.moveTo(0);
            l.edit();
            l.setValue(QStringLiteral("FECHAESTIMADA"), r.value(QStringLiteral("FECHAESTIMADACARGA")));
            l.post();
        }
        const int ano = fechaDe(r.value(QStringLiteral("FECHAESTIMADACARGA"))).year();
        // The question comes last, once the setting is on and the years differ; ano > 1 discards a
        // date without a usable year. Changing the year reopens the trip, so it is the final step
        // and nothing is read from the record after it.
        if (e.EmpresaViajeReiniciarNumeracion && r.asInt(QStringLiteral("ANO")) != ano && ano > 1
            && MensajePregunta(QStringLiteral("El año del transporte no coincide con el año de la fecha de carga. "
                                              "¿Desea cambiar el año y por tanto también el código?"),
                               2, true))
            CambiaAnoViaje(dm, ano);
    });

    // ---- movement kind and VAT ----
    v.onValidate(QStringLiteral("MOVIMIENTOTIPO"), [&reglas](db::RecordSet& r, const QVariant&) {
        // The record still holds the previous kind here. It is kept so that the change rule can
        // tell a real change from the same value entered again.
        reglas.MovimientoTipoAnterior = r.asString(QStringLiteral("MOVIMIENTOTIPO"));
    });
    v.onChange(QStringLiteral("MOVIMIENTOTIPO"), [&dm, &reglas](db::RecordSet& r) {
        const QString movimiento = r.asString(QStringLiteral("MOVIMIENTOTIPO"));
        if (movimiento == reglas.MovimientoTipoAnterior) return;
        reglas.MovimientoTipoAnterior = movimiento;
        db::RecordSet& l = dm.Lineas();
        if (!l.isOpen()) return;
        const int iva = l.fieldIndex(QStringLiteral("TIPOIVA"));
        bool conCero = false, conCliente = false;
        for (int i = 0; i < l.rowCount(); ++i) {
            // valueAt reads the rows without moving the current line, so this first pass disturbs
            // neither the cursor nor an open edit.
            const Currency t = ComoImporte(l.valueAt(i, iva));
            conCero = conCero || t == Currency();
            conCliente = conCliente || t == dm.IVAClienteActual;
        }
        const bool exenta = movimiento.compare(QLatin1String("Export"), Qt::CaseInsensitive) == 0
            || movimiento.compare(QLatin1String("ImpIVA"), Qt::CaseInsensitive) == 0;
        // Stays empty unless the user agrees to a change, and then no line is touched.
        std::optional<Currency> objetivo;
        // With a customer VAT of 21, changing to Export with some line at 21 offers to set all
        // lines to 0. Changing to a kind that is not exempt with some line at 0 offers 21. A
        // customer whose own VAT is 0 gets no offer in that second case.
        if (exenta && conCliente) {
            if (MensajePregunta(QStringLiteral("Existen conceptos con IVA distinto de 0%. ¿Desea cambiar el IVA de todos los conceptos al 0%?"), 1, true))
                objetivo = Currency();
        } else if (!exenta && conCero && dm.IVAClienteActual != Currency()) {
            // Only the text of the question uses a decimal comma; the rate written to the lines is
            // the unformatted value.
            const QString texto = TextoCantidad(dm.IVAClienteActual).replace(QLatin1Char('.'), QLatin1Char(','));
            if (MensajePregunta(QStringLiteral("Existen conceptos con IVA distinto al del cliente. ¿Desea cambiar el IVA de todos los conceptos al %1%?").arg(texto), 1, true))
                objetivo = dm.IVAClienteActual;
        }
        // A line with an open edit also stops the change, since the loop would move away from it
        // and post it.
        if (!objetivo || editando(l)) return;
        {
            // The inner block ends before the total is recalculated, so the flag and the current
            // row are restored first, and the total is calculated once for all lines.
            BanderaViaje b(dm.RecalculandoLinea);
            MantieneFila f(l);
            for (int i = 0; i < l.rowCount(); ++i) {
                l.moveTo(i);
                l.edit();
                l.setValue(QStringLiteral("TIPOIVA"), dinero(*objetivo));
                l.post();
            }
        }
        dm.RecalculaTotalViaje();
    });

    // ---- vehicle, trailer, carrier contact ----
    v.onChange(QStringLiteral("VEHICULOADMISIONCODIGO"), [&dm](db::RecordSet& r) {
        const QVariant vehiculo = r.value(QStringLiteral("VEHICULOADMISIONCODIGO"));
        const bool hay = vehiculo.isValid() && !vehiculo.isNull();
        // The trailer decides the vehicle type when there is one, so the truck's type is used only
        // while REMOLQUE is empty. A truck without a type leaves the field as it was.
        if (hay && r.isNull(QStringLiteral("REMOLQUE"))) {
            const QString tipo = datoVehiculo(dm, vehiculo, QStringLiteral("TIPO"));
            if (!tipo.isEmpty()) r.setValue(QStringLiteral("VEHICULOTIPO"), tipo);
        }
        const TAjustesEmpresa& e = dm.Empresa();
        // The starting kilometres come from the vehicle's own counter, if both settings are on and
        // the main module exists.
        if (hay && e.EmpresaViajeKilometrajeVehiculos && e.EmpresaViajeKmInicioFin && DMPrincipal())
            r.setValue(QStringLiteral("KMINICIO"), DMPrincipal()->VehiculoKm(vehiculo.toInt()));
        // A registered vehicle replaces a plate typed by hand, so the text is cleared. Removing
        // the vehicle does not clear it.
        if (hay) r.clear(QStringLiteral("VEHICULOMATRICULA"));
    });
    v.onChange(QStringLiteral("REMOLQUE"), [&dm](db::RecordSet& r) {
        const QVariant remolque = r.value(QStringLiteral("REMOLQUE"));
        // Taking the trailer off changes nothing else: the vehicle type it set remains.
        if (!remolque.isValid() || remolque.isNull()) return;
        const QString tipo = datoVehiculo(dm, remolque, QStringLiteral("TIPO"));
        if (!tipo.isEmpty()) r.setValue(QStringLiteral("VEHICULOTIPO"), tipo);
        r.clear(QStringLiteral("REMOLQUEMATRICULA"));
    });
    v.onChange(QStringLiteral("KMFIN"), [&dm](db::RecordSet& r) {
        const TAjustesEmpresa& e = dm.Empresa();
        // The final kilometres go back to the vehicle's counter, which the rule of
        // VEHICULOADMISIONCODIGO offers as the start of a later trip. Without a vehicle on the
        // trip there is no counter to set.
        if (e.EmpresaViajeKilometrajeVehiculos && e.EmpresaViajeKmInicioFin && DMPrincipal() && !r.isNull(QStringLiteral("VEHICULOADMISIONCODIGO")))
            DMPrincipal()->FijaVehiculoKm(int(r.asInt(QStringLiteral("VEHICULOADMISIONCODIGO"))), int(r.asInt(QStringLiteral("KMFIN"))));
    });
    v.onChange(QStringLiteral("TRANSCONTACTO"), [&dm](db::RecordSet& r) {
        EmailDelContacto(r, EmailContactoTransportista(dm, int(r.asInt(QStringLiteral("CODTRANSPORTISTA"))), r.asString(QStringLiteral("TRANSCONTACTO"))),
                         QStringLiteral("¿Desea cambiar el e-mail de este transporte por el del contacto?"));
    });

    // ---- several carriers: the carrier data move between the trip and its lines ----
    v.onValidate(QStringLiteral("TRANSPORTISTASVARIOS"), [&dm](db::RecordSet& r, const QVariant& nuevo) {
        db::RecordSet& l = dm.Lineas();
        // The record still has the old value, so this comparison lets only a real switch through.
        // With no lines there is nowhere to move the data to or from.
        if (!l.isOpen() || l.rowCount() == 0 || nuevo.toInt() == r.asInt(QStringLiteral("TRANSPORTISTASVARIOS"))) return;
        // Pairs of trip column and line column for the same datum; several names differ. Copying
        // and clearing both go through this list, so a new carrier field added here is covered by
        // both.
        static const QList<QPair<QString, QString>> campos{
            {"CODTRANSPORTISTA", "TRANSPORTISTA"}, {"VEHICULOADMISIONCODIGO", "VEHICULO"}, {"VEHICULOMATRICULA", "VEHICULOMATRICULA"},
            {"REMOLQUE", "REMOLQUE"}, {"REMOLQUEMATRICULA", "REMOLQUEMATRICULA"}, {"VEHICULOTIPO", "VEHICULOTIPO"},
            {"TRANSCONTACTO", "TRANSCONTACTO"}, {"TRANSCONTACTOEMAIL", "TRANSCONTACTOEMAIL"}, {"CODCONDUCTOR", "CONDUCTOR"}};
        // Runs one action on each line, within its own edit and post, and then returns to the line
        // that was current.
        auto recorre = [&](const std::function<void()>& f) {
            MantieneFila m(l);
            for (int i = 0; i < l.rowCount(); ++i) {
                l.moveTo(i);
                l.edit();
                f();
                l.post();
            }
        };
        if (nuevo.toInt() == 1) {
            // If the trip already has received invoices, the carrier data go to the lines without
            // a question.
            bool copiar = !r.asString(QStringLiteral("FACTURASRECIBIDAS")).trimmed().isEmpty();
            if (!copiar) {
                bool alguno = false;
                for (const char* c : {"CODTRANSPORTISTA", "VEHICULOADMISIONCODIGO", "VEHICULOMATRICULA", "REMOLQUE", "REMOLQUEMATRICULA"}) {
                    const QVariant x = r.value(QString::fromLatin1(c));
                    // A code of 0 or an empty plate counts as no data, so the user is not asked
                    // about copying a carrier that was never entered.
                    alguno = alguno || (x.isValid() && !x.isNull() && !x.toString().isEmpty() && x.toString() != QLatin1String("0"));
                }
                copiar = alguno && MensajePregunta(QStringLiteral("¿Desea establecer la información del transportista en las líneas de viaje?"), 1, true);
            }
            if (copiar)
                recorre([&]() {
                    for (const auto& c : campos) l.setValue(c.second, r.value(c.first));
                });
            // The trip keeps none of them.
            for (const auto& c : campos) r.clear(c.first);
        } else {
            // Going back to one carrier erases the data of the lines, so consent comes first. The
            // refusal is thrown before a line is touched, and the change of the field does not go
            // through.
            if (!MensajePregunta(QStringLiteral("La información de transportistas de las líneas se perderá. ¿Desea establecer un único transportista?"), 2, true))
                throw db::Refused();
            recorre([&]() {
                for (const auto& c : campos) l.clear(c.second);
            });
        }
    });

    // ---- state: the windows may refuse a new state ----
    v.onValidate(QStringLiteral("ESTADO"), [&reglas](db::RecordSet&, const QVariant&) {
        bool abortar = false;
        // The windows answer through the second argument, passed by reference. A connected slot
        // has to run directly within the emit, or its answer would come after the test below.
        emit reglas.ValidaEstado(QStringLiteral("ESTADO"), abortar);
        if (abortar) throw db::Refused();
    });

    // ---- allowances, recalculations, returned documents ----
    for (const auto& par : {std::pair{"DIETASTIPO", "DIETASIMPORTE"}, std::pair{"DIETASTIPO2", "DIETASIMPORTE2"}}) {
        // The handler runs long after this loop has ended, so the two column names are captured by
        // value.
        const QString tipo = QString::fromLatin1(par.first), importe = QString::fromLatin1(par.second);
        v.onChange(tipo, [&dm, tipo, importe](db::RecordSet& r) {
            // Remains invalid when the type is empty or not found, and the write below then
            // empties the amount instead of leaving that of the former type.
            QVariant valor;
            if (!r.isNull(tipo)) {
                db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
                db::Query q(t, QStringLiteral("SELECT IMPORTE FROM DIETASTIPOS WHERE EMPRESA = :E AND TIPODIETA = :T"));
                q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("T"), r.asString(tipo)).execute();
                if (q.next()) valor = q.field(0).asVariant();
                q.close();
                t.commit();
            }
            r.setValue(importe, valor);
        });
    }
    // These fields enter only into the totals of the trip, so the lines are not revalued.
    for (const char* campo : {"IRPF", "RE", "SEGUROPORCENTAJE", "SEGUROMINIMO"})
        v.onChange(QString::fromLatin1(campo), [&dm](db::RecordSet&) { dm.RecalculaTotalViaje(); });
    v.onChange(QStringLiteral("DOCUMENTACIONDEVUELTA"), [](db::RecordSet& r) {
        const QString fecha = QStringLiteral("FECHADEVOLUCIONDOCUMENTACION");
        if (r.asInt(QStringLiteral("DOCUMENTACIONDEVUELTA")) == 1) {
            // Today's date is only a default: a return date already entered is kept. Unmarking the
            // documents removes the date, so that no date remains without the mark.
            if (r.isNull(fecha)) r.setValue(fecha, reloj::hoy());
        } else if (!r.isNull(fecha)) {
            r.clear(fecha);
        }
    });
}
