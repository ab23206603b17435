#pragma once
// Entry points of the trip list: copying the selected trips, printing or e-mailing their
// transport orders, and the trip listings.
#include <QList>

#include "output/VelMultiprint.h"
#include "trips/IdViaje.h"
#include "trips/ImpresionValenciaport.h"

class QWidget;
class TContextoSesion;

namespace trips {

// The copy options window for the trips (year and number), modal; true when every trip was
// copied and the window closed with "Proceso de copia terminado.".
bool CopiarViajes(QWidget* parent, TContextoSesion& sesion, const TViajesId& viajes);

// The transport orders of the trips to the destination, with the report models given (none: the
// company's transport-order model, else the default active model of kind 12); with
// `impValenciaport` the trips with their Valencia flag add the port documents the company prints.
// Failures are told to the user; true when the output succeeded (the trips are then marked).
bool ImprimirOrdenesTransporte(QWidget* parent, TContextoSesion& sesion, const TViajesId& viajes,
                               TVelOutputPrinter destino, const QList<int>& modelos = {}, bool impValenciaport = false);

// One Valencia port document of the trip (its company, year and number) in the preview, from the
// trip list's "Valenciaport" submenu. Failures are told to the user; true when it was shown.
bool ImprimirDocumentoValenciaport(QWidget* parent, TContextoSesion& sesion, const TIdViaje& viaje,
                                   TVpDocumentoImpreso documento);

// The listings window ("Listados de transportes"), modal.
void ListadoViajes(QWidget* parent, TContextoSesion& sesion);

}
