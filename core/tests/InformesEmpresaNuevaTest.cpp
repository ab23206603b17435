// A company created in the company settings module prints every document from its default
// models: each printout, made to PDF through the model printing call, shows the document's key
// fields and totals as the database holds them. Report kinds reach older databases.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "base/Currency.h"
#include "core/CatalogoPermisos.h"
#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/Empresa.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/DModInformes.h"
#include "output/ImpresionModelo.h"
#include "output/ReportTemplate.h"
#include "output/VelMultiprint.h"
#include "testsupport/DemoEmpresa.h"
#include "testsupport/EligeModelo.h"
#include "testsupport/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

QString pdfTexto(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    // The PDF's ligatures read back as one character.
    t.replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl"));
    return t.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

QString dinero(const db::Field& f) { return QString::fromStdString(f.asCurrency().toDisplayString(2)); }
QString texto(const db::Field& f) { return f.asString().simplified(); }
QString cinco(const db::Field& f) { return QStringLiteral("%1").arg(f.asInt(), 5, 10, QLatin1Char('0')); }

using testsupport::EligeModelo;

// One document to print: the kind, the query that picks it from the demo rows (its columns P_x
// are the printout's parameters x) and the texts its printout must show, made from that row.
struct Documento {
    int tipo;
    const char* que;
    const char* consulta;
    std::function<QStringList(const db::Query&)> textos;
    const char* modelo = nullptr;  // the model picked where the kind has several
};

const Documento kDocumentos[] = {
    {1, "factura",
     "SELECT FIRST 1 F.ANO AS P_ANO, F.SERIE AS P_SERIE, F.NUMERO AS P_NUMERO, F.CLIRAZONSOCIAL, F.TOTAL, F.BASEIMPONIBLE "
     "FROM FACTURAS F WHERE F.EMPRESA = 1 ORDER BY F.ANO, F.SERIE, F.NUMERO",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("FACTURA"), texto(q["CLIRAZONSOCIAL"]),
                            QStringLiteral("Número: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_NUMERO"])),
                            QStringLiteral("Base imponible ") + dinero(q["BASEIMPONIBLE"]), QStringLiteral("TOTAL ") + dinero(q["TOTAL"]) + QStringLiteral(" €")};
     }},
    {12, "orden de transporte",
     "SELECT FIRST 1 V.ANO AS P_ANO, V.CODIGO AS P_CODIGO, T.NOMBRE, "
     "(SELECT SUM(L.TOTALTRANSPORTISTA) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS PRECIO "
     "FROM VIAJES V JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA WHERE V.EMPRESA = 1 "
     "AND EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) ORDER BY V.ANO, V.CODIGO",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("ORDEN DE TRANSPORTE %1-%2").arg(q["P_ANO"].asInt()).arg(cinco(q["P_CODIGO"])), texto(q["NOMBRE"]),
                            QStringLiteral("Precio acordado ") + dinero(q["PRECIO"])};
     }},
    {13, "albarán de transporte",
     "SELECT FIRST 1 V.ANO AS P_ANO, V.CODIGO AS P_CODIGO, CL.RAZONSOCIAL, V.ORDERCLIENTE, "
     "(SELECT SUM(L.BULTOSNUM) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS BULTOS, "
     "(SELECT SUM(L.PESO) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS PESO "
     "FROM VIAJES V JOIN CLIENTES CL ON CL.EMPRESA = V.EMPRESA AND CL.CODIGO = V.CODCLIENTE WHERE V.EMPRESA = 1 "
     "AND (SELECT SUM(L.PESO) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) > 0 "
     "ORDER BY V.ANO, V.CODIGO",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("ALBARÁN DE TRANSPORTE %1-%2").arg(q["P_ANO"].asInt()).arg(cinco(q["P_CODIGO"])), texto(q["RAZONSOCIAL"]),
                            QStringLiteral("Total bultos y peso %1 %2").arg(q["BULTOS"].asInt()).arg(dinero(q["PESO"])),
                            QStringLiteral("Conforme destinatario")};
     }},
    {14, "ficha de viaje",
     "SELECT FIRST 1 V.ANO AS P_ANO, V.CODIGO AS P_CODIGO, CL.RAZONSOCIAL, "
     "(SELECT SUM(L.TOTALIMPORTE) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS CLIENTE, "
     "(SELECT SUM(L.TOTALTRANSPORTISTA) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS TRANSPORTISTA, "
     "(SELECT SUM(COALESCE(L.TOTALIMPORTE, 0) - COALESCE(L.TOTALTRANSPORTISTA, 0)) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA "
     "  AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS MARGEN "
     "FROM VIAJES V JOIN CLIENTES CL ON CL.EMPRESA = V.EMPRESA AND CL.CODIGO = V.CODCLIENTE WHERE V.EMPRESA = 1 "
     "AND (SELECT SUM(L.TOTALTRANSPORTISTA) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) > 0 "
     "ORDER BY V.ANO DESC, V.CODIGO DESC",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("FICHA DE VIAJE %1-%2").arg(q["P_ANO"].asInt()).arg(cinco(q["P_CODIGO"])), texto(q["RAZONSOCIAL"]),
                            QStringLiteral("Totales %1 %2").arg(dinero(q["CLIENTE"]), dinero(q["TRANSPORTISTA"])),
                            QStringLiteral("Margen %1 €").arg(dinero(q["MARGEN"]))};
     }},
    {33, "hoja de grupaje",
     "SELECT FIRST 1 G.ANO AS P_ANO, G.CODIGO AS P_CODIGO, T.NOMBRE, COUNT(*) AS TRAYECTOS, SUM(V.BULTOSNUM) AS BULTOS, "
     "SUM(V.MERCANCIAPESO) AS PESO FROM GRUPAJES G "
     "JOIN VIAJESLINEAS L ON L.EMPRESA = G.EMPRESA AND L.GRUPAJEANO = G.ANO AND L.GRUPAJECODIGO = G.CODIGO "
     "JOIN VIAJES V ON V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE "
     "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = G.EMPRESA AND T.CODIGO = G.CODTRANSPORTISTA "
     "WHERE G.EMPRESA = 1 GROUP BY G.ANO, G.CODIGO, T.NOMBRE HAVING COUNT(*) >= 1 ORDER BY 4 DESC, 1, 2",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("HOJA DE GRUPAJE"), QStringLiteral("Grupaje %1-%2").arg(q["P_ANO"].asInt()).arg(cinco(q["P_CODIGO"])),
                            QStringLiteral("Transportista: ") + texto(q["NOMBRE"]),
                            QStringLiteral("%1 trayectos · Total %2 %3").arg(q["TRAYECTOS"].asInt()).arg(q["BULTOS"].asInt()).arg(dinero(q["PESO"]))};
     }},
    {7, "cheque",
     "SELECT ANO AS P_ANO, CODIGO AS P_CODIGO, NOMBRERECEPTOR, IMPORTE, IMPORTEENLETRAS, CHEQUE, CHEQUEDC FROM CHEQUES WHERE EMPRESA = 1",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("CHEQUE"), QStringLiteral("Nº %1-%2").arg(texto(q["CHEQUE"]), texto(q["CHEQUEDC"])),
                            QStringLiteral("Páguese a ") + texto(q["NOMBRERECEPTOR"]), dinero(q["IMPORTE"]) + QStringLiteral(" €"),
                            texto(q["IMPORTEENLETRAS"])};
     },
     "Cheque o pagaré"},
    {7, "pagaré de un movimiento",
     "SELECT FIRST 1 C.CODIGO AS P_COBRO, CL.NOMBRE, C.IMPORTE, C.VENCIMIENTO FROM COBRO C JOIN CLIENTES CL ON CL.EMPRESA = C.EMPRESA "
     "AND CL.CODIGO = C.CLICODIGO WHERE C.EMPRESA = 1 ORDER BY C.IMPORTE DESC, C.CODIGO",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("PAGARÉ"), QStringLiteral("Movimiento nº %1").arg(q["P_COBRO"].asInt()),
                            QStringLiteral("Páguese a ") + texto(q["NOMBRE"]), dinero(q["IMPORTE"]) + QStringLiteral(" €"),
                            QStringLiteral("Vencimiento: ") + q["VENCIMIENTO"].asDate().toString(QStringLiteral("dd/MM/yyyy"))};
     },
     "Cheque o pagaré"},
    {8, "recibo",
     "SELECT FIRST 1 C.CODIGO AS P_COBRO, CL.NOMBRE, CL.NIF, C.IMPORTE FROM COBRO C JOIN CLIENTES CL ON CL.EMPRESA = C.EMPRESA "
     "AND CL.CODIGO = C.CLICODIGO WHERE C.EMPRESA = 1 ORDER BY C.IMPORTE, C.CODIGO",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("RECIBO"), QStringLiteral("Nº %1").arg(q["P_COBRO"].asInt()), texto(q["NOMBRE"]),
                            QStringLiteral("NIF: ") + texto(q["NIF"]), dinero(q["IMPORTE"]) + QStringLiteral(" €")};
     }},
    {34, "presupuesto",
     "SELECT FIRST 1 P.ANO AS P_ANO, P.SERIE AS P_SERIE, P.NUMERO AS P_NUMERO, P.CLIRAZONSOCIAL, P.BASEIMPONIBLE, P.IVATOTAL, P.TOTAL, "
     "(SELECT SUM(L.IMPORTE) FROM PRESUPUESTOSLINEAS L WHERE L.EMPRESA = P.EMPRESA AND L.ANO = P.ANO AND L.SERIE = P.SERIE "
     "AND L.NUMERO = P.NUMERO AND COALESCE(L.IMPRIMIBLE, 1) = 1) AS SUMA FROM PRESUPUESTOS P WHERE P.EMPRESA = 1 "
     "AND EXISTS (SELECT 1 FROM PRESUPUESTOSLINEAS L WHERE L.EMPRESA = P.EMPRESA AND L.ANO = P.ANO AND L.SERIE = P.SERIE AND L.NUMERO = P.NUMERO) "
     "ORDER BY P.ANO, P.SERIE, P.NUMERO",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("PRESUPUESTO"),
                            QStringLiteral("Número: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_NUMERO"])),
                            texto(q["CLIRAZONSOCIAL"]), QStringLiteral("Suma de conceptos ") + dinero(q["SUMA"]),
                            QStringLiteral("Base imponible ") + dinero(q["BASEIMPONIBLE"]), QStringLiteral("IVA ") + dinero(q["IVATOTAL"]),
                            QStringLiteral("TOTAL ") + dinero(q["TOTAL"]) + QStringLiteral(" €")};
     }},
    {35, "albarán de cliente",
     "SELECT FIRST 1 P.ANO AS P_ANO, P.SERIE AS P_SERIE, P.NUMERO AS P_NUMERO, P.CLIRAZONSOCIAL, P.BASEIMPONIBLE, P.TOTAL, "
     "(SELECT SUM(L.IMPORTE) FROM ALBARANESLINEAS L WHERE L.EMPRESA = P.EMPRESA AND L.ANO = P.ANO AND L.SERIE = P.SERIE "
     "AND L.NUMERO = P.NUMERO AND COALESCE(L.IMPRIMIBLE, 1) = 1) AS SUMA FROM ALBARANES P WHERE P.EMPRESA = 1 "
     "AND EXISTS (SELECT 1 FROM ALBARANESLINEAS L WHERE L.EMPRESA = P.EMPRESA AND L.ANO = P.ANO AND L.SERIE = P.SERIE AND L.NUMERO = P.NUMERO) "
     "ORDER BY P.ANO, P.SERIE, P.NUMERO",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("ALBARÁN"),
                            QStringLiteral("Número: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_NUMERO"])),
                            texto(q["CLIRAZONSOCIAL"]), QStringLiteral("Suma de conceptos ") + dinero(q["SUMA"]),
                            QStringLiteral("TOTAL ") + dinero(q["TOTAL"]) + QStringLiteral(" €")};
     }},
    {16, "listado de conductores",
     "SELECT COUNT(*) AS N, MAX(NOMBRE || ' ' || COALESCE(APELLIDO1, '')) AS ULTIMO FROM CONDUCTORES WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{QStringLiteral("Listado de conductores"), texto(q["ULTIMO"]), QStringLiteral("Total: %1 conductores").arg(q["N"].asInt())}; }},
    {17, "listado de vehículos",
     "SELECT COUNT(*) AS N, MAX(MATRICULA) AS ULTIMA FROM VEHICULOS WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{texto(q["ULTIMA"]), QStringLiteral("Total: %1 vehículos").arg(q["N"].asInt())}; }},
    {50, "listado de albaranes de entrada",
     "SELECT COUNT(*) AS N, SUM(PRECIOTOTAL) AS TOTAL FROM LOGISTICAALBENTRADA WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{QStringLiteral("Total: %1 albaranes").arg(q["N"].asInt()), dinero(q["TOTAL"])}; }},
    {15, "listado de logística",
     "SELECT COUNT(*) AS N, SUM(PRECIOENTRADATOTAL) AS ENTRADA, SUM(PRECIOSALIDATOTAL) AS SALIDA FROM LOGISTICA WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{QStringLiteral("Total: %1 ficheros %2 %3").arg(q["N"].asInt()).arg(dinero(q["ENTRADA"]), dinero(q["SALIDA"]))}; }},
    {3, "listado de transitario",
     "SELECT COUNT(*) AS N, SUM(TOTAL) AS TOTAL FROM TRANSITARIO WHERE EMPRESA = 1",
     [](const db::Query& q) { return QStringList{QStringLiteral("Total: %1 expedientes").arg(q["N"].asInt()), dinero(q["TOTAL"])}; }},
    {39, "listado de presupuestos",
     "SELECT COUNT(*) AS N, SUM(BASEIMPONIBLE) AS BASE, SUM(IVATOTAL) AS IVA, SUM(TOTAL) AS TOTAL FROM PRESUPUESTOS WHERE EMPRESA = 1",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("Total: %1 presupuestos %2 %3 %4").arg(q["N"].asInt()).arg(dinero(q["BASE"]), dinero(q["IVA"]), dinero(q["TOTAL"]))};
     }},
    {27, "hoja de reparación",
     "SELECT FIRST 1 R.ANO AS P_ANO, R.CODIGO AS P_CODIGO, V.MATRICULA, R.TOTAL, R.BASEIMPONIBLE, COUNT(*) AS LINEAS, SUM(L.IMPORTE) AS SUMA "
     "FROM REPARACIONES R JOIN REPARACIONESLINEAS L ON L.EMPRESA = R.EMPRESA AND L.ANO = R.ANO AND L.CODIGO = R.CODIGO "
     "LEFT JOIN VEHICULOS V ON V.EMPRESA = R.EMPRESA AND V.CODIGO = R.CODVEHICULO WHERE R.EMPRESA = 1 "
     "GROUP BY R.ANO, R.CODIGO, V.MATRICULA, R.TOTAL, R.BASEIMPONIBLE ORDER BY 6 DESC, 1, 2",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("HOJA DE REPARACIÓN"), QStringLiteral("Reparación: %1/%2").arg(q["P_ANO"].asInt()).arg(cinco(q["P_CODIGO"])),
                            QStringLiteral("Vehículo: ") + texto(q["MATRICULA"]), QStringLiteral("Líneas: %1").arg(q["LINEAS"].asInt()),
                            QStringLiteral("Suma de conceptos ") + dinero(q["SUMA"]), QStringLiteral("Base imponible ") + dinero(q["BASEIMPONIBLE"]),
                            QStringLiteral("TOTAL ") + dinero(q["TOTAL"]) + QStringLiteral(" €")};
     }},
    {48, "cartera",
     "SELECT COUNT(*) AS N, SUM(IMPORTE) AS IMPORTE, SUM(IMPORTE - COALESCE(IMPORTEASIGNADO, 0)) AS PENDIENTE FROM COBRO "
     "WHERE EMPRESA = 1 AND COALESCE(CANCELADO, 0) = 0",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("Total cartera (%1 movimientos) %2").arg(q["N"].asInt()).arg(dinero(q["IMPORTE"])),
                            dinero(q["PENDIENTE"])};
     }},
    {49, "albarán de entrada",
     "SELECT FIRST 1 A.ANO AS P_ANO, A.SERIE AS P_SERIE, A.CODIGO AS P_CODIGO, C.NOMBRE, COUNT(*) AS LINEAS, SUM(L.CANTIDAD) AS CANTIDAD, "
     "SUM(L.PESO) AS PESO FROM LOGISTICAALBENTRADA A JOIN LOGISTICAALBENTRADALINEAS L ON L.EMPRESA = A.EMPRESA "
     "AND L.ANOENTRADA = A.ANO AND L.SERIEENTRADA = A.SERIE AND L.CODIGOENTRADA = A.CODIGO "
     "LEFT JOIN CLIENTES C ON C.EMPRESA = A.EMPRESA AND C.CODIGO = A.CLIENTECODIGO WHERE A.EMPRESA = 1 "
     "GROUP BY A.ANO, A.SERIE, A.CODIGO, C.NOMBRE ORDER BY 5 DESC, 1, 2, 3",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("ALBARÁN DE ENTRADA"),
                            QStringLiteral("Albarán: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_CODIGO"])),
                            texto(q["NOMBRE"]), QStringLiteral("Líneas: %1").arg(q["LINEAS"].asInt()),
                            QStringLiteral("Total %1 %2").arg(dinero(q["CANTIDAD"]), dinero(q["PESO"]))};
     }},
    {51, "albarán de salida",
     "SELECT FIRST 1 A.ANO AS P_ANO, A.SERIE AS P_SERIE, A.CODIGO AS P_CODIGO, C.NOMBRE, COUNT(*) AS LINEAS, SUM(L.CANTIDAD) AS CANTIDAD, "
     "SUM(L.TOTAL) AS TOTAL FROM LOGISTICAALBSALIDA A JOIN LOGISTICAALBSALIDALINEAS L ON L.EMPRESA = A.EMPRESA "
     "AND L.ANOSALIDA = A.ANO AND L.SERIESALIDA = A.SERIE AND L.CODIGOSALIDA = A.CODIGO "
     "LEFT JOIN CLIENTES C ON C.EMPRESA = A.EMPRESA AND C.CODIGO = A.CLIENTECODIGO WHERE A.EMPRESA = 1 "
     "GROUP BY A.ANO, A.SERIE, A.CODIGO, C.NOMBRE ORDER BY 5 DESC, 1, 2, 3",
     [](const db::Query& q) {
         return QStringList{QStringLiteral("ALBARÁN DE SALIDA"),
                            QStringLiteral("Albarán: %1/%2/%3").arg(q["P_ANO"].asInt()).arg(texto(q["P_SERIE"]), cinco(q["P_CODIGO"])),
                            texto(q["NOMBRE"]), QStringLiteral("Líneas: %1").arg(q["LINEAS"].asInt()),
                            QStringLiteral("Total %1").arg(dinero(q["CANTIDAD"])), QStringLiteral("Total líneas %1").arg(dinero(q["TOTAL"]))};
     }},
};

class InformesEmpresaNueva : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::llenaDemo(db.connection());
        TAjustesEmpresa e;
        e.EmpresaCodigo = 1;
        sesion.EstableceEmpresa(e);
        // The demo has no cheques: one issued to a carrier.
        testsupport::exec(db.connection(), QStringLiteral(
            "INSERT INTO CHEQUES (EMPRESA, ANO, CODIGO, FECHAEMISION, FECHAVENCIMIENTO, IMPORTE, TIPORECEPTOR, NOMBRERECEPTOR, "
            "CHEQUE, CHEQUEDC, DOMICILIO, LUGAREMISION, IMPORTEENLETRAS) VALUES (1, 2026, 7, '2026-06-15', '2026-07-15', 1234.56, "
            "'Transportista', 'Transportes Levante S.L.', '4471023', '5', 'Av. del Puerto 12, Valencia', 'Valencia', "
            "'mil doscientos treinta y cuatro euros con cincuenta y seis céntimos')"));
        // The demo's groupages carry no legs yet: the first one takes three trip lines.
        testsupport::exec(db.connection(), QStringLiteral(
            "UPDATE VIAJESLINEAS L SET L.GRUPAJEANO = (SELECT FIRST 1 G.ANO FROM GRUPAJES G WHERE G.EMPRESA = 1 ORDER BY G.ANO, G.CODIGO), "
            "L.GRUPAJECODIGO = (SELECT FIRST 1 G.CODIGO FROM GRUPAJES G WHERE G.EMPRESA = 1 ORDER BY G.ANO, G.CODIGO), L.GRUPAJEORDEN = L.CODVIAJE "
            "WHERE L.EMPRESA = 1 AND L.NUMEROLINEA = 1 AND L.CODVIAJE IN (SELECT FIRST 3 V.CODIGO FROM VIAJES V WHERE V.EMPRESA = 1 "
            "AND V.ANO = L.ANO ORDER BY V.CODIGO) AND L.ANO = (SELECT MIN(ANO) FROM VIAJES WHERE EMPRESA = 1)"));
        // Nor quotations or customer delivery notes: one of each with two lines.
        for (const char* tabla : {"PRESUPUESTOS", "ALBARANES"}) {
            const QString t = QString::fromLatin1(tabla);
            testsupport::exec(db.connection(), QStringLiteral(
                "INSERT INTO %1 (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLIDIRECCION, CLICODIGOPOSTAL, CLILOCALIDAD, "
                "CLINIFCIF, TITULO, SUBTOTAL, BASEIMPONIBLE, IVATOTAL, TOTAL) VALUES (1, 2026, 'P', 12, '2026-06-20', 1, "
                "'Cerámicas del Turia S.A.', 'C/ del Puerto 3', '46024', 'Valencia', 'A46000001', 'Transporte de azulejos a Lyon', "
                "1850, 1850, 388.50, 2238.50)").arg(t));
            testsupport::exec(db.connection(), QStringLiteral(
                "INSERT INTO %1LINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, IMPORTE, TIPOIVA, IMPRIMIBLE) "
                "VALUES (1, 2026, 'P', 12, 1, 1, 'Porte completo Valencia - Lyon', 1, 1600, 1600, 21, 1)").arg(t));
            testsupport::exec(db.connection(), QStringLiteral(
                "INSERT INTO %1LINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, IMPORTE, TIPOIVA, IMPRIMIBLE) "
                "VALUES (1, 2026, 'P', 12, 2, 2, 'Paralización en destino', 2, 125, 250, 21, 1)").arg(t));
        }
        // A new company, as the company settings window saves it.
        TDMEmpresa dm(sesion);
        dm.NuevaEmpresa();
        nueva = dm.Codigo();
        dm.Empresa().setValue(QStringLiteral("RAZONSOCIAL"), QStringLiteral("Transportes Nuevos S.L."));
        dm.Guardar();
    }

    TestDatabase db{TestDatabase::Transportes};
    TContextoSesion sesion{db.connection(), db.connection()};
    int nueva = 0;
};

} // namespace

TEST_F(InformesEmpresaNueva, EveryKindHasADefaultModelWhoseTemplateShipsAndLoads)
{
    ASSERT_GT(nueva, 1);
    // Every kind the model window lists has exactly one default model, but kind 7: the cheques
    // and movements and the analytics print it, so it has one model of each and no default.
    QList<int> tipos;
    {
        db::Transaction t(db.connection());
        db::Query q(t, QStringLiteral("SELECT T.CODIGO, (SELECT COUNT(*) FROM INFORMESIMPRESION I WHERE I.EMPRESA = :E AND I.TIPO = T.CODIGO "
                                      "AND I.PORDEFECTO = 1) AS N FROM TIPOSDEINFORMES T ORDER BY T.CODIGO"));
        q.bind(QStringLiteral("E"), nueva);
        q.execute();
        while (q.next()) {
            EXPECT_EQ(q["N"].asInt(), q["CODIGO"].asInt() == 7 ? 0 : 1) << "kind " << q["CODIGO"].asInt();
            tipos << q["CODIGO"].asInt();
        }
    }
    EXPECT_GE(tipos.size(), 49);
    const QList<ModeloInforme> cheques = ModelosInforme(db.connection(), nueva, {7});
    ASSERT_EQ(cheques.size(), 2);
    EXPECT_EQ(cheques[0].Nombre, QStringLiteral("Cheque o pagaré"));
    EXPECT_EQ(cheques[1].Nombre, QStringLiteral("Analítica"));
    for (int tipo : tipos) {
        QList<ModeloInforme> modelos;
        if (tipo == 7) {
            modelos = cheques;
        } else {
            PedidoImpresion pedido;
            pedido.codigoTipo = tipo;
            const std::optional<ModeloInforme> m = ModeloDelPedido(db.connection(), nueva, pedido);
            ASSERT_TRUE(m) << "kind " << tipo;
            modelos << *m;
        }
        for (const ModeloInforme& m : modelos) {
            const QString ruta = report::resolveTemplatePath(m.Ruta);
            ASSERT_FALSE(ruta.isEmpty()) << "kind " << tipo << ": " << m.Ruta.toStdString();
            EXPECT_NO_THROW(report::ReportTemplate::load(ruta)) << ruta.toStdString();
        }
    }
    // Saving the company again adds nothing.
    const int antes = testsupport::scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION WHERE EMPRESA = %1").arg(nueva)).toInt();
    TDMEmpresa dm(sesion);
    dm.ModificarEmpresa(nueva);
    dm.Empresa().setValue(QStringLiteral("RAZONSOCIAL"), QStringLiteral("Transportes Nuevos y Renovados S.L."));
    dm.Guardar();
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION WHERE EMPRESA = %1").arg(nueva)).toInt(), antes);
}

TEST_F(InformesEmpresaNueva, EachDocumentPrintsToPdfWithTheDatabasesFieldsAndTotals)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    const QString guarda = qEnvironmentVariable("VELMORA_KEEP_PDF");
    for (const Documento& d : kDocumentos) {
        SCOPED_TRACE(d.que);
        db::Transaction t(db.connection());
        db::Query q(t, QString::fromUtf8(d.consulta));
        q.execute();
        if (!q.next()) {
            ADD_FAILURE() << "no rows for " << d.que;
            continue;
        }
        TVelMultiprint impresora;
        impresora.SetConnection(&db.connection());
        impresora.SetReportParam(QStringLiteral("EMPRESA"), 1);
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QString nombre = q.fieldName(i);
            if (nombre.startsWith(QLatin1String("P_"))) impresora.SetReportParam(nombre.mid(2), q.field(i).asVariant());
        }
        const QStringList esperados = d.textos(q);
        t.commit();
        PedidoImpresion pedido;
        pedido.codigoTipo = d.tipo;
        // Where the kind has several models the picker opens, as from the document's window.
        EligeModelo selector(QString::fromUtf8(d.modelo ? d.modelo : ""));
        InstalaSelectorInformes(&selector);
        pedido.destino = outPDF;
        pedido.fichero = carpeta.filePath(QStringLiteral("tipo-%1.pdf").arg(d.tipo));
        try {
            EXPECT_TRUE(ImprimeConModelo(impresora, db.connection(), nueva, pedido));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            InstalaSelectorInformes(nullptr);
            continue;
        }
        InstalaSelectorInformes(nullptr);
        if (d.modelo)
            EXPECT_EQ(selector.ofrecidos, (QStringList{QStringLiteral("Cheque o pagaré"), QStringLiteral("Analítica")}));
        else
            EXPECT_TRUE(selector.ofrecidos.isEmpty()) << "one default model: no picker";
        if (!QFile::exists(pedido.fichero)) {
            ADD_FAILURE() << "no PDF";
            continue;
        }
        if (!guarda.isEmpty()) QFile::copy(pedido.fichero, QDir(guarda).filePath(QFileInfo(pedido.fichero).fileName()));
        const QString pdf = pdfTexto(pedido.fichero);
        for (const QString& e : esperados) EXPECT_TRUE(pdf.contains(e)) << e.toStdString() << "\n" << pdf.left(1500).toStdString();
    }
}

TEST(TiposDeInformes, AnOlderDatabaseGetsTheMissingKindsAndKeepsItsNames)
{
    TestDatabase db(TestDatabase::Transportes);
    // As an older database had them: fewer kinds, one renamed by its office.
    testsupport::exec(db.connection(), QStringLiteral("DELETE FROM TIPOSDEINFORMES WHERE CODIGO IN (2, 3, 13, 27, 50, 52)"));
    testsupport::exec(db.connection(), QStringLiteral("UPDATE TIPOSDEINFORMES SET NOMBRE = 'Factura de la oficina' WHERE CODIGO = 1"));
    ASSERT_TRUE(ActualizaTiposInformes(db.connection()));
    // Every kind the program prints with, as the model window's "Tipo:" lists them.
    TDMInformes informes(db.connection(), 1);
    QList<int> listados;
    db::RecordSet& r = informes.TiposInformes();
    for (r.first(); !r.eof(); r.next()) listados << r.asInt(QStringLiteral("CODIGO"));
    for (int tipo : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 32, 33,
                     34, 35, 36, 37, 38, 39, 40, 41, 42, 44, 45, 46, 47, 48, 49, 50, 51, 52})
        EXPECT_TRUE(listados.contains(tipo)) << "kind " << tipo;
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT NOMBRE FROM TIPOSDEINFORMES WHERE CODIGO = 1")).toString(),
              QStringLiteral("Factura de la oficina"));
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT NOMBRE FROM TIPOSDEINFORMES WHERE CODIGO = 13")).toString(),
              QStringLiteral("Albarán de transporte"));
    const int n = testsupport::scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM TIPOSDEINFORMES")).toInt();
    ASSERT_TRUE(ActualizaTiposInformes(db.connection()));
    EXPECT_EQ(testsupport::scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM TIPOSDEINFORMES")).toInt(), n);
}
