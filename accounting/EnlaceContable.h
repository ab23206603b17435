#pragma once
// TLedgrid: the main program's binding of the accounting library (libledgrid.so). The library
// is loaded at run time, once per process, and every export is looked up by name. Library
// failures come back as EVelmora "Excepción en DLL: " + the library's message; a library that
// cannot be loaded as "Error cargando DLL de enlace contable." and, on the next line, the file
// and the loader's reason.
#include <QList>
#include <QString>
#include <utility>

#include "accounting/RegistrosHechos.h"

namespace db {
class RecordSet;
}

class TLedgrid {
public:
    TLedgrid() = default;
    TLedgrid(const TLedgrid&) = delete;
    TLedgrid& operator=(const TLedgrid&) = delete;

    // Company code of the accounting program (the company's abbreviation), cut to 255
    // characters on each call.
    QString Empresa;
    int Ejercicio = 0;
    // Before an invoice posting, the entry to rewrite (< 1 = new); afterwards the entry written.
    int Asiento = 0;
    // Year and code of the second entry of a treasury movement.
    int Ejercicio2 = 0;
    int Asiento2 = 0;
    // Capacity of the answer buffer of the queries, in units of 1024 characters.
    int Buffer = 5120;
    // Always "v2.0"; writing it has no effect.
    QString Version() const { return QStringLiteral("v2.0"); }
    void SetVersion(const QString&) {}

    // Tries to load the library (once; a loaded library stays loaded).
    bool Instalado() const;

    bool ExisteEmpresa() const;
    bool ExisteEjercicio() const;
    int NivelDesglose() const;
    int NumeroAsiento(int codigo) const;
    QString TipoOperacionDefectoIVAS() const;
    QString TipoOperacionDefectoIVAR() const;

    // Query answers loaded into the caller's record set (left as it was when the call fails).
    void DataSetNumeroAsiento(db::RecordSet& dataSet) const;
    void DataSetTipoOperacionIVAS(db::RecordSet& dataSet) const;
    void DataSetTipoOperacionIVAR(db::RecordSet& dataSet) const;
    void DataSetSubcuentas(db::RecordSet& dataSet) const;
    // Code and description of every sub-account, the buffer grown as the packet needs.
    QList<std::pair<QString, QString>> DataSetSubcuentas() const;

    // Posts an issued or received invoice (rewriting Asiento when >= 1), a collection or a
    // payment; the code written goes to Asiento. False, with nothing posted, for another kind;
    // a creditor invoice is refused (it needs its lines: ContabilizaFacAcre).
    bool Contabiliza(THechoContable* hecho);
    bool ContabilizaFacAcre(TFacturaAcreedor& factura, const TDetalleFacturaAcreedor* detalle, int cuentaDetalle);
    // Both entries' years and codes come back in Ejercicio/Asiento and Ejercicio2/Asiento2.
    bool ContabilizaTesoreria(TTesoreria& tesoreria, const TDetalleTesoreria* detalle, int cuentaDetalle);
    bool ContabilizaRemesa(TRemesa& remesa, const TDetalleRemesa* detalle, int cuentaDetalle);

    // Code of the entry of year Ejercicio that a posting of kind `tipo` ("FC", "FP", "FA")
    // made for the document of the fact; 0 when there is none.
    int AsientoDelDocumento(const char* tipo, const THechoContable* hecho) const;

    // Deletes entry `codigo` of year Ejercicio, only when it is the entry of the fact's document.
    void AnulaAsiento(const char* tipo, const THechoContable* hecho, int codigo) const;

    // Where the library is loaded from: the path set (tests), else libledgrid.so beside the
    // program, else lib/velmora/libledgrid.so found relative to the program (the installed layout,
    // or the build tree laid out the same way; platform/Recursos.h), else the installed place
    // (which the load error then names). An empty path goes back to that default.
    static void EstableceRuta(const QString& ruta);
    static QString Ruta();

    // The folder of the library's settings (Abacor.ini, link files) handed to the library before
    // each call (LedgridCarpetaConfiguracion); empty leaves the library's own default
    // ($VELMORA_ETC, else /etc/velmora). Set for the session by accounting/ContabilidadLocal.h.
    static void EstableceCarpetaConfiguracion(const QString& carpeta);
    static QString CarpetaConfiguracion();

    // Where the library's boxes and questions go (LedgridInstalaMensajes), handed over when the
    // library is loaded and again when this is set; none leaves them to the library's log.
    using Mensajes = int (*)(void* contexto, int tipo, const char* textoUtf8, int botonDefecto);
    static void EstableceMensajes(Mensajes mensajes, void* contexto);

private:
    void datosConsulta(const char* nombre, const QString& campo, db::RecordSet& dataSet) const;
};
