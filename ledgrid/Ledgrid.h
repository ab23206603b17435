/* Public interface of libledgrid.so: plain C functions only, exported under these names and
 * no others (the nineteen exports of the accounting link, and the four the host needs to hand
 * over its message boxes and settings folder and to find or undo the entry of a document).
 * No C++ exception leaves the library: each function returns a status (LEDGRID_OK or an
 * error) and, on error, writes the reason as zero-terminated UTF-8 into the caller's message
 * buffer (cut to fit). */
#ifndef VELMORA_LEDGRID_H
#define VELMORA_LEDGRID_H

#include <stdint.h>

#include "accounting/RegistrosHechos.h"

#if defined(LEDGRID_BUILDING)
#define LEDGRID_API __attribute__((visibility("default")))
#else
#define LEDGRID_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { LEDGRID_OK = 0, LEDGRID_ERROR = 1 };

/* Kinds of the messages handed to the host's callback. */
enum {
    LEDGRID_MSG_INFO = 0,
    LEDGRID_MSG_ERROR = 1,
    LEDGRID_MSG_ALERTA = 2,
    LEDGRID_MSG_SINO = 3,            /* answer 1 Yes, 0 No */
    LEDGRID_MSG_ACEPTARCANCELAR = 4, /* answer 1 Accept, 0 Cancel */
    LEDGRID_MSG_SINOCANCELAR = 5     /* answer 0 Yes, 1 No, 2 Cancel */
};

/* A message or question of the library; botonDefecto counts from 1. The return value is the
 * answer of a question (ignored for plain messages). */
typedef int (*LedgridMensajeCallback)(void* contexto, int tipo, const char* textoUtf8, int botonDefecto);

#ifdef __cplusplus
} /* extern "C" */

/* In C++ the functions are declared in namespace ledgrid_abi, apart from the library's own
 * routines of the same names; the symbols are the plain C names all the same. */
namespace ledgrid_abi {
extern "C" {
#endif

/* Registers the host's message callback (null: messages are logged and answered with their
 * default button). */
LEDGRID_API void LedgridInstalaMensajes(LedgridMensajeCallback callback, void* contexto);

/* Folder of Abacor.ini, the per-company link files and the machine settings; null or empty
 * goes back to $VELMORA_ETC (default /etc/velmora). */
LEDGRID_API int32_t LedgridCarpetaConfiguracion(const char* carpetaUtf8, char* mensaje, int32_t tamMensaje);

/* Whether the company (and fiscal year) exist in the accounting database; false, without
 * error, when the database cannot be opened (the reason is still written to mensaje). */
LEDGRID_API int32_t ExisteEmpresa(const VelTexto255* empresa, uint8_t* existe, char* mensaje, int32_t tamMensaje);
LEDGRID_API int32_t ExisteEjercicio(const VelTexto255* empresa, int32_t ejercicio, uint8_t* existe, char* mensaje,
                                           int32_t tamMensaje);

/* Breakdown level (digits of a sub-account code) of a company and fiscal year. */
LEDGRID_API int32_t NivelDesglose(const VelTexto255* empresa, int32_t ejercicio, int32_t* nivel, char* mensaje,
                                         int32_t tamMensaje);

/* ---- Queries. Each selects the company and year first. Packets (XML data packets) are copied
 * as UTF-16 with a terminating zero into `buffer`, whose capacity `tamano` counts UTF-16
 * characters, the zero included; a packet that does not fit is refused, never cut. */

/* The number of the entry with that code. */
LEDGRID_API int32_t NumeroAsiento(const VelTexto255* empresa, int32_t ejercicio, int32_t codigo, int32_t* numero,
                                         char* mensaje, int32_t tamMensaje);
/* Code of the entry of the year whose lines carry the origin key that a posting of kind `tipo`
 * ("FC", "FP", "FA", ...) gives the fact; 0 when there is none. Refused when the link file lists
 * no key for the kind. */
LEDGRID_API int32_t LedgridAsientoProcedeDe(const VelTexto255* empresa, int32_t ejercicio, const char* tipo,
                                            const THechoContable* hecho, int32_t* codigo, char* mensaje, int32_t tamMensaje);
/* Deletes entry `codigo` of the year, only when it is the entry of the fact's document (as
 * LedgridAsientoProcedeDe finds it); the source document is not touched. */
LEDGRID_API int32_t LedgridAnulaAsiento(const VelTexto255* empresa, int32_t ejercicio, const char* tipo,
                                        const THechoContable* hecho, int32_t codigo, char* mensaje, int32_t tamMensaje);
/* Code and number of every entry of the year. */
LEDGRID_API int32_t XMLNumeroAsiento(const VelTexto255* empresa, int32_t ejercicio, uint16_t* buffer,
                                            int32_t tamano, char* mensaje, int32_t tamMensaje);
/* Length in UTF-16 characters of that packet (without the terminating zero). The packet carries
 * the moment it was written, so a later one may differ by a few characters: allow some room. */
LEDGRID_API int32_t XMLNumeroAsientoLong(const VelTexto255* empresa, int32_t ejercicio, int32_t* longitud,
                                                char* mensaje, int32_t tamMensaje);
/* Operation types whose flag `campo` (IVAS, IVAR, REQS, REQR, OTRS, OTRR, ASIENTOISP) is 1. */
LEDGRID_API int32_t XMLTipoOperacion(const VelTexto255* empresa, int32_t ejercicio, uint16_t* buffer,
                                            int32_t tamano, const VelTexto255* campo, char* mensaje, int32_t tamMensaje);
/* Code and description of every sub-account of the year. */
LEDGRID_API int32_t XMLSubcuentas(const VelTexto255* empresa, int32_t ejercicio, uint16_t* buffer, int32_t tamano,
                                         char* mensaje, int32_t tamMensaje);
/* The company's default operation type for `sufijo` (IVAS, IVAR, REQS, REQR); empty without
 * configuration. */
LEDGRID_API int32_t TipoOperacionDefecto(const VelTexto255* empresa, int32_t ejercicio, const VelTexto255* sufijo,
                                                VelTexto255* resultado, char* mensaje, int32_t tamMensaje);

/* ---- Postings. Each writes one journal entry in one transaction (nothing of it on failure)
 * and answers its code in *codigo. `asiento` < 1 creates an entry; otherwise the entry of that
 * code is rewritten. The counterpart's name and other listed texts are written into the fact. */
LEDGRID_API int32_t FacturaCliente(const VelTexto255* empresa, int32_t ejercicio, int32_t asiento,
                                          TFacturaCliente* hecho, int32_t* codigo, char* mensaje, int32_t tamMensaje);
LEDGRID_API int32_t AbonoCliente(const VelTexto255* empresa, int32_t ejercicio, TFacturaCliente* hecho,
                                        int32_t* codigo, char* mensaje, int32_t tamMensaje);
LEDGRID_API int32_t FacturaProveedor(const VelTexto255* empresa, int32_t ejercicio, int32_t asiento,
                                            TFacturaProveedor* hecho, int32_t* codigo, char* mensaje, int32_t tamMensaje);
/* Only the first `count` details are read; they must merge into at most 1000 expense lines. */
LEDGRID_API int32_t FacturaAcreedor(const VelTexto255* empresa, int32_t ejercicio, int32_t asiento,
                                           TFacturaAcreedor* hecho, const TDetalleFacturaAcreedor* detalle, int32_t count,
                                           int32_t* codigo, char* mensaje, int32_t tamMensaje);
/* Collections, payments and bank charges: always a new entry, in the year of the movement's
 * own date (`ejercicio` is not read). */
LEDGRID_API int32_t CobroFacCli(const VelTexto255* empresa, int32_t ejercicio, const TCobroFacCli* hecho,
                                       int32_t* codigo, char* mensaje, int32_t tamMensaje);
LEDGRID_API int32_t PagoFacProv(const VelTexto255* empresa, int32_t ejercicio, const TPagoFacProv* hecho,
                                       int32_t* codigo, char* mensaje, int32_t tamMensaje);
LEDGRID_API int32_t PagoFacAcre(const VelTexto255* empresa, int32_t ejercicio, const TPagoFacAcre* hecho,
                                       int32_t* codigo, char* mensaje, int32_t tamMensaje);
LEDGRID_API int32_t GastoBancario(const VelTexto255* empresa, int32_t ejercicio, const TGastoBancario* hecho,
                                         int32_t* codigo, char* mensaje, int32_t tamMensaje);
/* A treasury movement: the first entry, and a second one for a portfolio movement paid in.
 * Each pair (year, code) is read (code >= 1 rewrites that entry) and written when its entry
 * is saved; when the second entry fails the first pair already names the first entry. */
LEDGRID_API int32_t Tesoreria(const VelTexto255* empresa, int32_t* ejercicio, int32_t* asiento, int32_t* ejercicio2,
                                     int32_t* asiento2, TTesoreria* hecho, const TDetalleTesoreria* detalle, int32_t count,
                                     char* mensaje, int32_t tamMensaje);
LEDGRID_API int32_t Remesa(const VelTexto255* empresa, int32_t ejercicio, int32_t asiento, TRemesa* hecho,
                                  const TDetalleRemesa* detalle, int32_t count, int32_t* codigo, char* mensaje,
                                  int32_t tamMensaje);

#ifdef __cplusplus
} /* extern "C" */
} /* namespace ledgrid_abi */
#endif

#endif /* VELMORA_LEDGRID_H */
