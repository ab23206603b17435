/*
 * Most texts raised here are first stored in a box, the one of the innermost open scope or the
 * application's own, and then either shown at once through Dialogos() or left for later. A
 * deferred text is logged and an event is posted to its box; FiltroMensajesDiferidos shows
 * whatever the box holds when that event is delivered. Three pieces of state tie this together:
 * the list of live boxes, a write counter that tells which box was written last, and the count of
 * open message boxes that keeps a deferred notice from opening over another.
 */
#include "core/Mensajes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>

#include "base/Excepciones.h"
#include "core/Registro.h"

namespace {

int boxesOpen = 0;
// Stamp source for `orden_`: the first write gets 1, so a box still at 0 has never been written.
quint64 escrituras = 0;

// Any value other than 2 or 3 gives 0, which leaves the first button as default.
quint16 defaultFlag(int botonDefecto)
{
    return botonDefecto == 2 ? mbDefButton2 : botonDefecto == 3 ? mbDefButton3 : 0;
}

// The box of the innermost open scope of this thread.
thread_local TBuzonMensajes* ambito = nullptr;

} // namespace

// Every box alive, and the application's own.
class TBuzonesMensajes {
public:
    static QList<TBuzonMensajes*>& Vivos()
    {
        // Never destroyed: a box may outlive the statics at exit.
        static auto* v = new QList<TBuzonMensajes*>;
        return *v;
    }
    static TBuzonMensajes& Aplicacion()
    {
        // The pointer empties itself when the application object deletes its child box, so a later
        // call looks for a box again instead of using a dead one.
        static QPointer<TBuzonMensajes> b;
        if (!b) {
            if (QCoreApplication::instance()) {
                b = &TBuzonMensajes::De(QCoreApplication::instance());
            } else {
                static TBuzonMensajes* sinAplicacion = new TBuzonMensajes(nullptr);
                return *sinAplicacion;
            }
        }
        return *b;
    }
    static TBuzonMensajes& Actual() { return ambito ? *ambito : Aplicacion(); }
    static TBuzonMensajes* Ultimo()
    {
        TBuzonMensajes* r = nullptr;
        for (TBuzonMensajes* b : Vivos())
            if (!r || b->orden_ > r->orden_) r = b;
        return r;
    }
    // Overwrites the previous notice whole; nothing is queued, which is why the last of a burst
    // wins.
    static void Guarda(TBuzonMensajes& b, const QString& texto, quint16 icono, quint16 botones)
    {
        b.pendiente_ = MensajePendiente{texto, botones, icono};
        b.orden_ = ++escrituras;
    }
    static int Muestra(const MensajePendiente& m)
    {
        if (m.icono == mbIconError)
            Dialogos().errorBeep();
        ++boxesOpen;
        // The destructor lowers the count even when the dialog throws; a count left above zero
        // would suppress later deferred notices.
        struct Closing { ~Closing() { --boxesOpen; } } closing;
        // Buttons and icon use separate bits, so the sum acts as a union: yes/no with second
        // default (0x104) plus question (0x20) gives 0x124.
        return Dialogos().messageBox(m.texto, static_cast<quint16>(m.botones + m.icono));
    }
    static void Avisa(TBuzonMensajes& b)
    {
        // Three notices in a row post one event, and the text is read on delivery, so only the
        // third is shown.
        if (QCoreApplication::instance() && !b.eventoPendiente_) {
            b.eventoPendiente_ = true;
            QCoreApplication::postEvent(&b, new QEvent(static_cast<QEvent::Type>(kEventoMensajeDiferido)));
        }
    }
    static void Recibido(TBuzonMensajes& b) { b.eventoPendiente_ = false; }
};

TBuzonMensajes::TBuzonMensajes(QObject* dueno) : QObject(dueno)
{
    setObjectName(QStringLiteral("velmoraBuzonMensajes"));
    TBuzonesMensajes::Vivos().append(this);
}

TBuzonMensajes::~TBuzonMensajes()
{
    TBuzonesMensajes::Vivos().removeOne(this);
    if (ambito == this) ambito = nullptr;
}

TBuzonMensajes& TBuzonMensajes::De(QObject* dueno)
{
    if (!dueno) return TBuzonesMensajes::Aplicacion();
    // Direct children only: a deeper search could return the box of an object nested inside
    // `dueno`.
    if (auto* b = dueno->findChild<TBuzonMensajes*>(QStringLiteral("velmoraBuzonMensajes"), Qt::FindDirectChildrenOnly))
        return *b;
    return *new TBuzonMensajes(dueno);
}

void TBuzonMensajes::Olvida()
{
    // An event already posted stays in the queue; the filter then finds an empty text and shows
    // nothing.
    pendiente_ = MensajePendiente{};
}

bool TBuzonMensajes::event(QEvent* e)
{
    // Taken after the main window's hook saw it.
    if (e->type() == static_cast<QEvent::Type>(kEventoMensajeDiferido)) {
        // Cleared here too, so that the box can post again when no filter took the event.
        eventoPendiente_ = false;
        return true;
    }
    return QObject::event(e);
}

TAmbitoMensajes::TAmbitoMensajes(QObject* dueno) : anterior_(ambito)
{
    ambito = &TBuzonMensajes::De(dueno);
}

TAmbitoMensajes::~TAmbitoMensajes()
{
    // A box deleted inside the scope leaves the outer ones only if they still live.
    ambito = TBuzonesMensajes::Vivos().contains(anterior_) ? anterior_ : nullptr;
}

MensajePendiente MensajePendienteActual()
{
    const TBuzonMensajes* b = TBuzonesMensajes::Ultimo();
    return b ? b->Pendiente() : MensajePendiente{};
}

int MuestraMensajePendiente()
{
    const TBuzonMensajes* b = TBuzonesMensajes::Ultimo();
    return TBuzonesMensajes::Muestra(b ? b->Pendiente() : MensajePendiente{});
}

int MuestraMensajeDiferido(const QString& texto, quint16 icono, quint16 botones)
{
    TBuzonMensajes& buzon = TBuzonesMensajes::Actual();
    TBuzonesMensajes::Guarda(buzon, texto, icono, botones);
    // Any set other than mbOK (0) needs an answer, so it cannot be deferred.
    if (botones != 0)
        return TBuzonesMensajes::Muestra(buzon.Pendiente());
    // Keeps the icon bits alone; a question or no icon is logged as Info.
    const int icon = icono & 0xF0;
    RegistraMensaje(icon == mbIconError ? NivelRegistro::Error : icon == mbIconWarning ? NivelRegistro::Aviso : NivelRegistro::Info,
                    texto);
    TBuzonesMensajes::Avisa(buzon);
    return 0;
}

int MuestraMensaje(const QString& texto, quint16 icono, quint16 botones)
{
    TBuzonMensajes& buzon = TBuzonesMensajes::Actual();
    TBuzonesMensajes::Guarda(buzon, texto, icono, botones);
    return TBuzonesMensajes::Muestra(buzon.Pendiente());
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
    // Unless `inmediato`, this only queues the warning, which appears once EAbort has unwound to
    // the event loop.
    MensajeAviso(texto, inmediato);
    throw EAbort();
}

bool MensajeConCasilla(int tipo, const QString& texto, const QString& detalles, const QString& textoCasilla)
{
    QString t = texto.isEmpty() ? QStringLiteral("Aviso:") : texto;
    // Pads short texts with blanks to 100 characters: "Aviso:" gets 94.
    if (t.size() < 100)
        t = t.leftJustified(100, QLatin1Char(' '));
    const bool marcada = Dialogos().messageWithCheckBox(tipo, t, detalles, textoCasilla);
    return textoCasilla.isEmpty() ? false : marcada;
}

bool FiltroMensajesDiferidos::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == static_cast<QEvent::Type>(kEventoMensajeDiferido)) {
        auto* buzon = qobject_cast<TBuzonMensajes*>(watched);
        if (!buzon) return false;
        // Cleared before showing, because the modal box runs its own loop and a notice raised
        // meanwhile must be able to post its event.
        TBuzonesMensajes::Recibido(*buzon);
        // A box already open takes the request in its own loop: it is not shown again. A notice
        // its owner dropped shows nothing.
        if (boxesOpen == 0 && !buzon->Pendiente().texto.isEmpty())
            TBuzonesMensajes::Muestra(buzon->Pendiente());
        return false;
    }
    return QObject::eventFilter(watched, event);
}
