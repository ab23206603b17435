#pragma once
// Readers of the element blocks that the unified document, the release order and the
// acceptance order share. They fill a message's properties by name: prefix + suffix.
#include <QString>

#include "portmessages/ValenciaportMensaje.h"

namespace ValenciaportLectura {

using ValenciaportUtil::Lectura;

// The seven direct elements (and UNLOCODE), then ContactInformation when present.
void LeeParte(TValenciaportMensaje& m, XmlElement parte, const QString& prefijo, Lectura modo);
// The Parties member of that Type under DocumentDetails, when found; returns it.
XmlElement LeeParteGrupo(TValenciaportMensaje& m, XmlElement documentDetails, const char* tipo,
                         const QString& prefijo, Lectura modo, bool requerida);
void LeeBuque(TValenciaportMensaje& m, XmlElement buque, const QString& prefijo, std::string_view callSign,
              Lectura modo);
void LeePuertos(TValenciaportMensaje& m, XmlElement documentDetails, Lectura modo);
void LeeMercancia(TValenciaportMensaje& m, XmlElement goods, Lectura modo);

struct OpcionesContenedor {
    bool release = true;
    bool acceptance = true;
};
// ContainerDetails up to the joined instructions (not the loading details nor the reefer).
void LeeContenedor(TValenciaportMensaje& m, XmlElement detalles, const OpcionesContenedor& opciones, Lectura modo);
void LeeReefer(TValenciaportMensaje& m, XmlElement reefer, Lectura modo);

struct OpcionesTerminal {
    QString prefijo;             // "Release" or "Acceptance"
    const char* tipoObservacion; // Type of the terminal's own remark
    const char* empresa = nullptr;           // company element read into <empresa>_ (nullptr: not read)
    const char* referenciaEmpresa = nullptr; // company reference element (nullptr: not read)
    bool referenciaProveedor = true;         // read ContainerProviderReference
};
void LeeTerminal(TValenciaportMensaje& m, XmlElement terminal, const OpcionesTerminal& opciones, Lectura modo);

// The terminal remark rule: own remark, then the SYSTEM remark after "-- DEL SISTEMA --".
QString ObservacionTerminal(XmlElement terminal, const char* tipo, Lectura modo);

} // namespace ValenciaportLectura

namespace ValenciaportLectura {

// The full parse of a release order (`entrega` true) or an acceptance order after the
// base header: the two share their tree but for the terminal, the references of the
// other order and the parties read.
void LeeOrden(TValenciaportMensaje& m, XmlElement raiz, bool entrega, Lectura modo);
// The key fields of an order, for the basic constructors.
void LeeOrdenBasica(TValenciaportMensaje& m, XmlElement raiz, bool entrega, Lectura modo);

} // namespace ValenciaportLectura
