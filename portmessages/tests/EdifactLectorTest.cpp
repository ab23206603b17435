/*
 * Feeds EDIFACT interchanges to the reader TVelEDIFACT and compares the objects, texts and Spanish
 * error messages that come out. Short cases append the segments under test to cabecera() and go
 * through leeTexto, leeBytes or errorDeLectura; ifcsum() then gives typed access to a message of
 * the resulting interchange. Tests that drive the reader themselves keep one order: setEDIFACT
 * with the target object, then setMensajeTexto or setMensajeDatos, then ProcesaMensaje. Those
 * direct texts must carry their own UNT and UNZ trailers to read without error, whereas many texts
 * given to the helpers have none. The later tests turn to cut, mutated, oversized and miscounted
 * input, where an EdifactError is the only failure allowed.
 */
#include "EdifactTestUtil.h"

#include "portmessages/InterpretarFicheroEDIOriginal.h"
#include "portmessages/VelEDIFACT_IFCSUM.h"

#include <QDateTime>

#include <random>

#include <time.h>

namespace {

// The reference points into ic, so the interchange must outlive it; tests that keep the result
// hold ic in a named variable.
const TEDIFACT_IFCSUM& ifcsum(const TEDIFACT_Intercambio& ic, size_t i = 0)
{
    // The ASSERT macros of GoogleTest compile only in functions returning void, so the checks here
    // are EXPECT ones.
    EXPECT_GT(ic.Mensajes.size(), i);
    auto* m = dynamic_cast<const TEDIFACT_IFCSUM*>(ic.Mensajes.at(i).get());
    EXPECT_NE(m, nullptr);
    return *m;
}

// Leaves message 1 open, so that a test can append segments straight after the UNH. The control
// number 1 given here is the one that error texts then quote as "el mensaje 1".
QString cabecera() { return QStringLiteral("UNB+UNOC:1+A+B+240510:0830+1'UNH+1+IFCSUM:D:96A:UN'"); }

} // namespace

TEST(EdifactLector, FixtureWithUnaAndReleaseCharactersReadsIntoObjects)
{
    const TEDIFACT_Intercambio ic = leeBytes(leeDatosPrueba("ifcsum_una_escape.edi"));
    EXPECT_EQ(ic.Procedencia, "CLIENTE01:ZZ");
    EXPECT_EQ(ic.Destino, "VELMORA:ZZ");
    EXPECT_EQ(ic.FechaHora, QDateTime(QDate(2024, 5, 10), QTime(8, 30)));
    EXPECT_EQ(ic.ICR, "ICR0001");
    ASSERT_EQ(ic.Mensajes.size(), 1u);

    const TEDIFACT_IFCSUM& m = ifcsum(ic);
    EXPECT_EQ(m.NumeroControl, "1");
    // TEDIFACT_IFCSUM has a Tipo of its own that hides the one in the base class. The qualified
    // name reads the type text from the UNH; the plain m.Tipo below is the optional kind of
    // notification.
    EXPECT_EQ(m.TEDIFACT_Mensaje::Tipo, "IFCSUM");
    EXPECT_EQ(m.Version, "D");
    EXPECT_EQ(m.Publicacion, "96A");
    EXPECT_EQ(m.Agencia, "UN");
    EXPECT_EQ(m.Tipo, TIFCSUMTipoMensaje::ifcsumNotificacionEnvio);
    EXPECT_EQ(m.ID, "ORD-2024-0042");
    EXPECT_EQ(m.Funcion, TIFCSUMFuncionMensaje::ifcsumOriginal);
    EXPECT_EQ(m.InstruccionesEspeciales, QString::fromUtf8("Cargar por muelle 3+ llamar antes\r\nFrágil"));
    EXPECT_EQ(m.SIDOriginal, "WQN778899");
    EXPECT_EQ(m.FechaHora, QDateTime(QDate(2024, 5, 10), QTime(8, 15)));
    EXPECT_EQ(m.TipoCamion, 31);
    EXPECT_DOUBLE_EQ(m.Kg, 12500.5);

    EXPECT_EQ(m.Consignatario.Codigo(), "CZ001");
    EXPECT_EQ(m.Consignatario.Nombre(), QString::fromUtf8("Transportes Peñíscola S.L."));
    EXPECT_EQ(m.Consignatario.Direccion(), "Calle Mayor 1\r\nNave 2");
    EXPECT_EQ(m.Consignatario.Ciudad(), "Valencia");
    EXPECT_EQ(m.Consignatario.CodigoPostal(), "46001");
    EXPECT_EQ(m.Consignatario.Pais(), "ES");
    // ASSERT rather than EXPECT, because the lines below index the list and must not run if it is
    // shorter.
    ASSERT_EQ(m.Consignatario.Contactos().size(), 2u);
    const auto& c0 = m.Consignatario.Contactos()[0];
    EXPECT_EQ(c0.Funcion, TIFCSUMFuncionContacto::ifcsumInformador);
    EXPECT_EQ(c0.ID, "JG");
    EXPECT_EQ(c0.Nombre, QString::fromUtf8("Juan García"));
    EXPECT_EQ(c0.Telefono, "963000000");
    EXPECT_EQ(c0.Fax, "963000001");
    EXPECT_EQ(c0.Email, "juan@example.com");
    EXPECT_EQ(m.Consignatario.Contactos()[1].Nombre, QString::fromUtf8("María Ruiz"));
    EXPECT_EQ(m.Consignatario.Contactos()[1].Telefono, "963000002");

    EXPECT_EQ(m.Transportista.Nombre(), "Carrier O'Neil + Sons");
    EXPECT_EQ(m.Transportista.MuelleCarga(), "MUELLE 7");
    EXPECT_EQ(m.Aduana.Nombre(), "Aduana de Valencia");
    EXPECT_EQ(m.Aduana.CodigoPostal(), "46024");

    ASSERT_EQ(m.Ordenes.size(), 2u);
    const TEDIFACT_IFCSUM_Orden& o = m.Ordenes[0];
    EXPECT_EQ(o.Secuencia, 1);
    EXPECT_EQ(o.OrdenLote, "LOTE-001");
    EXPECT_EQ(o.Estado, TIFCSUMEstadoDocumento::ifcsumImprimir);
    EXPECT_EQ(o.ReferenciaCliente, "REFCLI-1");
    EXPECT_EQ(o.FechaHoraSalida, QDateTime(QDate(2024, 5, 11), QTime(7, 0)));
    EXPECT_EQ(o.FechaHoraLlegada, QDateTime(QDate(2024, 5, 11), QTime(18, 0)));
    EXPECT_EQ(o.ModoTransporte, 3);
    EXPECT_EQ(o.Moneda, TIFCSUMMoneda::ifcsumEUR);
    EXPECT_EQ(o.Importe, Currency::fromRaw(12345600));
    EXPECT_DOUBLE_EQ(o.Kg, 8000);
    EXPECT_EQ(o.Paquetes, 5);
    EXPECT_EQ(o.TipoPaquetesID, "CT");
    EXPECT_EQ(o.TipoPaquetesTexto, "CARTONES");
    EXPECT_EQ(o.TipoDispositivo, "PAL");
    EXPECT_EQ(o.Largo, 120);
    EXPECT_EQ(o.Ancho, 80);
    EXPECT_EQ(o.Alto, 100);
    EXPECT_EQ(o.Origen.Nombre(), "Origen S.A.");
    EXPECT_EQ(o.Origen.Direccion(), "Pol. Ind. Norte\r\nParcela 4");
    EXPECT_EQ(o.Origen.Ciudad(), QString::fromUtf8("Riba-roja de Túria"));
    EXPECT_EQ(o.Origen.MuelleCarga(), "DOCK A");
    EXPECT_EQ(o.Consignatario.Direccion(), "C/ Sur 2:B") << "an escaped colon is data, not a line break";
    ASSERT_EQ(o.Consignatario.Contactos().size(), 1u);
    EXPECT_EQ(o.Consignatario.Contactos()[0].Nombre, QString::fromUtf8("Pedro López"));

    const TEDIFACT_IFCSUM_Orden& o2 = m.Ordenes[1];
    EXPECT_EQ(o2.Secuencia, 2);
    // A consignment that gives no status or currency leaves the optionals empty, so that a missing
    // value can be told from a real one.
    EXPECT_FALSE(o2.Estado.has_value());
    EXPECT_FALSE(o2.Moneda.has_value());
    // 1000 pounds at 0.45359237 kg each. The tolerance allows for the rounding of the product in
    // binary.
    EXPECT_NEAR(o2.Kg, 453.59237, 1e-9) << "pounds are converted to kilograms";
    EXPECT_TRUE(o2.Origen.Nombre().isEmpty());
}

TEST(EdifactLector, OtherServiceCharactersFromUna)
{
    const TEDIFACT_Intercambio ic = leeBytes(leeDatosPrueba("ifcsum_una_otros.edi"));
    EXPECT_EQ(ic.Procedencia, "CLIENTE02");
    EXPECT_EQ(ic.FechaHora, QDateTime(QDate(2024, 6, 1), QTime(14, 15)));
    EXPECT_EQ(ic.ICR, "77");
    const TEDIFACT_IFCSUM& m = ifcsum(ic);
    EXPECT_EQ(m.NumeroControl, "9");
    // The asterisk and the bar must come through as plain data in the identifier, just as they do
    // in the instructions below.
    EXPECT_EQ(m.ID, "ORD*9|");
    EXPECT_EQ(m.Funcion, TIFCSUMFuncionMensaje::ifcsumReplace);
    EXPECT_EQ(m.InstruccionesEspeciales, "Uno*dos\r\ntres|cuatro");
    ASSERT_EQ(m.Ordenes.size(), 1u);
    EXPECT_EQ(m.Ordenes[0].Importe, Currency::fromRaw(995000)) << "decimal mark of the UNA";
    EXPECT_DOUBLE_EQ(m.Ordenes[0].Kg, 2500.25);
}

TEST(EdifactLector, UnaWithDefaultCharactersReadsLikeNoUna)
{
    // The released apostrophe does not end the BGM, so the identifier is X'Y and the function 1
    // after it is still read as a cancel.
    const QString cuerpo = cabecera() + "BGM+630+X?'Y+1'";
    // The UNA spells out the characters that apply without one: colon, plus, point, question mark,
    // a space and the apostrophe as terminator. Both texts must therefore give the same objects.
    for (const QString& texto : {cuerpo, "UNA:+.? '" + cuerpo}) {
        const auto ic = leeTexto(texto);
        EXPECT_EQ(ifcsum(ic).ID, "X'Y");
        EXPECT_EQ(ifcsum(ic).Funcion, TIFCSUMFuncionMensaje::ifcsumCancel);
    }
}

TEST(EdifactLector, ServiceCharactersOfOneReadDoNotLeakIntoTheNext)
{
    // One reader does both reads on purpose: with a new one for each text, service characters kept
    // from the first could not show up.
    TVelEDIFACT lector;
    TEDIFACT_Intercambio a, b;
    lector.setEDIFACT(&a);
    // After the letters UNA come, by position, the component separator, the data separator, the
    // decimal mark, the release character, a reserved space and the segment terminator. Here they
    // are semicolon, asterisk, comma, hash, space and bar.
    lector.setMensajeTexto("UNA;*,# |UNB*UNOC;1*A*B*240510;0830*1|UNZ*0*1|");
    lector.ProcesaMensaje();
    EXPECT_EQ(lector.SeparadorDato(), QChar('*'));
    lector.setEDIFACT(&b);
    // Without a UNA the defaults must come back. If the asterisk and the bar were still in force,
    // this text would not split into elements or segments at all.
    lector.setMensajeTexto("UNB+UNOC:1+C+D+240510:0830+2'UNZ+0+2'");
    lector.ProcesaMensaje();
    EXPECT_EQ(b.Procedencia, "C");
    EXPECT_EQ(lector.SeparadorDato(), QChar('+'));
}

TEST(EdifactLector, ReleaseCharacterCases)
{
    struct Caso {
        const char* ftx;
        const char* esperado;
    };
    const Caso casos[] = {
        {"FTX+SIN+++ABC?+DEF'", "ABC+DEF"},
        {"FTX+SIN+++A?:B'", "A:B"},
        {"FTX+SIN+++A??B'", "A?B"},
        {"FTX+SIN+++A???+B'", "A?+B"},
        {"FTX+SIN+++A?BC'", "A?BC"},       // release before an ordinary character stays
        {"FTX+SIN+++O?'Neil'", "O'Neil"},
        {"FTX+SIN+++uno:dos'", "uno\r\ndos"},
        {"FTX+SIN+++  uno  :'", "uno"},   // trimmed
        {"FTX+SIN+++'", ""},
    };
    for (const Caso& c : casos) {
        const auto ic = leeTexto(cabecera() + QString::fromLatin1(c.ftx));
        EXPECT_EQ(ifcsum(ic).InstruccionesEspeciales, QString::fromLatin1(c.esperado)) << c.ftx;
    }
    // A stray release character at the very end: the text stops inside a segment, so the
    // interchange is incomplete.
    EXPECT_EQ(errorDeLectura(cabecera() + "FTX+SIN+++X?"),
              QStringLiteral("El intercambio EDIFACT está incompleto: el mensaje 1 no termina con un segmento UNT."));
    // Without a fourth element the segment is ignored.
    auto ic = leeTexto(cabecera() + "FTX+SIN+++A'FTX+SIN+B'FTX+AAA+++C'");
    // The third FTX does have its fourth element, but its qualifier is AAA and not SIN, so it must
    // not replace the A either.
    EXPECT_EQ(ifcsum(ic).InstruccionesEspeciales, "A");
}

TEST(EdifactLector, BytesAreDecodedByTheSyntaxIdentifier)
{
    // "Peñíscola" in ISO 8859-1 bytes under UNOC
    QByteArray latin1 = "UNB+UNOC:3+Pe\xF1\xEDscola+B+240510:0830+1'";
    EXPECT_EQ(leeBytes(latin1).Procedencia, QString::fromUtf8("Peñíscola"));
    // The same name in UTF-8 under UNOW
    QByteArray utf8 = "UNB+UNOW:4+" + QString::fromUtf8("Peñíscola").toUtf8() + "+B+20240510:0830+1'";
    const auto ic = leeBytes(utf8);
    EXPECT_EQ(ic.Procedencia, QString::fromUtf8("Peñíscola"));
    EXPECT_EQ(ic.FechaHora, QDateTime(QDate(2024, 5, 10), QTime(8, 30))) << "century form of syntax 4";
    // ISO 8859-2 under UNOD: 0xB3 is l with stroke
    EXPECT_EQ(leeBytes("UNB+UNOD:3+\xB3\xF3" "dz+B+240510:0830+1'").Procedencia, QString::fromUtf8("łódz"));
    // EXPECT_THROW would check only the type of the exception. The try block lets the test compare
    // the message too, and ADD_FAILURE covers the case where nothing is thrown.
    try {
        leeBytes("UNB+UNOX:1+A+B+240510:0830+1'");
        ADD_FAILURE() << "unknown character set accepted";
    } catch (const EdifactError& e) {
        EXPECT_EQ(e.mensaje(), "Juego de caracteres UNOX no admitido.");
    }
    // UTF-8 bytes under UNOC are not taken as UTF-8
    EXPECT_EQ(leeBytes("UNB+UNOC:3+\xC3\xB1+B+240510:0830+1'").Procedencia, QString::fromUtf8("Ã±"));
}

TEST(EdifactLector, TextAlreadyDecodedIsKept)
{
    // Neither the stroked L nor the euro sign exists in ISO 8859-1, the set that UNOC names. They
    // survive because the identifier governs the decoding of bytes and is not applied to a text
    // that is already a QString.
    const auto ic = leeTexto(QString::fromUtf8("UNB+UNOC:3+Łódź €+B+240510:0830+1'"));
    EXPECT_EQ(ic.Procedencia, QString::fromUtf8("Łódź €"));
}

TEST(EdifactLector, UnbDateAndTime)
{
    const auto ic = leeTexto("UNB+UNOC:1+A+B+240510:0830+1'");
    EXPECT_EQ(ic.FechaHora, QDateTime(QDate(2024, 5, 10), QTime(8, 30)));
    EXPECT_EQ(ic.FechaHora.time().second(), 0);
}

TEST(EdifactLector, TimesSkippedByDaylightSavingKeepTheirWallClock)
{
    // The result is null when TZ was not set, which differs from set but empty. The restore below
    // needs that to choose between qunsetenv and qputenv.
    const QByteArray tz = qgetenv("TZ");
    qputenv("TZ", "Europe/Madrid");
    // The C library takes up a changed TZ only for certain after tzset, so it is called after the
    // change and again after the restore.
    tzset();
    // On that night Madrid clocks go from 02:00 straight to 03:00, so a local 02:30 does not
    // exist. This checks that the zone change took effect; without it the test could pass in a
    // zone that has no gap there.
    const bool hueco = !QDateTime(QDate(2024, 3, 31), QTime(2, 30)).isValid();
    const auto ic = leeTexto("UNB+UNOC:1+A+B+240331:0230+1'UNH+1+IFCSUM:D:96A:UN'DTM+171:202403310215:203'");
    // The zone is put back before the checks, since a failing ASSERT leaves the test at once and
    // would let Madrid time reach the tests that follow.
    if (tz.isNull()) qunsetenv("TZ"); else qputenv("TZ", tz);
    tzset();
    EXPECT_TRUE(hueco) << "02:30 should not exist on that day in Madrid";
    ASSERT_TRUE(ic.FechaHora.isValid());
    // Date and time are compared apart. An expected QDateTime built in local time could itself be
    // invalid or shifted, as hueco shows.
    EXPECT_EQ(ic.FechaHora.date(), QDate(2024, 3, 31));
    EXPECT_EQ(ic.FechaHora.time(), QTime(2, 30));
    EXPECT_EQ(ifcsum(ic).FechaHora.time(), QTime(2, 15));
}

TEST(EdifactLector, MeaWeights)
{
    struct Caso {
        const char* mea;
        double kg;
    };
    // Weights end up in kilograms: 100.5 pounds times 0.45359237 is 45.586033185, 1.25 tonnes is
    // 1250 and 500 grams is 0.5. Point and comma both serve as decimal mark, but a value with
    // both, as 1.234,5, counts as unreadable. An unreadable or missing weight gives 0 and no
    // error, unlike an amount in MOA, which is refused.
    const Caso casos[] = {
        {"MEA+AAE+G+KGM:1234.5'", 1234.5},
        {"MEA+AAE+G+KGM:1234,5'", 1234.5},
        {"MEA+AAE+G+LBR:100'", 45.359237},
        {"MEA+AAE+G+LBR:100.5'", 45.586033185},
        {"MEA+AAE+G+KGM:1.234,5'", 0},
        {"MEA+AAE+G+TNE:1.25'", 1250},
        {"MEA+AAE+G+GRM:500'", 0.5},
        {"MEA+AAE+G+KGM:abc'", 0},
        {"MEA+AAE+G+KGM'", 0},
    };
    for (const Caso& c : casos) {
        const auto ic = leeTexto(cabecera() + QString::fromLatin1(c.mea));
        EXPECT_NEAR(ifcsum(ic).Kg, c.kg, 1e-9) << c.mea;
    }
    // After the first consignment a weight goes to the consignment.
    const auto ic = leeTexto(cabecera() + "MEA+AAE+G+KGM:10'CNI+1+L'MEA+AAE+G+KGM:20'");
    // The weight of the message must still be 10: the one read after the CNI is stored in the
    // consignment and does not overwrite it.
    EXPECT_DOUBLE_EQ(ifcsum(ic).Kg, 10);
    EXPECT_DOUBLE_EQ(ifcsum(ic).Ordenes.at(0).Kg, 20);
}

TEST(EdifactLector, BgmFunctionsAndType)
{
    struct Caso {
        const char* bgm;
        std::optional<TIFCSUMFuncionMensaje> funcion;
        bool notificacion;
    };
    // The last column tells whether Tipo must be set: document code 630 gives a notification, 335
    // leaves it empty. Function 43 gives an empty optional and raises no error.
    const Caso casos[] = {
        {"BGM+630+A+1'", TIFCSUMFuncionMensaje::ifcsumCancel, true},
        {"BGM+630+A+5'", TIFCSUMFuncionMensaje::ifcsumReplace, true},
        {"BGM+630+A+9'", TIFCSUMFuncionMensaje::ifcsumOriginal, true},
        {"BGM+335+A+43'", std::nullopt, false}, // an unlisted function never reads as a cancel
    };
    for (const Caso& c : casos) {
        const auto ic = leeTexto(cabecera() + QString::fromLatin1(c.bgm));
        EXPECT_EQ(ifcsum(ic).Funcion, c.funcion) << c.bgm;
        EXPECT_EQ(ifcsum(ic).Tipo.has_value(), c.notificacion) << c.bgm;
    }
}

TEST(EdifactLector, NadFieldsAreEmptiedWhenMissing)
{
    // The second NAD names the same party with a code alone. The values of the first must not
    // remain, or the party would mix the code C2 with the address of C1.
    const auto ic = leeTexto(cabecera() + "NAD+CZ+C1::92++N+D+V++46001+ES'NAD+CZ+C2'");
    const auto& p = ifcsum(ic).Consignatario;
    EXPECT_EQ(p.Codigo(), "C2");
    EXPECT_TRUE(p.Nombre().isEmpty());
    EXPECT_TRUE(p.Direccion().isEmpty());
    EXPECT_TRUE(p.Ciudad().isEmpty());
    EXPECT_TRUE(p.CodigoPostal().isEmpty());
    EXPECT_TRUE(p.Pais().isEmpty());
}

TEST(EdifactLector, SegmentsWithoutTheirObjectAreIgnored)
{
    // Consignment segments before any CNI, contacts before any NAD, COM before any CTA,
    // consignment parties before any CNI, and everything before UNH.
    const QString texto = "UNB+UNOC:1+A+B+240510:0830+1'RFF+AAJ:X'CNI+1+L'"
                          "UNH+1+IFCSUM:D:96A:UN'COM+1:TE'CTA+IC+A:B'LOC+141+D'RFF+ON:R'DTM+186:202401010000:203'"
                          "TPL+3'CUX+2:EUR'MOA+104:5'GID+1+1:CT'DIM+1+CMT:1:2:3'NAD+SF+S'CTA+IC+X:Y'COM+5:TE'"
                          "NAD+ZZ+Q'";
    const auto ic = leeTexto(texto);
    const auto& m = ifcsum(ic);
    EXPECT_TRUE(m.SIDOriginal.isEmpty());
    // The CNI stands before the UNH, when no message exists to hold it. The message opened later
    // must not inherit it, so the consignment segments that follow find nothing to fill.
    EXPECT_TRUE(m.Ordenes.empty());
    // One CTA comes before any NAD and the other after a NAD+SF that has no consignment. Neither
    // contact may fall back to the consignee of the message.
    EXPECT_TRUE(m.Consignatario.Contactos().empty());
}

TEST(EdifactLector, ErrorTexts)
{
    struct Caso {
        QString texto;
        QString error;
    };
    const QString unb = "UNB+UNOC:1+A+B+240510:0830+1'";
    // The values fail for different reasons: 241310 has month 13, 2460 has minute 60, and
    // 2024051008 has ten digits where format 203 takes twelve. Numbers must be numeric as a whole,
    // so an empty one is refused too. The value of 5000 sevens checks that a message quotes just
    // the first 40 characters, followed by dots, so that hostile or damaged input cannot swell the
    // error text.
    const Caso casos[] = {
        {unb + "UNH+1+INVOIC:D:96A:UN'", "Tipo de mensaje INVOIC no reconocido."},
        {cabecera() + "DTM+171:20240510:102'", "Formato de fecha y hora 102 desconocido."},
        {cabecera() + "DTM+171:202413100830:203'", "La fecha y hora '202413100830' no es válida (formato 203)."},
        {cabecera() + "DTM+171:2024051008:203'", "La fecha y hora '2024051008' no es válida (formato 203)."},
        {"UNB+UNOC:1+A+B+241310:0830+1'", "Fecha '241310' no válida en el segmento UNB."},
        {"UNB+UNOC:1+A+B+240510:2460+1'", "Hora '2460' no válida en el segmento UNB."},
        {"UNB+UNOC:1+A+B+240510+1'", "Hora '' no válida en el segmento UNB."},
        {"UNB+UNOC:1+A+B'", "Falta el componente 2 del elemento 4 en el segmento UNB."},
        {"UNB+UNOC:1+A'", "Falta el elemento 4 en el segmento UNB."},
        {cabecera() + "BGM+ABC+X+9'", "El valor 'ABC' del segmento BGM no es un número."},
        {cabecera() + "BGM+630+X+'", "El valor '' del segmento BGM no es un número."},
        {cabecera() + "TDT+20+1+X'", "El valor 'X' del segmento TDT no es un número."},
        {cabecera() + "CNI+uno+L'", "El valor 'uno' del segmento CNI no es un número."},
        {cabecera() + "CNI+1+L'TPL+tres'", "El valor 'tres' del segmento TPL no es un número."},
        {cabecera() + "CNI+1+L'MOA+104:12.5.3'", "El importe '12.5.3' del segmento MOA no es válido."},
        {cabecera() + "NAD+CZ+C'CTA'", "Falta el elemento 2 en el segmento CTA."},
        {unb + "UNH+1+IFCSUM'", "Falta el componente 3 del elemento 2 en el segmento UNH."},
        {"UNA:+", "El segmento UNA está incompleto."},
        {cabecera() + "BGM+" + QString(5000, '7') + "x+A+9'", "El valor '" + QString(40, '7') + "...' del segmento BGM no es un número."},
        {"hola mundo", "El texto no es un intercambio EDIFACT: falta el segmento UNB."},
    };
    for (const Caso& c : casos) EXPECT_EQ(errorDeLectura(c.texto), c.error) << c.texto.toStdString();
}

TEST(EdifactLector, EmptyInputGivesAnEmptyInterchange)
{
    // Nothing but white space counts as no interchange and is not an error, while any other text
    // without a UNB is refused, as "hola mundo" in ErrorTexts.
    for (const QString& texto : {QString(), QStringLiteral("\r\n"), QStringLiteral("  \n ")}) {
        const auto ic = leeTexto(texto);
        EXPECT_TRUE(ic.Mensajes.empty());
        EXPECT_TRUE(ic.Procedencia.isEmpty());
        EXPECT_FALSE(ic.FechaHora.isValid());
    }
}

TEST(EdifactLector, LineBreaksOfAnyStyleAreDropped)
{
    const QByteArray crlf = leeDatosPrueba("ifcsum_una_escape.edi");
    QByteArray lf = crlf;
    lf.replace("\r\n", "\n");
    // The three bytes are the UTF-8 byte order mark. It must be skipped before the UNA is looked
    // for, or the service characters would not be found.
    QByteArray bom = "\xEF\xBB\xBF" + lf;
    for (const QByteArray& d : {lf, bom}) {
        const auto ic = leeBytes(d);
        EXPECT_EQ(ifcsum(ic).Ordenes.size(), 2u);
        EXPECT_EQ(ifcsum(ic).Consignatario.Contactos().size(), 2u);
    }
}

TEST(EdifactLector, LineBreaksInsideDataAreKept)
{
    // Only the line breaks between segments go; one inside a value is the sender's data.
    struct Caso {
        const char* texto;
        const char* instrucciones;
        const char* nombre;
    };
    // In the third case the first apostrophe is released, so the segment goes on and the break
    // after it is data. A release character before a line break stays, as before any ordinary
    // character. In the fourth, the second component begins with a break of its own, which adds to
    // the one that joins components. The instructions are trimmed but the name is not, hence the
    // final break in "N\r\n".
    const Caso casos[] = {
        {"FTX+SIN+++uno\r\ndos'NAD+CZ+C++N\nO'", "uno\r\ndos", "N\nO"},
        {"FTX+SIN+++uno\rdos'\r\rNAD+CZ+C++N\r\nO'\n", "uno\rdos", "N\r\nO"},
        {"\r\n\r\nFTX+SIN+++A?'\r\nB'\n\nNAD+CZ+C++?\nN'", "A'\r\nB", "?\nN"},
        {"FTX+SIN+++A:\r\nB'\r\nNAD+CZ+C++N\r\n'\r\n", "A\r\n\r\nB", "N\r\n"},
    };
    for (const Caso& c : casos) {
        // The header mixes both styles of line break within one interchange, so the reader cannot
        // settle on the first one it meets.
        const QByteArray d = "UNB+UNOC:1+A+B+240510:0830+1'\r\nUNH+1+IFCSUM:D:96A:UN'\n" + QByteArray(c.texto);
        const auto ic = leeBytes(d);
        EXPECT_EQ(ifcsum(ic).InstruccionesEspeciales, QString::fromLatin1(c.instrucciones)) << c.texto;
        EXPECT_EQ(ifcsum(ic).Consignatario.Nombre(), QString::fromLatin1(c.nombre)) << c.texto;
        // The code is right only if the breaks before the NAD were dropped and its tag was
        // recognised.
        EXPECT_EQ(ifcsum(ic).Consignatario.Codigo(), "C") << c.texto;
    }
    // Read from text already decoded, and with a UNA whose terminator is not an apostrophe.
    const auto ic = leeTexto("UNA:+.? !\r\nUNB+UNOC:1+A+B+240510:0830+1!\r\nUNH+1+IFCSUM:D:96A:UN!\r\n"
                             "NAD+CZ+C++Calle\nMayor!\r\n");
    EXPECT_EQ(ifcsum(ic).Consignatario.Nombre(), "Calle\nMayor");
}

TEST(EdifactLector, RepeatedSegmentsReadLikeTheFirstTime)
{
    // Texts that differ only in release characters or in where their components end must not
    // be taken for one another, however often each comes back.
    QString texto = cabecera();
    const char* partes[] = {
        "NAD+CN+C1::92++A?:B+X:Y+V++1+ES'",  // escaped colon in the name, two address lines
        "NAD+CN+C1::92++A:B+X?:Y+V++1+ES'",  // the same bytes once released, one address line
        "NAD+CN+C1::92++A:B+X:Y+V++1+ES'",
        "NAD+CN+C1::92++A:B+X:Y+V++1'",      // no country
        "NAD+CN+C1::92++A:B+X:Y+V++1+ES+'",
    };
    // Row i holds the name, address and country expected from partes[i]. The last part adds an
    // empty element after the country, which must change nothing.
    const char* esperados[][3] = {
        {"A:B", "X\r\nY", "ES"},
        {"A:B", "X:Y", "ES"},
        {"A:B", "X\r\nY", "ES"},
        {"A:B", "X\r\nY", ""},
        {"A:B", "X\r\nY", "ES"},
    };
    // Dates repeat within a round as well, at 0 and 2 and at 1 and 3, so the same date also comes
    // back beside a different party.
    const char* fechas[] = {"202405100830", "202405110830", "202405100830", "202405110830", "202405112359"};
    // From the second round on each text has been met before, and a value wrongly taken from a
    // similar one would show.
    constexpr int vueltas = 3;
    for (int v = 0; v < vueltas; ++v)
        for (int i = 0; i < 5; ++i)
            texto += QStringLiteral("CNI+%1+L%1'DTM+186:%2:203'").arg(v * 5 + i).arg(fechas[i])
                   + QString::fromLatin1(partes[i]) + QStringLiteral("GID+1+%1:CT::6:CAJA+:PAL'").arg(i);
    const auto ic = leeTexto(texto);
    const auto& m = ifcsum(ic);
    ASSERT_EQ(m.Ordenes.size(), size_t(5 * vueltas));
    for (size_t k = 0; k < m.Ordenes.size(); ++k) {
        const auto& o = m.Ordenes[k];
        // Consignments were written as v * 5 + i, so the remainder gives back the row: k = 13 is
        // round 2, row 3.
        const size_t i = k % 5;
        EXPECT_EQ(o.Consignatario.Nombre(), esperados[i][0]) << k;
        EXPECT_EQ(o.Consignatario.Direccion(), esperados[i][1]) << k;
        EXPECT_EQ(o.Consignatario.Pais(), esperados[i][2]) << k;
        EXPECT_EQ(o.Consignatario.Codigo(), "C1") << k;
        // The package count is the row number, so row 0 also checks that a count of zero is read.
        EXPECT_EQ(o.Paquetes, int(i)) << k;
        EXPECT_EQ(o.TipoPaquetesTexto, "CAJA") << k;
        // Follows fechas: rows 1, 3 and 4 fall on the 11th and the others on the 10th, and only
        // row 4 is at 23:59.
        EXPECT_EQ(o.FechaHoraSalida, QDateTime(QDate(2024, 5, i % 2 == 1 || i == 4 ? 11 : 10), i == 4 ? QTime(23, 59) : QTime(8, 30))) << k;
    }
    // Every object owns its values: changing one leaves the others as read.
    auto copia = m;
    QString cambiado = copia.Ordenes[0].Consignatario.Nombre();
    // Writes into the string in place, which is where storage shared with another object would
    // show.
    cambiado[0] = QLatin1Char('Z');
    copia.Ordenes[0].Consignatario.setNombre(cambiado);
    EXPECT_EQ(copia.Ordenes[0].Consignatario.Nombre(), "Z:B");
    // Consignment 5 is row 0 of the second round, read from the same text as consignment 0, and so
    // the likeliest to share its storage.
    EXPECT_EQ(copia.Ordenes[5].Consignatario.Nombre(), "A:B");
    EXPECT_EQ(m.Ordenes[5].Consignatario.Nombre(), "A:B");
    EXPECT_EQ(m.Ordenes[0].Consignatario.Nombre(), "A:B");

    // A date that failed once fails again; one read well once reads well again.
    EXPECT_EQ(errorDeLectura(cabecera() + "DTM+171:202405100830:203'DTM+171:202405103030:203'"),
              "La fecha y hora '202405103030' no es válida (formato 203).");
}

TEST(EdifactLector, TextOfTheBytesRead)
{
    TVelEDIFACT lector;
    TEDIFACT_Intercambio a, b, c;
    lector.setEDIFACT(&a);
    // The literal is split after the second escape because d is a hexadecimal digit and would be
    // taken as part of it.
    lector.setMensajeDatos("UNB+UNOD:3+\xB3\xF3" "dz+B+240510:0830+1'\r\nUNZ+0+1'");
    lector.ProcesaMensaje();
    // The text keeps the line break between the segments: it is dropped when splitting, not from
    // the message that the reader gives back.
    EXPECT_EQ(lector.MensajeTexto(), QString::fromUtf8("UNB+UNOD:3+łódz+B+240510:0830+1'\r\nUNZ+0+1'"));
    EXPECT_EQ(lector.MensajeDatos(), QByteArray("UNB+UNOD:3+\xB3\xF3" "dz+B+240510:0830+1'\r\nUNZ+0+1'"));

    lector.setEDIFACT(&b);
    // The same byte 0xB3 is now a superscript three, as UNOC is ISO 8859-1. The character set of
    // the previous read must not be kept.
    lector.setMensajeDatos("UNB+UNOC:3+\xB3+B+240510:0830+1'UNZ+0+1'");
    lector.ProcesaMensaje();
    EXPECT_EQ(lector.MensajeTexto(), QString::fromUtf8("UNB+UNOC:3+³+B+240510:0830+1'UNZ+0+1'"));

    lector.setEDIFACT(&c);
    lector.setMensajeDatos("UNB+UNOC:3+A+B+241310:0830+1'");
    EXPECT_THROW(lector.ProcesaMensaje(), EdifactError);
    // Neither the text of the failed message nor that of the read before it may remain.
    EXPECT_TRUE(lector.MensajeTexto().isEmpty()) << "no text from a failed read";

    // The reader must work again after a failure. It still points to c, as setEDIFACT is not
    // called again.
    lector.setMensajeTexto(QStringLiteral("UNB+UNOC:1+X+B+240510:0830+1'UNZ+0+1'"));
    lector.ProcesaMensaje();
    EXPECT_EQ(lector.MensajeTexto(), "UNB+UNOC:1+X+B+240510:0830+1'UNZ+0+1'");
}

TEST(EdifactLector, ReadsTheSameWhereverTheBytesFall)
{
    // The reader looks at the bytes in blocks: shifting the whole file, or ending it anywhere in
    // a long value, must not change what it reads.
    const QByteArray base = leeDatosPrueba("ifcsum_una_escape.edi");
    // Turning the whole interchange into text lets one comparison cover what was read, instead of
    // one for each field.
    const QString esperado = TextoIntercambioEDI(leeBytes(base));
    // Guards the comparisons below, which would also hold if each read gave the same empty text.
    EXPECT_TRUE(esperado.contains("Carrier O'Neil + Sons"));
    // Each extra line break moves the data by one byte, so 32 shifts place it at every offset of a
    // block of up to 32 bytes.
    for (int k = 1; k <= 32; ++k)
        EXPECT_EQ(TextoIntercambioEDI(leeBytes(QByteArray(k, '\n') + base)), esperado) << k;

    // The trailers close the interchange; the last one ends with the text, without terminator.
    const QByteArray cabeza = "UNB+UNOC:1+A+B+240510:0830+1'UNH+1+IFCSUM:D:96A:UN'NAD+CZ+C++";
    const QByteArray nombre = "Transportes del Mediterraneo y Levante S.L.";
    for (qsizetype n = 0; n <= nombre.size(); ++n) {
        // The name is ended once by the segment terminator and once by a data separator, so both
        // are met at each length from empty to full.
        for (const QByteArray& fin : {QByteArray("'"), QByteArray("+V'")}) {
            // UNT counts itself and the UNH, which with the NAD makes 3.
            const auto ic = leeBytes(cabeza + nombre.left(n) + fin + "UNT+3+1'UNZ+1+1");
            EXPECT_EQ(ifcsum(ic).Consignatario.Nombre(), QString::fromLatin1(nombre.left(n))) << n << fin.constData();
            EXPECT_EQ(ifcsum(ic).Consignatario.Direccion(), fin.size() > 1 ? "V" : "") << n;
        }
    }
}

TEST(EdifactLector, TwoMessagesEachWithTheirOwnObjects)
{
    // The CTA has no party to go to and is ignored, yet it still counts as a segment: UNH, BGM,
    // CNI, CTA and UNT make the 5 of the trailer.
    const QString texto = cabecera() + "BGM+630+A+9'CNI+1+L1'CTA+IC+X'UNT+5+1'" + "UNH+2+IFCSUM:D:96A:UN'BGM+630+B+1'CNI+1+L2'CNI+2+L3'";
    const auto ic = leeTexto(texto);
    ASSERT_EQ(ic.Mensajes.size(), 2u);
    EXPECT_EQ(ifcsum(ic, 0).Ordenes.size(), 1u);
    EXPECT_EQ(ifcsum(ic, 1).Ordenes.size(), 2u);
    EXPECT_EQ(ifcsum(ic, 1).ID, "B");
    EXPECT_EQ(ifcsum(ic, 1).NumeroControl, "2");
}

TEST(EdifactLector, TruncatedInputNeverCrashes)
{
    // Every prefix of a real order either reads or fails with a Spanish message.
    const QByteArray d = leeDatosPrueba("ifcsum_una_escape.edi");
    int leidos = 0, fallidos = 0;
    // Runs from the empty prefix to the whole file, both included. An exception other than
    // EdifactError is not caught and fails the test.
    for (qsizetype n = 0; n <= d.size(); ++n) {
        try {
            leeBytes(d.left(n));
            ++leidos;
        } catch (const EdifactError& e) {
            EXPECT_FALSE(e.mensaje().isEmpty());
            ++fallidos;
        }
    }
    // The two counters show that the loop met both outcomes; a reader that refused or accepted
    // everything would otherwise pass.
    EXPECT_GT(leidos, 0);
    EXPECT_GT(fallidos, 0);
}

TEST(EdifactLector, MutatedInputNeverCrashes)
{
    const QByteArray base = leeDatosPrueba("ifcsum_una_escape.edi");
    // A list of characters and not a string literal, so sizeof gives exactly the elements and the
    // null byte among them can be chosen like the rest.
    const char especiales[] = {'\'', '+', ':', '?', '\0', '\xFF', 'A', '9', '\n'};
    // With a fixed seed, and plain remainders in place of the library's distributions, each run
    // makes the same mutations and a failure can be repeated.
    std::mt19937 rng(20240510);
    for (int i = 0; i < 3000; ++i) {
        QByteArray d = base;
        const int cambios = 1 + int(rng() % 8);
        for (int k = 0; k < cambios; ++k) {
            // The size must not reach 0, or the remainder would divide by zero. The changes before
            // the last remove at most 7 times 5 bytes, so the fixture has to stay longer than 35.
            const qsizetype pos = qsizetype(rng() % uint32_t(d.size()));
            switch (rng() % 3) {
            case 0: d[pos] = especiales[rng() % sizeof(especiales)]; break;
            case 1: d.remove(pos, 1 + qsizetype(rng() % 5)); break;
            default: d.insert(pos, especiales[rng() % sizeof(especiales)]); break;
            }
        }
        // Reading the damaged copy and refusing it are both right. What fails is a crash or an
        // exception of another type.
        try {
            leeBytes(d);
        } catch (const EdifactError&) {
        }
    }
}

TEST(EdifactLector, LargeGarbageIsRefusedOrReadWithoutHanging)
{
    std::mt19937 rng(7);
    // 50 MiB stays below the 64 MB limit, so the refusal has to come from the content and not from
    // the size.
    QByteArray basura(50 * 1024 * 1024, '\0');
    for (char& c : basura) c = char(rng());
    EXPECT_THROW(leeBytes(basura), EdifactError);

    // One byte over the limit. This content would be refused anyway, so the message is compared to
    // show that the size was the reason.
    QByteArray grande(TVelEDIFACT::TamanoMaximo + 1, 'A');
    try {
        leeBytes(grande);
        FAIL() << "oversized input accepted";
    } catch (const EdifactError& e) {
        EXPECT_EQ(e.mensaje(), "El mensaje EDIFACT supera el tamaño máximo de 64 MB.");
    }
}

TEST(EdifactLector, TheNumberOfObjectsReadIsBounded)
{
    // A few bytes per consignment would otherwise cost hundreds of bytes each in memory.
    QByteArray d = "UNB+UNOC:1+A+B+240510:0830+1'UNH+1+IFCSUM:D:96A:UN'";
    // The message counts as an object too, so with this many consignments the total is one above
    // the limit.
    for (int i = 0; i < TVelEDIFACT::ObjetosMaximos; ++i) d += "CNI+1+L'";
    try {
        leeBytes(d);
        FAIL() << "unbounded";
    } catch (const EdifactError& e) {
        EXPECT_EQ(e.mensaje(), "El intercambio EDIFACT tiene más de 200000 mensajes, envíos y contactos.");
    }
    // Removes the last CNI+1+L', which is 8 bytes long. The total is then exactly the limit, which
    // must still be accepted.
    d.chop(8);
    EXPECT_EQ(leeBytes(d).Mensajes.size(), 1u);
}

// The trailers are checked: a message cut short, segments counted wrong, a trailer of another
// message or interchange, a missing trailer, a count of messages that is not the interchange's.
TEST(EdifactLector, TrailersMustCountTheirMessageAndInterchange)
{
    // UNH, BGM and CNI with the UNT itself make 4 segments; the UNB is outside the message and
    // does not count. Each case below alters one value of the trailers, or leaves out or adds a
    // segment, so that a single check is at fault.
    const QString unh = QStringLiteral("UNB+UNOC:1+A+B+240510:0830+ICR9'UNH+7+IFCSUM:D:96A:UN'BGM+630+X+9'CNI+1+L1'");
    // An empty text from errorDeLectura means that the read succeeded, which proves the base text
    // right before it is altered.
    EXPECT_EQ(errorDeLectura(unh + "UNT+4+7'UNZ+1+ICR9'"), QString());
    EXPECT_EQ(errorDeLectura(unh + "UNT+6+7'UNZ+1+ICR9'"),
              QStringLiteral("El segmento UNT del mensaje 7 indica 6 segmentos, pero el mensaje tiene 4: está incompleto o dañado."));
    EXPECT_EQ(errorDeLectura(unh + "UNT+4+8'UNZ+1+ICR9'"),
              QStringLiteral("El segmento UNT cierra el mensaje 8, pero el mensaje abierto es el 7."));
    EXPECT_EQ(errorDeLectura(unh + "UNT+4+7'UNZ+2+ICR9'"),
              QStringLiteral("El segmento UNZ indica 2 mensajes, pero el intercambio tiene 1: está incompleto o dañado."));
    EXPECT_EQ(errorDeLectura(unh + "UNT+4+7'UNZ+1+ICR1'"),
              QStringLiteral("El segmento UNZ cierra el intercambio ICR1, pero el intercambio es el ICR9."));
    EXPECT_EQ(errorDeLectura(unh + "UNZ+1+ICR9'"),
              QStringLiteral("El intercambio EDIFACT está incompleto: el mensaje 7 no termina con un segmento UNT."));
    EXPECT_EQ(errorDeLectura(unh + "UNH+8+IFCSUM:D:96A:UN'UNT+2+8'UNZ+2+ICR9'"),
              QStringLiteral("El intercambio EDIFACT está incompleto: el mensaje 7 no termina con un segmento UNT."));
    {
        // The reader is driven directly here because the helpers read texts without trailers, as
        // many tests above rely on, and would not report the missing UNZ.
        TEDIFACT_Intercambio ic;
        TVelEDIFACT lector;
        lector.setEDIFACT(&ic);
        lector.setMensajeTexto(unh + "UNT+4+7'");
        try {
            lector.ProcesaMensaje();
            ADD_FAILURE() << "read without UNZ";
        } catch (const EdifactError& e) {
            EXPECT_EQ(e.mensaje(), QStringLiteral("El intercambio EDIFACT está incompleto: falta el segmento UNZ."));
        }
    }
    // The UNZ is right in saying 0 messages, so the stray UNT is the only thing to refuse.
    EXPECT_EQ(errorDeLectura(QStringLiteral("UNB+UNOC:1+A+B+240510:0830+ICR9'UNT+1+1'UNZ+0+ICR9'")),
              QStringLiteral("Hay un segmento UNT fuera de un mensaje."));
    // A real order cut anywhere before its end never reads as a shorter interchange.
    const QByteArray d = leeDatosPrueba("ifcsum_una_escape.edi");
    const qsizetype fin = d.lastIndexOf("UNZ");
    // Starts one byte into the UNB, since a prefix with nothing of the interchange, such as the
    // empty one, may read without error. It stops short of the whole UNZ tag, so no prefix holds a
    // trailer for the interchange.
    for (qsizetype n = d.indexOf("UNB") + 1; n < fin; ++n) {
        TEDIFACT_Intercambio ic;
        TVelEDIFACT lector;
        lector.setEDIFACT(&ic);
        lector.setMensajeDatos(d.left(n));
        EXPECT_THROW(lector.ProcesaMensaje(), EdifactError) << n;
    }
}
