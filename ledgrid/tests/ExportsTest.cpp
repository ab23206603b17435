// The built libledgrid.so, loaded as a host loads it and called through C function pointers.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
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

// The names a host looks up, and only they: the nineteen exports and the four the program
// needs besides.
const QStringList& Exportadas()
{
    static const QStringList nombres = {
        QStringLiteral("ExisteEmpresa"), QStringLiteral("ExisteEjercicio"), QStringLiteral("NumeroAsiento"),
        QStringLiteral("XMLNumeroAsiento"), QStringLiteral("XMLNumeroAsientoLong"), QStringLiteral("XMLTipoOperacion"),
        QStringLiteral("XMLSubcuentas"), QStringLiteral("TipoOperacionDefecto"), QStringLiteral("NivelDesglose"),
        QStringLiteral("FacturaCliente"), QStringLiteral("AbonoCliente"), QStringLiteral("FacturaProveedor"),
        QStringLiteral("FacturaAcreedor"), QStringLiteral("CobroFacCli"), QStringLiteral("PagoFacProv"),
        QStringLiteral("PagoFacAcre"), QStringLiteral("GastoBancario"), QStringLiteral("Tesoreria"),
        QStringLiteral("Remesa"),
        QStringLiteral("LedgridInstalaMensajes"), QStringLiteral("LedgridCarpetaConfiguracion"),
        QStringLiteral("LedgridAsientoProcedeDe"), QStringLiteral("LedgridAnulaAsiento")};
    return nombres;
}

TEST(Exports, EachExportUnderItsOwnNameAndNothingElse)
{
    Biblioteca lib;
    ASSERT_TRUE(lib.cargada()) << dlerror();
    for (const QString& n : Exportadas()) EXPECT_NE(lib.funcion<void*>(n.toLatin1().constData()), nullptr) << n.toStdString();
    // No prefixed copies, no helpers, no internal C++ symbols.
    for (const char* n : {"LedgridFacturaCliente", "LedgridXMLSubcuentas", "LedgridVersion", "LedgridRedondeaDecimales",
                          "LedgridPropValorAsString", "LedgridProcedeDe", "_Z17RedondeaDecimalesi8Currency"})
        EXPECT_EQ(lib.funcion<void*>(n), nullptr) << n;

    // The dynamic symbol table as nm lists it: the symbols defined there are exactly these.
    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    if (nm.isEmpty()) GTEST_SKIP() << "nm (binutils) is not installed: the symbol table is not listed";
    QProcess p;
    p.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(LEDGRID_SO)});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList funciones;
    for (const QString& linea : QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList c = linea.split(u' ', Qt::SkipEmptyParts);
        // Every defined symbol, weak copies of other libraries' inline code included.
        if (c.size() == 3) funciones << c[2];
    }
    QStringList esperadas = Exportadas();
    esperadas.sort();
    funciones.sort();
    EXPECT_EQ(funciones, esperadas);
}

// A failure inside comes back as a status and a message, never as an exception; a small buffer
// gets the message cut on a character boundary.
TEST(Exports, FailuresComeBackAsAStatusAndAMessage)
{
    Biblioteca lib;
    ASSERT_TRUE(lib.cargada()) << dlerror();
    auto numero = lib.funcion<decltype(&ledgrid_abi::NumeroAsiento)>("NumeroAsiento");
    char mensaje[256];
    int32_t n = 0;
    EXPECT_EQ(numero(nullptr, 2024, 2, &n, mensaje, sizeof mensaje), LEDGRID_ERROR);
    EXPECT_STREQ(mensaje, "No se ha indicado la empresa.");
    const VelTexto255 emp1 = Texto("EMP1");
    auto factura = lib.funcion<decltype(&ledgrid_abi::FacturaCliente)>("FacturaCliente");
    TFacturaCliente f;
    InicializaHecho(f, hcFacturaCliente);
    EXPECT_EQ(factura(&emp1, 2024, 0, &f, nullptr, mensaje, sizeof mensaje), LEDGRID_ERROR);
    EXPECT_EQ(QString::fromUtf8(mensaje), QStringLiteral("No se ha indicado dónde dejar el resultado."));
    // "No se ha indicado d" + the two bytes of "ó" do not fit in 20: cut before the "ó".
    char corto[21];
    EXPECT_EQ(factura(&emp1, 2024, 0, &f, nullptr, corto, sizeof corto), LEDGRID_ERROR);
    EXPECT_STREQ(corto, "No se ha indicado d");
}

TEST(Exports, CompanyQueriesOnARealDatabase)
{
    EntornoContable e;
    Biblioteca lib;
    ASSERT_TRUE(lib.cargada()) << dlerror();
    char mensaje[512];
    auto carpeta = lib.funcion<decltype(&ledgrid_abi::LedgridCarpetaConfiguracion)>("LedgridCarpetaConfiguracion");
    ASSERT_EQ(carpeta(e.carpeta().toUtf8().constData(), mensaje, sizeof mensaje), LEDGRID_OK);

    auto existe = lib.funcion<decltype(&ledgrid_abi::ExisteEmpresa)>("ExisteEmpresa");
    const VelTexto255 emp1 = Texto("EMP1"), nadie = Texto("NADIE");
    uint8_t si = 9;
    ASSERT_EQ(existe(&emp1, &si, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    EXPECT_EQ(si, 1);
    ASSERT_EQ(existe(&nadie, &si, mensaje, sizeof mensaje), LEDGRID_OK);
    EXPECT_EQ(si, 0);

    auto nivel = lib.funcion<decltype(&ledgrid_abi::NivelDesglose)>("NivelDesglose");
    int32_t n = 0;
    ASSERT_EQ(nivel(&emp1, 2024, &n, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    EXPECT_EQ(n, 9);
    EXPECT_EQ(nivel(&emp1, 2030, &n, mensaje, sizeof mensaje), LEDGRID_ERROR);
    EXPECT_STREQ(mensaje, "Error cambiando empresa: Ejercicio 2030 de la empresa EMP1 no localizado.");

    // The entry of a document: none yet; a kind without a key list in the link file is refused.
    auto procede = lib.funcion<decltype(&ledgrid_abi::LedgridAsientoProcedeDe)>("LedgridAsientoProcedeDe");
    TFacturaCliente f;
    InicializaHecho(f, hcFacturaCliente);
    EscribeTexto255(f.Serie, QStringLiteral("A"));
    f.Ano = 2024;
    f.Numero = 15;
    int32_t codigo = -1;
    ASSERT_EQ(procede(&emp1, 2024, "FC", &f.Hecho, &codigo, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    EXPECT_EQ(codigo, 0);
    EXPECT_EQ(procede(&emp1, 2024, "FP", &f.Hecho, &codigo, mensaje, sizeof mensaje), LEDGRID_ERROR);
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
    auto carpeta = lib.funcion<decltype(&ledgrid_abi::LedgridCarpetaConfiguracion)>("LedgridCarpetaConfiguracion");
    ASSERT_EQ(carpeta(e.carpeta().toUtf8().constData(), mensaje, sizeof mensaje), LEDGRID_OK);
    const VelTexto255 emp1 = Texto("EMP1");

    // An invoice: the code comes back and the customer's name is written into the fact.
    auto factura = lib.funcion<decltype(&ledgrid_abi::FacturaCliente)>("FacturaCliente");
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

    auto numero = lib.funcion<decltype(&ledgrid_abi::NumeroAsiento)>("NumeroAsiento");
    int32_t n = 0;
    ASSERT_EQ(numero(&emp1, 2024, 2, &n, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    EXPECT_EQ(n, 1);

    // Packets: the length asked first, then copied with their zero; a small buffer is refused
    // and left untouched.
    auto largo = lib.funcion<decltype(&ledgrid_abi::XMLNumeroAsientoLong)>("XMLNumeroAsientoLong");
    auto asientos = lib.funcion<decltype(&ledgrid_abi::XMLNumeroAsiento)>("XMLNumeroAsiento");
    int32_t longitud = 0;
    ASSERT_EQ(largo(&emp1, 2024, &longitud, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    std::vector<uint16_t> buffer(static_cast<size_t>(longitud) + 16, 0xFFFF);
    ASSERT_EQ(asientos(&emp1, 2024, buffer.data(), longitud + 16, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    const QString paquete = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()));
    // The packet carries the moment it was written: only that can make the lengths differ.
    EXPECT_NEAR(paquete.size(), longitud, 8);
    EXPECT_TRUE(paquete.contains(QStringLiteral("<field name=\"CODIGO\" value=\"2\"/>"))) << paquete.toStdString();
    auto subcuentas = lib.funcion<decltype(&ledgrid_abi::XMLSubcuentas)>("XMLSubcuentas");
    std::vector<uint16_t> corto(64, 0xFFFF);
    EXPECT_EQ(subcuentas(&emp1, 2024, corto.data(), 64, mensaje, sizeof mensaje), LEDGRID_ERROR);
    EXPECT_STREQ(mensaje, "No hay suficiente memoria para el XML de subcuentas.");
    EXPECT_TRUE(std::all_of(corto.begin(), corto.end(), [](uint16_t c) { return c == 0xFFFF; }));
    auto tipos = lib.funcion<decltype(&ledgrid_abi::XMLTipoOperacion)>("XMLTipoOperacion");
    const VelTexto255 campo = Texto("NOMBRE");
    EXPECT_EQ(tipos(&emp1, 2024, buffer.data(), longitud + 16, &campo, mensaje, sizeof mensaje), LEDGRID_ERROR);

    auto defecto = lib.funcion<decltype(&ledgrid_abi::TipoOperacionDefecto)>("TipoOperacionDefecto");
    const VelTexto255 sufijo = Texto("IVAR");
    VelTexto255 tipo{};
    ASSERT_EQ(defecto(&emp1, 2024, &sufijo, &tipo, mensaje, sizeof mensaje), LEDGRID_OK) << mensaje;
    EXPECT_EQ(LeeTexto255(tipo), QStringLiteral("GEN"));

    // A portfolio movement whose second entry fails: the error comes back and the first pair
    // already names the first entry, so the caller can record it and never post it twice.
    auto tesoreria = lib.funcion<decltype(&ledgrid_abi::Tesoreria)>("Tesoreria");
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
