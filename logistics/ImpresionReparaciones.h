#pragma once
// Printing of vehicle repairs with the company's repair template (report kind 27): one repair
// after the other, previewed when one is printed and sent to the printer when several are.
#include <QList>

#include "logistics/Reparaciones.h"

struct TAjustesEmpresa;
class TVelMultiprint;
namespace db { class Connection; }

namespace logistics {

constexpr int kTipoInformeReparaciones = 27;

// The first active template of kind 27 of the company; -1 when there is none.
int ModeloReparaciones(db::Connection& conexion, int empresa);

// Prints the repairs with that template. Nothing selected: "Seleccione alguna reparacion". A
// repair without lines is skipped with a notice; a missing template is told for each repair.
// `impresora` gets datasets "Reparaciones" and "ReparacionesLineas". The number printed.
int ImprimeReparaciones(TVelMultiprint& impresora, db::Connection& conexion, const TAjustesEmpresa& ajustes,
                        const QList<TIdReparacion>& reparaciones, int modelo, int zoom = 100);

} // namespace logistics
