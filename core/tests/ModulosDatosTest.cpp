/*
 * Checks how data modules are shared by name between windows' lists, where dialogs are placed on
 * one or two monitors, a few environment helpers, and the routines that snapshot, compare and copy
 * records. The module tests open a small QObject through several lists and read its static
 * counters, which tell a shared instance from a new one. BuscaDM takes only a name, so modules are
 * shared state across the whole process and each test has to release what it opens. The record
 * tests fill sets in memory, take a snapshot in field order, edit the row and compare.
 */
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <gtest/gtest.h>

#include "core/ModulosDatos.h"
#include "core/UtilidadesRegistro.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/UtilidadesVentanas.h"
#include "db/RecordSet.h"

namespace {

class TDMPrueba : public QObject {
    Q_OBJECT
public:
    explicit TDMPrueba(QObject* parent) : QObject(parent) { ++creados; }
    ~TDMPrueba() override { ++liberados; }
    static inline int creados = 0;
    static inline int liberados = 0;
};

} // namespace

TEST(ModulosDatos, UseCountsAcrossTwoWindows)
{
    TDMPrueba::creados = TDMPrueba::liberados = 0;
    TListaDM ventana1, ventana2;
    TDMPrueba* a = nullptr;
    TDMPrueba* b = nullptr;
    AbreDM(ventana1, QStringLiteral("DMViajes"), a);
    AbreDM(ventana2, QStringLiteral("DMViajes"), b);
    EXPECT_EQ(a, b);
    // Two lists hold one instance: one construction, two uses. Closing the first list takes the
    // count from 2 to 1 and the module can still be found; closing the second takes it to 0 and
    // destroys it.
    EXPECT_EQ(UsosDM(a), 2);
    EXPECT_EQ(TDMPrueba::creados, 1);
    CierraDMs(ventana1);
    EXPECT_TRUE(ventana1.isEmpty());
    EXPECT_EQ(BuscaDM(QStringLiteral("DMViajes")), a);
    EXPECT_EQ(UsosDM(a), 1);
    CierraDMs(ventana2);
    EXPECT_EQ(BuscaDM(QStringLiteral("DMViajes")), nullptr);
    EXPECT_EQ(TDMPrueba::liberados, 1);
    AbreDM(ventana1, QStringLiteral("DMViajes"), a);
    EXPECT_EQ(TDMPrueba::creados, 2) << "a fresh module after the last release";
    CierraDMs(ventana1);
}

TEST(ModulosDatos, CierraDMReleasesEveryEntryOfThatNameOnce)
{
    TListaDM lista;
    TDMPrueba* m = nullptr;
    TDMPrueba* otro = nullptr;
    AbreDM(lista, QStringLiteral("DMClientes"), m);
    // Opening the same name twice in one list adds a second entry and a second use, so the list
    // ends with three entries for two modules.
    AbreDM(lista, QStringLiteral("DMClientes"), m);
    AbreDM(lista, QStringLiteral("DMOtro"), otro);
    EXPECT_EQ(UsosDM(m), 2);
    CierraDM(lista, QStringLiteral("DMNoExiste"));
    EXPECT_EQ(lista.size(), 3);
    CierraDM(lista, QStringLiteral("dmclientes"));
    EXPECT_NE(BuscaDM(QStringLiteral("DMClientes")), nullptr) << "the name is compared exactly";
    // One call gives back both uses of the name, 2 to 0, but leaves its entries in the list, so
    // the later CierraDMs has to pass over them.
    CierraDM(lista, QStringLiteral("DMClientes"));
    EXPECT_EQ(BuscaDM(QStringLiteral("DMClientes")), nullptr);
    EXPECT_EQ(lista.size(), 3);
    CierraDMs(lista); // releases DMOtro only
    EXPECT_EQ(BuscaDM(QStringLiteral("DMOtro")), nullptr);
}

TEST(UtilidadesVentanas, DialogLargerThanTheWorkAreaIsShrunkToItsCorner)
{
    const QRect area(0, 0, 1024, 740);
    EXPECT_EQ(RectanguloCentrado(QRect(0, 0, 2000, 900), QPoint(512, 370), {area}, area), area);
    // A second monitor to the right: centred over the main window there and kept inside it.
    const QRect second(1024, 0, 1920, 1040);
    // The point is the middle of the second monitor: 1984 - 400/2 = 1784 and 520 - 300/2 = 370.
    EXPECT_EQ(RectanguloCentrado(QRect(0, 0, 400, 300), QPoint(1984, 520), {area, second}, area), QRect(1784, 370, 400, 300));
    // Centred here the dialog would start at (2700, 850) and run off the monitor, so it is pushed
    // back. QRect's right edge is left + width - 1, hence 1024 + 1920 - 1 = 2943 and 1040 - 1 =
    // 1039.
    EXPECT_EQ(RectanguloCentrado(QRect(0, 0, 400, 300), QPoint(2900, 1000), {area, second}, area).bottomRight(), QPoint(2943, 1039));
}

TEST(UtilidadesVentanas, EnvironmentRoutines)
{
    EXPECT_TRUE(DirectorioTemporal().endsWith(QLatin1Char('/')));
    EXPECT_FALSE(UsuarioWindows().isEmpty());
    EXPECT_EQ(VersionFichero(QStringLiteral("/bin/sh"), QStringLiteral("%d.%d.%d.%d")), QString());
    EXPECT_EQ(VersionFichero(QCoreApplication::applicationFilePath(), QStringLiteral("%d.%d.%d.%d")).count(QLatin1Char('.')), 3);
}

TEST(UtilidadesRegistro, SnapshotsChangedFieldsAndCopies)
{
    ScriptedDialogs dialogs;
    db::RecordSet origen, destino;
    for (db::RecordSet* r : {&origen, &destino}) {
        r->addField({QStringLiteral("CODIGO"), db::FieldType::Integer});
        r->addField({QStringLiteral("NOMBRE"), db::FieldType::String, 40});
        r->openEmpty();
    }
    // A field the source lacks, so the copy has to cope with two sets of different shape.
    destino.addField({QStringLiteral("SOLO_DESTINO"), db::FieldType::Integer});
    origen.appendRows({{1, QStringLiteral("Uno")}});
    QVariantList snap;
    GuardaValoresCampos(origen, snap);
    EXPECT_EQ(snap, (QVariantList{qint64(1), QStringLiteral("Uno")}));
    origen.setValue("NOMBRE", QStringLiteral("Otro"));
    QStringList cambiados;
    GetModifiedFields(origen, snap, cambiados);
    EXPECT_EQ(cambiados, QStringList{QStringLiteral("NOMBRE")});
    EXPECT_EQ(LeeValoresCampos(QStringLiteral("CODIGO;NOMBRE"), origen), QVariant(QVariantList{qint64(1), QStringLiteral("Otro")}));
    EXPECT_FALSE(LeeValoresCampos(QString(), origen).isValid());
    EXPECT_TRUE(ComparaValores(QVariant(), QVariant()));
    // Null equals null but not 0; a comparison that turned both sides into numbers first would
    // fail here.
    EXPECT_FALSE(ComparaValores(QVariant(), QVariant(0)));
    EXPECT_TRUE(ComparaValores(QVariantList{}, QVariantList{}));

    int posts = 0;
    destino.onAfterPost([&](db::RecordSet&) { ++posts; });
    // The source still has its edit pending and is posted before the copy. The counter hangs on
    // the destination only, so this post does not count.
    origen.post();
    CopiaRegistro(origen, destino);
    EXPECT_EQ(destino.rowCount(), 1);
    EXPECT_EQ(destino.asString("NOMBRE"), QStringLiteral("Otro"));
    EXPECT_EQ(posts, 0) << "post hooks are off during the copy";
    destino.append();
    destino.setValue("CODIGO", 2);
    destino.post();
    EXPECT_EQ(posts, 1) << "and given back afterwards";
}

// A snapshot taken with other types of the same values: GetModifiedFields and the record set's
// own changedFields name the same fields.
TEST(UtilidadesRegistro, ModifiedFieldsFollowTheRecordSetComparison)
{
    ScriptedDialogs dialogs;
    const QDate dia(2024, 3, 5);
    db::RecordSet r;
    r.addField({QStringLiteral("IMPORTE"), db::FieldType::Currency, 0, 2});
    r.addField({QStringLiteral("CANTIDAD"), db::FieldType::Currency, 0, 4});
    r.addField({QStringLiteral("FECHA"), db::FieldType::Date});
    r.addField({QStringLiteral("NOTA"), db::FieldType::String, 20});
    r.openEmpty();
    r.appendRows({{QStringLiteral("1.5"), 3, dia, QString("")}}, db::RecordSet::RowStatus::Unchanged);

    // The first three values equal the row's once the type is set aside: 1.5 and "1.5", "3.00" and
    // 3, midnight of the day and the day. Null against an empty text is the one real difference,
    // so only NOTA is reported.
    const QVariantList snap{1.5, QStringLiteral("3.00"), QDateTime(dia, QTime(0, 0)), QVariant()};
    QStringList cambiados;
    GetModifiedFields(r, snap, cambiados);
    EXPECT_EQ(cambiados, QStringList{QStringLiteral("NOTA")});
    QVariantMap porNombre;
    // The snapshot goes by position while changedFields takes names, so the same values are keyed
    // by each field's name.
    for (int i = 0; i < snap.size(); ++i) porNombre.insert(r.fieldDef(i).name, snap[i]);
    EXPECT_EQ(r.changedFields(porNombre), cambiados);

    r.setValue("IMPORTE", QStringLiteral("1.51"));
    // The list still holds NOTA from the call before, so the routine must replace its contents;
    // appending would give NOTA, IMPORTE, NOTA.
    GetModifiedFields(r, snap, cambiados);
    EXPECT_EQ(cambiados, (QStringList{QStringLiteral("IMPORTE"), QStringLiteral("NOTA")}));
    EXPECT_EQ(r.changedFields(porNombre), cambiados);
}

#include "ModulosDatosTest.moc"
