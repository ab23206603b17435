#pragma once
// The drivers listing: all of the current company's drivers, one carrier's or one driver, by
// state (active: no leaving date) and up to two orders, and the report models it prints with.
#include <QString>
#include <QStringList>
#include <optional>

#include "masterdata/ListadoTerceros.h"

namespace masterdata {

enum class FiltroConductores { Todos, Transportista, Conductor };
enum class EstadoConductores { Activos, Inactivos, Todos };

// The ordering columns of a criterion: "DNI", "Fecha Alta", "Fecha Baja", "Fecha Caducidad
// Carnet", "Nombre" (ignoring case); an empty text orders nothing; nullopt for any other text.
std::optional<QStringList> OrdenConductoresDeTexto(const QString& texto);

class TDMConductoresListados : public ModuloListado {
    Q_OBJECT
public:
    // Report kind of the drivers listing models.
    static constexpr int kTipoInforme = 16;
    // The name the templates reach the listing by.
    static const QString kDataset;

    explicit TDMConductoresListados(TContextoSesion& sesion, QObject* parent = nullptr);

    // Opens the listing from the dialog's texts: `filtrado` "Todos los conductores", "Todos los
    // conductores de un Transportista" (the carrier `codigo1`) or "Un conductor" (the driver
    // `codigo1`); `estado` "En Activo", "Inactivo" or "Todos" (not for one driver); two orders.
    // A text naming no order orders nothing. Every value is bound.
    void ComponConsultaListadoConductores(const QString& filtrado, const QString& codigo1, const QString& orden1,
                                          const QString& orden2, const QString& estado);
    void Abre(FiltroConductores filtro, int codigo, EstadoConductores estado, const QStringList& orden1, const QStringList& orden2);

    // "Listado de todos los conductores", "... del Transportista " + carrier, "Datos del
    // conductor " + driver.
    static QString TextoDescripcion(FiltroConductores filtro, const QString& nombre);
    static const QStringList& Filtros();
    static const QStringList& Estados();
    static const QStringList& Ordenes();
};

} // namespace masterdata
