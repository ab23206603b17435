#pragma once
// The inland transport details of a trip for the Valencia port community system: the message
// filled from the trip and queued in the outbox.
#include <QString>
#include <functional>

namespace db {
class RecordSet;
}
class TContextoSesion;
class TValenciaportITD;

// Fills the message from the trip row (its company's); `numero` gives the message number.
// False, after telling the user why, when the trip cannot be sent.
bool RellenaITDDesdeViaje(TContextoSesion& sesion, const db::RecordSet& viaje, TValenciaportITD& mensaje,
                          const std::function<QString()>& numero);
// Fills and queues it for the trip; the new outbox row's ID, 0 when nothing was sent.
int EnviaInformacionValenciaport(TContextoSesion& sesion, const db::RecordSet& viaje);
