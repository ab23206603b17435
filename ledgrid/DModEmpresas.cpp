/*
 * Selects the company and fiscal year a call works on, loading their settings into the context
 * shared through TDMGeneral, and maintains the breakdown level, which is the length of a complete
 * sub-account code. CambiaEmpresa has to run before code that relies on the context. Deleting a
 * company, storing a level and raising a level each use one write transaction of their own,
 * committed as the last database step. The Valida methods only judge the values they are given and
 * never query.
 */
#include "ledgrid/DModEmpresas.h"

#include <QSet>
#include <vector>

#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ledgrid/ContextoProceso.h"
#include "ledgrid/DModGeneral.h"

namespace {

// Null reads as an empty text, so the loading code has a single "no value" case.
QString Texto(const db::Field& f) { return f.isNull() ? QString() : f.asString(); }
// Only a stored 1 counts as set; null and every other number read as false.
bool Marca(const db::Field& f) { return !f.isNull() && f.asInt() == 1; }

} // namespace

// Only adds the prefix to the message: the original reason follows it, and the exception type
// becomes EVelmora whatever failed inside.
void TDMEmpresas::CambiaEmpresa(const QString& codEmpresa, const QString& ejercicio)
{
    try {
        CambiaEmpresaSinEnvolver(codEmpresa, ejercicio);
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("Error cambiando empresa: ") + TextoExcepcion(e));
    }
}

// Fills the context in place through three reads: configuration, company, year. Each overwrites
// its own fields, and a missing company or year ends the method with an exception before the
// context is remembered.
void TDMEmpresas::CambiaEmpresaSinEnvolver(const QString& codEmpresa, const QString& ejercicio)
{
    general_.exigeConexion();
    ContextoEmpresa& c = general_.contexto();
    c.codEmpresa = codEmpresa;
    c.ejercicio = ejercicio;

    db::Transaction& t = general_.Lectura();
    {
        db::Query q(t, QStringLiteral("SELECT * FROM CONFIGURACION WHERE CODEMPRESA = :EMP"));
        q.bind(QStringLiteral("EMP"), codEmpresa).execute();
        // A company without a configuration row is accepted: its texts come out empty, its marks
        // false and its decimals 0.
        const bool hay = q.next();
        auto txt = [&](const char* col) { return hay ? Texto(q.field(QString::fromLatin1(col))) : QString(); };
        auto marca = [&](const char* col) { return hay && Marca(q.field(QString::fromLatin1(col))); };
        const QString tipo = txt("TIPOASIENTO");
        // Any other text, or none, leaves the entry style the context already had.
        if (tipo == QStringLiteral("Americano")) c.asientoAmericano = true;
        else if (tipo == QStringLiteral("Clásico")) c.asientoAmericano = false;
        c.decimales = hay && !q.field(QStringLiteral("DECIMALES")).isNull() ? q.field(QStringLiteral("DECIMALES")).asInt() : 0;
        c.subctaIRPFTrabajadores = txt("SUBCTAIRPFTRABAJADORES");
        c.subctaIRPFAlquileres = txt("SUBCTAIRPFALQUILERES");
        c.subctaIRPFProfesionales = txt("SUBCTAIRPFPROFESIONALES");
        c.subctaIRPFModulos = txt("SUBCTAIRPFMODULOS");
        c.subctaComprasDtoPP = txt("SUBCTACOMPRASDTOPP");
        c.modoRecuperacion = marca("MODORECUPERACION");
        c.conceptoPartidaDescAto = marca("CONCEPTOPARTIDADESCATO");
        c.subctaClienteContado = txt("SUBCTACLIENTECONTADO");
        c.subctaGastosFinancieros = txt("SUBCTAGASTOSFINANCIEROS");
        c.subctaSuplidos = txt("SUBCTASUPLIDOS");
        const int modo = hay && !q.field(QStringLiteral("MODOENLACECOMPRASVENTAS")).isNull()
                             ? q.field(QStringLiteral("MODOENLACECOMPRASVENTAS")).asInt() : 0;
        // Only 1 and 2 decide; null, a missing row or another number keeps the previous setting.
        if (modo == 2) c.subcuentasPorTipoOperacion = true;
        else if (modo == 1) c.subcuentasPorTipoOperacion = false;
    }
    {
        // A company whose TECLA holds a text is not matched and is reported as not found.
        db::Query q(t, QStringLiteral("SELECT NOMBRE FROM EMPRESAS WHERE CODEMPRESA = :EMP "
                                      "AND (TECLA IS NULL OR TECLA = '')"));
        q.bind(QStringLiteral("EMP"), codEmpresa).execute();
        if (!q.next()) throw EVelmora(QStringLiteral("Empresa %1 no localizada.").arg(codEmpresa));
        c.nombreEmpresa = Texto(q.field(QStringLiteral("NOMBRE")));
    }
    {
        bool ok = false;
        const int ano = ejercicio.toInt(&ok);
        db::Query q(t, QStringLiteral("SELECT CERRADO, FECHAEDICION, NIVELDESGLOSE FROM EJERCICIOS "
                                      "WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ"));
        q.bind(QStringLiteral("EMP"), codEmpresa).bind(QStringLiteral("EJ"), ok ? ano : -1).execute();
        // A year text that is not a number was bound as -1; testing ok first refuses it whatever
        // the query found.
        if (!ok || !q.next())
            throw EVelmora(QStringLiteral("Ejercicio %1 de la empresa %2 no localizado.").arg(ejercicio, codEmpresa));
        c.nivelDesglose = q.field(QStringLiteral("NIVELDESGLOSE")).isNull() ? 0 : q.field(QStringLiteral("NIVELDESGLOSE")).asInt();
        c.ejercicioCerrado = Marca(q.field(QStringLiteral("CERRADO")));
        // Without a stored date the access date is the last day of the year before: for 2024 it is
        // 31 December 2023.
        c.fechaAccesoContable = q.field(QStringLiteral("FECHAEDICION")).isNull()
                                    ? QDate(ano - 1, 12, 31)
                                    : q.field(QStringLiteral("FECHAEDICION")).asDate();
    }
    // Reached only when the three reads succeeded, so a failed selection is never remembered.
    RecuerdaContexto(c);
}

// Answers the stored level when it is neither null nor 0, and otherwise measures an existing
// sub-account. Unlike NivelDesgloseEjercicio it never answers 0: with nothing to measure it
// throws.
int TDMEmpresas::GetNivelDesglose(const QString& empresa, const QString& ejercicio)
{
    general_.exigeConexion();
    db::Transaction& t = general_.Lectura();
    const int ano = ejercicio.toInt();
    {
        db::Query q(t, QStringLiteral("SELECT NIVELDESGLOSE FROM EJERCICIOS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ"));
        q.bind(QStringLiteral("EMP"), empresa).bind(QStringLiteral("EJ"), ano).execute();
        if (q.next() && !q.field(0).isNull() && q.field(0).asInt() != 0) return q.field(0).asInt();
    }
    // One code is enough because the codes of a year share their length: "430000001" gives level
    // 9.
    db::Query q(t, QStringLiteral("SELECT FIRST 1 CODIGO FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                  "ORDER BY CODIGO"));
    q.bind(QStringLiteral("EMP"), empresa).bind(QStringLiteral("EJ"), ano).execute();
    if (q.next() && !Texto(q.field(0)).isEmpty()) return Texto(q.field(0)).size();
    throw EVelmora(QStringLiteral("El nivel de desglose no está establecido para %1 %2.").arg(empresa, ejercicio));
}

// The first rule broken gives the text, the code being judged before the name. "_Vacios_" is
// refused only in exactly that spelling, capitals included.
QString TDMEmpresas::ValidaEmpresa(const QString& codEmpresa, const QString& nombre)
{
    if (codEmpresa.isEmpty()) return QStringLiteral("Debe introducir un código obligatoriamente.");
    if (codEmpresa == QStringLiteral("_Vacios_"))
        return QStringLiteral("El código de la empresa debe ser distinto a \"_Vacios_\".");
    if (nombre.isEmpty()) return QStringLiteral("Debe introducir un nombre obligatoriamente.");
    return QString();
}

// The level may stay or grow, never shrink: with a previous level of 9, 9 and 10 pass and 8 is
// refused. A previous level of 0 leaves only the range from 6 to 15.
QString TDMEmpresas::ValidaEjercicio(const QString& ejercicio, int nivelDesglose, int nivelAnterior)
{
    if (ejercicio.isEmpty()) return QStringLiteral("Debe introducir el número de ejercicio obligatoriamente.");
    if (nivelDesglose < 6 || nivelDesglose > 15) return QStringLiteral("El nivel de desglose debe estar entre 6 y 15.");
    if (nivelDesglose < nivelAnterior) return QStringLiteral("El nivel de desglose no puede ser decrementado.");
    return QString();
}

// This range is separate from the one ValidaEjercicio applies to a year: 5 passes here and is
// refused there.
QString TDMEmpresas::ValidaNivelDesgloseConfiguracion(int nivel)
{
    if (nivel < 1 || nivel > 12) return QStringLiteral("El nivel de desglose debe estar entre 1 y 12 dígitos.");
    return QString();
}

// The years go before their company, so no year row is left pointing at a deleted company at any
// step; the single commit makes both deletions take effect together.
void TDMEmpresas::EliminaEmpresa(const QString& codEmpresa)
{
    general_.exigeConexion();
    db::Transaction t(general_.DBGeneral());
    for (const char* sql : {"DELETE FROM EJERCICIOS WHERE CODEMPRESA = :EMP", "DELETE FROM EMPRESAS WHERE CODEMPRESA = :EMP"}) {
        db::Query q(t, QString::fromLatin1(sql));
        q.bind(QStringLiteral("EMP"), codEmpresa).execute();
    }
    t.commit();
}

// Reads in a short transaction of its own, which ends with the call, and not in the shared one.
int TDMEmpresas::NivelDesgloseEjercicio(const QString& empresa, int ejercicio)
{
    general_.exigeConexion();
    db::Transaction t(general_.DBGeneral(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT NIVELDESGLOSE FROM EJERCICIOS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ"));
    q.bind(QStringLiteral("EMP"), empresa).bind(QStringLiteral("EJ"), ejercicio).execute();
    if (!q.next())
        throw EVelmora(QStringLiteral("Ejercicio %1 de la empresa %2 no localizado.").arg(ejercicio).arg(empresa));
    return q.field(0).isNull() ? 0 : q.field(0).asInt();
}

// Neither checks the range nor touches the context; ValidaEjercicio is the separate call that
// judges a level.
void TDMEmpresas::GuardaNivelDesgloseEjercicio(const QString& empresa, int ejercicio, int nivel)
{
    general_.exigeConexion();
    db::Transaction t(general_.DBGeneral());
    db::Query q(t, QStringLiteral("UPDATE EJERCICIOS SET NIVELDESGLOSE = :NIVEL WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ"));
    q.bind(QStringLiteral("NIVEL"), nivel).bind(QStringLiteral("EMP"), empresa).bind(QStringLiteral("EJ"), ejercicio).execute();
    t.commit();
}

// Renames each sub-account by inserting zeros behind its account, carries the new code into the
// debit and credit sides of the entry lines, then stores the new level. One transaction holds it
// all, because lines and sub-accounts are tied by the code itself.
void TDMEmpresas::CambiaNivelDesglose(const QString& empresa, int ejercicio, int nuevoNivel,
                                      const std::function<void(int, int)>& progreso)
{
    general_.exigeConexion();
    db::Transaction t(general_.DBGeneral());
    auto clave = [&](db::Query& q) { q.bind(QStringLiteral("EMP"), empresa).bind(QStringLiteral("EJ"), ejercicio); };
    std::vector<QString> codigos;
    {
        db::Query q(t, QStringLiteral("SELECT CODIGO FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ ORDER BY CODIGO"));
        clave(q);
        q.execute();
        while (q.next()) codigos.push_back(Texto(q.field(0)));
    }
    // The number of zeros comes from the last code and serves for all, which relies on their
    // having one length: from 9 to level 10 it is 1. A level that is not higher gives 0, and no
    // code changes.
    const qsizetype ceros = codigos.empty() ? 0 : std::max<qsizetype>(nuevoNivel - codigos.back().size(), 0);
    // The accounts of three, four and five characters of the year.
    QSet<QString> cuentas[3];
    // Position i holds the accounts of i + 3 characters; the prefix search below depends on this
    // order.
    const char* consultas[3] = {
        "SELECT GRUPO || SUBGRUPO || CODIGO FROM CUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ",
        "SELECT GRUPO || SUBGRUPO || CUENTA || CODIGO FROM CUENTASESPECIALES WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ",
        "SELECT GRUPO || SUBGRUPO || CUENTA || CUENTAESP || CODIGO FROM CUENTASESPECIALESNIVEL5 "
        "WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ"};
    for (int i = 0; i < 3; ++i) {
        db::Query q(t, QString::fromLatin1(consultas[i]));
        clave(q);
        q.execute();
        while (q.next()) cuentas[i].insert(Texto(q.field(0)));
    }
    // The three updates are built once and bound again for each code.
    db::Query debe(t, QStringLiteral("UPDATE PARTIDAS SET SUBCUENTADEBE = :NUEVO WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                     "AND SUBCUENTADEBE = :VIEJO"));
    db::Query haber(t, QStringLiteral("UPDATE PARTIDAS SET SUBCUENTAHABER = :NUEVO WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                      "AND SUBCUENTAHABER = :VIEJO"));
    db::Query sub(t, QStringLiteral("UPDATE SUBCUENTAS SET CODIGO = :NUEVO WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                    "AND CODIGO = :VIEJO"));
    const int total = static_cast<int>(codigos.size());
    for (int n = 0; n < total; ++n) {
        const QString& codigo = codigos[static_cast<size_t>(n)];
        QString prefijo;
        // The longest account wins, or the code would move to another one. With account 4301 and
        // one zero, "430100001" becomes "4301000001"; split after "430" it would become
        // "4300100001", outside 4301.
        if (cuentas[2].contains(codigo.left(5))) prefijo = codigo.left(5);
        else if (cuentas[1].contains(codigo.left(4))) prefijo = codigo.left(4);
        else if (cuentas[0].contains(codigo.left(3))) prefijo = codigo.left(3);
        else throw EVelmora(QStringLiteral("La subcuenta %1 no tiene cuenta asociada. Imposible continuar.").arg(codigo));
        const QString nuevo = prefijo + QString(ceros, QLatin1Char('0')) + codigo.mid(prefijo.size());
        if (nuevo != codigo) {
            // Both sides of the entry lines follow the sub-account, so the lines keep naming one
            // that exists.
            for (db::Query* q : {&debe, &haber, &sub}) {
                clave(*q);
                q->bind(QStringLiteral("NUEVO"), nuevo).bind(QStringLiteral("VIEJO"), codigo).execute();
            }
        }
        // Called for unchanged codes too, so the count always reaches the total.
        if (progreso) progreso(n + 1, total);
    }
    {
        db::Query q(t, QStringLiteral("UPDATE EJERCICIOS SET NIVELDESGLOSE = :NIVEL WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ"));
        clave(q);
        q.bind(QStringLiteral("NIVEL"), nuevoNivel).execute();
    }
    t.commit();
    // Set only after the commit, so a failed change leaves the context with the level still
    // stored.
    general_.contexto().nivelDesglose = nuevoNivel;
}
