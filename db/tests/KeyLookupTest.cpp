// Look-up fields of a record set: each distinct code is read once while the set is read, its row
// shared by every row that names it; a read of the set (open, refresh) forgets what was read, so
// a renamed code shows its new name.
#include <gtest/gtest.h>

#include "db/KeyLookup.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"

namespace {

class KeyLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::ScriptRunner::run(database.connection(), QStringLiteral(
            "CREATE TABLE ZONAS (EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOMBRE VARCHAR(40), RESPONSABLE VARCHAR(40),"
            "  CONSTRAINT PK_ZONAS PRIMARY KEY (EMPRESA, CODIGO));"
            "CREATE TABLE PAISESPRUEBA (CODIGO CHAR(11) NOT NULL, NOMBRE VARCHAR(40), CONSTRAINT PK_PAISESPRUEBA PRIMARY KEY (CODIGO));"
            "CREATE TABLE ENVIOS (NUMERO INTEGER NOT NULL, ZONA INTEGER, PAIS VARCHAR(2), CONSTRAINT PK_ENVIOS PRIMARY KEY (NUMERO));"
            "INSERT INTO ZONAS VALUES (1, 10, 'Norte', 'Ana');"
            "INSERT INTO ZONAS VALUES (1, 20, 'Sur', 'Luis');"
            "INSERT INTO ZONAS VALUES (2, 10, 'Otra empresa', 'Eva');"
            "INSERT INTO PAISESPRUEBA VALUES ('ES', 'España');"
            "INSERT INTO PAISESPRUEBA VALUES ('FR', 'Francia');"));
        // Thirty shipments over two zones, every third without one; the twentieth names a zone
        // without a row.
        QString sql;
        for (int n = 1; n <= 30; ++n) {
            const QString zona = n % 3 == 0 ? QStringLiteral("NULL") : QString::number(n == 20 ? 99 : n % 3 == 1 ? 10 : 20);
            sql += QStringLiteral("INSERT INTO ENVIOS VALUES (%1, %2, '%3');").arg(n).arg(zona, n % 2 ? QStringLiteral("ES") : QStringLiteral("FR"));
        }
        db::ScriptRunner::run(database.connection(), sql);
    }

    db::Transaction& lectura()
    {
        if (!lectura_) lectura_ = std::make_unique<db::Transaction>(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        return *lectura_;
    }

    testsupport::TestDatabase database{testsupport::TestDatabase::Empty};
    std::unique_ptr<db::Transaction> lectura_;
};

TEST_F(KeyLookupTest, EachDistinctCodeIsReadOnceAndARenamedCodeShowsAfterARead)
{
    auto zonas = std::make_shared<db::KeyLookup>(
        QStringLiteral("SELECT NOMBRE, RESPONSABLE FROM ZONAS WHERE EMPRESA = :EMPRESA AND CODIGO = :CLAVE"),
        [this]() -> db::Transaction& { return lectura(); }, [](const QString&) { return QVariant(1); });
    auto paises = std::make_shared<db::KeyLookup>(QStringLiteral("SELECT NOMBRE FROM PAISESPRUEBA WHERE CODIGO = :CLAVE"),
                                                  [this]() -> db::Transaction& { return lectura(); });
    db::RecordSet r;
    r.setSelectSql(QStringLiteral("SELECT NUMERO, ZONA, PAIS FROM ENVIOS ORDER BY NUMERO"));
    r.setFetchBatch(10);
    db::addLookupField(r, {QStringLiteral("ZONANOMBRE"), db::FieldType::String, 40, 0, false, QStringLiteral("Zona")},
                       QStringLiteral("ZONA"), zonas, QStringLiteral("NOMBRE"));
    db::addLookupField(r, {QStringLiteral("RESPONSABLE"), db::FieldType::String, 40}, QStringLiteral("ZONA"), zonas,
                       QStringLiteral("responsable"));
    db::addLookupField(r, {QStringLiteral("PAISNOMBRE"), db::FieldType::String, 40}, QStringLiteral("PAIS"), paises,
                       QStringLiteral("NOMBRE"));
    r.open(database.connection());
    ASSERT_EQ(r.rowCount(), 10);
    const auto fila = [&](int i) {
        return QStringLiteral("%1:%2:%3:%4")
            .arg(r.valueAt(i, r.fieldIndex("NUMERO")).toInt())
            .arg(r.valueAt(i, r.fieldIndex("ZONANOMBRE")).toString(), r.valueAt(i, r.fieldIndex("RESPONSABLE")).toString(),
                 r.valueAt(i, r.fieldIndex("PAISNOMBRE")).toString());
    };
    // Zones 10 and 20 of the first ten rows: one read each; both countries, padded keys found.
    EXPECT_EQ(zonas->readCount(), 2);
    EXPECT_EQ(paises->readCount(), 2);
    EXPECT_EQ(fila(0), QStringLiteral("1:Norte:Ana:España"));
    EXPECT_EQ(fila(1), QStringLiteral("2:Sur:Luis:Francia"));
    EXPECT_EQ(fila(2), QStringLiteral("3:::España"));  // no zone: nothing read for it
    EXPECT_EQ(r.fieldDef(r.fieldIndex("ZONANOMBRE")).displayLabel(), QStringLiteral("Zona"));
    // A zone without a row is read once too, and shows nothing.
    r.fetchAll();
    EXPECT_EQ(zonas->readCount(), 3);
    EXPECT_EQ(fila(4), QStringLiteral("5:Sur:Luis:España"));
    EXPECT_EQ(fila(19), QStringLiteral("20:::Francia"));
    EXPECT_EQ(fila(9), QStringLiteral("10:Norte:Ana:Francia"));

    // Renamed meanwhile: a refresh reads it again.
    db::ScriptRunner::run(database.connection(), QStringLiteral("UPDATE ZONAS SET NOMBRE = 'Norte y Centro' WHERE EMPRESA = 1 AND CODIGO = 10;"));
    EXPECT_EQ(fila(0), QStringLiteral("1:Norte:Ana:España"));
    r.refresh();
    EXPECT_EQ(fila(0), QStringLiteral("1:Norte y Centro:Ana:España"));
    EXPECT_EQ(zonas->readCount(), 2);
}

// A look-up reading through its set's own transaction, which each open makes anew (often where
// the last one was): every read of the set finds the names, never a statement of a transaction
// gone.
TEST_F(KeyLookupTest, ALookUpThroughTheSetsOwnTransactionSurvivesEveryOpen)
{
    db::RecordSet r;
    auto zonas = std::make_shared<db::KeyLookup>(
        QStringLiteral("SELECT NOMBRE FROM ZONAS WHERE EMPRESA = :EMPRESA AND CODIGO = :CLAVE"),
        [&r]() -> db::Transaction& { return *r.readTransaction(); }, [](const QString&) { return QVariant(1); });
    r.setSelectSql(QStringLiteral("SELECT NUMERO, ZONA FROM ENVIOS ORDER BY NUMERO"));
    db::addLookupField(r, {QStringLiteral("ZONANOMBRE"), db::FieldType::String, 40}, QStringLiteral("ZONA"), zonas, QStringLiteral("NOMBRE"));
    for (int vez = 0; vez < 20; ++vez) {
        r.open(database.connection());
        ASSERT_EQ(r.rowCount(), 30) << vez;
        EXPECT_EQ(r.valueAt(0, r.fieldIndex("ZONANOMBRE")).toString(), QStringLiteral("Norte")) << vez;
        EXPECT_EQ(r.valueAt(1, r.fieldIndex("ZONANOMBRE")).toString(), QStringLiteral("Sur")) << vez;
        r.close();
    }
}

} // namespace
