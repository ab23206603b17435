// The built libledgrid.so, loaded as a host loads it and called through C function pointers.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "accounting/HechoContable.h"
#include "ledgrid/Ledgrid.h"
#include "ledgrid/tests/Contabilizacion.h"

namespace {

class Biblioteca {
public:
    Biblioteca() : h_(dlopen(LEDGRID_SO, RTLD_NOW | RTLD_LOCAL)) {}
    ~Biblioteca()
    {
        if (h_) dlclose(h_);
    }
    bool cargada() const { return h_ != nullptr; }
    template <class F> F funcion(const char* nombre) const { return reinterpret_cast<F>(dlsym(h_, nombre)); }

private:
    void* h_;
};

VelTexto255 Texto(const char* s)
{
    VelTexto255 t{};
    EscribeTexto255(t, QString::fromUtf8(s));
    return t;
}

} // namespace

TEST(Exports, OnlyTheCFunctionsAreExported)
{
    Biblioteca lib;
    ASSERT_TRUE(lib.cargada()) << dlerror();
    EXPECT_NE(lib.funcion<void*>("LedgridVersion"), nullptr);
    // Internal symbols stay hidden.
    EXPECT_EQ(lib.funcion<void*>("_Z17RedondeaDecimalesi8Currency"), nullptr);
    using Version = int32_t (*)();
    EXPECT_EQ(lib.funcion<Version>("LedgridVersion")(), 1);
}

TEST(Exports, RoundingAndPropertiesThroughTheBoundary)
{
    Biblioteca lib;
    ASSERT_TRUE(lib.cargada()) << dlerror();
    auto redondea = lib.funcion<decltype(&LedgridRedondeaDecimales)>("LedgridRedondeaDecimales");
    char mensaje[256];
    int64_t r = 0;
    ASSERT_EQ(redondea(2, 10050, &r, mensaje, sizeof mensaje), LEDGRID_OK);
    EXPECT_EQ(r, 10100);
    ASSERT_EQ(redondea(2, -10050, &r, mensaje, sizeof mensaje), LEDGRID_OK);
    EXPECT_EQ(r, -10100);
    EXPECT_EQ(redondea(2, 1, nullptr, mensaje, sizeof mensaje), LEDGRID_ERROR);
    EXPECT_STRNE(mensaje, "");

    auto prop = lib.funcion<decltype(&LedgridPropValorAsString)>("LedgridPropValorAsString");
    TFacturaCliente f;
    InicializaHecho(f, hcFacturaCliente);
    f.Numero = 15;
    char texto[64];
    ASSERT_EQ(prop(&f.Hecho, "Numero", texto, sizeof texto, mensaje, sizeof mensaje), LEDGRID_OK);
    EXPECT_STREQ(texto, "15");
    // A failure inside comes back as a status and a message, never as an exception; a small
    // buffer gets the message cut on a character boundary.
    char corto[8];
    EXPECT_EQ(prop(&f.Hecho, "NoExiste", texto, sizeof texto, corto, sizeof corto), LEDGRID_ERROR);
    EXPECT_EQ(std::strlen(corto), 7u);
    EXPECT_EQ(prop(nullptr, "Numero", texto, sizeof texto, mensaje, sizeof mensaje), LEDGRID_ERROR);
}

TEST(Exports, CompanyQueriesOnARealDatabase)
{
    EntornoContable e;
    Biblioteca lib;
    ASSERT_TRUE(lib.cargada()) << dlerror();
    char mensaje[512];
    auto carpeta = lib.funcion<decltype(&LedgridCarpetaConfiguracion)>("LedgridCarpetaConfiguracion");
    ASSERT_EQ(carpeta(e.carpeta().toUtf8().constData(), mensaje, sizeof mensaje), LEDGRID_OK);

    auto existe = lib.funcion<decltype(&LedgridExisteEmpresa)>("LedgridExisteEmpresa");
    const VelTexto255 emp1 = Texto("EMP1"), nadie = Texto("NADIE");
    uint8_t si = 9;
    ASSERT_EQ(existe(&emp1, &si, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    EXPECT_EQ(si, 1);
    ASSERT_EQ(existe(&nadie, &si, mensaje, sizeof mensaje), LEDGRID_OK);
    EXPECT_EQ(si, 0);

    auto nivel = lib.funcion<decltype(&LedgridNivelDesglose)>("LedgridNivelDesglose");
    int32_t n = 0;
    ASSERT_EQ(nivel(&emp1, 2024, &n, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    EXPECT_EQ(n, 9);
    EXPECT_EQ(nivel(&emp1, 2030, &n, mensaje, sizeof mensaje), LEDGRID_ERROR);
    EXPECT_STREQ(mensaje, "Error cambiando empresa: Ejercicio 2030 de la empresa EMP1 no localizado.");

    auto procede = lib.funcion<decltype(&LedgridProcedeDe)>("LedgridProcedeDe");
    TFacturaCliente f;
    InicializaHecho(f, hcFacturaCliente);
    EscribeTexto255(f.Serie, QStringLiteral("A"));
    f.Ano = 2024;
    f.Numero = 15;
    char clave[64];
    ASSERT_EQ(procede(&emp1, 2024, "FC", &f.Hecho, clave, sizeof clave, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    EXPECT_STREQ(clave, "FC;A;2024;15");
    EXPECT_EQ(procede(&emp1, 2024, "FP", &f.Hecho, clave, sizeof clave, mensaje, sizeof mensaje), LEDGRID_ERROR);
    EXPECT_EQ(QString::fromUtf8(mensaje),
              QStringLiteral("No se encuentra el valor para Clave en la sección SQLModificaAsiento FP de ") +
                  QDir(e.carpeta()).filePath(QStringLiteral("EMP1.ini")) + QStringLiteral("."));

    // The database unreachable: false with the reason, no failure.
    e.escribe(QStringLiteral("Abacor.ini"), QStringLiteral("[Ficheros]\nServidor=\nFichero=/no/existe.fdb\n"));
    ASSERT_EQ(existe(&emp1, &si, mensaje, sizeof mensaje), LEDGRID_OK);
    EXPECT_EQ(si, 0);
    EXPECT_STRNE(mensaje, "");
    carpeta(nullptr, mensaje, sizeof mensaje);
}

TEST(Exports, PacketsAndPostingsThroughTheBoundary)
{
    using namespace contabilizacion;
    EntornoContable e;
    Plan(e);
    Biblioteca lib;
    ASSERT_TRUE(lib.cargada()) << dlerror();
    char mensaje[512];
    auto carpeta = lib.funcion<decltype(&LedgridCarpetaConfiguracion)>("LedgridCarpetaConfiguracion");
    ASSERT_EQ(carpeta(e.carpeta().toUtf8().constData(), mensaje, sizeof mensaje), LEDGRID_OK);
    const VelTexto255 emp1 = Texto("EMP1");

    // An invoice: the code comes back and the customer's name is written into the fact.
    auto factura = lib.funcion<decltype(&LedgridFacturaCliente)>("LedgridFacturaCliente");
    TFacturaCliente f;
    InicializaHecho(f, hcFacturaCliente);
    EscribeTexto255(f.Serie, QStringLiteral("A"));
    f.Ano = 2024;
    f.Numero = 15;
    f.Fecha = Dia(2024, 3, 1);
    f.Cliente = 1;
    f.BaseImp1 = Raw("100");
    f.IVA1 = Raw("21");
    int32_t codigo = 0;
    ASSERT_EQ(factura(&emp1, 2024, 0, &f, &codigo, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    EXPECT_EQ(codigo, 2);
    EXPECT_EQ(LeeTexto255(f.ClienteNombre), QStringLiteral("Cliente Uno"));
    // A fact of another kind is refused before anything is read from it.
    f.Hecho.Tipo = hcFacturaProveedor;
    EXPECT_EQ(factura(&emp1, 2024, 0, &f, &codigo, mensaje, sizeof mensaje), LEDGRID_ERROR);
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 1);

    auto numero = lib.funcion<decltype(&LedgridNumeroAsiento)>("LedgridNumeroAsiento");
    int32_t n = 0;
    ASSERT_EQ(numero(&emp1, 2024, 2, &n, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    EXPECT_EQ(n, 1);

    // Packets: the length asked first, then copied with their zero; a small buffer is refused
    // and left untouched.
    auto largo = lib.funcion<decltype(&LedgridXMLNumeroAsientoLong)>("LedgridXMLNumeroAsientoLong");
    auto asientos = lib.funcion<decltype(&LedgridXMLNumeroAsiento)>("LedgridXMLNumeroAsiento");
    int32_t longitud = 0;
    ASSERT_EQ(largo(&emp1, 2024, &longitud, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    std::vector<uint16_t> buffer(static_cast<size_t>(longitud) + 16, 0xFFFF);
    ASSERT_EQ(asientos(&emp1, 2024, buffer.data(), longitud + 16, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    const QString paquete = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()));
    // The packet carries the moment it was written: only that can make the lengths differ.
    EXPECT_NEAR(paquete.size(), longitud, 8);
    EXPECT_TRUE(paquete.contains(QStringLiteral("<field name=\"CODIGO\" value=\"2\"/>"))) << paquete.toStdString();
    auto subcuentas = lib.funcion<decltype(&LedgridXMLSubcuentas)>("LedgridXMLSubcuentas");
    std::vector<uint16_t> corto(64, 0xFFFF);
    EXPECT_EQ(subcuentas(&emp1, 2024, corto.data(), 64, mensaje, sizeof mensaje), LEDGRID_ERROR);
    EXPECT_STREQ(mensaje, "No hay suficiente memoria para el XML de subcuentas.");
    EXPECT_TRUE(std::all_of(corto.begin(), corto.end(), [](uint16_t c) { return c == 0xFFFF; }));
    auto tipos = lib.funcion<decltype(&LedgridXMLTipoOperacion)>("LedgridXMLTipoOperacion");
    const VelTexto255 campo = Texto("NOMBRE");
    EXPECT_EQ(tipos(&emp1, 2024, buffer.data(), longitud + 16, &campo, mensaje, sizeof mensaje), LEDGRID_ERROR);

    auto defecto = lib.funcion<decltype(&LedgridTipoOperacionDefecto)>("LedgridTipoOperacionDefecto");
    const VelTexto255 sufijo = Texto("IVAR");
    VelTexto255 tipo{};
    ASSERT_EQ(defecto(&emp1, 2024, &sufijo, &tipo, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    EXPECT_EQ(LeeTexto255(tipo), QStringLiteral("GEN"));

    // A portfolio movement whose second entry fails: the error comes back and the first pair
    // already names the first entry, so the caller can record it and never post it twice.
    auto tesoreria = lib.funcion<decltype(&LedgridTesoreria)>("LedgridTesoreria");
    TTesoreria t;
    InicializaHecho(t, hcTesoreria);
    t.Codigo = 41;
    EscribeTexto255(t.CajaBanco, QStringLiteral("2"));
    t.Fecha = Dia(2024, 6, 3);
    t.Importe = Raw("100");
    t.Cartera = 1;
    EscribeTexto255(t.CarteraCobroCuenta, QStringLiteral("4310"));
    t.Ingreso = Dia(2025, 1, 10);
    TDetalleTesoreria d{};
    d.Cliente = 1;
    d.FacAno = 2024;
    d.FacNumero = 1;
    d.Importe = Raw("100");
    int32_t ej1 = 0, as1 = 0, ej2 = 0, as2 = 0;
    EXPECT_EQ(tesoreria(&emp1, &ej1, &as1, &ej2, &as2, &t, &d, 1, mensaje, sizeof mensaje), LEDGRID_ERROR);
    EXPECT_STREQ(mensaje, "Error cambiando empresa: Ejercicio 2025 de la empresa EMP1 no localizado.");
    EXPECT_EQ(ej1, 2024);
    EXPECT_EQ(as1, 3);
    EXPECT_EQ(as2, 0);
    EXPECT_EQ(LeeTexto255(t.CobroPago), QStringLiteral("Cobro"));
    carpeta(nullptr, mensaje, sizeof mensaje);
}
