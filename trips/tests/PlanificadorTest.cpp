// The vehicle planner over a real database: which trips wait for a tractor, which tractors are
// free (the company's free hours after the last delivery), what the assignment writes, and a
// tractor dragged onto a trip in the window on the offscreen platform.
#include "trips/tests/PruebaViajes.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QSplitter>
#include <QTest>

#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/ModulosDatos.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "platform/Registry.h"
#include "trips/AsignarVehiculos.h"
#include "trips/ui/AsignarVehiculos.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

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
    QList<int> libres(const QDateTime& ahora = reloj::ahora())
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
bool sueltaSinOrigen(QAbstractItemView* destino, QPoint punto)
{
    QMimeData datos;
    QDragEnterEvent entra(punto, Qt::CopyAction | Qt::MoveAction, &datos, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(destino->viewport(), &entra);
    return entra.isAccepted();
}

QPoint centro(widgets::GridView* g, int fila, const char* campo)
{
    return g->visualRect(g->model()->index(fila, g->columnOf(QString::fromLatin1(campo)))).center();
}

TEST_F(PlanificadorVehiculos, ArrastrarUnaTractoraSobreUnViaje)
{
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 5)");
    TfrmAsignarVehiculos w(sesion);
    w.resize(1000, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.Viajes()->shownRowCount(), 2);
    ASSERT_EQ(w.Vehiculos()->shownRowCount(), 2);
    EXPECT_EQ(w.Vehiculos()->cellValue(0, QStringLiteral("MATRICULA")).toString(), QStringLiteral("1111AAA"));

    const QPoint viaje5 = centro(w.Viajes(), 1, "CODIGO");
    // Drops that do not come from the free tractors list are refused.
    EXPECT_FALSE(sueltaSinOrigen(w.Viajes(), viaje5));

    // The tractor is picked with the mouse; the drop on trip 2026/5 arrives as the trips list
    // reports an accepted drop (the offscreen platform runs no drag loop).
    QTest::mouseClick(w.Vehiculos()->viewport(), Qt::LeftButton, {}, centro(w.Vehiculos(), 0, "MATRICULA"));
    ASSERT_EQ(w.Vehiculos()->currentIndex().row(), 0);
    emit w.Viajes()->VehiculoSoltado(w.Viajes()->rowAt(viaje5.y()));
    EXPECT_EQ(viaje("VEHICULOADMISIONCODIGO", 5).toInt(), 11);
    // The trip has left the pending list; the other one stays.
    EXPECT_EQ(w.Viajes()->shownRowCount(), 1);
    EXPECT_EQ(w.Viajes()->cellValue(0, QStringLiteral("CODIGO")).toInt(), 1);
    EXPECT_TRUE(viaje("VEHICULOADMISIONCODIGO", 1).isNull());
}

TEST_F(PlanificadorVehiculos, ColumnasOcultasYDisenoGuardadoPorUsuario)
{
    QTemporaryDir hogar;
    ASSERT_TRUE(hogar.isValid());
    qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 7, 'Cerámicas Levante', 'B12345678')");
    exec("INSERT INTO RUTA (EMPRESA, NOMBRE) VALUES (1, 'Costa')");
    exec("UPDATE VIAJES SET CODCLIENTE = 7, BOOKING = 'BK-1', RUTA = (SELECT MAX(CODIGO) FROM RUTA) WHERE EMPRESA = 1 AND CODIGO = 1");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1) VALUES (1, 2, 'Ana', 'Gil')");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1) VALUES (1, 3, 'Luis', 'Mas')");
    // Several carriers: the distinct ones of the lines.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, TRANSPORTISTASVARIOS) VALUES (1, 2026, 6, 1)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, TRANSPORTISTA, CONDUCTOR) VALUES (1, 2026, 6, 1, 3, 2)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, TRANSPORTISTA, CONDUCTOR) VALUES (1, 2026, 6, 2, 5, 3)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, TRANSPORTISTA, CONDUCTOR) VALUES (1, 2026, 6, 3, 3, 2)");
    {
        TfrmAsignarVehiculos w(sesion);
        widgets::GridView* g = w.Viajes();
        ASSERT_EQ(g->shownRowCount(), 2);
        // Hidden columns hold their values.
        for (const char* c : {"CLIENTE", "BOOKING", "RUTA", "NIFCLIENTE", "TRANSPORTISTA"})
            EXPECT_TRUE(g->isColumnHidden(g->columnOf(QString::fromLatin1(c)))) << c;
        EXPECT_FALSE(g->isColumnHidden(g->columnOf(QStringLiteral("POBCARGA"))));
        EXPECT_EQ(g->cellValue(0, QStringLiteral("CLIENTE")).toString(), QStringLiteral("Cerámicas Levante"));
        EXPECT_EQ(g->cellValue(0, QStringLiteral("NIFCLIENTE")).toString(), QStringLiteral("B12345678"));
        EXPECT_EQ(g->cellValue(0, QStringLiteral("RUTA")).toString(), QStringLiteral("Costa"));
        EXPECT_EQ(g->cellValue(0, QStringLiteral("TRANSPORTISTA")).toString(), QStringLiteral("Ajeno"));
        QStringList transportistas = g->cellValue(1, QStringLiteral("TRANSPORTISTA")).toString().split(QStringLiteral(", "));
        transportistas.sort();
        EXPECT_EQ(transportistas, (QStringList{QStringLiteral("Colaborador"), QStringLiteral("Flota propia")}));
        QStringList conductores = g->cellValue(1, QStringLiteral("CONDUCTOR")).toString().split(QStringLiteral(", "));
        conductores.sort();
        EXPECT_EQ(conductores, (QStringList{QStringLiteral("Ana Gil"), QStringLiteral("Luis Mas")}));
        // The user shows a hidden column, hides a shown one, and closes the window.
        g->setColumnHidden(g->columnOf(QStringLiteral("CLIENTE")), false);
        g->setColumnHidden(g->columnOf(QStringLiteral("MOVIMIENTOTIPO")), true);
        w.Vehiculos()->setColumnHidden(w.Vehiculos()->columnOf(QStringLiteral("TRANSPORTISTA")), false);
        w.show();
        w.close();
    }
    {
        // The next opening restores the user's layout; the default one is still at hand.
        TfrmAsignarVehiculos w(sesion);
        widgets::GridView* g = w.Viajes();
        EXPECT_FALSE(g->isColumnHidden(g->columnOf(QStringLiteral("CLIENTE"))));
        EXPECT_TRUE(g->isColumnHidden(g->columnOf(QStringLiteral("MOVIMIENTOTIPO"))));
        EXPECT_FALSE(w.Vehiculos()->isColumnHidden(w.Vehiculos()->columnOf(QStringLiteral("TRANSPORTISTA"))));
        g->restoreDefaultLayout();
        EXPECT_TRUE(g->isColumnHidden(g->columnOf(QStringLiteral("CLIENTE"))));
        EXPECT_FALSE(g->isColumnHidden(g->columnOf(QStringLiteral("MOVIMIENTOTIPO"))));
    }
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(PlanificadorVehiculos, ElViajeAceptadoQuedaComoUnicaFilaSeleccionada)
{
    for (int c = 7; c <= 9; ++c) exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, %1)").arg(c));
    TfrmAsignarVehiculos w(sesion);
    widgets::GridView* g = w.Viajes();
    ASSERT_EQ(g->shownRowCount(), 4);
    g->selectRow(0);
    // The trip window saved 2026/8 and a new pending trip appeared meanwhile.
    exec("UPDATE VIAJES SET VEHICULOMATRICULA = NULL WHERE EMPRESA = 1 AND CODIGO = 2");
    exec("UPDATE VIAJES SET POBCARGA = 'Alzira' WHERE EMPRESA = 1 AND CODIGO = 8");
    w.ViajeAceptado(2026, 8);
    ASSERT_EQ(g->shownRowCount(), 5);
    const QModelIndex foco = g->currentIndex();
    ASSERT_TRUE(foco.isValid());
    EXPECT_EQ(g->cellValue(foco.row(), QStringLiteral("CODIGO")).toInt(), 8);
    EXPECT_EQ(g->cellValue(foco.row(), QStringLiteral("POBCARGA")).toString(), QStringLiteral("Alzira"));
    EXPECT_EQ(g->selectedRecordRows().size(), 1);
}

// The window's place and size and the free tractors panel's width come back on the next opening
// (from the user hive); the panel never comes back narrower than its minimum.
TEST_F(PlanificadorVehiculos, PosicionYAnchoDeVehiculosSeRecuerdan)
{
    QTemporaryDir hogar;
    ASSERT_TRUE(hogar.isValid());
    qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
    const QRect lugar(30, 40, 760, 420);
    {
        TfrmAsignarVehiculos w(sesion);
        w.setGeometry(lugar);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const int total = w.Divisor()->width() - w.Divisor()->handleWidth();
        w.Divisor()->setSizes({total - 410, 410});
        ASSERT_EQ(w.Divisor()->sizes().value(1), 410);
        w.close();
    }
    {
        TfrmAsignarVehiculos w(sesion);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.geometry(), lugar);
        EXPECT_EQ(w.Divisor()->sizes().value(1), 410);
    }
    platform::Registry(platform::Registry::Root::CurrentUser)
        .writeInteger(KeyInicial + QStringLiteral("\\frmAsignarVehiculos"), QStringLiteral("AnchoVehiculos"), 120);
    {
        TfrmAsignarVehiculos w(sesion);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.Divisor()->sizes().value(1), TfrmAsignarVehiculos::AnchoMinimoVehiculos);
    }
    qunsetenv("XDG_CONFIG_HOME");
}

// "Modificar" takes the shared trips module and holds it until the planner goes, also after the
// trip window has closed; an open trip window is only brought to the front.
TEST_F(PlanificadorVehiculos, ModificarTomaElModuloDeViajesHastaQueSeCierra)
{
    QTemporaryDir hogar;
    ASSERT_TRUE(hogar.isValid());
    qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
    TDMPrincipal principal;
    ASSERT_TRUE(principal.Conecta(ConfiguracionPrueba(database.params()))) << dialogs.texts().join(u'|').toStdString();
    principal.AbreEmpresa(1);
    const QString nombre = QStringLiteral("DMViajes");
    {
        TfrmAsignarVehiculos w(sesion);
        ASSERT_EQ(w.Viajes()->shownRowCount(), 1);
        EXPECT_EQ(BuscaDM(nombre), nullptr);
        w.Viajes()->selectRow(0);
        w.Modificar();
        QObject* modulo = BuscaDM(nombre);
        ASSERT_NE(modulo, nullptr);
        EXPECT_EQ(UsosDM(modulo), 1);
        QWidget* viaje = widgets::openWindow(QStringLiteral("frmViajes"));
        ASSERT_NE(viaje, nullptr) << dialogs.texts().join(u'|').toStdString();
        w.Modificar();
        EXPECT_EQ(UsosDM(modulo), 1);
        EXPECT_EQ(widgets::openWindow(QStringLiteral("frmViajes")), viaje);
        delete viaje;
        EXPECT_EQ(BuscaDM(nombre), modulo);
        // A second trip opened later adds no use.
        w.Modificar();
        EXPECT_EQ(UsosDM(modulo), 1);
        delete widgets::openWindow(QStringLiteral("frmViajes"));
    }
    EXPECT_EQ(BuscaDM(nombre), nullptr);
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
