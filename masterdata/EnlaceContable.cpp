#include "masterdata/EnlaceContable.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <dlfcn.h>
#include <vector>

#include "accounting/HechoContable.h"
#include "accounting/UtilidadesContabilidad.h"
#include "base/Excepciones.h"
#include "db/RecordSet.h"
#include "ledgrid/Ledgrid.h"
#include "accounting/XMLDataset.h"

namespace masterdata {

namespace {

QString& rutaEstablecida()
{
    static QString ruta;
    return ruta;
}

VelTexto255 Texto(const QString& s)
{
    VelTexto255 t{};
    EscribeTexto255(t, s);
    return t;
}

// The library's status and message as an exception.
void Comprueba(int32_t estado, const char* mensaje)
{
    if (estado != LEDGRID_OK) throw EVelmora(QString::fromUtf8(mensaje));
}

} // namespace

void TLedgrid::EstableceRuta(const QString& ruta) { rutaEstablecida() = ruta; }

QString TLedgrid::Ruta()
{
    if (!rutaEstablecida().isEmpty()) return rutaEstablecida();
    if (QCoreApplication::instance()) {
        const QString junto = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libledgrid.so"));
        if (QFile::exists(junto)) return junto;
    }
    return QStringLiteral("libledgrid.so");
}

TLedgrid::TLedgrid() : biblioteca_(dlopen(QFile::encodeName(Ruta()).constData(), RTLD_NOW | RTLD_LOCAL)) {}

TLedgrid::~TLedgrid()
{
    if (biblioteca_) dlclose(biblioteca_);
}

void* TLedgrid::funcion(const char* nombre) const
{
    void* f = biblioteca_ ? dlsym(biblioteca_, nombre) : nullptr;
    if (!f) throw EVelmora(QStringLiteral("La biblioteca de enlace contable no tiene la función %1.").arg(QString::fromLatin1(nombre)));
    return f;
}

bool TLedgrid::ExisteEmpresa() const
{
    auto f = reinterpret_cast<decltype(&LedgridExisteEmpresa)>(funcion("LedgridExisteEmpresa"));
    const VelTexto255 empresa = Texto(Empresa);
    uint8_t existe = 0;
    char mensaje[1024] = {};
    Comprueba(f(&empresa, &existe, mensaje, sizeof mensaje), mensaje);
    return existe != 0;
}

bool TLedgrid::ExisteEjercicio() const
{
    auto f = reinterpret_cast<decltype(&LedgridExisteEjercicio)>(funcion("LedgridExisteEjercicio"));
    const VelTexto255 empresa = Texto(Empresa);
    uint8_t existe = 0;
    char mensaje[1024] = {};
    Comprueba(f(&empresa, Ejercicio, &existe, mensaje, sizeof mensaje), mensaje);
    return existe != 0;
}

int TLedgrid::NivelDesglose() const
{
    auto f = reinterpret_cast<decltype(&LedgridNivelDesglose)>(funcion("LedgridNivelDesglose"));
    const VelTexto255 empresa = Texto(Empresa);
    int32_t nivel = 0;
    char mensaje[1024] = {};
    Comprueba(f(&empresa, Ejercicio, &nivel, mensaje, sizeof mensaje), mensaje);
    return nivel;
}

QList<std::pair<QString, QString>> TLedgrid::DataSetSubcuentas() const
{
    auto f = reinterpret_cast<decltype(&LedgridXMLSubcuentas)>(funcion("LedgridXMLSubcuentas"));
    const VelTexto255 empresa = Texto(Empresa);
    // The library tells no length for this packet: grow the buffer while it does not fit.
    static const QString kSinMemoria = QStringLiteral("No hay suficiente memoria para el XML de subcuentas.");
    constexpr int32_t kMaximo = 1 << 27;
    std::vector<uint16_t> buffer;
    for (int32_t tamano = 1 << 16;; tamano *= 2) {
        buffer.assign(static_cast<size_t>(tamano), 0);
        char mensaje[1024] = {};
        if (f(&empresa, Ejercicio, buffer.data(), tamano, mensaje, sizeof mensaje) == LEDGRID_OK) break;
        const QString texto = QString::fromUtf8(mensaje);
        if (texto != kSinMemoria || tamano >= kMaximo) throw EVelmora(texto);
    }
    db::RecordSet datos;
    TXMLDataset paquete;
    paquete.SetCallProcessMessages(false);
    paquete.SetDataSet(&datos);
    paquete.SetText(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data())));
    QList<std::pair<QString, QString>> subcuentas;
    subcuentas.reserve(datos.rowCount());
    for (datos.first(); !datos.eof(); datos.next())
        subcuentas.append({datos.asString(QStringLiteral("CODIGO")).trimmed(), datos.asString(QStringLiteral("DESCRIPCION"))});
    return subcuentas;
}

DatosEnlace LeeDatosEnlace(const QString& abreviatura, bool conSubcuentas)
{
    DatosEnlace datos;
    TLedgrid enlace;
    if (!enlace.Instalado()) return datos;
    enlace.Empresa = abreviatura;
    if (!enlace.ExisteEmpresa()) return datos;
    enlace.Ejercicio = QDate::currentDate().year();
    if (!enlace.ExisteEjercicio()) {
        enlace.Ejercicio -= 1;
        if (!enlace.ExisteEjercicio()) return datos;
    }
    datos.Ejercicio = enlace.Ejercicio;
    datos.NivelDesglose = enlace.NivelDesglose();
    if (conSubcuentas) datos.Subcuentas = enlace.DataSetSubcuentas();
    datos.Cargado = true;
    return datos;
}

int NivelDesgloseEnlace(const QString& abreviatura)
{
    return LeeDatosEnlace(abreviatura, false).NivelDesglose;
}

void ExpandeSubcuentaAlTeclear(db::RecordSet& r, const QString& campo, std::function<int()> longitud)
{
    r.onSetText(campo, [longitud = std::move(longitud)](db::RecordSet&, const QString& t) {
        const QString codigo = t.trimmed();
        if (codigo.isEmpty()) return QVariant();
        return QVariant(ExpandeSubcuenta(codigo, longitud ? longitud() : 0));
    });
}

} // namespace masterdata
