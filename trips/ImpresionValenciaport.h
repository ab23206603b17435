#pragma once
// Valencia port-community documents of a trip (transport instructions, delivery order, admission
// order) printed from the stored message the port sent for the trip.
#include <QString>

namespace db { class RecordSet; }
class TValenciaportMensaje;

enum TVpDocumentoImpreso : int { vpdIT = 0, vpdOE, vpdOA };

// The report kind number of a document (1 transport instructions, 2 delivery, 3 admission).
int TipoInformeValenciaport(TVpDocumentoImpreso documento);

// The message's published properties as one row, one field per property under its name: texts,
// date-times (local time; null when empty), integers, Booleans and amounts.
void LlenaDatosMensajeValenciaport(db::RecordSet& destino, const TValenciaportMensaje& mensaje);
