/*
 * Gives the program its calls to the accounting library, which is loaded while running and not
 * linked. A call finds the library through Biblioteca, which loads it once per path and hands over
 * the settings folder, then looks up the export by name and passes fixed-size texts and a message
 * buffer. A status other than LEDGRID_OK becomes EVelmora with the library's message. Queries
 * return XML packets that are loaded into a record set. The path, folder, message callback and
 * loaded handles are shared by the whole process, while company, fiscal year and entry belong to
 * each TLedgrid.
 */
#include "accounting/EnlaceContable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <dlfcn.h>
#include <vector>

#include "accounting/HechoContable.h"
#include "accounting/XMLDataset.h"
#include "base/Excepciones.h"
#include "db/RecordSet.h"
#include "ledgrid/Ledgrid.h"
#include "platform/Recursos.h"

namespace {

// Held inside a function, like the other shared settings below, so that it is built on first use,
// even from another file's static initialiser.
QString& rutaEstablecida()
{
    static QString ruta;
    return ruta;
}

QString& carpetaEstablecida()
{
    static QString carpeta;
    return carpeta;
}

// Both stay null until EstableceMensajes is called, and a library loaded before that is given the
// nulls.
struct MensajesHost {
    TLedgrid::Mensajes mensajes = nullptr;
    void* contexto = nullptr;
};
MensajesHost& mensajesEstablecidos()
{
    static MensajesHost m;
    return m;
}

// Keyed by path, so after a change of path the next call loads the other library while the earlier
// handle stays in the table.
QHash<QString, void*>& cargadas()
{
    static QHash<QString, void*> h;
    return h;
}

// A library without this export is accepted and simply gets no callback.
void PasaMensajes(void* h)
{
    using F = decltype(&ledgrid_abi::LedgridInstalaMensajes);
    if (auto f = reinterpret_cast<F>(dlsym(h, "LedgridInstalaMensajes")))
        f(mensajesEstablecidos().mensajes, mensajesEstablecidos().contexto);
}

// The settings folder of this session, handed over on every call (the library keeps one for
// the process; the main program decides it).
void PasaCarpeta(void* h)
{
    using F = decltype(&ledgrid_abi::LedgridCarpetaConfiguracion);
    auto f = reinterpret_cast<F>(dlsym(h, "LedgridCarpetaConfiguracion"));
    if (!f) return;
    // The bytes must outlive the call below, since only a pointer to them is passed. An empty
    // folder goes as null, which stands for the library's own default.
    const QByteArray carpeta = QFile::encodeName(carpetaEstablecida());
    char mensaje[512] = {};
    f(carpeta.isEmpty() ? nullptr : carpeta.constData(), mensaje, sizeof mensaje);
}

// One handle per library file for the whole process; never closed before the program ends.
void* Biblioteca(bool lanzar)
{
    // The path is worked out again on each call, so a new EstableceRuta takes effect on the next
    // one.
    const QString ruta = TLedgrid::Ruta();
    if (void* h = cargadas().value(ruta)) {
        PasaCarpeta(h);
        return h;
    }
    const QByteArray nombre = QFile::encodeName(ruta);
    // RTLD_NOW resolves the library's symbols at once, so a missing dependency shows here and not
    // in the middle of a posting. RTLD_LOCAL keeps its symbols out of the global scope; they are
    // reached through the handle.
    void* h = dlopen(nombre.constData(), RTLD_NOW | RTLD_LOCAL);
    // A failed load is tried once more, and only the second failure counts. Failures are not
    // remembered, so a later call tries again.
    if (!h) h = dlopen(nombre.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (!lanzar) return nullptr;
        // The file and the loader's reason, so a missing or broken library is found at once.
        const char* e = dlerror();
        QString motivo = e ? QString::fromLocal8Bit(e) : QString();
        // The loader often names the file itself; the path is put in front only when it does not,
        // so it is not shown twice.
        if (!motivo.contains(ruta)) motivo = ruta + (motivo.isEmpty() ? QString() : QStringLiteral(": ") + motivo);
        throw EVelmora(QStringLiteral("Error cargando DLL de enlace contable.\r\n") + motivo);
    }
    cargadas().insert(ruta, h);
    PasaMensajes(h);
    PasaCarpeta(h);
    return h;
}

const QString kPrefijo = QStringLiteral("Excepción en DLL: ");

// The export of that exact name.
template <class F> F Funcion(const char* nombre)
{
    void* h = Biblioteca(true);
    void* f = dlsym(h, nombre);
    if (!f)
        throw EVelmora(kPrefijo + QStringLiteral("No se encuentra la función %1 en la DLL.").arg(QString::fromLatin1(nombre)));
    return reinterpret_cast<F>(f);
}

// Starts as zeros, so a library that writes nothing leaves an empty text. `tam` is the size told
// to the library and must match the array.
struct Mensaje {
    char texto[2048] = {};
    static constexpr int32_t tam = 2048;
};

// `m` is taken by reference, so callers can make the library call inside the argument list: the
// buffer is already filled when this body reads it.
void Comprueba(int32_t estado, const Mensaje& m)
{
    if (estado != LEDGRID_OK) throw EVelmora(kPrefijo + QString::fromUtf8(m.texto));
}

// The structure is zeroed first, so no stray memory reaches the library in whatever part the text
// leaves unused.
VelTexto255 Texto(const QString& s)
{
    VelTexto255 t{};
    EscribeTexto255(t, s);
    return t;
}

// Runs before the library is looked up, so a bad count fails without loading anything. Zero
// details are allowed.
void CompruebaCuenta(int cuenta)
{
    if (cuenta < 0 || cuenta > VEL_MAX_DETALLES)
        throw EVelmora(QStringLiteral("El número de detalles (%1) debe estar entre 0 y %2.").arg(cuenta).arg(VEL_MAX_DETALLES));
}

void CargaPaquete(const QString& texto, db::RecordSet& dataSet)
{
    TXMLDataset paquete;
    paquete.SetCallProcessMessages(false);
    paquete.SetDataSet(&dataSet);
    // Comes last, once the target is set: this is the step that brings the packet's rows into
    // `dataSet`.
    paquete.SetText(texto);
}

} // namespace

void TLedgrid::EstableceRuta(const QString& ruta) { rutaEstablecida() = ruta; }

QString TLedgrid::Ruta()
{
    // The order is: the path set by the program, the file beside the program, then the installed
    // resource.
    if (!rutaEstablecida().isEmpty()) return rutaEstablecida();
    const QString junto = QDir(platform::CarpetaPrograma()).filePath(QStringLiteral("libledgrid.so"));
    if (QFile::exists(junto)) return junto;
    const QString relativa = QStringLiteral("lib/velmora/libledgrid.so");
    const QString instalada = platform::RutaRecurso(relativa);
    // When nothing is found the first candidate is returned although it does not exist, so that
    // the load error can name a place where the file was expected.
    return instalada.isEmpty() ? platform::CandidatosRecurso(relativa).value(0) : instalada;
}

// Only stores the folder; Biblioteca hands it over at the next call, also to a library already
// loaded.
void TLedgrid::EstableceCarpetaConfiguracion(const QString& carpeta) { carpetaEstablecida() = carpeta; }

void TLedgrid::EstableceMensajes(Mensajes mensajes, void* contexto)
{
    // Stored before the loop, because PasaMensajes reads the stored pair. Libraries loaded later
    // receive it from Biblioteca.
    mensajesEstablecidos() = {mensajes, contexto};
    for (void* h : cargadas()) PasaMensajes(h);
}
QString TLedgrid::CarpetaConfiguracion() { return carpetaEstablecida(); }

// Answers by really loading the library, which then stays loaded; a failure gives false and not an
// exception.
bool TLedgrid::Instalado() const { return Biblioteca(false) != nullptr; }

// False means the library answered that there is no such company. A missing library or a failed
// query throws instead.
bool TLedgrid::ExisteEmpresa() const
{
    auto f = Funcion<decltype(&ledgrid_abi::ExisteEmpresa)>("ExisteEmpresa");
    const VelTexto255 empresa = Texto(Empresa);
    uint8_t existe = 0;
    Mensaje m;
    Comprueba(f(&empresa, &existe, m.texto, m.tam), m);
    return existe != 0;
}

bool TLedgrid::ExisteEjercicio() const
{
    auto f = Funcion<decltype(&ledgrid_abi::ExisteEjercicio)>("ExisteEjercicio");
    const VelTexto255 empresa = Texto(Empresa);
    uint8_t existe = 0;
    Mensaje m;
    Comprueba(f(&empresa, Ejercicio, &existe, m.texto, m.tam), m);
    return existe != 0;
}

int TLedgrid::NivelDesglose() const
{
    auto f = Funcion<decltype(&ledgrid_abi::NivelDesglose)>("NivelDesglose");
    const VelTexto255 empresa = Texto(Empresa);
    int32_t nivel = 0;
    Mensaje m;
    Comprueba(f(&empresa, Ejercicio, &nivel, m.texto, m.tam), m);
    return nivel;
}

int TLedgrid::NumeroAsiento(int codigo) const
{
    auto f = Funcion<decltype(&ledgrid_abi::NumeroAsiento)>("NumeroAsiento");
    const VelTexto255 empresa = Texto(Empresa);
    int32_t numero = 0;
    Mensaje m;
    Comprueba(f(&empresa, Ejercicio, codigo, &numero, m.texto, m.tam), m);
    return numero;
}

namespace {
// The suffix picks the side, "IVAS" or "IVAR", so both public methods share one export.
QString TipoOperacionDefecto(const TLedgrid& l, const char* sufijo)
{
    auto f = Funcion<decltype(&ledgrid_abi::TipoOperacionDefecto)>("TipoOperacionDefecto");
    const VelTexto255 empresa = Texto(l.Empresa);
    const VelTexto255 suf = Texto(QString::fromLatin1(sufijo));
    VelTexto255 resultado{};
    Mensaje m;
    Comprueba(f(&empresa, l.Ejercicio, &suf, &resultado, m.texto, m.tam), m);
    return LeeTexto255(resultado);
}
} // namespace

QString TLedgrid::TipoOperacionDefectoIVAS() const { return TipoOperacionDefecto(*this, "IVAS"); }
QString TLedgrid::TipoOperacionDefectoIVAR() const { return TipoOperacionDefecto(*this, "IVAR"); }

void TLedgrid::datosConsulta(const char* nombre, const QString& campo, db::RecordSet& dataSet) const
{
    const VelTexto255 empresa = Texto(Empresa);
    // Buffer counts blocks of 1024 UTF-16 units, not bytes: 64 gives 65536 units, or 128 KiB. Zero
    // or less is raised to one block.
    const int32_t capacidad = static_cast<int32_t>(std::max(1, Buffer)) * 1024;
    std::vector<uint16_t> buffer(static_cast<size_t>(capacidad), 0);
    Mensaje m;
    // This export takes one argument more than the others, so it needs its own function type;
    // calling it through the shared one would pass the wrong arguments.
    if (qstrcmp(nombre, "XMLTipoOperacion") == 0) {
        auto f = Funcion<decltype(&ledgrid_abi::XMLTipoOperacion)>(nombre);
        const VelTexto255 c = Texto(campo);
        Comprueba(f(&empresa, Ejercicio, buffer.data(), capacidad, &c, m.texto, m.tam), m);
    } else {
        // XMLNumeroAsiento and XMLSubcuentas share one signature.
        auto f = Funcion<decltype(&ledgrid_abi::XMLSubcuentas)>(nombre);
        Comprueba(f(&empresa, Ejercicio, buffer.data(), capacidad, m.texto, m.tam), m);
    }
    // fromUtf16 without a length reads up to a zero, so the last unit is forced to zero in case
    // the packet fills the buffer.
    buffer.back() = 0;
    CargaPaquete(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data())), dataSet);
}

void TLedgrid::DataSetNumeroAsiento(db::RecordSet& dataSet) const { datosConsulta("XMLNumeroAsiento", {}, dataSet); }
void TLedgrid::DataSetTipoOperacionIVAS(db::RecordSet& dataSet) const
{
    datosConsulta("XMLTipoOperacion", QStringLiteral("IVAS"), dataSet);
}
void TLedgrid::DataSetTipoOperacionIVAR(db::RecordSet& dataSet) const
{
    datosConsulta("XMLTipoOperacion", QStringLiteral("IVAR"), dataSet);
}
void TLedgrid::DataSetSubcuentas(db::RecordSet& dataSet) const { datosConsulta("XMLSubcuentas", {}, dataSet); }

QList<std::pair<QString, QString>> TLedgrid::DataSetSubcuentas() const
{
    auto f = Funcion<decltype(&ledgrid_abi::XMLSubcuentas)>("XMLSubcuentas");
    const VelTexto255 empresa = Texto(Empresa);
    // The library tells no length for this packet: grow the buffer while it does not fit.
    static const QString kSinMemoria = QStringLiteral("No hay suficiente memoria para el XML de subcuentas.");
    constexpr int32_t kMaximo = 1 << 27;
    std::vector<uint16_t> buffer;
    // Starts at 65536 units and doubles up to 2^27, twelve tries at most. At the limit the throw
    // below comes before another doubling, so the loop ends.
    for (int32_t tamano = 1 << 16;; tamano *= 2) {
        buffer.assign(static_cast<size_t>(tamano), 0);
        Mensaje m;
        if (f(&empresa, Ejercicio, buffer.data(), tamano, m.texto, m.tam) == LEDGRID_OK) break;
        const QString texto = QString::fromUtf8(m.texto);
        if (texto != kSinMemoria || tamano >= kMaximo) throw EVelmora(kPrefijo + texto);
    }
    db::RecordSet datos;
    CargaPaquete(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data())), datos);
    QList<std::pair<QString, QString>> subcuentas;
    subcuentas.reserve(datos.rowCount());
    // Codes are trimmed, while descriptions are passed on as they came.
    for (datos.first(); !datos.eof(); datos.next())
        subcuentas.append({datos.asString(QStringLiteral("CODIGO")).trimmed(), datos.asString(QStringLiteral("DESCRIPCION"))});
    return subcuentas;
}

// Posts the document by its Tipo, which must match the real structure behind the pointer, since
// the casts are not checked. A null document or an unlisted kind returns false with nothing
// posted. Invoices also send the current Asiento; collections and payments do not.
bool TLedgrid::Contabiliza(THechoContable* hecho)
{
    if (!hecho) return false;
    const VelTexto255 empresa = Texto(Empresa);
    int32_t codigo = 0;
    Mensaje m;
    switch (hecho->Tipo) {
    case hcFacturaCliente: {
        auto f = Funcion<decltype(&ledgrid_abi::FacturaCliente)>("FacturaCliente");
        Comprueba(f(&empresa, Ejercicio, Asiento, reinterpret_cast<TFacturaCliente*>(hecho), &codigo, m.texto, m.tam), m);
        break;
    }
    case hcFacturaProveedor: {
        auto f = Funcion<decltype(&ledgrid_abi::FacturaProveedor)>("FacturaProveedor");
        Comprueba(f(&empresa, Ejercicio, Asiento, reinterpret_cast<TFacturaProveedor*>(hecho), &codigo, m.texto, m.tam), m);
        break;
    }
    case hcFacturaAcreedor:
        // An acreedor invoice needs its detail lines, which this signature cannot carry, so the
        // call is refused before reaching the library.
        throw EVelmora(QStringLiteral("Se debe llamar a ContabilizaFacAcre para contabilizar una factura de acreedor."));
    case hcCobroFacCli: {
        auto f = Funcion<decltype(&ledgrid_abi::CobroFacCli)>("CobroFacCli");
        Comprueba(f(&empresa, Ejercicio, reinterpret_cast<TCobroFacCli*>(hecho), &codigo, m.texto, m.tam), m);
        break;
    }
    case hcPagoFacProv: {
        auto f = Funcion<decltype(&ledgrid_abi::PagoFacProv)>("PagoFacProv");
        Comprueba(f(&empresa, Ejercicio, reinterpret_cast<TPagoFacProv*>(hecho), &codigo, m.texto, m.tam), m);
        break;
    }
    case hcPagoFacAcre: {
        auto f = Funcion<decltype(&ledgrid_abi::PagoFacAcre)>("PagoFacAcre");
        Comprueba(f(&empresa, Ejercicio, reinterpret_cast<TPagoFacAcre*>(hecho), &codigo, m.texto, m.tam), m);
        break;
    }
    default:
        return false;
    }
    // Reached only on success: Comprueba throws first, so a failed posting leaves the earlier
    // Asiento in place.
    Asiento = codigo;
    return true;
}

bool TLedgrid::ContabilizaFacAcre(TFacturaAcreedor& factura, const TDetalleFacturaAcreedor* detalle, int cuentaDetalle)
{
    CompruebaCuenta(cuentaDetalle);
    auto f = Funcion<decltype(&ledgrid_abi::FacturaAcreedor)>("FacturaAcreedor");
    const VelTexto255 empresa = Texto(Empresa);
    int32_t codigo = 0;
    Mensaje m;
    Comprueba(f(&empresa, Ejercicio, Asiento, &factura, detalle, cuentaDetalle, &codigo, m.texto, m.tam), m);
    Asiento = codigo;
    return true;
}

bool TLedgrid::ContabilizaTesoreria(TTesoreria& tesoreria, const TDetalleTesoreria* detalle, int cuentaDetalle)
{
    CompruebaCuenta(cuentaDetalle);
    auto f = Funcion<decltype(&ledgrid_abi::Tesoreria)>("Tesoreria");
    const VelTexto255 empresa = Texto(Empresa);
    // Copies that the library both reads and writes: one operation may make two entries, each with
    // its own fiscal year.
    int32_t ej = Ejercicio, as = Asiento, ej2 = Ejercicio2, as2 = Asiento2;
    Mensaje m;
    const int32_t estado = f(&empresa, &ej, &as, &ej2, &as2, &tesoreria, detalle, cuentaDetalle, m.texto, m.tam);
    // Both pairs come back whatever happened: a first entry saved before the second failed is
    // named here, so the caller can record it.
    Ejercicio = ej;
    Asiento = as;
    Ejercicio2 = ej2;
    Asiento2 = as2;
    // Checked only after the copies are stored; an exception raised earlier would lose the code of
    // an entry already saved.
    Comprueba(estado, m);
    return true;
}

bool TLedgrid::ContabilizaRemesa(TRemesa& remesa, const TDetalleRemesa* detalle, int cuentaDetalle)
{
    CompruebaCuenta(cuentaDetalle);
    auto f = Funcion<decltype(&ledgrid_abi::Remesa)>("Remesa");
    const VelTexto255 empresa = Texto(Empresa);
    int32_t codigo = 0;
    Mensaje m;
    Comprueba(f(&empresa, Ejercicio, Asiento, &remesa, detalle, cuentaDetalle, &codigo, m.texto, m.tam), m);
    Asiento = codigo;
    return true;
}

// Looks the entry up from the document and returns its code without changing Asiento; a caller
// that wants to go on with that entry must assign it.
int TLedgrid::AsientoDelDocumento(const char* tipo, const THechoContable* hecho) const
{
    auto f = Funcion<decltype(&ledgrid_abi::LedgridAsientoProcedeDe)>("LedgridAsientoProcedeDe");
    const VelTexto255 empresa = Texto(Empresa);
    int32_t codigo = 0;
    Mensaje m;
    Comprueba(f(&empresa, Ejercicio, tipo, hecho, &codigo, m.texto, m.tam), m);
    return codigo;
}

// Being const, it leaves Asiento as it was, so the caller must clear or replace a code it still
// holds for the cancelled entry.
void TLedgrid::AnulaAsiento(const char* tipo, const THechoContable* hecho, int codigo) const
{
    auto f = Funcion<decltype(&ledgrid_abi::LedgridAnulaAsiento)>("LedgridAnulaAsiento");
    const VelTexto255 empresa = Texto(Empresa);
    Mensaje m;
    Comprueba(f(&empresa, Ejercicio, tipo, hecho, codigo, m.texto, m.tam), m);
}
