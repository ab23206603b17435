#pragma once
// The money of a trip: a line's customer, carrier and driver amounts, the trip's totals in four
// tax brackets, and the margin and commission of a trip or a line.
#include <QVariant>
#include <optional>

#include "base/Currency.h"

namespace db {
class RecordSet;
}
struct TAjustesEmpresa;
class TLibreriaComision;

struct TAjustesTotales {
    int decimalesLinea = -1;          // EmpresaDecimalesCalculos; < 0 leaves line amounts as computed
    int decimalesTotales = 2;         // trip totals
    bool kgComoTn = false;            // "Kg" quantities priced per tonne
    bool descuentoGeneralEnLinea = false;
    bool repercutirGastos = false;    // expenses charged to the customer
    static TAjustesTotales DeEmpresa(const TAjustesEmpresa& e);
};

// Amount × percentage / 100, kept with four decimals.
Currency Porcentaje(Currency importe, Currency porcentaje);
// A value of a record set row as money (null is 0; floating columns through their decimal text).
Currency ComoImporte(const QVariant& v);

// The current line's amounts (the line in edit or insert). The customer side only when
// `cliente`, the carrier and driver side only when `proveedor`; the prices themselves are not
// looked up here.
void CalculaImportesLinea(db::RecordSet& linea, const db::RecordSet& viaje, const TAjustesTotales& a, bool cliente,
                          bool proveedor);

// The trip's totals from its lines, incidents and expenses (the trip in edit or insert).
// Throws EVelmora on a fifth distinct (tax type, rate).
void CalculaTotalesViaje(db::RecordSet& viaje, const db::RecordSet& lineas, const db::RecordSet* incidencias,
                         const db::RecordSet* gastos, const TAjustesTotales& a);

struct TDatosMargen {
    Currency baseImponible, comisionTransportista, comisionConductor, importeGastos, importeIncidencias,
        importeIncidenciasTransportista, descuentoRappel;
    bool usuarioCompartido = false;
};

struct TMargenViaje {
    std::optional<Currency> margen;   // unset for an unknown margin mode
    double porcentajeBeneficio = 0;
    Currency comision, margenUsuario, comisionUsuario;
};

// Margin by mode 1..6, profit percentage, commission by commission mode (percentage or the
// plug-in), and the user's share (half of each with a shared user).
TMargenViaje CalculaMargen(const TDatosMargen& d, int modoMargen, int modoComision, Currency porcentajeComision,
                           const TLibreriaComision* libreria);
// Margin of a line: modes 1, 4, 5: sale − carrier − driver; 2: sale − carrier; 3: sale − driver.
std::optional<Currency> CalculaMargenLinea(Currency totalImporte, Currency totalTransportista,
                                           Currency totalConductor, int modoMargen);
