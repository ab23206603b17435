// The record check on a real database: a record read by one clerk and saved by another on a
// connection of their own since is refused whatever column either changed; rule columns, what
// the save's own triggers write, and a value the row already holds are no conflict.
#include <gtest/gtest.h>

#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/RowConflict.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"

using db::RecordSet;
using testsupport::TestDatabase;

namespace {

const char* kSchema = R"(
CREATE TABLE FICHAS (
  CODIGO INTEGER NOT NULL, TELEFONO VARCHAR(20), EMAIL VARCHAR(60), NOTAS BLOB SUB_TYPE TEXT,
  ASIENTO INTEGER, CAMBIOS INTEGER DEFAULT 0, LARGO COMPUTED BY (CHAR_LENGTH(TELEFONO)),
  CONSTRAINT PK_FICHAS PRIMARY KEY (CODIGO));
SET TERM ^ ;
CREATE TRIGGER FICHAS_CAMBIOS FOR FICHAS BEFORE UPDATE AS
BEGIN
  IF (NEW.TELEFONO IS DISTINCT FROM OLD.TELEFONO) THEN NEW.CAMBIOS = COALESCE(OLD.CAMBIOS, 0) + 1;
END^
SET TERM ; ^
INSERT INTO FICHAS (CODIGO, TELEFONO, EMAIL, NOTAS) VALUES (1, '960000000', 'uno@example.com', 'Notas');
)";

class RowConflictTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::ScriptRunner::run(database.connection(), QString::fromLatin1(kSchema));
        otra.open(database.params());
    }
    // A clerk's record, read from its connection, cached until saved.
    std::unique_ptr<RecordSet> ficha(db::Connection& c, const QStringList& reglas = {})
    {
        auto r = std::make_unique<RecordSet>();
        r->setSelectSql(QStringLiteral("SELECT * FROM FICHAS WHERE CODIGO = 1"));
        r->setUpdateTable(QStringLiteral("FICHAS"), {QStringLiteral("CODIGO")});
        r->setCachedUpdates(true);
        db::checkWholeRecord(*r, reglas);
        r->open(c);
        return r;
    }
    // Saves as a data module does; the refusal's text, else empty.
    static QString guarda(db::Connection& c, RecordSet& r)
    {
        try {
            RecordSet::applyAll(c, {&r});
            return QString();
        } catch (const db::Error& e) {
            return db::isChangedByOtherUser(e) ? e.message() : QStringLiteral("otro error: ") + e.message();
        }
    }
    QString columna(const char* c)
    {
        return testsupport::scalar(database.connection(), QStringLiteral("SELECT %1 FROM FICHAS WHERE CODIGO = 1").arg(QLatin1String(c)))
            .toString();
    }

    TestDatabase database;
    db::Connection otra;
};

} // namespace

TEST_F(RowConflictTest, AnyColumnAnotherClerkSavedRefusesTheSaveAndWritesNothing)
{
    struct Caso {
        const char* primero;
        const char* segundo;
    };
    int n = 0;
    for (const Caso& k : {Caso{"TELEFONO", "EMAIL"}, Caso{"EMAIL", "EMAIL"}, Caso{"NOTAS", "EMAIL"}, Caso{"TELEFONO", "NOTAS"},
                          Caso{"NOTAS", "NOTAS"}}) {
        SCOPED_TRACE(std::string(k.primero) + " / " + k.segundo);
        ++n;
        auto uno = ficha(database.connection());
        auto dos = ficha(otra);
        const QString antes = columna(k.segundo);
        uno->setValue(QString::fromLatin1(k.primero), QStringLiteral("primero %1").arg(n));
        ASSERT_EQ(guarda(database.connection(), *uno), QString());
        dos->setValue(QString::fromLatin1(k.segundo), QStringLiteral("segundo %1").arg(n));
        EXPECT_EQ(guarda(otra, *dos), db::kChangedByOtherUser);
        EXPECT_EQ(columna(k.primero), QStringLiteral("primero %1").arg(n));
        if (QByteArray(k.primero) != k.segundo) EXPECT_EQ(columna(k.segundo), antes);
        EXPECT_EQ(dos->pendingCount(), 1) << "the entry is kept for the clerk";
    }
    // A record deleted meanwhile is refused the same way.
    auto dos = ficha(otra);
    testsupport::exec(database.connection(), QStringLiteral("DELETE FROM FICHAS"));
    dos->setValue(QStringLiteral("EMAIL"), QStringLiteral("tarde@example.com"));
    EXPECT_EQ(guarda(otra, *dos), db::kChangedByOtherUser);
}

TEST_F(RowConflictTest, RuleColumnsTriggersAndTheSameValueAreNoConflict)
{
    auto uno = ficha(database.connection(), {QStringLiteral("ASIENTO")});
    // The save's trigger counts the change; a second save from the same open record is no conflict.
    uno->setValue(QStringLiteral("TELEFONO"), QStringLiteral("961111111"));
    ASSERT_EQ(guarda(database.connection(), *uno), QString());
    EXPECT_EQ(uno->value(QStringLiteral("CAMBIOS")).toInt(), 1) << "the record shows what the trigger wrote";
    uno->setValue(QStringLiteral("TELEFONO"), QStringLiteral("962222222"));
    ASSERT_EQ(guarda(database.connection(), *uno), QString());
    EXPECT_EQ(columna("CAMBIOS"), "2");

    // The program stamps the entry number meanwhile: kept, and no conflict.
    testsupport::exec(otra, QStringLiteral("UPDATE FICHAS SET ASIENTO = 77 WHERE CODIGO = 1"));
    uno->setValue(QStringLiteral("EMAIL"), QStringLiteral("nuevo@example.com"));
    EXPECT_EQ(guarda(database.connection(), *uno), QString());
    EXPECT_EQ(columna("ASIENTO"), "77");
    EXPECT_EQ(columna("EMAIL"), "nuevo@example.com");

    // Another clerk already wrote the very value this one writes: nothing is lost.
    auto dos = ficha(otra);
    uno->setValue(QStringLiteral("EMAIL"), QStringLiteral("igual@example.com"));
    ASSERT_EQ(guarda(database.connection(), *uno), QString());
    dos->setValue(QStringLiteral("EMAIL"), QStringLiteral("igual@example.com"));
    EXPECT_EQ(guarda(otra, *dos), QString());
    // But any other column that clerk changed refuses it.
    auto cuatro = ficha(otra);
    uno->setValue(QStringLiteral("EMAIL"), QStringLiteral("mismo@example.com"));
    uno->setValue(QStringLiteral("NOTAS"), QStringLiteral("Otras notas"));
    ASSERT_EQ(guarda(database.connection(), *uno), QString());
    cuatro->setValue(QStringLiteral("EMAIL"), QStringLiteral("mismo@example.com"));
    EXPECT_EQ(guarda(otra, *cuatro), db::kChangedByOtherUser);

    // A rule column this clerk changed too is checked like any other.
    auto tres = ficha(otra, {QStringLiteral("ASIENTO")});
    testsupport::exec(database.connection(), QStringLiteral("UPDATE FICHAS SET ASIENTO = 78 WHERE CODIGO = 1"));
    tres->setValue(QStringLiteral("ASIENTO"), 79);
    EXPECT_EQ(guarda(otra, *tres), db::kChangedByOtherUser);
    EXPECT_EQ(columna("ASIENTO"), "78");
}

TEST_F(RowConflictTest, ARecordKeptOutsideARecordSetIsCheckedAgainstItsRowAsRead)
{
    const auto leida = [&](db::Connection& c) {
        db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT CODIGO, TELEFONO, EMAIL, NOTAS, ASIENTO FROM FICHAS WHERE CODIGO = 1"));
        q.execute();
        q.next();
        QVariantMap fila = db::rowAsRead(q);
        q.close();
        t.commit();
        return fila;
    };
    const QVariantMap clave{{QStringLiteral("CODIGO"), 1}};
    const QVariantMap fila = leida(otra);
    const auto comprueba = [&](const QStringList& reglas) {
        db::Transaction t(otra);
        try {
            const bool esta = db::checkRowAsRead(t, QStringLiteral("FICHAS"), clave, fila, reglas);
            t.rollback();
            return esta ? QString() : QStringLiteral("(eliminada)");
        } catch (const db::Error& e) {
            t.rollback();
            return e.message();
        }
    };
    EXPECT_EQ(comprueba({}), QString());
    testsupport::exec(database.connection(), QStringLiteral("UPDATE FICHAS SET ASIENTO = 5 WHERE CODIGO = 1"));
    EXPECT_EQ(comprueba({}), db::kChangedByOtherUser);
    EXPECT_EQ(comprueba({QStringLiteral("ASIENTO")}), QString()) << "a rule column is left out";
    testsupport::exec(database.connection(), QStringLiteral("UPDATE FICHAS SET NOTAS = 'Otras' WHERE CODIGO = 1"));
    EXPECT_EQ(comprueba({QStringLiteral("ASIENTO")}), db::kChangedByOtherUser) << "a text blob is compared";
    testsupport::exec(database.connection(), QStringLiteral("DELETE FROM FICHAS"));
    EXPECT_EQ(comprueba({}), "(eliminada)") << "a row gone is left for the caller to tell";
}
