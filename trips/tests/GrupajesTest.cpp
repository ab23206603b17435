// The groupage data module: numbering, legs, saving, the hand-down of the carrier data to the
// trips and its taking back on delete.
#include <QDate>

#include "db/Error.h"
#include "trips/DModGrupajes.h"
#include "trips/tests/PruebaViajes.h"

namespace {

class GrupajesTest : public PruebaViajes {
protected:
    // A trip of company 1 with its own carrier 9 and the given line numbers.
    void viaje(int codigo, std::initializer_list<int> lineas, const char* base = "0")
    {
        exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA, CODCONDUCTOR, BULTOSNUM, MERCANCIAPESO,"
                            " MERCANCIAMETROS, BASEIMPONIBLE) VALUES (1, 2026, %1, 9, 90, 2, 10.5, 1.25, %2)")
                 .arg(codigo).arg(QString::fromLatin1(base)));
        for (int l : lineas)
            exec(QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2026, %1, %2)")
                     .arg(codigo).arg(l));
    }
    QString s(const QString& sql) { return scalar(sql).toString(); }
    QString s(const char* sql) { return s(QString::fromUtf8(sql)); }
};

TEST_F(GrupajesTest, NumbersWithinCompanyAndYear)
{
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 7)");
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (2, 2026, 50)");
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2025, 90)");
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 3, 4), QTime(10, 30)));
    EXPECT_EQ(dm.Grupaje.ano, 2026);
    EXPECT_EQ(dm.Grupaje.codigo, 8);
    EXPECT_EQ(dm.Grupaje.fecha, QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    dm.CambiaAno(2024);
    EXPECT_EQ(dm.Grupaje.codigo, 1);   // first of its year
    dm.CambiaAno(2025);
    EXPECT_EQ(dm.Grupaje.codigo, 91);
    dm.GuardarGrupaje();
    EXPECT_EQ(s("SELECT COUNT(*) FROM GRUPAJES WHERE EMPRESA = 1 AND ANO = 2025 AND CODIGO = 91"), "1");
    // An opened groupage keeps its number when its year is set.
    ASSERT_TRUE(dm.Modifica(2025, 91));
    dm.CambiaAno(2025);
    EXPECT_EQ(dm.Grupaje.codigo, 91);
}

TEST_F(GrupajesTest, DuplicateNumberRenumbersAndMovesTheLegs)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = true; });
    viaje(1, {1});
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 1, 2), QTime()));
    ASSERT_EQ(dm.Grupaje.codigo, 1);
    dm.AddTrayecto({2026, 1, 1});
    // Another user saves number 1 meanwhile.
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 1)");
    dm.GuardarGrupaje();
    EXPECT_EQ(dm.Grupaje.codigo, 2);
    EXPECT_EQ(s("SELECT COUNT(*) FROM GRUPAJES WHERE EMPRESA = 1 AND ANO = 2026"), "2");
    EXPECT_EQ(s("SELECT GRUPAJECODIGO FROM VIAJESLINEAS WHERE CODVIAJE = 1 AND NUMEROLINEA = 1"), "2");
}

TEST_F(GrupajesTest, CarrierAmountsSplitOverLinesWithoutLosingTheRemainder)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = true; });
    viaje(1, {1, 2, 3});
    viaje(2, {1});
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 5, 1), QTime()));
    dm.AddTrayecto({2026, 1, 1});
    dm.AddTrayecto({2026, 2, 1});
    dm.AddTrayecto({2026, 1, 2});
    dm.Grupaje.transportista = 5;
    dm.Grupaje.conductor = 50;
    dm.Grupaje.vehiculoMatricula = QStringLiteral("1234ABC");
    dm.Grupaje.comisionTransportista = dinero("100");
    dm.Grupaje.comisionConductor = dinero("0.0002");
    dm.GuardarGrupaje();

    struct Caso { int viaje, linea; const char* transportista; const char* total; const char* conductor; };
    const Caso casos[] = {
        {1, 1, "5", "33.3333", "0"},
        {2, 1, "5", "33.3333", "0"},
        {1, 2, "5", "33.3334", "0.0002"},   // the last in order takes the remainder
        {1, 3, "9", "", ""},                // the trip's own carrier, kept on its other line
    };
    for (const Caso& c : casos) {
        const QString donde = QStringLiteral(" FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = 2026 AND CODVIAJE = %1 AND NUMEROLINEA = %2")
                                  .arg(c.viaje).arg(c.linea);
        SCOPED_TRACE(donde.toStdString());
        EXPECT_EQ(s(QStringLiteral("SELECT TRANSPORTISTA") + donde), QString::fromLatin1(c.transportista));
        for (const auto& [columna, esperado] : {std::pair{"TOTALTRANSPORTISTA", c.total}, std::pair{"TOTALCONDUCTOR", c.conductor}}) {
            const QVariant v = scalar(QStringLiteral("SELECT ") + QString::fromLatin1(columna) + donde);
            if (*esperado) EXPECT_EQ(v.value<Currency>(), dinero(esperado)) << columna;
            else EXPECT_TRUE(v.isNull()) << columna;
        }
    }
    // Nothing lost: the lines add up to the groupage's amount, and each trip's header to its lines.
    EXPECT_EQ(scalar("SELECT SUM(TOTALTRANSPORTISTA) FROM VIAJESLINEAS WHERE GRUPAJECODIGO = 1").value<Currency>(), dinero("100"));
    EXPECT_EQ(scalar("SELECT COMISIONTRANSPORTISTA FROM VIAJES WHERE CODIGO = 1").value<Currency>(), dinero("66.6667"));
    EXPECT_EQ(s("SELECT TRANSPORTISTASVARIOS FROM VIAJES WHERE CODIGO = 1"), "1");
    EXPECT_EQ(s("SELECT COALESCE(CODTRANSPORTISTA, -1) FROM VIAJES WHERE CODIGO = 1"), "-1");
    // Totals: three legs, trip 1 counted once per leg.
    EXPECT_EQ(dm.Grupaje.totalBultos, 6);
    EXPECT_EQ(dm.Grupaje.totalPeso, dinero("31.5"));
}

TEST_F(GrupajesTest, DeleteTakesBackWhatItHandedDown)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = true; });
    viaje(1, {1, 2});
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 5, 1), QTime()));
    dm.AddTrayecto({2026, 1, 1});
    dm.Grupaje.transportista = 5;
    dm.Grupaje.comisionTransportista = dinero("80");
    dm.GuardarGrupaje();
    ASSERT_EQ(scalar("SELECT COMISIONTRANSPORTISTA FROM VIAJES WHERE CODIGO = 1").value<Currency>(), dinero("80"));

    dm.Elimina(2026, 1);
    EXPECT_EQ(s("SELECT COUNT(*) FROM GRUPAJES"), "0");
    EXPECT_EQ(s("SELECT COALESCE(GRUPAJECODIGO, -1) || '/' || COALESCE(TRANSPORTISTA, -1) FROM VIAJESLINEAS WHERE NUMEROLINEA = 1"),
              "-1/-1");
    EXPECT_EQ(scalar("SELECT TOTALTRANSPORTISTA FROM VIAJESLINEAS WHERE NUMEROLINEA = 1").value<Currency>(), Currency());
    EXPECT_EQ(scalar("SELECT COMISIONTRANSPORTISTA FROM VIAJES WHERE CODIGO = 1").value<Currency>(), Currency());
    // The line that was never in the groupage keeps the trip's carrier.
    EXPECT_EQ(s("SELECT TRANSPORTISTA FROM VIAJESLINEAS WHERE NUMEROLINEA = 2"), "9");
}

TEST_F(GrupajesTest, HeaderLegsHandDownOncePerTripAndDeleteTakesItBack)
{
    viaje(1, {1});
    viaje(2, {});
    exec("INSERT INTO VIAJESPARADAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA) VALUES (1, 2026, 1, 1)");
    exec("UPDATE VIAJESLINEAS SET TRANSPORTISTA = 9");
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 5, 1), QTime()));
    dm.AddTrayecto({2026, 1, -1});   // pickup
    dm.AddTrayecto({2026, 1, 1});    // stop of the same trip
    dm.AddTrayecto({2026, 2, 0});
    dm.Grupaje.transportista = 5;
    dm.GuardarGrupaje();
    EXPECT_EQ(s("SELECT LIST(CODTRANSPORTISTA || ':' || TRANSPORTISTASVARIOS) FROM VIAJES"), "5:0,5:0");
    EXPECT_EQ(s("SELECT COUNT(*) FROM VIAJESLINEAS WHERE TRANSPORTISTA IS NOT NULL"), "0");
    EXPECT_EQ(dm.Grupaje.totalBultos, 6);
    ASSERT_EQ(dm.Trayectos().size(), 3u);
    EXPECT_EQ(dm.Trayectos().back().orden, 3);

    dm.Elimina(2026, 1);
    EXPECT_EQ(s("SELECT COUNT(*) FROM VIAJES WHERE CODTRANSPORTISTA IS NOT NULL OR RECOGIDAGRUPAJECODIGO IS NOT NULL"), "0");
    EXPECT_EQ(s("SELECT COUNT(*) FROM VIAJESPARADAS WHERE GRUPAJECODIGO IS NOT NULL"), "0");
}

TEST_F(GrupajesTest, LegOrderFollowsAndCancelUndoesLegChanges)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = true; });
    viaje(1, {1, 2, 3});
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 5, 1), QTime()));
    dm.AddTrayecto({2026, 1, 1});
    dm.AddTrayecto({2026, 1, 2});
    dm.GuardarGrupaje();

    ASSERT_TRUE(dm.Modifica(2026, 1));
    dm.AddTrayecto({2026, 1, 3});   // follows the saved legs
    EXPECT_EQ(s("SELECT GRUPAJEORDEN FROM VIAJESLINEAS WHERE NUMEROLINEA = 3"), "");  // not yet visible to others
    auto legs = dm.Trayectos();
    ASSERT_EQ(legs.size(), 3u);
    EXPECT_EQ(legs[2].id.numeroLinea, 3);
    EXPECT_EQ(legs[2].orden, 3);
    dm.OrdenaTrayectos({{2026, 1, 3}, {2026, 1, 1}, {2026, 1, 2}});
    EXPECT_EQ(dm.Trayectos().front().id.numeroLinea, 3);
    dm.Cancelar();
    EXPECT_EQ(s("SELECT LIST(NUMEROLINEA || ':' || CAST(GRUPAJEORDEN AS INTEGER)) FROM (SELECT NUMEROLINEA, GRUPAJEORDEN FROM VIAJESLINEAS"
                " WHERE GRUPAJECODIGO = 1 ORDER BY NUMEROLINEA)"), "1:1,2:2");
}

TEST_F(GrupajesTest, MarginBySetting)
{
    TDMGrupajes dm(sesion);
    dm.Grupaje.totalClientes = dinero("100");
    dm.Grupaje.comisionConductor = dinero("10");
    dm.Grupaje.comisionTransportista = dinero("30");
    const std::pair<int, const char*> casos[] = {{1, "60"}, {2, "70"}, {4, "70"}, {5, "70"}, {3, "90"}, {0, nullptr}, {6, nullptr}};
    for (const auto& [ajuste, margen] : casos) {
        ajusta([a = ajuste](TAjustesEmpresa& e) { e.EmpresaCalculoMargen = a; });
        SCOPED_TRACE(ajuste);
        if (margen) EXPECT_EQ(dm.Margen(), dinero(margen));
        else EXPECT_FALSE(dm.Margen().has_value());
    }
}

} // namespace
