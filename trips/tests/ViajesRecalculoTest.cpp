// Recomputing and storing the totals of saved trips: stale totals are fixed, only the
// company's trips of the date range are touched, a failing or cancelled batch writes nothing.
#include "db/Error.h"
#include "db/Transaction.h"
#include "trips/tests/PruebaViajes.h"

namespace {

class RecalculoViajes : public PruebaViajes {
protected:
    // A saved trip with one line of that amount at 21 % VAT and stale (zero) totals.
    void viaje(int empresa, int codigo, const QDate& carga, int importeLinea)
    {
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHAESTIMADACARGA, BASEIMPONIBLE, TOTAL) VALUES (:E, 2026, :C, :F, 0, 0)",
             {{"E", empresa}, {"C", codigo}, {"F", QDateTime(carga, QTime(8, 30))}});
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, KILOMETROS, PRECIOUNITARIO, IMPORTE, "
             "TIPOIVA, TIPOIMPUESTO, TOTALIMPORTE) VALUES (:E, 2026, :C, 1, 1, 1, 0, :I, 21, 1, 0)",
             {{"E", empresa}, {"C", codigo}, {"I", importeLinea}});
    }
    Currency total(int empresa, int codigo)
    {
        return scalar(QStringLiteral("SELECT TOTAL FROM VIAJES WHERE EMPRESA = %1 AND ANO = 2026 AND CODIGO = %2").arg(empresa).arg(codigo))
            .value<Currency>();
    }
    Currency totalLinea(int codigo)
    {
        return scalar(QStringLiteral("SELECT TOTALIMPORTE FROM VIAJESLINEAS WHERE EMPRESA = 1 AND CODVIAJE = %1").arg(codigo))
            .value<Currency>();
    }
    const QDate desde{2026, 3, 1}, hasta{2026, 3, 31};
};

TEST_F(RecalculoViajes, CorrigeLosTotalesDelPeriodoYNadaMas)
{
    // Reminders and checks of the edit window do not stop a batch run.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeAvisarSinTransportista = true;
        e.EmpresaViajeClienteObligatorio = true;
    });
    viaje(1, 1, QDate(2026, 3, 1), 100);
    viaje(1, 2, QDate(2026, 3, 31), 200);
    viaje(1, 3, QDate(2026, 4, 1), 300);   // out of the range
    viaje(2, 1, QDate(2026, 3, 10), 400);  // another company
    TDMViajes dm(sesion);
    bool cancelado = true;
    EXPECT_EQ(dm.RecalcularTotalTodosViajes(desde, hasta, &cancelado), 2);
    EXPECT_FALSE(cancelado);
    EXPECT_EQ(total(1, 1), dinero("121"));
    EXPECT_EQ(total(1, 2), dinero("242"));
    EXPECT_EQ(totalLinea(1), dinero("100"));
    EXPECT_EQ(scalar("SELECT BASEIMPONIBLE FROM VIAJES WHERE EMPRESA = 1 AND CODIGO = 2").value<Currency>(), dinero("200"));
    EXPECT_EQ(total(1, 3), Currency());
    EXPECT_EQ(total(2, 1), Currency());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << qPrintable(dialogs.texts().join('|'));
    EXPECT_EQ(dialogs.progressSteps, (QList<int>{1, 2}));
    EXPECT_EQ(dialogs.progressMaximum, 2);
    EXPECT_EQ(dialogs.progressEnds, 1);
    EXPECT_FALSE(dm.RecalculandoTodos);

    // Without dates every trip of the company.
    EXPECT_EQ(dm.RecalcularTotalTodosViajes(QDate(), QDate()), 3);
    EXPECT_EQ(total(1, 3), dinero("363"));
    EXPECT_EQ(total(2, 1), Currency());
}

TEST_F(RecalculoViajes, UnFalloDeshaceElLoteEntero)
{
    viaje(1, 1, QDate(2026, 3, 1), 100);
    viaje(1, 2, QDate(2026, 3, 2), 1000);  // its total breaks the rule below
    viaje(1, 3, QDate(2026, 3, 3), 300);
    exec("ALTER TABLE VIAJES ADD CONSTRAINT CK_VIAJES_PRUEBA CHECK (TOTAL IS NULL OR TOTAL < 1000)");
    struct Caso {
        int porLote;
        const char* primero;  // what trip 1 holds afterwards
    };
    for (const Caso& c : {Caso{2, "0"}, Caso{1, "121"}}) {
        exec("UPDATE VIAJES SET TOTAL = 0");
        exec("UPDATE VIAJESLINEAS SET TOTALIMPORTE = 0");
        TDMViajes dm(sesion);
        EXPECT_THROW(dm.RecalcularTotalTodosViajes(desde, hasta, nullptr, c.porLote), db::Error) << c.porLote;
        EXPECT_EQ(total(1, 1), dinero(c.primero)) << c.porLote;
        EXPECT_EQ(totalLinea(1), c.porLote == 1 ? dinero("100") : Currency()) << c.porLote;
        // Nothing of the failing trip nor of what follows it.
        EXPECT_EQ(total(1, 2), Currency()) << c.porLote;
        EXPECT_EQ(totalLinea(2), Currency()) << c.porLote;
        EXPECT_EQ(total(1, 3), Currency()) << c.porLote;
        EXPECT_FALSE(dm.TransacViajes().isActive());
        EXPECT_FALSE(dm.RecalculandoTodos);
    }
    EXPECT_EQ(dialogs.progressEnds, 2);
}

TEST_F(RecalculoViajes, CancelarDejaLosLotesTerminados)
{
    viaje(1, 1, QDate(2026, 3, 1), 100);
    viaje(1, 2, QDate(2026, 3, 2), 200);
    viaje(1, 3, QDate(2026, 3, 3), 300);
    struct Caso {
        int porLote;
        int guardados;
        const char* primero;
    };
    for (const Caso& c : {Caso{2, 0, "0"}, Caso{1, 1, "121"}}) {
        exec("UPDATE VIAJES SET TOTAL = 0");
        dialogs.cancelAtStep = 2;
        TDMViajes dm(sesion);
        bool cancelado = false;
        EXPECT_EQ(dm.RecalcularTotalTodosViajes(desde, hasta, &cancelado, c.porLote), c.guardados) << c.porLote;
        EXPECT_TRUE(cancelado);
        EXPECT_EQ(total(1, 1), dinero(c.primero)) << c.porLote;
        EXPECT_EQ(total(1, 2), Currency()) << c.porLote;
        EXPECT_EQ(total(1, 3), Currency()) << c.porLote;
        EXPECT_FALSE(dm.TransacViajes().isActive());
    }
}

} // namespace
