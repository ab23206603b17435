#pragma once
// The carrier's invoicing notice, read for the session's company.
class TContextoSesion;

// Shows the carrier's invoicing notice at its level (deferred), or "El transportista tiene la
// facturación bloqueada" when it is blocked without one; true when recording the carrier's
// invoices is blocked.
bool AvisoTransportistaFactura(const TContextoSesion& sesion, int Transportista);
