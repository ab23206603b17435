// The C functions of libledgrid.so. Each one catches everything: no C++ exception crosses the
// library's boundary.
#include <QByteArray>
#include <cstring>
#include <optional>

#include "accounting/HechoContable.h"
#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ledgrid/AsientosFacturas.h"
#include "ledgrid/AsientosTesoreria.h"
#include "ledgrid/ConsultasLedgrid.h"
#include "ledgrid/DModAsientos.h"
#include "ledgrid/LlamadaLedgrid.h"
#include "ledgrid/DModEmpresas.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/FicheroEnlace.h"
#include "ledgrid/GeneralConexion.h"
#include "ledgrid/General.h"
#include "ledgrid/Ledgrid.h"
#include "ledgrid/MensajesLedgrid.h"

namespace {

// Zero-terminated UTF-8, cut on a character boundary to fit.
void Copia(const QString& texto, char* destino, int32_t tam)
{
    // A caller that wants no reason may pass a null buffer or a size of zero; nothing is written
    // then.
    if (!destino || tam <= 0) return;
    QByteArray b = texto.toUtf8();
    if (b.size() > tam - 1) {
        // Steps back over continuation bytes (10xxxxxx) to the start of a character. With tam 3
        // and "año" (61 C3 B1 6F), n starts at 2 on B1, goes back to 1 on C3, and only "a" is
        // kept.
        qsizetype n = tam - 1;
        while (n > 0 && (static_cast<unsigned char>(b[n]) & 0xC0) == 0x80) --n;
        b.truncate(n);
    }
    std::memcpy(destino, b.constData(), static_cast<size_t>(b.size()));
    // By now the text has at most tam - 1 bytes, so the terminating zero falls inside the buffer.
    destino[b.size()] = '\0';
}

// Turns the outcome of f into the status of an export: LEDGRID_OK when f returns, LEDGRID_ERROR
// with the reason in the message when it throws. Argument checks belong inside f, since a throw
// outside it would cross the C boundary.
template <class F> int32_t Protegido(char* mensaje, int32_t tam, F&& f)
{
    // Clears the buffer first, so the text of an earlier call cannot pass for a reason of this
    // one. A function that succeeds may still leave a text of its own, as Existe does.
    Copia(QString(), mensaje, tam);
    try {
        f();
        return LEDGRID_OK;
    } catch (const std::exception& e) {
        Copia(TextoExcepcion(e), mensaje, tam);
    } catch (...) {
        // Reached by a thrown value that is not a std::exception and so has no text to show.
        Copia(QStringLiteral("Error desconocido en la biblioteca contable."), mensaje, tam);
    }
    return LEDGRID_ERROR;
}

// Called inside the function handed to Protegido, so that a null company comes back as an error
// status.
QString Empresa(const VelTexto255* empresa)
{
    if (!empresa) throw EVelmora(QStringLiteral("No se ha indicado la empresa."));
    return LeeTexto255(*empresa);
}

} // namespace

// The accounting fact a posting export was given.
template <class T> static const T& Hecho(const T* p)
{
    // Counterpart of Exige for records the posting only reads: the reference stays const.
    if (!p) throw EVelmora(QStringLiteral("No se ha indicado el hecho contable."));
    return *p;
}

namespace ledgrid_abi {
extern "C" {

LEDGRID_API void LedgridInstalaMensajes(LedgridMensajeCallback callback, void* contexto)
{
    // Runs without Protegido and has no status to give: the call only stores two pointers under a
    // lock.
    InstalaCallbackMensajes(callback, contexto);
}

LEDGRID_API int32_t LedgridCarpetaConfiguracion(const char* carpeta, char* mensaje, int32_t tam)
{
    // A null folder is passed on as an empty text, which stands for going back to the default
    // folder.
    return Protegido(mensaje, tam, [&] { EstableceCarpetaConfiguracion(carpeta ? QString::fromUtf8(carpeta) : QString()); });
}

// Sets *existe when the statement, bound to the company and year, returns a row. A failed
// connection leaves 0 and its reason in the message.
static int32_t Existe(const VelTexto255* empresa, const QString& sql, std::optional<int32_t> ejercicio, uint8_t* existe,
                      char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        // The pointer is tested before the zero is stored, and the zero is stored before anything
        // else can fail. So a later error, such as a missing company, also leaves 0.
        if (!existe) throw EVelmora(QStringLiteral("No se ha indicado dónde dejar el resultado."));
        *existe = 0;
        const QString cod = Empresa(empresa);
        TDMGeneral general(false);
        // Tests the connection itself where the other calls use exigeConexion(). The return leaves
        // only the lambda, so the status is LEDGRID_OK with *existe at 0; a caller tells "not
        // found" from "could not look" by whether the message is empty.
        if (!general.conectada()) {
            Copia(general.errorConexion(), mensaje, tam);
            return;
        }
        db::Transaction& t = general.Lectura();
        db::Query q(t, sql);
        q.bind(QStringLiteral("EMP"), cod);
        // The statement of ExisteEmpresa has no :EJ parameter, so the year is bound only when one
        // was given.
        if (ejercicio) q.bind(QStringLiteral("EJ"), *ejercicio);
        // Only the first row is looked at, and a null in its first column counts as no row.
        q.execute();
        *existe = q.next() && !q.field(0).isNull() ? 1 : 0;
    });
}

LEDGRID_API int32_t ExisteEmpresa(const VelTexto255* empresa, uint8_t* existe, char* mensaje, int32_t tam)
{
    // Passing nullopt leaves the year out of the search: the company counts as existing whatever
    // years it has.
    return Existe(empresa, QStringLiteral("SELECT CODEMPRESA FROM EMPRESAS WHERE CODEMPRESA = :EMP"), std::nullopt, existe,
                  mensaje, tam);
}

LEDGRID_API int32_t ExisteEjercicio(const VelTexto255* empresa, int32_t ejercicio, uint8_t* existe, char* mensaje,
                                           int32_t tam)
{
    return Existe(empresa, QStringLiteral("SELECT EJERCICIO FROM EJERCICIOS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ"),
                  ejercicio, existe, mensaje, tam);
}

LEDGRID_API int32_t NivelDesglose(const VelTexto255* empresa, int32_t ejercicio, int32_t* nivel, char* mensaje,
                                         int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        if (!nivel) throw EVelmora(QStringLiteral("No se ha indicado dónde dejar el resultado."));
        // Connects and selects the company as the TLlamadaLedgrid constructor does, but without a
        // frame, since no sub-accounts or entries module is needed.
        TDMGeneral general(true);
        general.exigeConexion();
        // The temporary module changes the context held by general, which outlives it. The level
        // must be read after this selection, because it depends on the company and year.
        TDMEmpresas(general).CambiaEmpresa(Empresa(empresa), QString::number(ejercicio));
        *nivel = general.contexto().nivelDesglose;
    });
}

} // extern "C"
} // namespace ledgrid_abi

// A query on the company and year selected by a call frame of its own. The modules a query
// works with are created as for a posting, so a link file that cannot be followed is reported
// the same way (a box; the query goes on).
template <class F> static auto Consulta(const VelTexto255* empresa, int32_t ejercicio, F&& f, bool soloSubcuentas = false)
{
    // The frame lives until f has returned, and the result is handed back by value (plain auto
    // drops references). So f must not return a pointer or a view into the modules, which are
    // freed on the way out.
    TLlamadaLedgrid ll(Empresa(empresa), ejercicio);
    // These calls are made for their effect of creating the modules; the references they return
    // are not used. Asientos() creates the sub-accounts module too, so the flag only spares the
    // entries module.
    if (soloSubcuentas) ll.Subcuentas();
    else ll.Asientos();
    return f(ll.General());
}

template <class T> static T& Exige(T* p)
{
    // Gives back a reference, so a pointer of the C interface can be tested and used in the same
    // expression.
    if (!p) throw EVelmora(QStringLiteral("No se ha indicado dónde dejar el resultado."));
    return *p;
}

namespace ledgrid_abi {
extern "C" {

LEDGRID_API int32_t NumeroAsiento(const VelTexto255* empresa, int32_t ejercicio, int32_t codigo, int32_t* numero,
                                         char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        // The leading :: picks the library's own routine, as the export of the same name lives in
        // ledgrid_abi. *numero is assigned only once the query has succeeded, so on error it keeps
        // its old value.
        Exige(numero) = Consulta(empresa, ejercicio, [&](TDMGeneral& g) { return ::NumeroAsiento(g, codigo); });
    });
}

LEDGRID_API int32_t LedgridAsientoProcedeDe(const VelTexto255* empresa, int32_t ejercicio, const char* tipo,
                                            const THechoContable* hecho, int32_t* codigo, char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        int32_t& r = Exige(codigo);
        if (!hecho) throw EVelmora(QStringLiteral("No se ha indicado el documento del asiento."));
        const QString t = QString::fromUtf8(tipo ? tipo : "");
        // The link file is read on its own, ahead of Consulta, so a kind without a key is refused
        // before this function opens the database.
        const TFicheroEnlace enlace(Empresa(empresa), QString::number(ejercicio));
        // The kind is passed along with the fact, and the answer is the origin text to look for.
        // For "FC" without a key list the answer is just "FC", which the next test refuses.
        const QString clave = enlace.ProcedeDe(t, t, hecho);
        // Without a key list every entry of the kind would carry the same origin.
        if (clave == t)
            throw EVelmora(QStringLiteral("El fichero de enlace de la empresa no indica la clave de los asientos de tipo %1; "
                                          "no se puede localizar el asiento del documento.").arg(t));
        r = Consulta(empresa, ejercicio, [&](TDMGeneral& g) { return AsientoProcedeDe(g, clave); });
    });
}

LEDGRID_API int32_t LedgridAnulaAsiento(const VelTexto255* empresa, int32_t ejercicio, const char* tipo,
                                        const THechoContable* hecho, int32_t codigo, char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        if (!hecho) throw EVelmora(QStringLiteral("No se ha indicado el documento del asiento."));
        const QString t = QString::fromUtf8(tipo ? tipo : "");
        // One frame serves both the check and the deletion, so both work on the same connection,
        // company and year.
        TLlamadaLedgrid ll(Empresa(empresa), ejercicio);
        // Takes the link file from the frame's sub-accounts module, the one the entries module
        // also works with.
        const QString clave = ll.Enlace().ProcedeDe(t, t, hecho);
        // Only the entry of that very document is removed.
        if (clave == t || AsientoProcedeDe(ll.General(), clave) != codigo)
            throw EVelmora(QStringLiteral("El asiento %1 no corresponde al documento indicado; no se elimina.").arg(codigo));
        TDMAsientos& asientos = ll.Asientos();
        // Must be set before the deletion: it keeps EliminaAsiento from changing the invoicing
        // side, so that only the journal entry goes.
        asientos.ModificarFacturacion = false;
        asientos.EliminaAsiento(codigo);
    });
}

LEDGRID_API int32_t XMLNumeroAsiento(const VelTexto255* empresa, int32_t ejercicio, uint16_t* buffer,
                                            int32_t tamano, char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        // The packet is complete before any of it is copied, so a failed query leaves the buffer
        // as it was. The cast only changes the type: the C interface carries UTF-16 units as
        // uint16_t, which has the width of char16_t.
        CopiaPaquete(Consulta(empresa, ejercicio, [](TDMGeneral& g) { return ::XMLNumeroAsiento(g); }),
                     reinterpret_cast<char16_t*>(buffer), tamano,
                     QStringLiteral("No hay suficiente memoria para el XML de asientos contables."));
    });
}

LEDGRID_API int32_t XMLNumeroAsientoLong(const VelTexto255* empresa, int32_t ejercicio, int32_t* longitud,
                                                char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        // Builds the whole packet just to measure it, so it costs as much as asking for the
        // packet. The terminating zero is not counted: for a length of 1200 the buffer needs at
        // least 1201 units, plus the room for variation.
        Exige(longitud) = static_cast<int32_t>(
            Consulta(empresa, ejercicio, [](TDMGeneral& g) { return ::XMLNumeroAsiento(g); }).size());
    });
}

LEDGRID_API int32_t XMLTipoOperacion(const VelTexto255* empresa, int32_t ejercicio, uint16_t* buffer,
                                            int32_t tamano, const VelTexto255* campo, char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        // Tested before Consulta, so a missing field name is refused without opening the database.
        if (!campo) throw EVelmora(QStringLiteral("No se ha indicado el campo de tipos de operación."));
        const QString c = LeeTexto255(*campo);
        CopiaPaquete(Consulta(empresa, ejercicio, [&](TDMGeneral& g) { return ::XMLTipoOperacion(g, c); }),
                     reinterpret_cast<char16_t*>(buffer), tamano,
                     QStringLiteral("No hay suficiente memoria para el XML de tipos de operación."));
    });
}

LEDGRID_API int32_t XMLSubcuentas(const VelTexto255* empresa, int32_t ejercicio, uint16_t* buffer, int32_t tamano,
                                         char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        // The final true asks Consulta for the sub-accounts module alone, as this list needs no
        // journal entries.
        CopiaPaquete(Consulta(empresa, ejercicio, [](TDMGeneral& g) { return ::XMLSubcuentas(g); }, true),
                     reinterpret_cast<char16_t*>(buffer), tamano,
                     QStringLiteral("No hay suficiente memoria para el XML de subcuentas."));
    });
}

LEDGRID_API int32_t TipoOperacionDefecto(const VelTexto255* empresa, int32_t ejercicio, const VelTexto255* sufijo,
                                                VelTexto255* resultado, char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        VelTexto255& r = Exige(resultado);
        if (!sufijo) throw EVelmora(QStringLiteral("No se ha indicado el sufijo del tipo de operación."));
        const QString s = LeeTexto255(*sufijo);
        // The caller's text is written only after the query has returned, so on error it keeps its
        // previous content.
        EscribeTexto255(r, Consulta(empresa, ejercicio, [&](TDMGeneral& g) { return ::TipoOperacionDefecto(g, s); }));
    });
}

LEDGRID_API int32_t FacturaCliente(const VelTexto255* empresa, int32_t ejercicio, int32_t asiento,
                                          TFacturaCliente* hecho, int32_t* codigo, char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        // Binding the reference first matters. In a single assignment the right side would run
        // first, and a null codigo would be noticed only after the entry had been written, leaving
        // the caller without its code. The other postings that return a code follow the same
        // order.
        int32_t& r = Exige(codigo);
        r = ::FacturaCliente(Empresa(empresa), ejercicio, asiento, Exige(hecho));
    });
}

LEDGRID_API int32_t AbonoCliente(const VelTexto255* empresa, int32_t ejercicio, TFacturaCliente* hecho,
                                        int32_t* codigo, char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        int32_t& r = Exige(codigo);
        // There is no entry code among the parameters, so a caller cannot ask for an existing
        // entry to be rewritten here.
        r = ::AbonoCliente(Empresa(empresa), ejercicio, Exige(hecho));
    });
}

LEDGRID_API int32_t FacturaProveedor(const VelTexto255* empresa, int32_t ejercicio, int32_t asiento,
                                            TFacturaProveedor* hecho, int32_t* codigo, char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        int32_t& r = Exige(codigo);
        r = ::FacturaProveedor(Empresa(empresa), ejercicio, asiento, Exige(hecho));
    });
}

LEDGRID_API int32_t FacturaAcreedor(const VelTexto255* empresa, int32_t ejercicio, int32_t asiento,
                                           TFacturaAcreedor* hecho, const TDetalleFacturaAcreedor* detalle, int32_t count,
                                           int32_t* codigo, char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        int32_t& r = Exige(codigo);
        // The null tests made here cover codigo, empresa and hecho; detalle and count reach the
        // routine as given.
        r = ::FacturaAcreedor(Empresa(empresa), ejercicio, asiento, Exige(hecho), detalle, count);
    });
}

LEDGRID_API int32_t CobroFacCli(const VelTexto255* empresa, int32_t, const TCobroFacCli* hecho, int32_t* codigo,
                                       char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        int32_t& r = Exige(codigo);
        // The unnamed year parameter keeps the C signature like that of the other postings and
        // goes no further.
        r = ::CobroFacCli(Empresa(empresa), Hecho(hecho));
    });
}

LEDGRID_API int32_t PagoFacProv(const VelTexto255* empresa, int32_t, const TPagoFacProv* hecho, int32_t* codigo,
                                       char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        int32_t& r = Exige(codigo);
        r = ::PagoFacProv(Empresa(empresa), Hecho(hecho));
    });
}

LEDGRID_API int32_t PagoFacAcre(const VelTexto255* empresa, int32_t, const TPagoFacAcre* hecho, int32_t* codigo,
                                       char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        int32_t& r = Exige(codigo);
        r = ::PagoFacAcre(Empresa(empresa), Hecho(hecho));
    });
}

LEDGRID_API int32_t GastoBancario(const VelTexto255* empresa, int32_t, const TGastoBancario* hecho, int32_t* codigo,
                                         char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        int32_t& r = Exige(codigo);
        // As with collections and payments, only the company and the fact are passed on; the fact
        // supplies the date.
        r = ::GastoBancario(Empresa(empresa), Hecho(hecho));
    });
}

LEDGRID_API int32_t Tesoreria(const VelTexto255* empresa, int32_t* ejercicio, int32_t* asiento, int32_t* ejercicio2,
                                     int32_t* asiento2, TTesoreria* hecho, const TDetalleTesoreria* detalle, int32_t count,
                                     char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        // Works on copies of the caller's values. All four pointers are tested here, before
        // Devuelve exists, so its destructor can write through them without testing again.
        ParAsiento primero{Exige(ejercicio), Exige(asiento)}, segundo{Exige(ejercicio2), Exige(asiento2)};
        // Each pair goes back as soon as it is known, also when the second entry then fails.
        struct Devuelve {
            // References, not copies: the destructor must see the pairs as ::Tesoreria left them.
            // The guard is declared after the pairs and is therefore destroyed before them.
            ParAsiento &p1, &p2;
            int32_t *e1, *a1, *e2, *a2;
            // Runs on a normal return and while an exception unwinds. If the first entry is saved
            // as 2024/812 and the second then fails, the caller gets LEDGRID_ERROR but finds 2024
            // and 812 in the first pair, so the pairs must be read on error too.
            ~Devuelve() { *e1 = p1.ejercicio; *a1 = p1.codigo; *e2 = p2.ejercicio; *a2 = p2.codigo; }
        } devuelve{primero, segundo, ejercicio, asiento, ejercicio2, asiento2};
        ::Tesoreria(Empresa(empresa), primero, segundo, Exige(hecho), detalle, count);
    });
}

LEDGRID_API int32_t Remesa(const VelTexto255* empresa, int32_t ejercicio, int32_t asiento, TRemesa* hecho,
                                  const TDetalleRemesa* detalle, int32_t count, int32_t* codigo, char* mensaje, int32_t tam)
{
    return Protegido(mensaje, tam, [&] {
        int32_t& r = Exige(codigo);
        // An entry code below 1 creates the entry, any other rewrites it; as in FacturaAcreedor,
        // detalle and count are passed on untested.
        r = ::Remesa(Empresa(empresa), ejercicio, asiento, Exige(hecho), detalle, count);
    });
}

} // extern "C"
} // namespace ledgrid_abi
