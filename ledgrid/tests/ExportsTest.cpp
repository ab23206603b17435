// The built libledgrid.so, loaded as a host loads it and called through C function pointers.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "accounting/HechoContable.h"
#include "ledgrid/Ledgrid.h"
#include "ledgrid/tests/EntornoContable.h"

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
