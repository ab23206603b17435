// The Portic trip mapper over a real database: instruction columns, lines, remarks, lookups
// by company, acknowledgements and unlinking.
#include <gtest/gtest.h>

#include "portmessages/PorticUtil.h"

#include <QRegularExpression>
#include <functional>

#include "db/Connection.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "porttrips/PorticViaje.h"
#include "porttrips/tests/IftminPrueba.h"
#include "testsupport/TestDatabase.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

class PorticViajeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, PAISCODIGO, NOMBRE) VALUES (1, 7, 'B11111111', 'ES', 'Emisor')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, NOMBRE) VALUES (1, 8, 'B22222222', 'Origen')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, NOMBRE) VALUES (2, 3, 'B44444444', 'De la otra')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NIF, NOMBRE) VALUES (1, 5, 'B33333333', 'Camiones')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NIF, NOMBRE) VALUES (1, 6, 'B55555555', 'Otros camiones')");
        exec("INSERT INTO TIPOCONTENEDORES (EMPRESA, CODIGO, NOMBRE, ISO) VALUES (1, 40, 'Prueba', 'ZZG1')");
        exec("UPDATE OR INSERT INTO PAISES (CODIGO, NOMBRE) VALUES ('ES', 'España') MATCHING (CODIGO)");
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, OBSERVACIONESGENERALES) VALUES (1, 2024, 10, 'Antiguas')");
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, CONCEPTO) VALUES (1, 2024, 10, 1, 'Existente')");
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql, {}); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant viaje(const char* columna, int codigo = 10)
    {
        return testsupport::scalar(database.connection(),
                                   QStringLiteral("SELECT %1 FROM VIAJES WHERE EMPRESA = 1 AND ANO = 2024 AND CODIGO = %2")
                                       .arg(QString::fromLatin1(columna))
                                       .arg(codigo));
    }
    QStringList lineas()
    {
        db::Transaction t(database.connection());
        db::Query q(t, QStringLiteral("SELECT NUMEROLINEA, CONCEPTO FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = 2024 AND "
                                      "CODVIAJE = 10 ORDER BY NUMEROLINEA"));
        q.execute();
        QStringList r;
        while (q.next()) r << q.field(0).asString() + QLatin1Char(' ') + q.field(1).asString();
        return r;
    }
    // Maps the message onto trip 2024/10 with the mapper's own sets and commits.
    void mapea(const QString& xml, const std::function<void(TPorticViaje&)>& ajusta = {})
    {
        db::Transaction t(database.connection());
        TPorticViaje m;
        m.setConexion(&database.connection());
        m.setTransaccion(&t);
        m.setEmpresa(1);
        m.XML = xml;
        m.AnoViaje = 2024;
        m.CodigoViaje = 10;
        if (ajusta) ajusta(m);
        m.MensajeToViaje();
        t.commit();
    }
    template <class F>
    static QString errorDe(F&& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    testsupport::TestDatabase database;
};

} // namespace

TEST_F(PorticViajeTest, ExportInstructionByFunction)
{
    struct Caso {
        const char* funcion;
        QStringList lineas;
        bool conservaObservaciones;
    };
    const Caso casos[] = {
        {"9", {"1 Existente", "2 Almacén Uno, Barcelona", "3 Almacén Dos, Tarragona"}, true},
        {"5", {"1 Almacén Uno, Barcelona", "2 Almacén Dos, Tarragona"}, false},
        {"1", {"1 Existente"}, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.funcion);
        exec("DELETE FROM VIAJESLINEAS");
        exec("UPDATE VIAJES SET OBSERVACIONESGENERALES = 'Antiguas', OBSERVACIONESTRANSPORTISTA = NULL");
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, CONCEPTO) VALUES (1, 2024, 10, 1, 'Existente')");
        mapea(Iftmin::exportacion(QString::fromLatin1(c.funcion)).xml());

        const QList<std::pair<const char*, QVariant>> columnas = {
            {"PORTICDOCNUM", "DOC1"},
            {"PORTICESTADO", QString::fromLatin1(c.funcion)},
            {"CODCLIENTE", 7},
            {"PROCEDENCIA", 8},
            {"CODTRANSPORTISTA", 5},
            {"MOVIMIENTOTIPO", "Export"},
            {"BOOKING", "BOOK-1"},
            {"ORDERCLIENTE", "REF-CLIENTE"},
            {"OENUMBER", "OE-1"},
            {"OANUMBER", "OA-1"},
            {"NUMEROESCALA", "ESC-9"},
            {"ADMITASE", "Terminal Muelle (TRM1)"},
            {"ADMITASEDIRECCION", "Muelle 1"},
            {"ADMITASENIF", "TRM1"},
            {"ADMITASEPOBLACION", "Valencia"},
            {"ENTREGUESE", "Depósito Norte (DEP1)"},
            {"ENTREGUESEPOBLACION", "Sagunto"},
            {"POBCARGA", "Barcelona + Tarragona"},
            {"FECHAESTIMADACARGA", QDateTime(QDate(2024, 3, 15), QTime(8, 30))},
            {"FECHAESTIMADAENTREGA", QDateTime(QDate(2024, 3, 20), QTime(12, 0))},
            {"CONTENEDOR", "MSCU1234565"},
            {"CONTENEDORTIPO", 40},
            {"PRECINTO", "PR-7"},
            {"MERCANCIADESCRIPCION", "Azulejos"},
            {"BULTOSNUM", 12},
            {"CAST(PESOCONTENEDORTOTAL AS INTEGER)", "12344"},
        };
        for (const auto& [columna, esperado] : columnas) {
            const QVariant v = viaje(columna);
            if (esperado.typeId() == QMetaType::QDateTime) EXPECT_EQ(v.toDateTime(), esperado.toDateTime()) << columna;
            else EXPECT_EQ(v.toString().trimmed(), esperado.toString()) << columna;
        }
        EXPECT_EQ(lineas(), c.lineas);

        const QString sin = QStringLiteral("-- INSTRUCCIONES ESPECIALES --") + kCrLf + QStringLiteral("[C4] Mercancías peligrosas") + kCrLf
            + QStringLiteral("Llamar antes") + kCrLf + QStringLiteral("[C15] No conectar el reefer al camión") + kCrLf;
        EXPECT_EQ(viaje("OBSERVACIONESTRANSPORTISTA").toString(),
                  QStringLiteral("-- DEL DEMANDANTE DE TRANSPORTE --") + kCrLf + QStringLiteral("Urgente") + kCrLf + sin);
        const QString importado = QStringLiteral("Importado desde Portic, IFTMINE03 DOC1.") + kCrLf + kCrLf
            + QStringLiteral("-- DEL DEMANDANTE DE TRANSPORTE --") + kCrLf + QStringLiteral("Urgente") + kCrLf + sin;
        EXPECT_EQ(viaje("OBSERVACIONESGENERALES").toString(),
                  c.conservaObservaciones ? QStringLiteral("Antiguas") + kCrLf + importado : importado);
    }
}

TEST_F(PorticViajeTest, LinesCarryTheirPlaceAndDefaults)
{
    mapea(Iftmin::exportacion().xml());
    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT * FROM VIAJESLINEAS WHERE NUMEROLINEA = 3"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q["NOMBREEMPCARGADESCARGA"].asString(), QStringLiteral("Almacén Dos"));
    EXPECT_EQ(q["DIRECCIONEMPCARGADESCARGA"].asString(), QStringLiteral("Calle B"));
    EXPECT_EQ(q["CODPOSTALEMPCARGADESCARGA"].asString(), QStringLiteral("43001"));
    EXPECT_EQ(q["PAISEMPCARGADESCARGA"].asString(), QStringLiteral("España"));
    EXPECT_EQ(q["TIPOTARIFA"].asString(), QStringLiteral("Kilometraje"));
    EXPECT_EQ(q["TIPOUNIDADES"].asString(), QStringLiteral("KM"));
    EXPECT_EQ(q["MOSTRARENLISTADOS"].asInt(), 1);
    EXPECT_EQ(q["INCREMENTARRIESGO"].asInt(), 1);
    EXPECT_EQ(q["COBRARVUELTA"].asInt(), 0);
}

TEST_F(PorticViajeTest, UnknownFunctionChangesNothingInTheCallersSets)
{
    db::Transaction t(database.connection());
    db::RecordSet v, l;
    v.setSelectSql(QStringLiteral("SELECT * FROM VIAJES WHERE EMPRESA = 1 AND ANO = 2024 AND CODIGO = 10"));
    l.setSelectSql(QStringLiteral("SELECT * FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = 2024 AND CODVIAJE = 10"));
    v.open(t);
    l.open(t);
    v.edit();
    TPorticViaje m;
    m.setConexion(&database.connection());
    m.setTransaccion(&t);
    m.setEmpresa(1);
    m.XML = Iftmin::exportacion(QStringLiteral("4")).xml();
    m.QryViaje = &v;
    m.QryViajeLineas = &l;
    EXPECT_EQ(errorDe([&] { m.MensajeToViaje(); }), QStringLiteral("Estado del transporte desconocido."));
    EXPECT_TRUE(v.isNull(QStringLiteral("PORTICDOCNUM")));
    EXPECT_TRUE(v.isNull(QStringLiteral("CODCLIENTE")));
    EXPECT_EQ(l.rowCount(), 1);
}

TEST_F(PorticViajeTest, ImportAndTransferInstructions)
{
    Iftmin imp = Iftmin::exportacion();
    imp.raiz = QStringLiteral("IFTMIN2I05");
    imp.fechas = {{"76", "20240401"}, {"200", "0915"}};
    imp.partes = {{"CR", "DEP1", "Depósito Norte", "Calle 2", "Sagunto", "", ""},
                  {"TR", "TRM1", "Terminal Muelle", "Muelle 1", "Valencia", "", ""},
                  {"ST", "ST1", "Destino", "Calle C", "Castellón", "", "ES"}};
    mapea(imp.xml());
    EXPECT_EQ(viaje("MOVIMIENTOTIPO").toString().trimmed(), QStringLiteral("Import"));
    EXPECT_EQ(viaje("ADMITASE").toString(), QStringLiteral("Depósito Norte (DEP1)"));
    EXPECT_TRUE(viaje("ADMITASEPOBLACION").isNull());
    EXPECT_EQ(viaje("ENTREGUESE").toString(), QStringLiteral("Terminal Muelle (TRM1)"));
    EXPECT_EQ(viaje("ENTREGUESEPOBLACION").toString(), QStringLiteral("Valencia"));
    EXPECT_EQ(viaje("POBDESCARGA").toString(), QStringLiteral("Castellón"));
    EXPECT_EQ(viaje("FECHAESTIMADACARGA").toDateTime(), QDateTime(QDate(2024, 4, 1), QTime(9, 15)));
    EXPECT_EQ(lineas(), (QStringList{"1 Existente", "2 Destino, Castellón"}));

    Iftmin tras;
    tras.raiz = QStringLiteral("IFTMINT03");
    tras.emisor = QStringLiteral("B11111111");
    tras.docNum = QStringLiteral("T-1");
    tras.fechas = {{"201", "202405021000"}};
    tras.partes = {{"SF", "SF9", "Naves|del Puerto", "", "Paterna", "", ""}, {"ST", "ST9", "Playa", "", "Silla", "", ""}};
    mapea(tras.xml());
    EXPECT_EQ(viaje("MOVIMIENTOTIPO").toString().trimmed(), QStringLiteral("Trasla"));
    EXPECT_EQ(viaje("ENTREGUESE").toString(), QStringLiteral("Navesdel Puerto (SF9)"));
    EXPECT_EQ(viaje("ADMITASE").toString(), QStringLiteral("Playa (ST9)"));
    EXPECT_EQ(viaje("POBCARGA").toString(), QStringLiteral("Paterna"));
    EXPECT_EQ(viaje("FECHAESTIMADACARGA").toDateTime(), QDateTime(QDate(2024, 5, 2), QTime(10, 0)));
    // No equipment group: the container of the import stays.
    EXPECT_EQ(viaje("CONTENEDOR").toString(), QStringLiteral("MSCU1234565"));
    EXPECT_EQ(lineas().size(), 2);
}

TEST_F(PorticViajeTest, LookupsStayInTheCompanyAndReportIncidents)
{
    Iftmin m = Iftmin::exportacion();
    m.emisor = QStringLiteral("B44444444");  // a customer of company 2 only
    m.partes[1].id = QStringLiteral("B99999999");
    m.iso = QStringLiteral("ZZ99");
    mapea(m.xml());
    EXPECT_TRUE(viaje("CODCLIENTE").isNull());
    EXPECT_TRUE(viaje("CODTRANSPORTISTA").isNull());
    EXPECT_TRUE(viaje("CONTENEDORTIPO").isNull());
    const QString obs = viaje("OBSERVACIONESGENERALES").toString();
    EXPECT_TRUE(obs.contains(QStringLiteral("No se ha encontrado un cliente con Portic Id B44444444.\r\n")));
    EXPECT_TRUE(obs.contains(QStringLiteral("No se ha encontrado un transportista con Portic Id B99999999 (Camiones SL).\r\n")));
    EXPECT_TRUE(obs.contains(QStringLiteral("No se ha encontrado un tipo de contenedor con ISO ZZ99.\r\n")));
}

TEST_F(PorticViajeTest, CustomersOfACompanySharingAnothersAreFound)
{
    exec("UPDATE EMPRESAS SET CLIENTESEMPRESA = 2 WHERE CODIGO = 1");
    Iftmin m = Iftmin::exportacion();
    m.emisor = QStringLiteral("B44444444");
    mapea(m.xml());
    EXPECT_EQ(viaje("CODCLIENTE").toInt(), 3);
}

TEST_F(PorticViajeTest, CarrierKeptWhenTheCompanyAsksAndDatesKeepTheirTime)
{
    exec("UPDATE EMPRESAS SET VPCONSERVARTRANSPORTISTA = 1 WHERE CODIGO = 1");
    exec("UPDATE VIAJES SET CODTRANSPORTISTA = 6, FECHAESTIMADACARGA = '2024-03-15 10:00:00'");
    Iftmin m = Iftmin::exportacion();
    m.fechas = {{"133", "20240315"}};
    mapea(m.xml());
    EXPECT_EQ(viaje("CODTRANSPORTISTA").toInt(), 6);
    EXPECT_EQ(viaje("FECHAESTIMADACARGA").toDateTime(), QDateTime(QDate(2024, 3, 15), QTime(10, 0)));

    exec("UPDATE VIAJES SET CODTRANSPORTISTA = NULL");
    mapea(m.xml(), [](TPorticViaje& p) { p.InvertirAE = true; });
    EXPECT_EQ(viaje("CODTRANSPORTISTA").toInt(), 5);
    EXPECT_EQ(viaje("ADMITASE").toString(), QStringLiteral("Depósito Norte (DEP1)"));
    EXPECT_EQ(viaje("ENTREGUESE").toString(), QStringLiteral("Terminal Muelle (TRM1)"));
}

TEST_F(PorticViajeTest, AcknowledgementsOtherKindsAndUnlinking)
{
    const QString aperak = QStringLiteral("<APERAK><doc_header><document>D</document><function>27</function></doc_header>"
                                          "<message/></APERAK>");
    mapea(aperak);
    EXPECT_EQ(viaje("PORTICACKESTADO").toString(), QStringLiteral("27"));

    EXPECT_EQ(errorDe([&] { mapea(QStringLiteral("<COPARNE01/>")); }),
              QStringLiteral("MensajeToViaje: COPARNE01 no es un tipo de mensaje convertible en viaje."));
    EXPECT_EQ(errorDe([&] { mapea(QStringLiteral("<Otro/>")); }), QStringLiteral("Tipo de mensaje desconocido."));
    EXPECT_EQ(errorDe([&] { mapea(QString(), [](TPorticViaje& p) { p.XML = QStringLiteral("<IFTMINE03/>"); p.setEmpresa(-1); }); }),
              QStringLiteral("IFTMINE03ToViaje: No se ha especificado la empresa activa."));

    exec("INSERT INTO PORTICRECIBIDO (ID, ESTADO, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (1, 4, 1, 2024, 10)");
    exec("INSERT INTO PORTICRECIBIDO (ID, ESTADO, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (2, 2, 1, 2024, 11)");
    db::Transaction t(database.connection());
    TPorticViaje m;
    m.setConexion(&database.connection());
    m.setTransaccion(&t);
    m.setEmpresa(1);
    m.AnoViaje = 2024;
    m.CodigoViaje = 10;
    m.EliminaViaje();
    t.commit();
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = 1")).toInt(), 1);
    EXPECT_TRUE(testsupport::scalar(database.connection(), QStringLiteral("SELECT VIAJECODIGO FROM PORTICRECIBIDO WHERE ID = 1")).isNull());
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = 2")).toInt(), 2);
}

// Every optional element an instruction may leave out, one at a time and all at once: the
// mapping never fails, writes what the message has and never clears what the trip holds.
TEST_F(PorticViajeTest, AnInstructionMissingOptionalElementsMapsWhatItHas)
{
    const Iftmin completo = Iftmin::exportacion();
    mapea(completo.xml());
    const char* antes = "UPDATE VIAJES SET CONTENEDORTIPO = 40, BULTOSNUM = 3, PESOCONTENEDORTOTAL = 900, BOOKING = 'ANTES'";
    exec(antes);
    // Each case takes elements out of the written message.
    struct Caso {
        const char* que;
        QStringList quita;        // element names removed wherever they stand
    };
    const QList<Caso> casos = {
        {"calle y código postal de las partes", {"tred_street.and.number.p.o.box", "tred_post.code"}},
        {"tipo ISO del contenedor", {"tred_equipment.size.and.type.identification"}},
        {"código de los textos libres", {"tred_text.coded"}},
        {"número de bultos", {"tred_number.of.packages"}},
        {"valor de la medida", {"tred_measurement.value"}},
        {"todo lo anterior y las referencias",
         {"tred_street.and.number.p.o.box", "tred_post.code", "tred_equipment.size.and.type.identification", "tred_text.coded",
          "tred_number.of.packages", "tred_measurement.value", "IFTMINE03.GROUP3", "tred_country.coded"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        QString xml = completo.xml();
        for (const QString& nombre : c.quita) {
            const QRegularExpression e(QStringLiteral("<%1>.*?</%1>").arg(QRegularExpression::escape(nombre)),
                                       QRegularExpression::DotMatchesEverythingOption);
            ASSERT_TRUE(xml.contains(e)) << nombre.toStdString();
            xml.remove(e);
        }
        exec("DELETE FROM VIAJESLINEAS");
        EXPECT_EQ(errorDe([&] { mapea(xml); }), QString());
        // What the message still has is written.
        EXPECT_EQ(viaje("PORTICDOCNUM").toString(), QStringLiteral("DOC1"));
        EXPECT_EQ(viaje("CODCLIENTE").toInt(), 7);
        EXPECT_EQ(viaje("CONTENEDOR").toString(), QStringLiteral("MSCU1234565"));
        EXPECT_EQ(viaje("ADMITASE").toString(), QStringLiteral("Terminal Muelle (TRM1)"));
        EXPECT_EQ(viaje("POBCARGA").toString(), QStringLiteral("Barcelona + Tarragona"));
        EXPECT_EQ(lineas(), (QStringList{"1 Almacén Uno, Barcelona", "2 Almacén Dos, Tarragona"}));
        // What it lacks leaves the trip's value.
        if (c.quita.contains("tred_equipment.size.and.type.identification")) EXPECT_EQ(viaje("CONTENEDORTIPO").toInt(), 40);
        if (c.quita.contains("tred_number.of.packages")) EXPECT_EQ(viaje("BULTOSNUM").toInt(), 3);
        else EXPECT_EQ(viaje("BULTOSNUM").toInt(), 12);
        if (c.quita.contains("tred_measurement.value")) EXPECT_EQ(viaje("CAST(PESOCONTENEDORTOTAL AS INTEGER)").toInt(), 900);
        if (c.quita.contains("IFTMINE03.GROUP3")) EXPECT_EQ(viaje("BOOKING").toString(), QStringLiteral("ANTES"));
        if (c.quita.contains("tred_text.coded"))
            EXPECT_TRUE(viaje("OBSERVACIONESTRANSPORTISTA").toString().contains(QStringLiteral("-- INSTRUCCIONES ESPECIALES --\r\n"
                                                                                              "\r\nLlamar antes\r\n")));
        if (c.quita.contains("tred_street.and.number.p.o.box")) {
            EXPECT_EQ(viaje("ADMITASEDIRECCION").toString(), QStringLiteral("Muelle 1")) << "kept from the whole message";
            EXPECT_TRUE(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE "
                                                                                  "DIRECCIONEMPCARGADESCARGA IS NOT NULL")).toInt() == 0);
        }
        exec(antes);
    }
}

// A transfer instruction whose party has no name lines, or whose free text read by its subject
// has no lines: while the strict switch of the Portic readers is on (the main program), the
// mapping is refused naming the missing group and the trip is not touched; with it off they read
// as empty. A special instruction of the table needs no text.
TEST_F(PorticViajeTest, ATransferInstructionWithoutNameOrTextLinesIsRefusedWhileReadingStrictly)
{
    const QString sinNombre = QStringLiteral("<trcd_name.and.address><tred_name.and.address.line></tred_name.and.address.line></trcd_name.and.address>");
    const QString sinTexto = QStringLiteral("<trcd_text.literal><tred_free.text></tred_free.text></trcd_text.literal>");
    const struct {
        const char* caso;
        QList<ParteIftmin> partes;
        QList<QStringList> textos;
        QString quita, error;
        QString entreguese;   // read leniently (or accepted)
    } casos[] = {
        {"parte SF sin nombre", {{"SF", "SF9", "", "", "Paterna", "", ""}}, {}, sinNombre,
         "No se ha encontrado el grupo de nodos tred_name.and.address.line.", "SF9"},
        {"parte ST sin nombre", {{"ST", "ST9", "", "", "Silla", "", ""}}, {}, sinNombre,
         "No se ha encontrado el grupo de nodos tred_name.and.address.line.", ""},
        {"CLR sin texto", {{"SF", "SF9", "Naves", "", "Paterna", "", ""}}, {{"CLR", "", ""}}, sinTexto,
         "No se ha encontrado el grupo de nodos tred_free.text.", "Naves (SF9)"},
        {"instrucción especial sin texto", {{"SF", "SF9", "Naves", "", "Paterna", "", ""}}, {{"SIN", "X9", ""}}, sinTexto,
         "No se ha encontrado el grupo de nodos tred_free.text.", "Naves (SF9)"},
        {"instrucción de la tabla", {{"SF", "SF9", "Naves", "", "Paterna", "", ""}}, {{"SIN", "C4", ""}}, sinTexto, "", "Naves (SF9)"},
    };
    const bool antes = PorticUtil::NodosObligatorios();
    for (const auto& k : casos) {
        for (const bool estricto : {true, false}) {
            SCOPED_TRACE(std::string(k.caso) + (estricto ? " (estricto)" : " (tolerante)"));
            exec("UPDATE VIAJES SET ENTREGUESE = NULL, ADMITASE = NULL, POBCARGA = NULL, PORTICDOCNUM = NULL WHERE ANO = 2024 AND CODIGO = 10");
            Iftmin tras;
            tras.raiz = QStringLiteral("IFTMINT03");
            tras.docNum = QStringLiteral("T-2");
            tras.partes = k.partes;
            tras.textos = k.textos;
            QString xml = tras.xml();
            xml.replace(k.quita, QString());
            PorticUtil::setNodosObligatorios(estricto);
            const QString error = errorDe([&] { mapea(xml); });
            PorticUtil::setNodosObligatorios(antes);
            if (estricto && !k.error.isEmpty()) {
                EXPECT_EQ(error, k.error);
                EXPECT_TRUE(viaje("PORTICDOCNUM").isNull()) << "the trip was touched";
                continue;
            }
            EXPECT_EQ(error, QString());
            EXPECT_EQ(viaje("PORTICDOCNUM").toString(), QStringLiteral("T-2"));
            EXPECT_EQ(viaje("ENTREGUESE").toString(), k.entreguese);
        }
    }
}
