#pragma once
// Vehicle repairs of the workshop: the vehicle, its owner (a carrier) and driver, the dates and
// kind of repair, one line per article or concept, and the document totals in four VAT brackets.
// Numbered per company and year; the repair and its lines are written in one transaction.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <array>

#include "base/Currency.h"
#include "logistics/Articulos.h"
#include "base/Reloj.h"

struct TAjustesEmpresa;

namespace db { class Connection; class Transaction; }

namespace logistics {

// The key of one repair, as the list hands it to printing and invoicing.
struct TIdReparacion {
    QString Ano;
    int Codigo = 0;
};

struct TLineaReparacion {
    int Linea = 0;
    QString Barcode;
    int ArtCodigo = 0;
    QString Concepto;
    Currency Cantidad = Currency::fromInt(1);
    Currency Precio, Importe, TipoIVA;
};

struct TTramoReparacion {
    bool Usado = false;                // a free bracket is stored empty
    Currency Subtotal, Base, TipoIVA, IVA, RE;
};

struct TReparacion {
    int Ano = 0;
    int Codigo = 0;
    int Propietario = 0;
    int CodVehiculo = 0;
    QDate FechaEntrada, FechaSalida;
    QString DescripcionGeneral;
    int TipoReparacion = 0;
    int Conductor = 0;
    bool VerTodos = false;
    QString TipoTaller;                // "Propio" or "Externo"
    int CodigoTaller = 0;
    std::array<TTramoReparacion, 4> Tramos{};
    Currency Subtotal, Descuento, BaseImponible, RE, RETotal, IVATotal, IRPF, IRPFTotal, Total;
    QString FacturaSerie, FacturaAno; // the issued invoice, written only by invoicing
    int FacturaNumero = 0;
    QList<TLineaReparacion> Lineas;
};

struct TVehiculoTaller {
    int Codigo = 0;
    QString Matricula;
    int Transportista = 0;
};

struct TConductorTaller {
    int Codigo = 0;
    QString NIF;
    int Transportista = 0;
    QString Nombre, NombreCompleto;
};

// Line amount: quantity × price, to two decimals (half away from zero) when the company
// calculates with 2, else to four.
Currency ImporteLineaReparacion(Currency cantidad, Currency precio, int decimalesCalculos);
// The brackets and totals of the repair from its lines. A fifth distinct rate throws
// (EVelmora) and leaves the repair as it was.
void CalculaTotalesReparacion(TReparacion& r, int decimalesCalculos);

class TDmReparaciones {
public:
    TDmReparaciones(db::Connection& conexion, const TAjustesEmpresa& ajustes);

    db::Connection& Conexion() const { return *conexion_; }
    const TAjustesEmpresa& Ajustes() const { return *ajustes_; }
    TReparacion& Reparacion() { return reparacion_; }
    const TReparacion& Reparacion() const { return reparacion_; }
    const TArticulosTaller& Articulos() const { return articulos_; }
    bool Insertando() const { return insertando_; }
    int CodigoLinea() const { return codigoLinea_; }
    int Decimales() const;

    // A new repair of today's year, dated today, with the next number of the year.
    void Nuevo(const QDate& hoy = reloj::hoy());
    // Opens a stored repair of the company; false when it does not exist.
    bool Modificar(int ano, int codigo);
    int SiguienteNumero(int ano);
    void PonUltimoNumero();
    // A new year takes that year's next number.
    void CambiaAno(int ano);

    // Carriers of the company by name (code, name).
    QList<QPair<int, QString>> Transportistas();
    // The vehicle and driver lists for the repair's owner: only the owner's, or every one that
    // has a carrier when the owner is not set or "Ver todos" is on.
    const QList<TVehiculoTaller>& Vehiculos() const { return vehiculos_; }
    const QList<TConductorTaller>& Conductores() const { return conductores_; }
    void FiltraVehiculos();
    void FiltraConductores();
    // Vehicle chosen: the owner becomes its carrier and both lists follow.
    void EstableceVehiculo(int codigo);
    // Owner changed: with a vehicle both lists are reloaded; without one "Ver todos" goes off.
    void EstablecePropietario(int codigo);
    void EstableceVerTodos(bool verTodos);

    TLineaReparacion NuevaLinea();
    void AsignaArticulo(TLineaReparacion& linea, int codigo) const;
    void AsignaBarcode(TLineaReparacion& linea, const QString& barcode) const;
    void CalculaImporteLinea(TLineaReparacion& linea) const;
    // Puts the line in the repair (index -1 appends) and recalculates the totals; a fifth
    // distinct rate keeps the line and the old totals, and throws.
    void PostLinea(const TLineaReparacion& linea, int indice = -1);
    void EliminaLinea(int indice);
    void CalculaTotales();

    // Writes the repair and its lines in one transaction; false when not saved (told). A
    // number taken meanwhile gives the repair and its lines the next free one.
    bool Guardar();
    // Deletes a repair with its lines in one transaction; false (told) on failure.
    bool Eliminar(int ano, int codigo);

private:
    void escribe(db::Transaction& t);
    void leeFila();

    db::Connection* conexion_;
    const TAjustesEmpresa* ajustes_;
    int empresa_;
    TArticulosTaller articulos_;
    TReparacion reparacion_;
    QList<TVehiculoTaller> vehiculos_;
    QList<TConductorTaller> conductores_;
    bool insertando_ = true;
    int codigoLinea_ = 1;
    int claveAno_ = 0;
    int claveCodigo_ = 0;
    QVariantMap filaLeida_;   // the repair's row as read (or last saved)
};

} // namespace logistics
