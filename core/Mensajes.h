#pragma once
// Message boxes and deferred notices. A deferred notice is kept in the notice box of its owner
// (the session or window that raised it, `TAmbitoMensajes`; the application's own box when
// none) and shown when the application's loop takes the private event 2024 posted to that box;
// the last notice of a burst wins. A box goes with its owner, and so does its notice.
#include <QObject>
#include <QString>

#include "core/IDialogs.h"

// Private event number of the deferred notice (the user message base + 1000).
constexpr int kEventoMensajeDiferido = 2024;

int MuestraMensajeDiferido(const QString& texto, quint16 icono, quint16 botones);
int MuestraMensaje(const QString& texto, quint16 icono, quint16 botones);
// Shows the notice last written into any box still alive.
int MuestraMensajePendiente();

bool MensajeConfirmacion(const QString& texto, int botonDefecto = 1);
bool MensajeReintentar(const QString& texto, int botonDefecto = 1);
bool MensajePregunta(const QString& texto, int botonDefecto = 1, bool inmediato = false);
void MensajeInformacion(const QString& texto, bool inmediato = false);
void MensajeAviso(const QString& texto, bool inmediato = false);
void MensajeError(const QString& texto, bool inmediato = false);
// Raises EVelmora(texto) when lanzar; else shows the warning and raises the silent EAbort.
[[noreturn]] void LanzaAviso(const QString& texto, bool lanzar, bool inmediato = false);
bool MensajeConCasilla(int tipo, const QString& texto, const QString& detalles = QString(),
                       const QString& textoCasilla = QString());

// Shows pending notices when the application's loop takes event 2024. The main window
// installs one on the application object; without it deferred notices are never shown.
class FiltroMensajesDiferidos : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct MensajePendiente {
    QString texto;
    quint16 botones = 0;
    quint16 icono = 0;
};

// The notices of one owner: the last one raised while the owner's scope was open.
class TBuzonMensajes : public QObject {
    Q_OBJECT
public:
    // The box of `dueno` (a child of it, made on first use).
    static TBuzonMensajes& De(QObject* dueno);
    ~TBuzonMensajes() override;
    const MensajePendiente& Pendiente() const { return pendiente_; }
    // Drops the notice not shown yet.
    void Olvida();
    bool event(QEvent* e) override;

private:
    explicit TBuzonMensajes(QObject* dueno);
    friend class TBuzonesMensajes;
    MensajePendiente pendiente_;
    quint64 orden_ = 0;           // when it was last written, among every box
    bool eventoPendiente_ = false; // one 2024 event in the queue at a time
};

// While it lives, the notices this thread raises go to the box of `dueno` (the innermost scope
// wins); outside any scope they go to the application's own box.
class TAmbitoMensajes {
public:
    explicit TAmbitoMensajes(QObject* dueno);
    ~TAmbitoMensajes();
    TAmbitoMensajes(const TAmbitoMensajes&) = delete;
    TAmbitoMensajes& operator=(const TAmbitoMensajes&) = delete;

private:
    TBuzonMensajes* anterior_;
};

// The notice last written into any box still alive, for tests.
MensajePendiente MensajePendienteActual();
