/* Public interface of libledgrid.so: plain C functions only. No C++ exception leaves the
 * library: each function returns a status (LEDGRID_OK or an error) and, on error, writes the
 * reason as zero-terminated UTF-8 into the caller's message buffer (cut to fit). */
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

/* Interface version of this header. */
LEDGRID_API int32_t LedgridVersion(void);

/* Registers the host's message callback (null: messages are logged and answered with their
 * default button). */
LEDGRID_API void LedgridInstalaMensajes(LedgridMensajeCallback callback, void* contexto);

/* Folder of Abacor.ini, the per-company link files and the machine settings; null or empty
 * goes back to $VELMORA_ETC (default /etc/velmora). */
LEDGRID_API int32_t LedgridCarpetaConfiguracion(const char* carpetaUtf8, char* mensaje, int32_t tamMensaje);

/* The amount (ten-thousandths) rounded to `decimales` places, halves away from zero. */
LEDGRID_API int32_t LedgridRedondeaDecimales(int32_t decimales, int64_t importe, int64_t* resultado, char* mensaje,
                                             int32_t tamMensaje);

/* A property of a fact as text, written as zero-terminated UTF-8 into texto. */
LEDGRID_API int32_t LedgridPropValorAsString(const THechoContable* hecho, const char* propiedad, char* texto,
                                             int32_t tamTexto, char* mensaje, int32_t tamMensaje);

/* Whether the company (and fiscal year) exist in the accounting database; false, without
 * error, when the database cannot be opened (the reason is still written to mensaje). */
LEDGRID_API int32_t LedgridExisteEmpresa(const VelTexto255* empresa, uint8_t* existe, char* mensaje, int32_t tamMensaje);
LEDGRID_API int32_t LedgridExisteEjercicio(const VelTexto255* empresa, int32_t ejercicio, uint8_t* existe, char* mensaje,
                                           int32_t tamMensaje);

/* Breakdown level (digits of a sub-account code) of a company and fiscal year. */
LEDGRID_API int32_t LedgridNivelDesglose(const VelTexto255* empresa, int32_t ejercicio, int32_t* nivel, char* mensaje,
                                         int32_t tamMensaje);

/* The origin key an entry of kind `tipo` ("FC", "FP", ...) gets for the fact: the tag and the
 * values of the properties the company's link file lists. */
LEDGRID_API int32_t LedgridProcedeDe(const VelTexto255* empresa, int32_t ejercicio, const char* tipo,
                                     const THechoContable* hecho, char* texto, int32_t tamTexto, char* mensaje,
                                     int32_t tamMensaje);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VELMORA_LEDGRID_H */
