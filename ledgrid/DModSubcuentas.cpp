/*
 * Finds, creates, edits and deletes the sub-accounts of the context's company and year, and ties
 * them to the parties of a billing database through link codes. SubcuentaEnlace drives most of it:
 * it searches by link code and, when nothing fits, picks a code, has ValidaCodigo check it,
 * completes the record from the billing side and stores it with GuardaNueva. ValidaCodigo also
 * leaves the account's name in cuentaNombre_, which SubcuentaEnlace uses for descriptions, so
 * their order matters. Refusals pass through rechaza, and Validar switches off most checks.
 */
#include "ledgrid/DModSubcuentas.h"

#include <QLocale>

#include "base/Excepciones.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/FicheroEnlace.h"
#include "ledgrid/MensajesLedgrid.h"

namespace {

// Options for the transactions opened on the billing connection; the shared one of TDMGeneral
// belongs to the accounting database.
db::TransactionOptions Lectura() { return db::TransactionOptions{db::Isolation::ReadCommitted, true}; }

// Accepts only the characters 0 to 9, with no sign, space or separator, and refuses an empty text.
bool SoloDigitos(const QString& s)
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool Empieza(const QString& s, std::initializer_list<const char*> prefijos)
{
    for (const char* p : prefijos)
        if (s.startsWith(QLatin1String(p))) return true;
    return false;
}

// Writes a rate for messages without trailing zeros: "21,0000" becomes "21" and "5,2000" becomes
// "5,2".
QString TextoPorcentaje(Currency p)
{
    QString s = QString::fromStdString(p.toDisplayString(4, false));
    // Characters go only while a comma is left, so the zeros of the whole part survive: "10,0000"
    // ends as "10", not "1".
    while (s.contains(QLatin1Char(',')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char(',')))) {
        const bool coma = s.endsWith(QLatin1Char(','));
        s.chop(1);
        if (coma) break;
    }
    return s;
}

} // namespace

// The link is set up from the company and year the context holds now, so they must be selected
// before. With the link inactive dbEnlace_ stays null, and the methods that query billing data
// test it first.
TDMSubcuentas::TDMSubcuentas(TDMGeneral& general) : general_(general)
{
    const ContextoEmpresa& c = general_.contexto();
    enlace_ = std::make_unique<TFicheroEnlace>(c.codEmpresa, c.ejercicio);
    if (enlace_->EnlaceActivo()) dbEnlace_ = enlace_->ConectaEnlace(general_.DBGeneral().params());
}

TDMSubcuentas::~TDMSubcuentas() = default;

// Leaves by exception in both modes, so the code after a call may rely on the condition that was
// checked. EAbort carries no text because the user has just read the alert.
void TDMSubcuentas::rechaza(const QString& lanzado, const QString& avisado) const
{
    if (NoMensajes) throw EVelmora(lanzado);
    MsgAlerta(avisado);
    throw EAbort();
}

bool TDMSubcuentas::Existe(const QString& codigo)
{
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction& t = general_.Lectura();
    db::Query q(t, QStringLiteral("SELECT 1 FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), codigo).execute();
    return q.next();
}

// Names the group whose sub-accounts carry the link code for an account. Sales accounts such as
// 700 share the code of the customers in 430, and those starting with 6 that of the suppliers in
// 400. Accounts starting with 410 or 57 are their own group, those with 52 use 57, and others,
// such as 477, are refused.
QString TDMSubcuentas::grupoEnlace(const QString& cuenta) const
{
    if (Empieza(cuenta, {"430", "70"})) return QStringLiteral("430");
    if (Empieza(cuenta, {"400", "6"})) return QStringLiteral("400");
    if (Empieza(cuenta, {"410", "57"})) return cuenta;
    if (cuenta.startsWith(QLatin1String("52"))) return QStringLiteral("57");
    throw EVelmora(QStringLiteral("No se puede encontrar la cuenta de enlace para cuentas %1.").arg(cuenta));
}

// Looks up the party in its group and carries its number over to `cuenta`, creating the
// sub-account when it is missing and `crear` is set. Without `crear`, a party found in the group
// still gives the derived code, even if no such sub-account is stored yet; a party not found
// throws.
QString TDMSubcuentas::SubcuentaEnlace(const QString& codEnlace, const QString& cuenta, bool crear)
{
    const QString grupo = grupoEnlace(cuenta);
    if (codEnlace.isEmpty()) throw EVelmora(QStringLiteral("No se ha indicado código de enlace a buscar en subcuentas."));
    const ContextoEmpresa& c = general_.contexto();
    QStringList encontradas;
    bool existe = false;
    QString resultado;
    try {
        db::Transaction& t = general_.Lectura();
        db::Query q(t, QStringLiteral("SELECT CODIGO FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                      "AND CODIGO STARTING WITH :GRUPO AND CODIGOENLACE = :ENLACE"));
        q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
            .bind(QStringLiteral("GRUPO"), grupo).bind(QStringLiteral("ENLACE"), codEnlace).execute();
        while (q.next()) encontradas << q.field(0).asString();
        // The handler below takes only database errors, so this refusal and the next one keep
        // their own text.
        if (encontradas.isEmpty() && !crear)
            throw EVelmora(QStringLiteral("No se encuentra el código de enlace %1 en subcuentas %2 (%3)").arg(codEnlace, grupo, cuenta));
        // Refused even when `crear` is set: with two parties under one link code, either choice
        // would be arbitrary.
        if (encontradas.size() > 1)
            throw EVelmora(QStringLiteral("Se ha encontrado más de una subcuenta %1(%2) con código de enlace %3")
                               .arg(grupo, cuenta, codEnlace));
        if (!encontradas.isEmpty()) {
            // The party's number is kept and only the account in front changes. For account 700
            // and group 430, "430000012" gives "700000012"; when account and group are equal the
            // code comes back unchanged.
            resultado = cuenta.left(grupo.size()) + encontradas.front().mid(grupo.size());
            db::Query e(t, QStringLiteral("SELECT 1 FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
            e.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
                .bind(QStringLiteral("COD"), resultado).execute();
            existe = e.next();
        } else if (cuenta != grupo) {
            // A party without a sub-account of its own in the group (the walk-in customer):
            // the sub-account made under `cuenta` for it last time carries its link code.
            db::Query e(t, QStringLiteral("SELECT CODIGO FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                          "AND CODIGO STARTING WITH :CUENTA AND CODIGOENLACE = :ENLACE ORDER BY CODIGO"));
            e.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
                .bind(QStringLiteral("CUENTA"), cuenta).bind(QStringLiteral("ENLACE"), codEnlace).execute();
            if (e.next()) {
                // When several carry the link code, the lowest code is taken, so repeated calls
                // agree.
                resultado = e.field(0).asString();
                existe = true;
            }
        }
    } catch (const db::Error& e) {
        if (NoMensajes) throw EVelmora(QStringLiteral("Ha ocurrido un problema recogiendo los datos de enlace: ") + e.message());
        MsgError(QStringLiteral("Ha ocurrido un problema recogiendo los datos de enlace:\r\n") + e.message());
        throw EAbort();
    }
    if (existe || !crear) return resultado;

    RegistroSubcuenta r;
    QString codigo;
    // A numeric link code is tried first as the number of the new sub-account, which keeps both
    // programs' numbers alike. If that code is refused, for instance because it is taken, it is
    // dropped and the next free one is used.
    if (SoloDigitos(codEnlace)) {
        codigo = CompletaSubcuenta(cuenta + QLatin1Char(',') + codEnlace, c.nivelDesglose, QLatin1Char(','));
        try {
            ValidaCodigo(codigo, true);
        } catch (const std::exception&) {
            codigo.clear();
        }
    }
    if (codigo.isEmpty()) {
        codigo = siguienteLibre(cuenta);
        // Not caught this time: with no other candidate left, a refusal ends the call. It also
        // sets cuentaNombre_ for the code finally chosen, which the descriptions below need.
        ValidaCodigo(codigo, true);
    }
    r.codigo = codigo;
    // The same four prefixes decide this mark in CambiaCodigo and SubcuentaTrasladar; a change
    // here has to be made there too.
    r.incluir347 = Empieza(codigo, {"400", "410", "430", "523"}) ? 1 : 0;
    if (cuenta == grupo) {
        r.codigoEnlace = codEnlace;
        // Completes the record from the billing data, description included. With the link inactive
        // it returns at once, the description stays empty and GuardaNueva refuses the record while
        // Validar is on.
        validaCodigoEnlace(r, true);
    } else if (!encontradas.isEmpty()) {
        // Carries no link code, as the party is found again through its sub-account in the group.
        // The description joins the account's name and that code, as in "Ventas 430000012".
        r.descripcion = cuentaNombre_ + QLatin1Char(' ') + encontradas.front();
    } else {
        // Marked with the link code, so the next posting finds it instead of taking a new number.
        r.descripcion = cuentaNombre_;
        r.codigoEnlace = codEnlace;
    }
    GuardaNueva(r);
    return r.codigo;
}

// Answers one more than the highest number in use under the account, without filling gaps: with
// level 9 and "430000012" as the highest, "430000013". An account with no sub-accounts starts at
// 1.
QString TDMSubcuentas::siguienteLibre(const QString& cuenta)
{
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction& t = general_.Lectura();
    db::Query q(t, QStringLiteral("SELECT CODIGO FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                  "AND CODIGO STARTING WITH :CUENTA"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("CUENTA"), cuenta).execute();
    qint64 maximo = 0;
    while (q.next()) {
        // Integer value of the code from its fourth character on.
        bool ok = false;
        // "430000012" counts as 12. A code with letters after the third character cannot be read
        // as a number and is left out.
        const qint64 v = q.field(0).asString().mid(3).toLongLong(&ok);
        if (ok && v > maximo) maximo = v;
    }
    const QString numero = QString::number(maximo + 1);
    // A number too long for the level gets no zeros and makes the code too long, which
    // ValidaCodigo then refuses: with level 6, account 430 and number 1000 give seven characters.
    const qsizetype ceros = c.nivelDesglose - cuenta.size() - numero.size();
    return cuenta + QString(std::max<qsizetype>(ceros, 0), QLatin1Char('0')) + numero;
}

// Checks the length, then that the account exists in the year, then that the code is free. Besides
// judging, it stores the account's name in cuentaNombre_; with Validar off it does neither, and
// the earlier name stays.
void TDMSubcuentas::ValidaCodigo(const QString& codigo, bool insertando, const QString& codigoOriginal)
{
    if (!Validar) return;
    // An empty code passes here, as in a field not filled in yet; the saving methods are the ones
    // that refuse it.
    if (codigo.isEmpty()) {
        cuentaNombre_.clear();
        return;
    }
    const ContextoEmpresa& c = general_.contexto();
    if (codigo.size() != c.nivelDesglose)
        rechaza(QStringLiteral("Debe especificar un código de subcuenta completo (%1).").arg(codigo),
                QStringLiteral("Debe especificar un código de subcuenta completo."));
    db::Transaction& t = general_.Lectura();
    {
        db::Query q(t, QStringLiteral("SELECT NOMBRE FROM CUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                      "AND GRUPO = :G AND SUBGRUPO = :S AND CODIGO = :C"));
        // The first three characters name the account: "430000012" is looked up as group 4,
        // subgroup 3 and digit 0.
        q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
            .bind(QStringLiteral("G"), codigo.mid(0, 1)).bind(QStringLiteral("S"), codigo.mid(1, 1))
            .bind(QStringLiteral("C"), codigo.mid(2, 1)).execute();
        if (!q.next())
            rechaza(QStringLiteral("No se ha encontrado la cuenta indicada en el código (%1).").arg(codigo),
                    QStringLiteral("No se ha encontrado la cuenta indicada en el código (%1).").arg(codigo));
        cuentaNombre_ = q.field(0).asString();
    }
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), codigo).execute();
    // A COUNT always answers exactly one row, so the result of next() needs no test.
    q.next();
    const int n = q.field(0).asInt();
    // One match is accepted only in an edit that keeps its own code. A new record, or an edit
    // moving to another code, needs the code to be free.
    if (n > 1 || (n == 1 && insertando) || (n == 1 && !insertando && codigo != codigoOriginal))
        rechaza(QStringLiteral("El código de subcuenta indicado ya está siendo utilizado (%1).").arg(codigo),
                QStringLiteral("El código de subcuenta indicado ya está siendo utilizado (%1).").arg(codigo));
}

// Checks the link code against the billing data and, once accepted, fills `r` from them,
// overwriting its description and address. A caller that must keep its own values passes a copy,
// as GuardaCambios does.
void TDMSubcuentas::validaCodigoEnlace(RegistroSubcuenta& r, bool insertando)
{
    if (!Validar || r.codigoEnlace.isEmpty() || !enlace_->EnlaceActivo()) return;
    // The first query runs on a scratch record, so `r` stays as it was if a check below refuses.
    // Only the code is copied, because it decides which kind of party is searched.
    RegistroSubcuenta consulta;
    consulta.codigo = r.codigo;
    if (!DatosCodigoEnlace(r.codigoEnlace, false, consulta))
        rechaza(QStringLiteral("No se ha encontrado el código de enlace %1.").arg(r.codigoEnlace),
                QStringLiteral("No se ha encontrado el código de enlace indicado."));
    const ContextoEmpresa& c = general_.contexto();
    {
        db::Transaction& t = general_.Lectura();
        db::Query q(t, QStringLiteral("SELECT CODIGO, DESCRIPCION FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                      "AND CODIGO STARTING WITH :CUENTA AND CODIGOENLACE = :ENLACE AND CODIGO <> :COD"));
        // Duplicates are sought only within the same three-character account, so one link code may
        // serve in 430 and in 400 at once. An edit leaves out the sub-account itself.
        q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
            .bind(QStringLiteral("CUENTA"), r.codigo.left(3)).bind(QStringLiteral("ENLACE"), r.codigoEnlace)
            .bind(QStringLiteral("COD"), insertando ? QString() : r.codigo).execute();
        if (q.next()) {
            const QString texto = QStringLiteral("La subcuenta %1 (%2) tiene el mismo código de enlace.")
                                      .arg(q.field(0).asString(), q.field(1).asString());
            // Unlike the other refusals, a repeated link code stops only a call without messages;
            // a user is told and the work goes on.
            if (NoMensajes) throw EVelmora(texto);
            MsgInfo(texto);
        }
    }
    // Second query, now copying the party's data into the record that will be stored.
    DatosCodigoEnlace(r.codigoEnlace, true, r);
}

// Answers whether the billing program knows the link code and, with `cogerDatos`, copies the
// party's data into `ds`. The kind of party comes from the start of ds.codigo, which therefore has
// to be set first. False means only "no such code"; other problems leave by exception.
bool TDMSubcuentas::DatosCodigoEnlace(const QString& codigoEnlace, bool cogerDatos, RegistroSubcuenta& ds)
{
    // Removing the link is always allowed. With `cogerDatos` the tax number and address are
    // emptied, while the description stays.
    if (codigoEnlace.isEmpty()) {
        if (cogerDatos) {
            ds.nifcif.clear(); ds.domicilio.clear(); ds.poblacion.clear(); ds.codigoPostal.clear();
            ds.provincia.clear(); ds.telefono.clear(); ds.pais.clear();
        }
        return true;
    }
    if (ds.codigo.isEmpty())
        rechaza(QStringLiteral("Debe indicar el código de subcuenta antes del código de enlace."),
                QStringLiteral("Debe indicar el código de subcuenta antes del código de enlace."));
    QString tipo = ds.codigo.left(3);
    // Accounts 57 and 52 share the statement for 57 where the link has one, so "520" is searched
    // as "57". Without it, "572" keeps its own code and "520" is refused by the next test.
    if ((tipo.startsWith(QLatin1String("57")) || tipo.startsWith(QLatin1String("52"))) &&
        enlace_->TieneSQLSubcuenta(QStringLiteral("57"), QStringLiteral("Select")))
        tipo = QStringLiteral("57");
    if (tipo != QStringLiteral("400") && tipo != QStringLiteral("410") && tipo != QStringLiteral("430") &&
        !tipo.startsWith(QLatin1String("57")))
        rechaza(QStringLiteral("No se puede enlazar esta subcuenta con el programa de facturación."),
                QStringLiteral("No se puede enlazar esta subcuenta con el programa de facturación."));
    try {
        // Thrown inside the try block on purpose of form: it reaches the user or the caller with
        // the same heading as a failed query.
        if (!dbEnlace_) throw EVelmora(QStringLiteral("No hay conexión con el programa de facturación."));
        const SentenciaEnlace s = enlace_->ConsultaCodigoEnlace(tipo, codigoEnlace);
        db::Transaction t(*dbEnlace_, Lectura());
        db::Query q(t, s.sql);
        for (const auto& v : s.valores) q.bind(v.first, v.second);
        q.execute();
        if (!q.next()) return false;
        if (cogerDatos) {
            // A column the link statement does not return reads as an empty text instead of
            // failing.
            auto col = [&](const char* n) {
                const int i = q.fieldIndex(QString::fromLatin1(n));
                return i >= 0 ? q.field(i).asString() : QString();
            };
            ds.descripcion = col("DESCRIPCION");
            ds.nifcif = col("NIFCIF");
            ds.domicilio = col("DOMICILIO");
            ds.poblacion = col("POBLACION");
            ds.codigoPostal = col("CODIGOPOSTAL");
            ds.provincia = col("PROVINCIA");
            ds.telefono = col("TELEFONO");
            // Without a PAIS column the country already in the record is kept, whereas the fields
            // above are emptied when their column is missing.
            if (q.fieldIndex(QStringLiteral("PAIS")) >= 0) ds.pais = col("PAIS");
            if (!ds.provincia.isEmpty()) {
                // The provinces are in the accounting database, so this query uses the shared
                // transaction and not the billing one. The name must match apart from capitals;
                // with no match the code is left as it was.
                db::Transaction& tc = general_.Lectura();
                db::Query p(tc, QStringLiteral("SELECT CODIGO FROM PROVINCIAS WHERE UPPER(PROVINCIA) = UPPER(:P)"));
                p.bind(QStringLiteral("P"), ds.provincia).execute();
                if (p.next()) ds.provinciaCodigo = p.field(0).asInt();
            }
        }
        return true;
    } catch (const EAbort&) {
        // The user has already been told when this arrives, so it passes on without a second
        // message.
        throw;
    } catch (const std::exception& e) {
        if (NoMensajes) throw EVelmora(QStringLiteral("Ha ocurrido un problema recogiendo los datos de enlace:") + TextoExcepcion(e));
        MsgError(QStringLiteral("Ha ocurrido un problema recogiendo los datos de enlace:\r\n") + TextoExcepcion(e));
        throw EAbort();
    }
}

// Inserts the record in a transaction of its own. It checks only that code and description are
// present; length, account and duplicates are the work of ValidaCodigo, which callers run before.
// Once committed, the shared read transaction sees the new row.
void TDMSubcuentas::GuardaNueva(RegistroSubcuenta& r)
{
    if (Validar) {
        if (r.codigo.isEmpty())
            rechaza(QStringLiteral("No se pueden guardar subcuentas sin código."),
                    QStringLiteral("Debe introducir el código obligatoriamente."));
        if (r.descripcion.isEmpty())
            rechaza(QStringLiteral("No se pueden guardar subcuentas sin descripción."),
                    QStringLiteral("Debe introducir la descripción obligatoriamente."));
    }
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction t(general_.DBGeneral());
    db::Query q(t, QStringLiteral(
        "INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, SALDODEBE, SALDOHABER, CODIGOENLACE, NIFCIF, "
        "DOMICILIO, POBLACION, CODIGOPOSTAL, PROVINCIACODIGO, PROVINCIA, TELEFONO, CALCPORCENTAJE, PORCENTAJE, UTILIDAD, "
        "OBSERVACIONES, INCLUIR347, PAIS, TIPOOPERACION, REAGYP, NIVEL1) VALUES (:EMP, :EJ, :COD, :DES, 0, 0, :ENL, :NIF, "
        ":DOM, :POB, :CP, :PROVC, :PROV, :TEL, :CALC, :PORC, :UTIL, :OBS, :I347, :PAIS, :TIPO, :REAGYP, :N1)"));
    // Empty texts are stored as null, so the columns have a single form of "no value".
    auto txt = [](const QString& s) { return s.isEmpty() ? db::Value(db::Null{}) : db::Value(s); };
    // Texts are cut to fixed lengths before they are bound, such as 255 for the description and 5
    // for the postal code, so long billing data are shortened.
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), r.codigo).bind(QStringLiteral("DES"), r.descripcion.left(255))
        .bind(QStringLiteral("ENL"), txt(r.codigoEnlace)).bind(QStringLiteral("NIF"), txt(r.nifcif.left(15)))
        .bind(QStringLiteral("DOM"), txt(r.domicilio.left(255))).bind(QStringLiteral("POB"), txt(r.poblacion.left(255)))
        .bind(QStringLiteral("CP"), txt(r.codigoPostal.left(5)))
        .bind(QStringLiteral("PROVC"), r.provinciaCodigo ? db::Value(qint64(*r.provinciaCodigo)) : db::Value(db::Null{}))
        .bind(QStringLiteral("PROV"), txt(r.provincia.left(50))).bind(QStringLiteral("TEL"), txt(r.telefono.left(15)))
        .bind(QStringLiteral("CALC"), r.calcPorcentaje)
        .bind(QStringLiteral("PORC"), r.porcentaje ? db::Value(*r.porcentaje) : db::Value(db::Null{}))
        .bind(QStringLiteral("UTIL"), txt(r.utilidad)).bind(QStringLiteral("OBS"), txt(r.observaciones))
        .bind(QStringLiteral("I347"), r.incluir347).bind(QStringLiteral("PAIS"), txt(r.pais.left(2)))
        .bind(QStringLiteral("TIPO"), txt(r.tipoOperacion)).bind(QStringLiteral("REAGYP"), r.reagyp)
        .bind(QStringLiteral("N1"), r.nivel1 ? db::Value(qint64(*r.nivel1)) : db::Value(db::Null{}));
    q.execute();
    t.commit();
}

// Writes only the columns named in `campos`, finding the row by the code it had before the edit.
// The record must still be complete, since code and description are checked even when they are not
// among the changed fields.
void TDMSubcuentas::GuardaCambios(const QString& codigoOriginal, const RegistroSubcuenta& r, const QStringList& campos)
{
    if (campos.isEmpty()) return;
    if (Validar) {
        // Entry lines refer to a sub-account by its code, so one already used cannot be renamed:
        // its lines would name a code that no longer exists.
        if (campos.contains(QStringLiteral("CODIGO")) && r.codigo != codigoOriginal) {
            const int n = usosEnPartidas(codigoOriginal);
            if (n > 0)
                rechaza(QStringLiteral("No se puede modificar el código de subcuenta porque aparece en %1 asientos.").arg(n),
                        QStringLiteral("No se puede modificar el código de subcuenta porque aparece en %1 asientos.").arg(n));
            ValidaCodigo(r.codigo, false, codigoOriginal);
        }
        if (r.codigo.isEmpty())
            rechaza(QStringLiteral("No se pueden guardar subcuentas sin código."),
                    QStringLiteral("Debe introducir el código obligatoriamente."));
        if (r.descripcion.isEmpty())
            rechaza(QStringLiteral("No se pueden guardar subcuentas sin descripción."),
                    QStringLiteral("Debe introducir la descripción obligatoriamente."));
        if (campos.contains(QStringLiteral("CODIGOENLACE"))) {
            // Checked on a copy: the values the user left are the ones written.
            RegistroSubcuenta copia = r;
            validaCodigoEnlace(copia, false);
        }
    }
    // Cuts and empties follow GuardaNueva, with the length given for each column.
    auto txt = [](const QString& s, int n) { return s.isEmpty() ? db::Value(db::Null{}) : db::Value(s.left(n)); };
    auto ent = [](const std::optional<int>& v) { return v ? db::Value(qint64(*v)) : db::Value(db::Null{}); };
    // The columns an edit may write, each with its value; never a name taken from the caller.
    const QList<QPair<QString, db::Value>> columnas{
        {QStringLiteral("CODIGO"), db::Value(r.codigo)},
        {QStringLiteral("DESCRIPCION"), db::Value(r.descripcion.left(255))},
        {QStringLiteral("CODIGOENLACE"), txt(r.codigoEnlace, 30)},
        {QStringLiteral("NIFCIF"), txt(r.nifcif, 15)},
        {QStringLiteral("DOMICILIO"), txt(r.domicilio, 255)},
        {QStringLiteral("POBLACION"), txt(r.poblacion, 255)},
        {QStringLiteral("CODIGOPOSTAL"), txt(r.codigoPostal, 5)},
        {QStringLiteral("PROVINCIACODIGO"), ent(r.provinciaCodigo)},
        {QStringLiteral("PROVINCIA"), txt(r.provincia, 50)},
        {QStringLiteral("TELEFONO"), txt(r.telefono, 15)},
        {QStringLiteral("PAIS"), txt(r.pais, 2)},
        {QStringLiteral("PORCENTAJE"), r.porcentaje ? db::Value(*r.porcentaje) : db::Value(db::Null{})},
        {QStringLiteral("CALCPORCENTAJE"), db::Value(qint64(r.calcPorcentaje))},
        {QStringLiteral("UTILIDAD"), txt(r.utilidad, 4)},
        {QStringLiteral("TIPOOPERACION"), txt(r.tipoOperacion, 3)},
        {QStringLiteral("NIVEL1"), ent(r.nivel1)},
        {QStringLiteral("INCLUIR347"), db::Value(qint64(r.incluir347))},
        {QStringLiteral("REAGYP"), db::Value(qint64(r.reagyp))},
        {QStringLiteral("OBSERVACIONES"), txt(r.observaciones, 2000)}};
    QStringList sets;
    QList<QPair<QString, db::Value>> valores;
    for (const auto& c : columnas)
        if (campos.contains(c.first)) {
            // The number is the count of values so far, the same one the next line uses, so name
            // and value stay paired. CODIGO and PAIS give "CODIGO = :V0, PAIS = :V1"; the order is
            // that of the list above, not that of `campos`.
            sets << c.first + QStringLiteral(" = :V") + QString::number(valores.size());
            valores.append({QStringLiteral("V") + QString::number(valores.size()), c.second});
        }
    // Names that are not in the list are ignored; if none is left there is nothing to write.
    if (sets.isEmpty()) return;
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction t(general_.DBGeneral());
    db::Query q(t, QStringLiteral("UPDATE SUBCUENTAS SET ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), codigoOriginal);
    for (const auto& v : valores) q.bind(v.first, v.second);
    q.execute();
    // No row means the sub-account was deleted or renamed since it was loaded. Throwing here tells
    // the user that the edit was not stored.
    if (q.rowsAffected() == 0)
        throw EVelmora(QStringLiteral("La subcuenta %1 ya no existe; no se ha guardado ningún cambio.").arg(codigoOriginal));
    t.commit();
}

// Counts the year's entry lines that use the code on either side; a line with it on both sides
// counts once.
int TDMSubcuentas::usosEnPartidas(const QString& codigo)
{
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction& t = general_.Lectura();
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM PARTIDAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                  "AND (SUBCUENTADEBE = :COD OR SUBCUENTAHABER = :COD)"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), codigo).execute();
    q.next();
    return q.field(0).asInt();
}

// A used sub-account is kept while Validar is on, since its entry lines would be left naming a
// missing code. With Validar off the count does not stop the deletion.
void TDMSubcuentas::Elimina(const QString& codigo)
{
    const int n = usosEnPartidas(codigo);
    if (Validar && n > 0)
        rechaza(QStringLiteral("No se puede eliminar la subcuenta porque aparece en %1 asientos.").arg(n),
                QStringLiteral("No se puede eliminar la subcuenta porque aparece en %1 asientos.").arg(n));
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction t(general_.DBGeneral());
    db::Query q(t, QStringLiteral("DELETE FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), codigo).execute();
    t.commit();
}

// Renames an unused sub-account. Passing the old code to ValidaCodigo lets an unchanged code
// through, where it would otherwise count as taken.
void TDMSubcuentas::CambiaCodigo(const QString& anterior, const QString& nuevo)
{
    const int n = usosEnPartidas(anterior);
    if (Validar && n > 0)
        rechaza(QStringLiteral("No se puede modificar el código de subcuenta porque aparece en %1 asientos.").arg(n),
                QStringLiteral("No se puede modificar el código de subcuenta porque aparece en %1 asientos.").arg(n));
    ValidaCodigo(nuevo, false, anterior);
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction t(general_.DBGeneral());
    db::Query q(t, QStringLiteral("UPDATE SUBCUENTAS SET CODIGO = :NUEVO, INCLUIR347 = :I347 "
                                  "WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    // The mark is worked out again because it depends on the account: moving from 430 to 700 turns
    // it from 1 to 0.
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), anterior).bind(QStringLiteral("NUEVO"), nuevo)
        .bind(QStringLiteral("I347"), Empieza(nuevo, {"400", "410", "430", "523"}) ? 1 : 0).execute();
    t.commit();
}

// Gives the counterpart of a sub-account under another account and, with `crear`, stores it if it
// is missing. Without `crear` the code is returned whether or not it exists.
QString TDMSubcuentas::SubcuentaTrasladar(const QString& origen, const QString& destino, bool crear)
{
    if (origen.isEmpty()) throw EVelmora(QStringLiteral("No se ha indicado subcuenta a trasladar."));
    if (destino.isEmpty()) throw EVelmora(QStringLiteral("No se ha indicado cuenta destino a trasladar."));
    const int nivel = general_.contexto().nivelDesglose;
    // The destination replaces as many leading characters as it has: with level 9, "430000012"
    // moved to "431" takes six characters from the fourth on and gives "431000012".
    const QString codigo = destino + origen.mid(destino.size(), std::max<qsizetype>(nivel - destino.size(), 0));
    bool existe = false;
    try {
        existe = Existe(codigo);
    } catch (const db::Error& e) {
        if (NoMensajes) throw EVelmora(QStringLiteral("Ha ocurrido un problema trasladando la subcuenta: ") + e.message());
        MsgError(QStringLiteral("Ha ocurrido un problema trasladando la subcuenta:\r\n") + e.message());
        throw EAbort();
    }
    if (!existe && crear) {
        RegistroSubcuenta r;
        r.codigo = codigo;
        // Checked before the record is filled in, so a destination account that does not exist in
        // the year stops the creation.
        ValidaCodigo(codigo, true);
        // The new sub-account takes the description of the one it comes from; its link code stays
        // empty.
        r.descripcion = DescSubcuenta(origen);
        r.incluir347 = Empieza(codigo, {"400", "410", "430", "523"}) ? 1 : 0;
        GuardaNueva(r);
    }
    return codigo;
}

// Finds the one sub-account with a given use and rate, first for the operation type and then for
// any type. The second search helps where the sub-accounts carry no type, and it too accepts only
// a single match.
QString TDMSubcuentas::buscaUtilidad(const QString& utilidad, Currency porcentaje, const QString& tipoOperacion)
{
    const QString tasa = TextoPorcentaje(porcentaje);
    try {
        const ContextoEmpresa& c = general_.contexto();
        db::Transaction& t = general_.Lectura();
        auto busca = [&](bool conTipo) {
            QStringList r;
            // Only sub-accounts marked to calculate a percentage take part, and the rate must be
            // equal, not near.
            db::Query q(t, QStringLiteral("SELECT CODIGO FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                          "AND UTILIDAD = :UTIL AND CALCPORCENTAJE = 1 AND PORCENTAJE = :PORC") +
                               (conTipo ? QStringLiteral(" AND TIPOOPERACION = :TIPO") : QString()));
            q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
                .bind(QStringLiteral("UTIL"), utilidad).bind(QStringLiteral("PORC"), porcentaje);
            if (conTipo) q.bind(QStringLiteral("TIPO"), tipoOperacion);
            q.execute();
            while (q.next()) r << q.field(0).asString();
            return r;
        };
        QStringList r = busca(true);
        if (r.size() == 1) return r.front();
        // Several matches end the search at once: dropping the type from the condition could only
        // find more.
        if (r.size() > 1)
            throw EVelmora(QStringLiteral("Se ha encontrado más de una subcuenta asignada a la utilidad %1 %2 %3.")
                               .arg(utilidad, tipoOperacion, tasa));
        r = busca(false);
        if (r.size() == 1) return r.front();
        if (r.isEmpty()) throw EVelmora(QStringLiteral("No se ha encontrado subcuenta con utilidad %1 %2.").arg(utilidad, tasa));
        throw EVelmora(QStringLiteral("Se ha encontrado más de una subcuenta asignada a la utilidad %1 %2.").arg(utilidad, tasa));
    } catch (const std::exception& e) {
        // The refusals thrown above are caught here as well, so the caller gets this heading with
        // the precise reason on the next line.
        throw EVelmora(QStringLiteral("Ha ocurrido un problema buscando la subcuenta con utilidad %1 %2 %3\r\n")
                           .arg(utilidad, tipoOperacion, tasa) + TextoExcepcion(e));
    }
}

QString TDMSubcuentas::SubctaIVA(Currency porcentaje, TTipoIVA tipoIVA, const QString& tipoOperacion)
{
    return buscaUtilidad(CodigoTipoIVA(tipoIVA), porcentaje, tipoOperacion);
}

QString TDMSubcuentas::SubctaRecEq(Currency porcentaje, TTipoIVA tipoIVA, const QString& tipoOperacion)
{
    QString codigo;
    // Only these two types have a surcharge code; for any other type it stays empty.
    if (tipoIVA == TTipoIVA::tiRepercutido) codigo = QStringLiteral("REQR");
    else if (tipoIVA == TTipoIVA::tiSoportado) codigo = QStringLiteral("REQS");
    return buscaUtilidad(codigo, porcentaje, tipoOperacion);
}

QString TDMSubcuentas::DescSubcuenta(const QString& subcuenta)
{
    return DescripcionDeSubcuenta(general_, subcuenta);
}

// Answers whether the sub-account has an operation type to report. Its own type comes first, then
// the configured default for its use, then an empty type for the uses OTRS and OTRR. When it
// answers false, `tipoOperacion` is left as the caller had it.
bool TDMSubcuentas::TipoOperacionSubcuentaIVA(const QString& subcuenta, QString& tipoOperacion)
{
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction& t = general_.Lectura();
    db::Query q(t, QStringLiteral("SELECT UTILIDAD, TIPOOPERACION FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), subcuenta).execute();
    if (!q.next()) return false;
    const QString utilidad = q.field(0).asString();
    const QString tipo = q.field(1).asString();
    // A type stored in the sub-account wins whatever its use is.
    if (!tipo.isEmpty()) {
        tipoOperacion = tipo;
        return true;
    }
    static const QStringList kConDefecto = {QStringLiteral("IVAR"), QStringLiteral("IVAS"), QStringLiteral("REQR"), QStringLiteral("REQS")};
    // The use completes the column name, so IVAR reads TIPOOPIVAR. A company without configuration
    // gives an empty type, and the answer is still true.
    if (kConDefecto.contains(utilidad)) {
        // Column from a fixed list: TIPOOP + the utility code.
        db::Query cfg(t, QStringLiteral("SELECT TIPOOP%1 FROM CONFIGURACION WHERE CODEMPRESA = :EMP").arg(utilidad));
        cfg.bind(QStringLiteral("EMP"), c.codEmpresa).execute();
        tipoOperacion = cfg.next() ? cfg.field(0).asString() : QString();
        return true;
    }
    // These uses have no default column, yet they count as recognised: the answer is true with an
    // empty type.
    if (utilidad == QStringLiteral("OTRS") || utilidad == QStringLiteral("OTRR")) {
        tipoOperacion.clear();
        return true;
    }
    return false;
}

// Lists the sub-accounts with balances summed from the entry lines, not read from the stored
// balance columns. One statement pattern serves both sides, filled once with the debit columns and
// once with the credit ones.
void TDMSubcuentas::AbreSelSubcuentas(db::RecordSet& lista)
{
    const ContextoEmpresa& c = general_.contexto();
    // Lines of opening, regularisation and closing entries do not count in the balances.
    const QString lado = QStringLiteral(
        "SELECT P.%1 AS SUBCUENTA, SUM(P.%2) AS IMPORTE FROM PARTIDAS P JOIN ASIENTOS X ON X.CODEMPRESA = P.CODEMPRESA "
        "AND X.EJERCICIO = P.EJERCICIO AND X.CODIGO = P.CODIGOASIENTO WHERE P.CODEMPRESA = :EMP AND P.EJERCICIO = :EJ "
        "AND (X.UTILIDAD IS NULL OR X.UTILIDAD NOT IN ('APE', 'REG', 'CIE')) GROUP BY P.%1");
    // The list may have been used before, so its old rows and fields are dropped first; the
    // calculated field is added again further down.
    lista.close();
    lista.clearFields();
    // The outer joins keep sub-accounts without lines, whose sums then read 0. A debit of 120 and
    // a credit of 20 show a balance of 100.
    lista.setSelectSql(QStringLiteral(
        "SELECT S.CODIGO, S.DESCRIPCION, CAST(COALESCE(D.IMPORTE, 0) AS NUMERIC(18, 2)) AS SALDODEBE, "
        "CAST(COALESCE(H.IMPORTE, 0) AS NUMERIC(18, 2)) AS SALDOHABER, "
        "CAST(COALESCE(D.IMPORTE, 0) - COALESCE(H.IMPORTE, 0) AS NUMERIC(18, 2)) AS SALDO, S.CODIGOENLACE, S.UTILIDAD, "
        "S.PORCENTAJE, S.NIFCIF, S.PAIS, S.TIPOOPERACION, T.NOMBRE AS TIPOOPERACIONNOMBRE, S.INCLUIR347, "
        "A.NOMBRE AS NIVEL1NOMBRE FROM SUBCUENTAS S "
        "LEFT JOIN (%1) D ON D.SUBCUENTA = S.CODIGO LEFT JOIN (%2) H ON H.SUBCUENTA = S.CODIGO "
        "LEFT JOIN TIPOOPERACION T ON T.CODIGO = S.TIPOOPERACION "
        "LEFT JOIN ANALITICANIVEL1 A ON A.CODEMPRESA = S.CODEMPRESA AND A.EJERCICIO = S.EJERCICIO AND A.NIVEL1 = S.NIVEL1 "
        "WHERE S.CODEMPRESA = :EMP AND S.EJERCICIO = :EJ ORDER BY S.CODIGO")
                            .arg(lado.arg(QStringLiteral("SUBCUENTADEBE"), QStringLiteral("IMPORTEDEBE")),
                                 lado.arg(QStringLiteral("SUBCUENTAHABER"), QStringLiteral("IMPORTEHABER"))));
    lista.setParam(QStringLiteral("EMP"), c.codEmpresa);
    lista.setParam(QStringLiteral("EJ"), c.ejercicioNumero());
    // The readable use is worked out in memory from UTILIDAD; trimming removes padding blanks that
    // would spoil the match.
    lista.addCalculatedField(db::FieldDef{QStringLiteral("UTILIDADSTR"), db::FieldType::String, 60},
                             {QStringLiteral("UTILIDAD")}, [](const db::RecordSet& r) -> QVariant {
                                 return DescripcionUtilidad(r.asString(QStringLiteral("UTILIDAD")).trimmed());
                             });
    lista.open(general_.DBGeneral());
    // Brings in every row now, so the caller receives the complete list.
    lista.fetchAll();
}

// Says which billing search suits an account, or empty when it cannot be linked. The accounts 400,
// 410 and 430 must come as exactly three characters: "430" is answered and "430000012" is not. For
// 57 and 52 it follows the same rule as DatosCodigoEnlace.
QString TDMSubcuentas::TipoEnlace(const QString& cuenta) const
{
    if ((cuenta.startsWith(QLatin1String("57")) || cuenta.startsWith(QLatin1String("52"))) &&
        enlace_->TieneSQLSubcuenta(QStringLiteral("57"), QStringLiteral("Select")))
        return QStringLiteral("57");
    if (cuenta.startsWith(QLatin1String("57")) || cuenta == QStringLiteral("430") || cuenta == QStringLiteral("400") ||
        cuenta == QStringLiteral("410"))
        return cuenta;
    return QString();
}

// Fills a list of billing parties to choose a link code from. The statement and its values come
// from the link settings, and the caller's filters go in through them.
void TDMSubcuentas::AbreLocCodigoEnlace(db::RecordSet& resultado, const QString& tipo,
                                        const QList<QPair<QString, QString>>& filtros)
{
    if (!dbEnlace_) throw EVelmora(QStringLiteral("No hay conexión con el programa de facturación."));
    const SentenciaEnlace s = enlace_->BusquedaCodigoEnlace(tipo, filtros);
    resultado.close();
    resultado.clearFields();
    resultado.setSelectSql(s.sql);
    // The values of a link statement are texts or null.
    for (const auto& v : s.valores)
        resultado.setParam(v.first, std::holds_alternative<QString>(v.second) ? QVariant(std::get<QString>(v.second)) : QVariant());
    // Opened on the billing connection, since the parties are not in the accounting database.
    resultado.open(*dbEnlace_);
    resultado.fetchAll();
}
