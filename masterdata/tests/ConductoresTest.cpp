// Drivers on a real database and real files.
#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "core/ContextoSesion.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "masterdata/Conductores.h"
#include "masterdata/Transportistas.h"
#include "testsupport/TestDatabase.h"

using namespace masterdata;

namespace {

// Exercises the driver module through its edit record set, saves, searches and copies, then checks
// the result in the tables, in the photo folder and in the messages shown. The fixture is built
// anew for each test. SetUp stores two companies and one carrier, sends the photos to a temporary
// folder and hands those settings to the session on which each test builds its module. Entries run
// from Nuevo() or Modifica() through changes to Conductor() and end in Guardar() or Cancelar().
// Direct SQL prepares rows and reads results, so those checks don't depend on the module's own
// view.
class Conductores : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no photo path is ever built on
        // an empty folder name.
        ASSERT_TRUE(carpeta.isValid());
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 1, 'Propios', 'Propios')");
        // The settings are read only after the row of company 1 has been inserted.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        // The final slash is needed because the file name is appended to this text without a
        // separator. The folder itself isn't created here, so the first save with a photo has to
        // create it.
        ajustes.RutaDocumentosConductores = carpeta.path() + "/Conductores/";
        aplica();
    }
    // A test that edits ajustes must call this again for the session to receive the change.
    void aplica() { sesion.EstableceEmpresa(ajustes); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // Uses EXPECT and not ASSERT because the function returns a value, and a fatal assertion needs
    // a void function. After a failed save the test is marked as failed but the code of the entry
    // is still returned.
    int crea(TDMConductores& dm, const QString& nombre)
    {
        dm.Nuevo();
        dm.Conductor().setValue("NOMBRE", nombre);
        dm.Conductor().setValue("CODTRANSPORTISTA", 1);
        EXPECT_TRUE(dm.Guardar()) << dialogs.texts().join(" | ").toStdString();
        return dm.Conductor().value("CODIGO").toInt();
    }
    // Encodes a JPEG in memory. JPEG loses detail, so the photo test compares the 40 by 30 size of
    // the stored file and not its pixels.
    static QByteArray fotoDePrueba()
    {
        QImage imagen(40, 30, QImage::Format_RGB32);
        imagen.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        EXPECT_TRUE(imagen.save(&b, "JPG"));
        return jpeg;
    }

    QTemporaryDir carpeta;
    // Declared before the session, which takes its connection on construction. Members are
    // destroyed in reverse order, so the session also goes before the database.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

} // namespace

// The company is padded to three digits and the driver to four, so 1 and 25 give 001 and 0025.
// Padding never cuts: 1234 and 56789 are joined in full as 123456789.
TEST(FotoConductor, TheFileIsNamedAfterTheCompanyAndTheDriver)
{
    EXPECT_EQ(FicheroImagenConductor("/f/", 1, 25), "/f/0010025.jpg");
    EXPECT_EQ(FicheroImagenConductor("/f/", 1, 1), "/f/0010001.jpg");
    EXPECT_EQ(FicheroImagenConductor("", 12, 3), "0120003.jpg");
    EXPECT_EQ(FicheroImagenConductor("/f/", 1234, 56789), "/f/123456789.jpg") << "longer codes are written whole";
}

TEST_F(Conductores, ThePhotoIsStoredWithTheDriverAndNotBefore)
{
    TDMConductores dm(sesion);
    const QByteArray origen = fotoDePrueba();
    dm.Nuevo();
    EXPECT_EQ(dm.Conductor().value("CODIGO").toInt(), 1) << "the first driver of a company";
    dm.Conductor().setValue("NOMBRE", "Ana");
    // The bytes are only held by the module at this point; Guardar() is what writes them.
    dm.EstableceFoto(origen);
    const QString fichero = dm.FicheroImagen();
    EXPECT_TRUE(fichero.endsWith("/Conductores/0010001.jpg")) << fichero.toStdString();
    EXPECT_FALSE(QFile::exists(fichero)) << "nothing on disk before the save";
    dm.Cancelar();
    EXPECT_FALSE(QFile::exists(fichero)) << "a cancelled driver leaves no photo";

    // The cancelled entry stored no row, so this one gets code 1 again and the path kept in
    // fichero still applies.
    dm.Nuevo();
    dm.Conductor().setValue("NOMBRE", "Ana");
    dm.EstableceFoto(origen);
    ASSERT_TRUE(dm.Guardar());
    ASSERT_TRUE(QFile::exists(fichero));
    EXPECT_EQ(QImage(fichero).size(), QSize(40, 30));
    // Hidden files are counted too, so a leftover whose name starts with a dot would also raise
    // the count above one.
    EXPECT_EQ(QDir(carpeta.path() + "/Conductores").entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

TEST_F(Conductores, AFailedSaveLeavesNoPhoto)
{
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Ocupado')");
    TDMConductores dm(sesion);
    dm.Nuevo();
    // Puts back the code already taken by the row inserted above, whatever Nuevo() proposed, so
    // that the insert collides.
    dm.Conductor().setValue("CODIGO", 1);
    dm.Conductor().setValue("NOMBRE", "Luis");
    dm.EstableceFoto(fotoDePrueba());
    EXPECT_FALSE(dm.Guardar());
    EXPECT_EQ(dialogs.texts(), QStringList{"El código de conductor asignado ha sido utilizado."});
    EXPECT_FALSE(QFile::exists(carpeta.path() + "/Conductores/0010001.jpg"));
    // The folder is checked as a whole because a failed save must not leave a partly written file
    // under another name either. A folder that doesn't exist also counts as zero files.
    EXPECT_EQ(QDir(carpeta.path() + "/Conductores").entryList(QDir::Files | QDir::Hidden).size(), 0);
    dm.Conductor().edit();
    dm.Conductor().setValue("CODIGO", 2);
    ASSERT_TRUE(dm.Guardar()) << "the entry is kept for a second try";
    // The photo outlived the failed save and follows the new code: it is stored as 0010002 without
    // being set a second time.
    EXPECT_TRUE(QFile::exists(carpeta.path() + "/Conductores/0010002.jpg"));
}

TEST_F(Conductores, TheAccountAndTheIbanFollowEachOther)
{
    TDMConductores dm(sesion);
    dm.Nuevo();
    db::RecordSet& c = dm.Conductor();
    c.setValue("NOMBRE", "Pepe");
    c.setValue("CODENTIDAD", "2100");
    c.setValue("CODOFICINA", "418");
    c.setValue("CODDC", "45");
    // This last part completes the account, and the IBAN is derived from the four fields: 2100,
    // 0418, 45 and 0200051332 behind ES91. IBAN1 to IBAN6 hold it in groups of four, so the sixth
    // group is 1332.
    c.setValue("CODNUMCUENTA", "0200051332");
    EXPECT_EQ(c.asString("CODOFICINA"), "0418") << "padded to its width";
    EXPECT_EQ(c.asString("IBAN"), "ES9121000418450200051332");
    EXPECT_EQ(c.asString("IBAN1"), "ES91");
    EXPECT_EQ(c.asString("IBAN6"), "1332");
    // Changing one digit breaks the IBAN check, so no account can be derived from it. The account
    // fields are emptied instead of keeping values that disagree with the IBAN.
    c.setValue("IBAN6", "1333");
    EXPECT_TRUE(c.isNull("CODENTIDAD") || c.asString("CODENTIDAD").isEmpty());
    EXPECT_FALSE(dm.Guardar());
    EXPECT_EQ(dialogs.texts(), QStringList{"El IBAN introducido no es válido."});
    // Lower case and spaces are accepted. The 24 characters fill six groups, which leaves IBAN7
    // empty.
    dm.AsignaIBAN("es91 2100 0418 4502 0005 1332");
    EXPECT_EQ(c.asString("IBAN6"), "1332");
    EXPECT_TRUE(c.asString("IBAN7").isEmpty());
    EXPECT_TRUE(dm.Guardar());
}

TEST_F(Conductores, ASharedNifIsToldButAccepted)
{
    TDMConductores dm(sesion);
    crea(dm, "Ana");
    ASSERT_TRUE(dm.Modifica(1));
    dm.Conductor().setValue("APELLIDO1", "Gil");
    // Entered in lower case here and in upper case for the second driver, so the match must hold
    // across both spellings.
    dm.Conductor().setText("NIF", "x1234567l");
    ASSERT_TRUE(dm.Guardar());
    EXPECT_TRUE(dialogs.texts().isEmpty());
    dm.Nuevo();
    dm.Conductor().setText("NIF", "X1234567L");
    // The warning comes as soon as the field is set, before any save, and the value stays in the
    // record.
    EXPECT_EQ(dialogs.texts(), QStringList{"El conductor 1 (Ana Gil) tiene el mismo NIF."});
    EXPECT_EQ(dm.Conductor().asString("NIF"), "X1234567L");
    dm.Cancelar();
}

TEST_F(Conductores, DerivedDatesAndRemindersFollowTheSettings)
{
    ajustes.EmpresaAgendaCarnetsConductores = false;
    ajustes.EmpresaAgendaTacografos = true;
    // Days between two downloads of the card: 1 March 2027 plus 28 gives 29 March 2027, as checked
    // below.
    ajustes.EmpresaTacografoTarjetaDescargaDias = 28;
    aplica();
    TDMConductores dm(sesion);
    const int codigo = crea(dm, "Ana");
    ASSERT_TRUE(dm.Modifica(codigo));
    db::RecordSet& c = dm.Conductor();
    c.setValue("APELLIDO1", "Ruiz");
    c.setValue("TIPOCARNET1", "C+E");
    c.setValue("TACOGRAFONUMERO", "E-9");
    // This date produces the task of type 5 even with the licence setting off; the CAP date on the
    // next line produces none.
    c.setValue("FECHACADUCACARNET", QDate(2028, 1, 31));
    c.setValue("CADUCIDADCAP", QDate(2028, 2, 28)); // no task: licence reminders are off
    // The next check-up is derived one year ahead, from 15 March 2027 to 15 March 2028.
    c.setValue("REVISIONULTIMA", QDate(2027, 3, 15));
    EXPECT_EQ(c.asDate("REVISIONPROXIMA"), QDate(2028, 3, 15));
    c.setValue("TACOGRAFOULTIMADESCARGA", QDate(2027, 3, 1));
    EXPECT_EQ(c.asDate("TACOGRAFOPROXIMADESCARGA"), QDate(2027, 3, 29));
    ASSERT_TRUE(dm.Guardar());
    // The inner query sorts by type because LIST has no order of its own. The subjects join the
    // licence type or card number with the driver's first name and surname.
    EXPECT_EQ(valor("SELECT LIST(TIPO || ':' || ASUNTO, '|') FROM (SELECT TIPO, ASUNTO FROM TAREAS ORDER BY TIPO)").toString(),
              "5:Caduca carnet C+E de Ana Ruiz|9:Descarga de tarjeta de tacógrafo E-9 de Ana Ruiz|21:Revisión de Ana Ruiz");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TAREAS WHERE TIPOELEMENTO = 'CONDUCTOR' AND CODIGOELEMENTO = 1 AND CODIGOVEHICULO IS NULL").toInt(), 3);

    ASSERT_TRUE(dm.Modifica(codigo));
    dialogs.shown.clear();
    dm.Conductor().clear("CADUCIDADCARNET2");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "clearing a date without a task asks nothing";
    // The question is asked when the leave date is set, not when the entry is saved.
    dm.Conductor().setValue("FECHADEBAJA", QDate(2027, 6, 1));
    EXPECT_EQ(dialogs.texts(), QStringList{"¿Desea marcar como terminadas todas las tareas relacionadas con el conductor?"});
    dm.Cancelar();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TAREAS WHERE TERMINADO = 0").toInt(), 3) << "the cancelled leave finished nothing";
}

TEST_F(Conductores, ChangingTheCarrierEmptiesTheUsualVehiclesAndOffersItsOwn)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 2, 'Otro', 'Otro')");
    // MATCHING makes the statement update a type that already exists and insert it otherwise, so
    // the test doesn't depend on which types the database starts with.
    exec("UPDATE OR INSERT INTO TIPOVEHICULO (NOMBRE, REMOLQUE) VALUES ('Cabeza tractora', 0) MATCHING (NOMBRE)");
    exec("UPDATE OR INSERT INTO TIPOVEHICULO (NOMBRE, REMOLQUE) VALUES ('Remolque', 1) MATCHING (NOMBRE)");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 1, 1, 'T1', 'Cabeza tractora')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 2, 1, 'R1', 'Remolque')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO, FECHAVENTA) VALUES (1, 3, 1, 'T0', 'Cabeza tractora', '2001-01-01')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 4, 1, 'SINTIPO')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 5, 2, 'T2', 'Cabeza tractora')");
    TDMConductores dm(sesion);
    dm.Nuevo();
    db::RecordSet& c = dm.Conductor();
    c.setValue("CODTRANSPORTISTA", 1);
    // Carrier 1 has four vehicles but offers one tractor and one trailer: T0 was sold in 2001, and
    // SINTIPO has no type that would place it in either list.
    EXPECT_EQ(dm.Tractores().rowCount(), 1);
    EXPECT_EQ(dm.Remolques().rowCount(), 1);
    c.setValue("VEHICULO", 1);
    c.setValue("REMOLQUE", 2);
    // Vehicles 1 and 2 belong to the former carrier, so both fields are emptied and both lists are
    // read again for carrier 2, which owns only T2.
    c.setValue("CODTRANSPORTISTA", 2);
    EXPECT_TRUE(c.isNull("VEHICULO"));
    EXPECT_TRUE(c.isNull("REMOLQUE"));
    ASSERT_EQ(dm.Tractores().rowCount(), 1);
    EXPECT_EQ(dm.Tractores().asString("MATRICULA"), "T2");
    EXPECT_EQ(dm.Remolques().rowCount(), 0);
    dm.Cancelar();
}

TEST_F(Conductores, SearchListDeleteAndMail)
{
    TDMConductores dm(sesion);
    crea(dm, "Ana");
    crea(dm, "Luis");
    // The past leave date makes driver 2 inactive, which is what separates the two calls to
    // AbreLista() below.
    exec("UPDATE CONDUCTORES SET APELLIDO1 = 'Martínez', EMAIL = 'luis@example.com', TELEFONO = '961000000', FECHADEBAJA = '2001-01-01' WHERE CODIGO = 2");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCONDUCTOR) VALUES (1, 2027, 1, 1)");
    // The name search also covers the surname and ignores case; the result shows both joined in
    // NOMBRE.
    ASSERT_TRUE(dm.Busca(BusquedaConductor::Nombre, "martí"));
    ASSERT_EQ(dm.Busqueda().rowCount(), 1);
    EXPECT_EQ(dm.Busqueda().asString("NOMBRE"), "Luis Martínez");
    ASSERT_TRUE(dm.Busca(BusquedaConductor::Telefono, "9610"));
    EXPECT_EQ(dm.Busqueda().rowCount(), 1);
    ASSERT_TRUE(dm.Busca(BusquedaConductor::Nombre, "' OR 1=1 --"));
    EXPECT_EQ(dm.Busqueda().rowCount(), 0) << "the text is a bound value";
    // A code must be a number, so this text is refused with false, unlike a valid search that
    // merely finds no rows.
    EXPECT_FALSE(dm.Busca(BusquedaConductor::Codigo, "abc"));
    dm.AbreLista(false);
    EXPECT_EQ(dm.Lista().rowCount(), 1) << "only active drivers";
    dm.AbreLista(true);
    EXPECT_EQ(dm.Lista().rowCount(), 2);
    EXPECT_EQ(dm.GetCorreo(1, 2), "luis@example.com");
    EXPECT_EQ(dm.GetCorreo(1, QVariant()), "");
    EXPECT_EQ(dm.Viajes(1), 1);
    EXPECT_EQ(dm.Viajes(2), 0);
    EXPECT_TRUE(dm.Elimina(2));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM CONDUCTORES").toInt(), 1);
}

TEST_F(Conductores, ACopyLeavesTheContractAndCheckUpsBehind)
{
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA, VEHICULO, REMOLQUE, TIPOCONTRATO, REVISIONULTIMA, "
         "REVISIONPROXIMA, NIF) VALUES (1, 3, 'Ana', 1, 7, 8, 2, '2027-01-01', '2028-01-01', '123')");
    TDMConductores dm(sesion);
    EXPECT_EQ(dm.CopiarConductor(3, 2, 9, 0), 1);
    // Joining with || gives null if any part is null, so this one comparison also proves that all
    // five columns were filled. The carrier is the 9 passed in the call, while vehicles 7 and 8
    // are kept.
    EXPECT_EQ(valor("SELECT NOMBRE || '/' || NIF || '/' || CODTRANSPORTISTA || '/' || VEHICULO || '/' || REMOLQUE FROM CONDUCTORES "
                    "WHERE EMPRESA = 2 AND CODIGO = 1").toString(), "Ana/123/9/7/8");
    // COALESCE is null only when all three columns are null.
    EXPECT_TRUE(valor("SELECT COALESCE(TIPOCONTRATO, REVISIONULTIMA, REVISIONPROXIMA) FROM CONDUCTORES WHERE EMPRESA = 2").isNull());
}

TEST_F(Conductores, ACopiedCarriersDriversPointAtItsCopiedVehicles)
{
    // Takes vehicle code 1 in the target company, so the copies need other codes and a driver
    // can't end up right by accident.
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (2, 1, 99, 'YA-EXISTE')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 5, 1, 'BBB')");
    // The plates run in the opposite order to the codes, so a copy that paired vehicles by
    // position in plate order would swap tractor and trailer.
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 6, 1, 'AAA')");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA, VEHICULO, REMOLQUE) VALUES (1, 1, 'Ana', 1, 5, 6)");
    TDMTransportistas transportistas(sesion);
    const int nuevo = transportistas.DuplicaTransportista(1, 2, true, true, false);
    ASSERT_GT(nuevo, 0) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT MATRICULA FROM VEHICULOS V JOIN CONDUCTORES C ON C.EMPRESA = V.EMPRESA AND C.VEHICULO = V.CODIGO "
                    "WHERE C.EMPRESA = 2").toString(), "BBB");
    EXPECT_EQ(valor("SELECT MATRICULA FROM VEHICULOS V JOIN CONDUCTORES C ON C.EMPRESA = V.EMPRESA AND C.REMOLQUE = V.CODIGO "
                    "WHERE C.EMPRESA = 2").toString(), "AAA");
    // The vehicle that was already there belongs to carrier 99 and isn't counted.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM VEHICULOS WHERE EMPRESA = 2 AND CODTRANSPORTISTA = %1").arg(nuevo)).toInt(), 2);
    EXPECT_EQ(valor(QStringLiteral("SELECT CODTRANSPORTISTA FROM CONDUCTORES WHERE EMPRESA = 2")).toInt(), nuevo);
}

// A text longer than the search's columns reaches the database, which cannot compare it: the
// search is refused with the warning instead of failing out of the module.
TEST_F(Conductores, ASearchTextTheDatabaseCannotUseIsWarnedAndFindsNothing)
{
    TDMConductores dm(sesion);
    crea(dm, "Ana");
    const QString largo(300, QLatin1Char('a'));
    for (BusquedaConductor tipo : {BusquedaConductor::Nombre, BusquedaConductor::Nif, BusquedaConductor::Telefono}) {
        dialogs.shown.clear();
        EXPECT_FALSE(dm.Busca(tipo, largo));
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_EQ(dialogs.shown.last().text, "Debe introducir un valor correcto para realizar la búsqueda.");
        // isOpen() is tested first because a refused search may leave no open result whose rows
        // could be counted.
        EXPECT_FALSE(dm.Busqueda().isOpen() && dm.Busqueda().rowCount() > 0);
    }
    EXPECT_TRUE(dm.Busca(BusquedaConductor::Nombre, "ana")) << "the next search runs as usual";
    EXPECT_EQ(dm.Busqueda().rowCount(), 1);
}
