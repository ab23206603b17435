#pragma once
// The library's message boxes. The library shows no window: each box goes to the callback the
// host registered; without one (batch runs, services) it is logged and answered with its
// default button.
#include <QString>

#include "ledgrid/Ledgrid.h"

// Installs the host's callback (null removes it). Process-wide.
void InstalaCallbackMensajes(LedgridMensajeCallback callback, void* contexto);

void MsgInfo(const QString& texto);
void MsgError(const QString& texto);
void MsgAlerta(const QString& texto);
// true for Yes / Accept. botonDefecto counts from 1.
bool MsgSiNo(const QString& texto, int botonDefecto);
bool MsgAceptarCancelar(const QString& texto, int botonDefecto);
// 0 Yes, 1 No, 2 Cancel.
int MsgSiNoCancelar(const QString& texto, int botonDefecto);
// The connection module's error box, shown at once.
void MensajeError(const QString& texto);
