/*
 * Sends the library's messages and questions to the host's callback, or to the log when none is
 * installed. All of them pass through one function, which copies the callback and its context
 * under a lock. Each question supplies the answer that stands in for the host's, derived from its
 * default button.
 */
#include "ledgrid/MensajesLedgrid.h"

#include <QLoggingCategory>
#include <mutex>

Q_LOGGING_CATEGORY(lcLedgrid, "velmora.ledgrid")

namespace {

std::mutex g_mutex;
LedgridMensajeCallback g_callback = nullptr;
void* g_contexto = nullptr;

int Pregunta(int tipo, const QString& texto, int botonDefecto, int respuestaDefecto)
{
    LedgridMensajeCallback cb;
    void* ctx;
    {
        // The lock covers only the copy: a callback that raised another message or installed a new
        // callback while it was held would deadlock.
        std::lock_guard lock(g_mutex);
        cb = g_callback;
        ctx = g_contexto;
    }
    // The UTF-8 text lives only until the callback returns, so a host that keeps it must copy it.
    if (cb) return cb(ctx, tipo, texto.toUtf8().constData(), botonDefecto);
    // Indexed by the LEDGRID_MSG_ values 0 to 5, so the order must follow them.
    static const char* kTipos[] = {"información", "error", "alerta", "pregunta", "pregunta", "pregunta"};
    qCInfo(lcLedgrid).noquote() << QStringLiteral("[%1] %2 (respuesta: %3)")
                                       .arg(QString::fromUtf8(kTipos[tipo]), texto)
                                       .arg(respuestaDefecto);
    return respuestaDefecto;
}

} // namespace

void InstalaCallbackMensajes(LedgridMensajeCallback callback, void* contexto)
{
    std::lock_guard lock(g_mutex);
    g_callback = callback;
    g_contexto = contexto;
}

void MsgInfo(const QString& texto) { Pregunta(LEDGRID_MSG_INFO, texto, 1, 0); }
void MsgError(const QString& texto) { Pregunta(LEDGRID_MSG_ERROR, texto, 1, 0); }
void MsgAlerta(const QString& texto) { Pregunta(LEDGRID_MSG_ALERTA, texto, 1, 0); }
void MensajeError(const QString& texto) { MsgError(texto); }

bool MsgSiNo(const QString& texto, int botonDefecto)
{
    return Pregunta(LEDGRID_MSG_SINO, texto, botonDefecto, botonDefecto == 1 ? 1 : 0) != 0;
}

bool MsgAceptarCancelar(const QString& texto, int botonDefecto)
{
    return Pregunta(LEDGRID_MSG_ACEPTARCANCELAR, texto, botonDefecto, botonDefecto == 1 ? 1 : 0) != 0;
}

int MsgSiNoCancelar(const QString& texto, int botonDefecto)
{
    // Buttons count from 1 and answers from 0: button 2 gives 1 (No). A button outside 1 to 3
    // gives 2 (Cancel), as does an answer out of range below.
    const int def = botonDefecto >= 1 && botonDefecto <= 3 ? botonDefecto - 1 : 2;
    const int r = Pregunta(LEDGRID_MSG_SINOCANCELAR, texto, botonDefecto, def);
    return r >= 0 && r <= 2 ? r : 2;
}
