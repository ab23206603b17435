/*
 * Exercises the catalogue data module against a real database: numbering of new codes, saving,
 * deleting, the wording of database errors and the refusal of bad names. Each test starts from the
 * same small schema, describes a table in a DescripcionCatalogo and builds a TDModCatalogo on it
 * for one company. A new row goes through Nuevo, then values set in Registro, then Guardar, and
 * Guardado reports the code that was stored. Scripted dialogs answer the questions and record the
 * messages, and direct SQL plays the part of other users.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/DModCatalogo.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// GASTOS has no foreign key to TIPOS, so only the module's own check can notice that a code is in
// use there. LINEAS does have one, which lets a test provoke the database's refusal.
const char* const kEsquema = R"(
CREATE TABLE TIPOS (EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOMBRE VARCHAR(50) NOT NULL,
  CONSTRAINT PK_TIPOS PRIMARY KEY (EMPRESA, CODIGO));
CREATE TABLE SERIES (EMPRESA INTEGER NOT NULL, ANO INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOMBRE VARCHAR(50),
  CONSTRAINT PK_SERIES PRIMARY KEY (EMPRESA, ANO, CODIGO));
CREATE TABLE GASTOS (ID INTEGER NOT NULL PRIMARY KEY, EMPRESA INTEGER NOT NULL, TIPO INTEGER);
CREATE TABLE LINEAS (ID INTEGER NOT NULL PRIMARY KEY, EMPRESA INTEGER, TIPO INTEGER,
  CONSTRAINT FK_LINEAS_TIPOS FOREIGN KEY (EMPRESA, TIPO) REFERENCES TIPOS (EMPRESA, CODIGO));
INSERT INTO TIPOS VALUES (1, 1, 'Gasoil');
INSERT INTO TIPOS VALUES (1, 2, 'Peajes');
INSERT INTO TIPOS VALUES (2, 7, 'Dietas');
INSERT INTO SERIES VALUES (1, 2025, 4, 'A');
INSERT INTO SERIES VALUES (1, 2026, 9, 'B');
INSERT INTO SERIES VALUES (2, 2026, 30, 'C');
)";

// Returned by value, so a test can change its own copy, for instance the numbering or the uses,
// without touching the others.
DescripcionCatalogo tipos()
{
    DescripcionCatalogo d;
    d.tabla = QStringLiteral("TIPOS");
    d.campos = {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")};
    d.ordenLista = QStringLiteral("NOMBRE");
    // One place where a code may be used: the table, the column holding the code, and the company
    // column that keeps the search within one company.
    d.usos = {{QStringLiteral("GASTOS"), QStringLiteral("TIPO"), QStringLiteral("EMPRESA"), {}}};
    d.avisoEnUso = QStringLiteral("El tipo de gasto no puede ser eliminado porque está siendo utilizado en transportes o facturas recibidas.");
    d.preguntaEliminar = QStringLiteral("¿Está seguro de querer eliminar este tipo de gasto?");
    d.avisoDuplicado = QStringLiteral("Ya tiene un tipo de gasto con ese código.");
    return d;
}

// Reads in a transaction of its own, so the count includes a saved row only if it was committed. A
// query without rows gives -1, which cannot be mistaken for a count of zero.
int cuenta(db::Connection& c, const QString& sql)
{
    db::Transaction t(c);
    db::Query q(t, sql);
    q.execute();
    return q.next() ? q.field(0).asInt() : -1;
}

class Catalogo : public ::testing::Test {
protected:
    // Runs before each test on an empty database, so codes taken or deleted in one test do not
    // shift the numbers expected in another.
    void SetUp() override { db::ScriptRunner::run(database.connection(), QString::fromUtf8(kEsquema)); }

    TestDatabase database{TestDatabase::Empty};
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(Catalogo, NextCodePerCompanyAndPerCompanyAndYear)
{
    TDModCatalogo gastos1(database.connection(), 1, tipos());
    TDModCatalogo gastos2(database.connection(), 2, tipos());
    TDModCatalogo gastos3(database.connection(), 3, tipos());
    // The next code is the highest in the company plus one, not the number of rows: company 1 has
    // 1 and 2 and gets 3, company 2 has just 7 and gets 8, and company 3 has none and starts at 1.
    EXPECT_EQ(gastos1.SiguienteCodigo(), 3);
    EXPECT_EQ(gastos2.SiguienteCodigo(), 8);
    EXPECT_EQ(gastos3.SiguienteCodigo(), 1);

    DescripcionCatalogo d;
    d.tabla = QStringLiteral("SERIES");
    d.campos = {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")};
    // Naming the year column makes numbering restart for each company and year.
    d.campoAno = QStringLiteral("ANO");
    struct Caso { int empresa, ano, siguiente; };
    // Company 1 has code 4 in 2025 and 9 in 2026, giving 5 and 10; company 2 has 30 in 2026,
    // giving 31; the pairs without rows give 1. Each pair appears once, so the row saved in one
    // turn does not alter the next.
    for (const Caso& c : {Caso{1, 2025, 5}, Caso{1, 2026, 10}, Caso{2, 2026, 31}, Caso{2, 2025, 1}, Caso{1, 2027, 1}}) {
        TDModCatalogo series(database.connection(), c.empresa, d);
        // The year has to be set before asking for a code, since it is part of what the maximum is
        // taken over.
        series.SetAno(c.ano);
        EXPECT_EQ(series.SiguienteCodigo(), c.siguiente) << c.empresa << "/" << c.ano;
        // A new row takes the company, the year and that number, and saves under them.
        series.Nuevo();
        EXPECT_EQ(series.Registro().value(QStringLiteral("EMPRESA")).toInt(), c.empresa);
        EXPECT_EQ(series.Registro().value(QStringLiteral("ANO")).toInt(), c.ano);
        EXPECT_EQ(series.Registro().value(QStringLiteral("CODIGO")).toInt(), c.siguiente);
        series.Registro().setValue(QStringLiteral("NOMBRE"), QStringLiteral("Nueva"));
        series.Guardar();
        EXPECT_EQ(series.SiguienteCodigo(), c.siguiente + 1);
    }
}

TEST_F(Catalogo, SaveRenumbersAfterAnotherUserTookTheCodeAndSignalsTheCommit)
{
    DescripcionCatalogo d = tipos();
    // With this mode a code taken between Nuevo and Guardar is replaced by a new one instead of
    // failing.
    d.numeracion = NumeracionCatalogo::MaximoConRenumeracion;
    TDModCatalogo m(database.connection(), 1, d);
    QList<int> guardados;
    QObject::connect(&m, &TDModCatalogo::Guardado, [&](const QVariant& c) { guardados << c.toInt(); });
    m.Nuevo();
    ASSERT_EQ(m.Registro().value(QStringLiteral("CODIGO")).toInt(), 3);
    // Another workstation saves code 3 meanwhile.
    database.connection().executeImmediate(QStringLiteral("INSERT INTO TIPOS VALUES (1, 3, 'Otro')"));
    m.Registro().setValue(QStringLiteral("NOMBRE"), QStringLiteral("Multas"));
    m.Guardar();
    // The signal carries the code finally stored, 4, not the 3 first proposed, and it came once.
    EXPECT_EQ(guardados, QList<int>{4});
    EXPECT_EQ(cuenta(database.connection(), QStringLiteral("SELECT COUNT(*) FROM TIPOS WHERE EMPRESA = 1 AND CODIGO = 4 AND NOMBRE = 'Multas'")), 1);

    // Without renumbering the duplicate is thrown, rolled back, and the entry kept.
    TDModCatalogo sin(database.connection(), 1, tipos());
    // Codes 1 to 4 exist by now, so the entry is given 5, the very code the next statement takes.
    sin.Nuevo();
    database.connection().executeImmediate(QStringLiteral("INSERT INTO TIPOS VALUES (1, 5, 'Otro más')"));
    sin.Registro().setValue(QStringLiteral("NOMBRE"), QStringLiteral("Aparcamiento"));
    // The exception leaves Guardar, and the caller turns it into text. FAIL covers the case where
    // nothing is thrown and ends the test there.
    try {
        sin.Guardar();
        FAIL() << "saved over another user's code";
    } catch (const db::Error& e) {
        EXPECT_EQ(TextoErrorBaseDatos(e, sin.Descripcion().avisoDuplicado), QStringLiteral("Ya tiene un tipo de gasto con ese código."));
    }
    // After the failure no transaction stays open and the record is still a pending insert with
    // its values. That is what allows saving again below without a second Nuevo.
    EXPECT_FALSE(sin.EnTransaccion());
    EXPECT_EQ(sin.Registro().state(), db::RecordSet::State::Insert);
    EXPECT_EQ(sin.Registro().asString(QStringLiteral("NOMBRE")), QStringLiteral("Aparcamiento"));
    // The user types a free code and saves the same entry.
    sin.Registro().setValue(QStringLiteral("CODIGO"), 6);
    sin.Guardar();
    EXPECT_EQ(cuenta(database.connection(), QStringLiteral("SELECT COUNT(*) FROM TIPOS WHERE CODIGO = 6 AND NOMBRE = 'Aparcamiento'")), 1);
}

TEST_F(Catalogo, DeleteIsRefusedWhileTheCodeIsInUseInTheSameCompany)
{
    // An expense of company 1 that uses type 2, so code 2 cannot be deleted while code 1 stays
    // free.
    database.connection().executeImmediate(QStringLiteral("INSERT INTO GASTOS VALUES (1, 1, 2)"));
    // The same code used by another company does not count.
    database.connection().executeImmediate(QStringLiteral("INSERT INTO GASTOS VALUES (2, 2, 1)"));
    TDModCatalogo m(database.connection(), 1, tipos());
    QList<int> guardados;
    QObject::connect(&m, &TDModCatalogo::Guardado, [&](const QVariant& c) { guardados << c.toInt(); });
    struct Caso { int codigo; int respuesta; bool borrado; QStringList mensajes; };
    const QString pregunta = tipos().preguntaEliminar, aviso = tipos().avisoEnUso;
    // The question comes first and the use check after a "Yes": code 2 gets both messages, code 1
    // with "No" gets the question alone, and code 1 with "Yes" is deleted. The deletion must stay
    // last, because the case before it needs the row.
    for (const Caso& c : {Caso{2, idYes, false, {pregunta, aviso}}, Caso{1, idNo, false, {pregunta}}, Caso{1, idYes, true, {pregunta}}}) {
        // Drops the messages of the previous case, so that each comparison sees just its own.
        dialogs.shown.clear();
        dialogs.answer(c.respuesta);
        EXPECT_EQ(m.Eliminar(c.codigo), c.borrado) << c.codigo;
        EXPECT_EQ(dialogs.texts(), c.mensajes);
        EXPECT_EQ(cuenta(database.connection(), QStringLiteral("SELECT COUNT(*) FROM TIPOS WHERE EMPRESA = 1 AND CODIGO = %1").arg(c.codigo)),
                  c.borrado ? 0 : 1);
    }
    // The question is asked with No as the default.
    EXPECT_EQ(dialogs.shown[0].defaultButton(), 2);
    // A deletion is signalled through Guardado as well, and the refused and declined attempts
    // signal nothing.
    EXPECT_EQ(guardados, QList<int>{1});
}

// Every database refusal reaches the user in one wording, chosen by its status code.
TEST_F(Catalogo, DatabaseErrorsAreWordedByTheirStatusCode)
{
    db::Connection& c = database.connection();
    auto falla = [](const std::function<void()>& f) -> db::Error {
        try {
            f();
        } catch (const db::Error& e) {
            return e;
        }
        return db::Error(QStringLiteral("no falló"));
    };
    // A second connection to the same database acts as the other user in the locking and editing
    // cases.
    db::Connection otra;
    otra.open(database.params());
    struct Caso {
        const char* nombre;
        // Zero means that the error must carry no database code at all.
        int codigo;
        std::function<void()> provoca;
        QString texto; // whole text, or its start when it ends with a line break
    };
    const QList<Caso> casos = {
        {"duplicado", db::codes::kUniqueKey, [&] { c.executeImmediate(QStringLiteral("INSERT INTO TIPOS VALUES (1, 1, 'Otro')")); },
         QStringLiteral("Ya tiene un tipo de gasto con ese código.")},
        {"obligatorio", db::codes::kValidation, [&] { c.executeImmediate(QStringLiteral("INSERT INTO TIPOS (EMPRESA, CODIGO) VALUES (1, 9)")); },
         QStringLiteral("Error de validación:\r\n")},
        {"en uso", db::codes::kForeignKey,
         [&] {
             // The line refers to type 1 of company 1, so the foreign key refuses the delete that
             // follows.
             c.executeImmediate(QStringLiteral("INSERT INTO LINEAS VALUES (1, 1, 1)"));
             c.executeImmediate(QStringLiteral("DELETE FROM TIPOS WHERE EMPRESA = 1 AND CODIGO = 1"));
         },
         QStringLiteral("El registro está relacionado con otros datos: no puede eliminarse mientras se utilice, ni guardarse con un valor que no existe.")},
        {"bloqueado", db::codes::kDeadlock,
         [&] {
             db::Transaction primera(otra);
             db::Query(primera, QStringLiteral("UPDATE TIPOS SET NOMBRE = 'A' WHERE CODIGO = 2")).execute();
             db::TransactionOptions sinEspera;
             // The first transaction still holds the row and lives in this same thread, so waiting
             // for it would never end. Without waiting, the conflict is reported at once.
             sinEspera.wait = false;
             db::Transaction segunda(c, sinEspera);
             db::Query(segunda, QStringLiteral("UPDATE TIPOS SET NOMBRE = 'B' WHERE CODIGO = 2")).execute();
         },
         QStringLiteral("Otro usuario está modificando el registro en este momento. Vuelva a intentarlo más tarde.")},
        {"conflicto de actualización", db::codes::kUpdateConflict,
         [&] {
             db::TransactionOptions instantanea;
             instantanea.isolation = db::Isolation::Snapshot;
             // This transaction keeps its view from before the other connection's change. Its
             // later update meets a newer version of the row and is refused, with a different code
             // from the lock above but the same text for the user.
             db::Transaction lectora(c, instantanea);
             db::Query(lectora, QStringLiteral("SELECT COUNT(*) FROM TIPOS")).execute();
             otra.executeImmediate(QStringLiteral("UPDATE TIPOS SET NOMBRE = 'C' WHERE CODIGO = 2"));
             db::Query(lectora, QStringLiteral("UPDATE TIPOS SET NOMBRE = 'D' WHERE CODIGO = 2")).execute();
         },
         QStringLiteral("Otro usuario está modificando el registro en este momento. Vuelva a intentarlo más tarde.")},
        {"borrado por otro", 0,
         [&] {
             TDModCatalogo m(c, 2, tipos());
             ASSERT_TRUE(m.Modificar(7));
             m.Registro().setValue(QStringLiteral("NOMBRE"), QStringLiteral("Dietas nuevas"));
             // The row vanishes between Modificar and Guardar. The save must fail and not pass in
             // silence, and its error has no database code.
             otra.executeImmediate(QStringLiteral("DELETE FROM TIPOS WHERE EMPRESA = 2 AND CODIGO = 7"));
             m.Guardar();
         },
         QStringLiteral("Otro usuario ha modificado o eliminado el registro mientras lo editaba. Cancele y vuelva a abrirlo para ver sus datos actuales.")},
        {"otro", 335544569 /* dynamic SQL error */, [&] { c.executeImmediate(QStringLiteral("SELECT X FROM NO_EXISTE")); },
         QStringLiteral("Ha ocurrido un error:\r\n")},
    };
    for (const Caso& k : casos) {
        const db::Error e = falla(k.provoca);
        EXPECT_TRUE(k.codigo == 0 ? e.codes().empty() : e.hasCode(k.codigo)) << k.nombre << ": " << e.what();
        const QString texto = TextoErrorBaseDatos(e, tipos().avisoDuplicado);
        // A text ending in a line break is a heading followed by the database's own message, which
        // varies. So only the start is compared, plus the fact that something follows it.
        if (k.texto.endsWith(QLatin1Char('\n'))) {
            EXPECT_TRUE(texto.startsWith(k.texto)) << k.nombre << ": " << texto.toStdString();
            EXPECT_GT(texto.size(), k.texto.size()) << k.nombre << ": the database's message follows";
        } else {
            EXPECT_EQ(texto, k.texto) << k.nombre << ": " << e.what();
        }
    }
    // Without the catalogue's own wording, a duplicate still reads plainly.
    EXPECT_EQ(TextoErrorBaseDatos(falla(casos[0].provoca)), QStringLiteral("Ya existe un registro con esos datos."));
}

TEST_F(Catalogo, DescriptionNamesThatAreNotIdentifiersAreRefused)
{
    DescripcionCatalogo d = tipos();
    // Table and column names cannot be bound as query parameters and go into the SQL text itself,
    // so anything but a plain identifier has to be refused.
    d.usos = {{QStringLiteral("GASTOS; DROP TABLE TIPOS"), QStringLiteral("TIPO"), {}, {}}};
    TDModCatalogo m(database.connection(), 1, d);
    // A bad name among the uses does not stop the constructor; it is refused when the use check
    // needs it.
    EXPECT_THROW(m.EnUso(1), db::Error);
    d.tabla = QStringLiteral("TIPOS T");
    // The main table is checked on construction. The same bad uses were accepted there a moment
    // ago, so this refusal is due to the table name, where the space and alias are enough to
    // reject it.
    EXPECT_THROW(TDModCatalogo(database.connection(), 1, d), db::Error);
}
