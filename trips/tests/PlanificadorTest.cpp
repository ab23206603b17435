// The vehicle planner over a real database: which trips wait for a tractor, which tractors are
// free (the company's free hours after the last delivery), what the assignment writes, and a
// tractor dragged onto a trip in the window on the offscreen platform.
#include "trips/tests/PruebaViajes.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include "trips/AsignarVehiculos.h"
#include "trips/ui/AsignarVehiculos.h"

namespace {

class PlanificadorVehiculos : public PruebaViajes {
protected:
    void SetUp() override
    {
        PruebaViajes::SetUp();
        ajusta([](TAjustesEmpresa& e) {
            e.EmpresaTransportistaPropietario = 3;
            e.EmpresaVehiculoHorasLibre = 12;
        });
        exec("UPDATE EMPRESAS SET TRANSPORTISTAPROPIO = 3 WHERE CODIGO = 1");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Flota propia')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, COLABORADOR) VALUES (1, 5, 'Colaborador', 1)");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 6, 'Ajeno')");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA, KILOMETROS) VALUES (1, 11, '1111AAA', 'Tractora', 3, 152300)");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA) VALUES (1, 12, '2222BBB', 'Tractora', 5)");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA) VALUES (1, 13, '3333CCC', 'Tractora', 6)");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA) VALUES (1, 14, '4444DDD', 'Sin tipo', 3)");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA) VALUES (1, 15, 'R-5555', 'Semirremolque', 3)");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA, FECHAVENTA) "
             "VALUES (1, 16, '6666FFF', 'Tractora', 3, '2020-01-01')");
        // Pending: 2026/1; typed plate 2026/2 and tractor 2026/3 are not.
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA, KMINICIO, POBCARGA) VALUES (1, 2026, 1, 6, 999, 'Valencia')");
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, VEHICULOMATRICULA) VALUES (1, 2026, 2, '9999ZZZ')");
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, VEHICULOADMISIONCODIGO, FECHAESTIMADACARGA, FECHAESTIMADAENTREGA) "
             "VALUES (1, 2026, 3, 12, '2020-01-01', '2020-01-02')");
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (2, 2026, 4)");
    }
    QList<int> libres(const QDateTime& ahora = QDateTime::currentDateTime())
    {
        QList<int> c;
        for (const auto& v : TDmAsignarVehiculos(sesion).VehiculosLibres(ahora)) c << v.Codigo;
        return c;
    }
    QVariant viaje(const char* columna, int codigo = 1)
    {
        return scalar(QStringLiteral("SELECT %1 FROM VIAJES WHERE EMPRESA = 1 AND ANO = 2026 AND CODIGO = %2").arg(QString::fromLatin1(columna)).arg(codigo));
    }
};

TEST_F(PlanificadorVehiculos, ViajesSinTractora)
{
    const auto v = TDmAsignarVehiculos(sesion).ViajesSinVehiculo();
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].Codigo, 1);
    EXPECT_EQ(v[0].PobCarga, QStringLiteral("Valencia"));
}

TEST_F(PlanificadorVehiculos, TractorasLibres)
{
    // Own and collaborating carriers' tractors; not the other carrier's, the untyped, the
    // trailer or the sold one.
    EXPECT_EQ(libres(), (QList<int>{11, 12}));
    // The collaborator counts only while the own carrier is the company's stored one.
    exec("UPDATE EMPRESAS SET TRANSPORTISTAPROPIO = 6 WHERE CODIGO = 1");
    EXPECT_EQ(libres(), QList<int>{11});
}

TEST_F(PlanificadorVehiculos, LibreSoloPasadasLasHorasDeLaEmpresa)
{
    const QDateTime ahora(QDate(2026, 5, 10), QTime(12, 0));
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, VEHICULOADMISIONCODIGO, FECHAESTIMADACARGA, FECHAESTIMADAENTREGA) "
         "VALUES (1, 2026, 10, 11, '2026-05-09 08:00:00', NULL)");
    struct Caso {
        int horas;
        bool libre;
    } casos[] = {{11, false}, {12, false}, {13, true}};
    for (const Caso& c : casos) {
        exec("UPDATE VIAJES SET FECHAESTIMADAENTREGA = :E WHERE CODIGO = 10", {{QStringLiteral("E"), ahora.addSecs(-3600 * c.horas)}});
        EXPECT_EQ(libres(ahora).contains(11), c.libre) << c.horas;
    }
    // A last trip without a delivery time never frees the tractor.
    exec("UPDATE VIAJES SET FECHAESTIMADAENTREGA = NULL WHERE CODIGO = 10");
    EXPECT_FALSE(libres(ahora).contains(11));
}

TEST_F(PlanificadorVehiculos, AsignarEscribeTipoKilometrosYTransportista)
{
    struct Caso {
        bool kmVehiculos, kmInicioFin;
        int km;
    } casos[] = {{true, true, 152300}, {true, false, 0}, {false, true, 0}};
    for (const Caso& c : casos) {
        ajusta([&](TAjustesEmpresa& e) {
            e.EmpresaViajeKilometrajeVehiculos = c.kmVehiculos;
            e.EmpresaViajeKmInicioFin = c.kmInicioFin;
        });
        exec("UPDATE VIAJES SET VEHICULOADMISIONCODIGO = NULL, KMINICIO = 999, CODTRANSPORTISTA = 6 WHERE CODIGO = 1");
        TDmAsignarVehiculos(sesion).AsignarVehiculoAViaje(11, 2026, 1);
        EXPECT_EQ(viaje("VEHICULOADMISIONCODIGO").toInt(), 11);
        EXPECT_EQ(viaje("VEHICULOTIPO").toString(), QStringLiteral("Tractora"));
        EXPECT_EQ(viaje("KMINICIO").toInt(), c.km);
        EXPECT_EQ(viaje("CODTRANSPORTISTA").toInt(), 3);
    }
    // A tractor without a carrier leaves the trip's carrier alone.
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO) VALUES (1, 17, '7777GGG', 'Tractora')");
    exec("UPDATE VIAJES SET CODTRANSPORTISTA = 6 WHERE CODIGO = 1");
    TDmAsignarVehiculos(sesion).AsignarVehiculoAViaje(17, 2026, 1);
    EXPECT_EQ(viaje("VEHICULOADMISIONCODIGO").toInt(), 17);
    EXPECT_EQ(viaje("CODTRANSPORTISTA").toInt(), 6);
}

// A drop event on the trips list as the drag manager sends it, here with no drag source.
bool sueltaSinOrigen(QTableWidget* destino, QPoint punto)
{
    QMimeData datos;
    QDragEnterEvent entra(punto, Qt::CopyAction | Qt::MoveAction, &datos, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(destino->viewport(), &entra);
    return entra.isAccepted();
}

TEST_F(PlanificadorVehiculos, ArrastrarUnaTractoraSobreUnViaje)
{
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 5)");
    TfrmAsignarVehiculos w(sesion);
    w.resize(1000, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.Viajes()->rowCount(), 2);
    ASSERT_EQ(w.Vehiculos()->rowCount(), 2);
    EXPECT_EQ(w.Vehiculos()->item(0, 0)->text(), QStringLiteral("1111AAA"));

    const QPoint viaje5 = w.Viajes()->visualItemRect(w.Viajes()->item(1, 0)).center();
    // Drops that do not come from the free tractors list are refused.
    EXPECT_FALSE(sueltaSinOrigen(w.Viajes(), viaje5));

    // The tractor is picked with the mouse; the drop on trip 2026/5 arrives as the trips list
    // reports an accepted drop (the offscreen platform runs no drag loop).
    const QPoint tractora = w.Vehiculos()->visualItemRect(w.Vehiculos()->item(0, 0)).center();
    QTest::mouseClick(w.Vehiculos()->viewport(), Qt::LeftButton, {}, tractora);
    ASSERT_EQ(w.Vehiculos()->currentRow(), 0);
    auto* lista = qobject_cast<TListaViajesPlanificador*>(w.Viajes());
    ASSERT_NE(lista, nullptr);
    emit lista->VehiculoSoltado(lista->rowAt(viaje5.y()));
    EXPECT_EQ(viaje("VEHICULOADMISIONCODIGO", 5).toInt(), 11);
    // The trip has left the pending list; the other one stays.
    EXPECT_EQ(w.Viajes()->rowCount(), 1);
    EXPECT_EQ(w.Viajes()->item(0, 1)->text(), QStringLiteral("1"));
    EXPECT_TRUE(viaje("VEHICULOADMISIONCODIGO", 1).isNull());
}

} // namespace
