#pragma once
// Movement kinds of a container trip (stored as a short code in VIAJES.MOVIMIENTOTIPO) and the
// company's commission mode for trips.
#include <QString>
#include <QVariant>

enum class TViajeMovimiento { vmExport = 0, vmImport, vmExtend, vmTransb, vmTrasla, vmCanExp, vmExpIVA, vmImpIVA };

enum class TViajeComisionModo { vcmNada = 0, vcmPorcentaje = 1, vcmExterno = 2 };

class TViaje {
public:
    // Display text of a kind; a value outside the eight throws EVelmora
    // ("Tipo de movimiento de transporte desconocido.").
    static QString ViajeMovimientoToString(TViajeMovimiento m);
    // Kind of a stored code, ignoring letter case ("Cancel" is a second code of CanExp); any
    // other text throws EVelmora.
    static TViajeMovimiento StringToViajeMovimiento(const QString& codigo);
    // Display text of a stored code for calculated fields: null for null, empty or unknown codes.
    static QVariant ViajeMovimientoToString(const QVariant& codigo);
    // Stored code of a kind.
    static QString CodigoMovimiento(TViajeMovimiento m);
};
