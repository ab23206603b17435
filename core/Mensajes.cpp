/*
 * Shows message boxes through Dialogos(), either at once or from the event loop. Apart from the
 * check-box message, a request first lands in the one shared slot, and MuestraMensajePendiente
 * draws whatever the slot holds at that moment. A deferred notice is also logged and posts event
 * 2024, which the filter on the application turns into a box. The question functions reduce the
 * button pressed to true or false.
 */
#include "core/Mensajes.h"

#include <QCoreApplication>
#include <QEvent>

#include "base/Excepciones.h"
#include "core/Registro.h"

namespace {

MensajePendiente slot;
int boxesOpen = 0;
bool eventPending = false; // one 2024 event in the queue at a time: a burst shows its last notice once

quint16 defaultFlag(int botonDefecto)
{
    return botonDefecto == 2 ? mbDefButton2 : botonDefecto == 3 ? mbDefButton3 : 0;
}

void store(const QString& texto, quint16 icono, quint16 botones)
{
    slot.texto = texto;
    slot.icono = icono;
    slot.botones = botones;
}

// Stands for the application's window: takes event 2024 after the main window's hook saw it.
class Receptor : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == static_cast<QEvent::Type>(kEventoMensajeDiferido)) {
            eventPending = false;
            return true;
        }
        return QObject::event(e);
    }
};

QObject* receptor()
{
    static Receptor* r = nullptr;
    if (!r) {
        r = new Receptor;
        r->setParent(QCoreApplication::instance());
        // The application owns the object and deletes it, so the pointer is cleared to let a later
        // application instance get a new one.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { r = nullptr; });
    }
    return r;
}

} // namespace

MensajePendiente MensajePendienteActual() { return slot; }

int MuestraMensajePendiente()
{
    if (slot.icono == mbIconError)
        Dialogos().errorBeep();
    // The count is up while the box runs its own loop, which is how the filter knows one is open.
    // The local object lowers it on return and also when messageBox throws.
    ++boxesOpen;
    struct Closing { ~Closing() { --boxesOpen; } } closing;
    return Dialogos().messageBox(slot.texto, static_cast<quint16>(slot.botones + slot.icono));
}

int MuestraMensajeDiferido(const QString& texto, quint16 icono, quint16 botones)
{
    store(texto, icono, botones);
    // Nonzero buttons ask for an answer, so the box opens now and its result is returned.
    // Otherwise the notice is logged and queued, and 0 comes back before it is shown.
    if (botones != 0)
        return MuestraMensajePendiente();
    const int icon = icono & 0xF0;
    RegistraMensaje(icon == mbIconError ? NivelRegistro::Error : icon == mbIconWarning ? NivelRegistro::Aviso : NivelRegistro::Info,
                    texto);
    // Without an application object the notice is only logged. While an event is still queued, a
    // further notice just replaces the slot: A followed by B gives one box, with B.
    if (QCoreApplication::instance() && !eventPending) {
        eventPending = true;
        QCoreApplication::postEvent(receptor(), new QEvent(static_cast<QEvent::Type>(kEventoMensajeDiferido)));
    }
    return 0;
}

int MuestraMensaje(const QString& texto, quint16 icono, quint16 botones)
{
    store(texto, icono, botones);
    return MuestraMensajePendiente();
}

bool MensajeConfirmacion(const QString& texto, int botonDefecto)
{
    return MuestraMensaje(texto, mbIconWarning, static_cast<quint16>(mbOKCancel | defaultFlag(botonDefecto))) == idOK;
}

bool MensajeReintentar(const QString& texto, int botonDefecto)
{
    return MuestraMensaje(texto, mbIconWarning, static_cast<quint16>(mbRetryCancel | defaultFlag(botonDefecto))) == idRetry;
}

bool MensajePregunta(const QString& texto, int botonDefecto, bool)
{
    return MuestraMensaje(texto, mbIconQuestion, static_cast<quint16>(mbYesNo | defaultFlag(botonDefecto))) == idYes;
}

static void notice(const QString& texto, quint16 icono, bool inmediato)
{
    if (inmediato) MuestraMensaje(texto, icono, mbOK);
    else MuestraMensajeDiferido(texto, icono, mbOK);
}

void MensajeInformacion(const QString& texto, bool inmediato) { notice(texto, mbIconInformation, inmediato); }
void MensajeAviso(const QString& texto, bool inmediato) { notice(texto, mbIconWarning, inmediato); }
void MensajeError(const QString& texto, bool inmediato) { notice(texto, mbIconError, inmediato); }

void LanzaAviso(const QString& texto, bool lanzar, bool inmediato)
{
    if (lanzar)
        throw EVelmora(texto);
    MensajeAviso(texto, inmediato);
    throw EAbort();
}

bool MensajeConCasilla(int tipo, const QString& texto, const QString& detalles, const QString& textoCasilla)
{
    QString t = texto.isEmpty() ? QStringLiteral("Aviso:") : texto;
    // Short texts are padded to 100 characters, so "Aviso:" gets 94 trailing spaces.
    if (t.size() < 100)
        t = t.leftJustified(100, QLatin1Char(' '));
    const bool marcada = Dialogos().messageWithCheckBox(tipo, t, detalles, textoCasilla);
    return textoCasilla.isEmpty() ? false : marcada;
}

bool FiltroMensajesDiferidos::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == static_cast<QEvent::Type>(kEventoMensajeDiferido)) {
        eventPending = false;
        // A box already open takes the request in its own loop: it is not shown again.
        if (boxesOpen == 0)
            MuestraMensajePendiente();
        // Returning false lets the event go on to Receptor, which consumes it.
        return false;
    }
    return QObject::eventFilter(watched, event);
}
