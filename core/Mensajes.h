#pragma once
// Message boxes and deferred notices. A deferred notice is kept in one slot and shown when the
// application's loop takes the private event 2024; the last notice of a burst wins.
#include <QObject>
#include <QString>

#include "core/IDialogs.h"

// Private event number of the deferred notice (the user message base + 1000).
constexpr int kEventoMensajeDiferido = 2024;

int MuestraMensajeDiferido(const QString& texto, quint16 icono, quint16 botones);
int MuestraMensaje(const QString& texto, quint16 icono, quint16 botones);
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

// The slot, for tests.
struct MensajePendiente {
    QString texto;
    quint16 botones = 0;
    quint16 icono = 0;
};
MensajePendiente MensajePendienteActual();
