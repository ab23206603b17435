// The binding through the built libledgrid.so and a real accounting database; a library that
// cannot be loaded and one without the export asked for.
#include <gtest/gtest.h>

#include "accounting/EnlaceContable.h"
#include "accounting/HechoContable.h"
#include "base/Excepciones.h"
#include "db/RecordSet.h"
#include "ledgrid/tests/Contabilizacion.h"

using namespace contabilizacion;

namespace {

class Enlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plan(contabilidad);
        qputenv("VELMORA_ETC", contabilidad.carpeta().toLocal8Bit());
        TLedgrid::EstableceRuta(QStringLiteral(LEDGRID_SO));
        enlace.Empresa = QStringLiteral("EMP1");
        enlace.Ejercicio = 2024;
    }
    void TearDown() override
    {
        TLedgrid::EstableceRuta(QString());
        qunsetenv("VELMORA_ETC");
    }
    static TFacturaCliente Factura(int numero)
    {
        TFacturaCliente f;
        InicializaHecho(f, hcFacturaCliente);
        EscribeTexto255(f.Serie, QStringLiteral("A"));
        f.Ano = 2024;
        f.Numero = numero;
        f.Fecha = Dia(2024, 3, 1);
        f.FechaFiscal = f.Fecha;
        f.Cliente = 1;
        f.BaseImp1 = Raw("100");
        f.IVA1 = Raw("21");
        return f;
    }

    EntornoContable contabilidad;
    TLedgrid enlace;
};

} // namespace

TEST_F(Enlace, QueriesAndPostingsThroughTheLibrary)
{
    ASSERT_TRUE(enlace.Instalado());
    EXPECT_TRUE(enlace.ExisteEmpresa());
    EXPECT_TRUE(enlace.ExisteEjercicio());
    EXPECT_EQ(enlace.NivelDesglose(), 9);
    EXPECT_EQ(enlace.TipoOperacionDefectoIVAR(), QStringLiteral("GEN"));

    db::RecordSet subcuentas;
    enlace.DataSetSubcuentas(subcuentas);
    ASSERT_TRUE(subcuentas.locate({{QStringLiteral("CODIGO"), QStringLiteral("430000001")}}));
    EXPECT_EQ(subcuentas.asString(QStringLiteral("DESCRIPCION")), QStringLiteral("Cliente Uno"));

    // An invoice posted: its code comes back in Asiento, and the entry is number 1 of the year.
    TFacturaCliente f = Factura(15);
    ASSERT_TRUE(enlace.Contabiliza(&f.Hecho));
    const int codigo = enlace.Asiento;
    EXPECT_GT(codigo, 0);
    EXPECT_EQ(enlace.NumeroAsiento(codigo), 1);
    EXPECT_EQ(LeeTexto255(f.ClienteNombre), QStringLiteral("Cliente Uno"));
    db::RecordSet asientos;
    enlace.DataSetNumeroAsiento(asientos);
    EXPECT_EQ(asientos.rowCount(), 1);

    // Posting again with Asiento set rewrites that entry rather than adding one.
    f.BaseImp1 = Raw("200");
    ASSERT_TRUE(enlace.Contabiliza(&f.Hecho));
    EXPECT_EQ(enlace.Asiento, codigo);
    EXPECT_EQ(Cuenta(contabilidad, "ASIENTOS"), 1);

    // A kind Contabiliza does not post leaves Asiento as it was; a creditor invoice needs its lines.
    TTesoreria t;
    InicializaHecho(t, hcTesoreria);
    EXPECT_FALSE(enlace.Contabiliza(&t.Hecho));
    EXPECT_EQ(enlace.Asiento, codigo);
    TFacturaAcreedor a;
    InicializaHecho(a, hcFacturaAcreedor);
    EXPECT_EQ(Error([&] { enlace.Contabiliza(&a.Hecho); }),
              QStringLiteral("Se debe llamar a ContabilizaFacAcre para contabilizar una factura de acreedor."));

    // The library's own failures come back with the prefix; Asiento keeps its value.
    enlace.Ejercicio = 2031;
    TFacturaCliente otra = Factura(16);
    const QString error = Error([&] { enlace.Contabiliza(&otra.Hecho); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Excepción en DLL: "))) << error.toStdString();
    EXPECT_GT(error.size(), 20);
    EXPECT_EQ(enlace.Asiento, codigo);
    EXPECT_EQ(Cuenta(contabilidad, "ASIENTOS"), 1);

    enlace.SetVersion(QStringLiteral("v9"));
    EXPECT_EQ(enlace.Version(), QStringLiteral("v2.0"));
}

TEST_F(Enlace, AMissingLibraryOrExportIsReportedWithTheTextsOfTheBinding)
{
    struct Caso {
        const char* ruta;
        QString esperado;
    };
    const Caso casos[] = {
        // The load error names the file (and the loader's reason after it).
        {"/nonexistent/libledgrid.so", QStringLiteral("Error cargando DLL de enlace contable.\r\n/nonexistent/libledgrid.so: ")},
        {LEDGRID_INCOMPLETO_SO, QStringLiteral("Excepción en DLL: No se encuentra la función %1 en la DLL.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ruta);
        TLedgrid::EstableceRuta(QString::fromUtf8(c.ruta));
        TLedgrid l;
        l.Empresa = QStringLiteral("EMP1");
        l.Ejercicio = 2024;
        EXPECT_EQ(l.Instalado(), c.esperado.contains(u'%'));
        auto esperado = [&](const char* funcion) { return c.esperado.contains(u'%') ? c.esperado.arg(QLatin1String(funcion)) : c.esperado; };
        // The export's message whole; the load error up to the loader's own words.
        auto Error = [&](auto&& f) {
            const QString e = contabilizacion::Error(f);
            return c.esperado.contains(u'%') || !e.startsWith(c.esperado) ? e : c.esperado;
        };
        // The caller's record set is left as it was.
        db::RecordSet datos;
        datos.addField({QStringLiteral("X"), db::FieldType::Integer});
        datos.openEmpty();
        datos.append();
        datos.setValue(QStringLiteral("X"), 7);
        datos.post();
        EXPECT_EQ(Error([&] { l.DataSetSubcuentas(datos); }), esperado("XMLSubcuentas"));
        EXPECT_EQ(datos.rowCount(), 1);
        EXPECT_EQ(Error([&] { l.ExisteEmpresa(); }), esperado("ExisteEmpresa"));
        EXPECT_EQ(Error([&] { l.NivelDesglose(); }), esperado("NivelDesglose"));
        TFacturaCliente f = Factura(1);
        EXPECT_EQ(Error([&] { l.Contabiliza(&f.Hecho); }), esperado("FacturaCliente"));
        TRemesa r;
        InicializaHecho(r, hcRemesa);
        EXPECT_EQ(Error([&] { l.ContabilizaRemesa(r, nullptr, 0); }), esperado("Remesa"));
        EXPECT_EQ(l.Asiento, 0);
    }
    EXPECT_EQ(Cuenta(contabilidad, "ASIENTOS"), 0);
}

TEST_F(Enlace, TheEntryOfADocumentIsFoundAndOnlyItIsUndone)
{
    TFacturaCliente f = Factura(15), otra = Factura(16);
    ASSERT_TRUE(enlace.Contabiliza(&f.Hecho));
    const int codigo = enlace.Asiento;
    EXPECT_EQ(enlace.AsientoDelDocumento("FC", &f.Hecho), codigo);
    EXPECT_EQ(enlace.AsientoDelDocumento("FC", &otra.Hecho), 0);
    // Another document's entry is never deleted.
    EXPECT_FALSE(Error([&] { enlace.AnulaAsiento("FC", &otra.Hecho, codigo); }).isEmpty());
    EXPECT_EQ(Cuenta(contabilidad, "ASIENTOS"), 1);
    enlace.AnulaAsiento("FC", &f.Hecho, codigo);
    EXPECT_EQ(Cuenta(contabilidad, "ASIENTOS"), 0);
    EXPECT_EQ(enlace.AsientoDelDocumento("FC", &f.Hecho), 0);
    // Without a key list for the kind every entry would look alike: refused.
    contabilidad.enlace(QStringLiteral("[Config]\nEnlace=0\n[SQLModificaAsiento FC]\nClave=\n"));
    const QString error = Error([&] { enlace.AsientoDelDocumento("FC", &f.Hecho); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Excepción en DLL: El fichero de enlace de la empresa no indica la clave"))) << error.toStdString();
}
