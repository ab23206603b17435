#pragma once
// Logistics files: goods a customer stores in the company's warehouses, with their packages,
// entry and exit prices and the daily stock summary per customer.
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariantMap>
#include <memory>

#include "base/Currency.h"
#include "base/Reloj.h"

struct TAjustesEmpresa;

namespace db {
class Connection;
class Transaction;
}

namespace logistics {

// Price modes of a file (entry and exit) and of a package.
enum ModoPrecio { mpImporte = 0, mpTonelada = 1 };

// Values a new file starts with (the company's choice; the program's own when not set).
struct TDefectosLogistica {
    int PrecioEntradaTipo = mpTonelada;
    Currency PrecioEntrada = Currency::fromRaw(19000);
    int PrecioSalidaTipo = mpTonelada;
    Currency PrecioSalida = Currency::fromRaw(19000);
    int Cliente = 0;                                   // none
    QString BultoDescripcion = QStringLiteral("Bobina");
    int BultoPrecioTipo = mpTonelada;
    Currency BultoCantidad = Currency::fromInt(1);
    Currency BultoImporte = Currency::fromRaw(14000);
};

// The company's choice (its settings `LOGISTICA...`); a setting left empty keeps the program's own.
TDefectosLogistica LeeDefectosLogistica(db::Connection& conexion, int empresa);

struct TBultoLogistica {
    int Linea = 0;
    QString Descripcion;
    Currency Cantidad, Importe, Volumen, Peso, Total;
    int Almacen = 0;                                   // 0: none
    QString Sector, Calle, Estanteria, Fila, RefCliente, Albaran, Formato;
    int PrecioTipo = mpImporte;
};

struct TFicheroLogistica {
    int Ano = 0;
    int Codigo = 0;
    QDate FechaEntrada, FechaSalida;
    QTime HoraEntrada, HoraSalida;
    int Cliente = 0;                                   // 0: none
    QString Observaciones;
    Currency PrecioEntrada, PrecioEntradaTotal, PrecioSalida, PrecioSalidaTotal;
    int PrecioEntradaTipo = mpImporte, PrecioSalidaTipo = mpImporte;
    int DiasFacturados = 0;
    QList<TBultoLogistica> Bultos;
};

// Package amount: quantity x amount, or weight in tonnes x amount x quantity; rounded to
// `decimales` (intermediate calculations). Another mode leaves the total as it was.
Currency TotalBulto(const TBultoLogistica& bulto, int decimales);
// Entry and exit totals of the file from its prices, modes and the weight of its packages.
void TotalesFichero(TFicheroLogistica& fichero, int decimales);

// Daily stock of one customer and day.
struct TResumenDiario {
    Currency BobinasStock, BobinasEntrada, BobinasSalida, PesoStock, PesoEntrada, PesoSalida;
};

// One module per file window. The file and its packages are held here until GuardarLogistica
// writes them together in one transaction: nothing of a half-edited file reaches the database,
// and no other operation of the module commits it.
class TDMLogistica {
public:
    TDMLogistica(db::Connection& conexion, const TAjustesEmpresa& ajustes, TDefectosLogistica defectos = {});
    ~TDMLogistica();

    int Empresa() const { return empresa_; }
    TFicheroLogistica& Fichero() { return fichero_; }
    const TFicheroLogistica& Fichero() const { return fichero_; }
    bool Insertando() const { return insertando_; }
    bool Modificado() const { return modificado_; }
    int UltimoBulto() const { return ultimoBulto_; }

    // A new file of `hoy`'s year, numbered highest + 1, with the defaults.
    void Nuevo(const QDateTime& ahora = reloj::ahora());
    // Reads that file of the company with its packages; false when there is none.
    bool Modificar(int ano, int codigo);
    // Gives the file being created another year (and the next code of that year).
    void EstableceAno(int ano);
    // Highest code of the company's files of that year + 1.
    int SiguienteCodigo(int ano);

    // A new package with the defaults and the next number (not yet in the file).
    TBultoLogistica NuevoBulto() const;
    // Puts the package in the file (new numbers append) and recalculates the totals.
    void PostBulto(TBultoLogistica bulto);
    void EliminaBulto(int linea);
    // Field changes of the file go through here so the totals follow.
    void CambiaPrecios(int entradaTipo, Currency entrada, int salidaTipo, Currency salida);
    void RecalculaTotales();
    void MarcaModificado() { modificado_ = true; }

    // Writes the file and its packages in one transaction and commits. A new file whose code
    // another user took meanwhile is renumbered (twice at most, telling the user each time);
    // false when that gave up. A file without packages is refused (EVelmora). Other database
    // errors are thrown after the rollback; the entry is kept.
    bool GuardarLogistica();

    // Asks, then deletes the file with its packages in a transaction of its own; false when
    // the user said no.
    bool Eliminar(int ano, int codigo);

    // Daily stock of a customer and day, written (updated or inserted) and committed in a
    // transaction of its own.
    TResumenDiario RefrescarStockDia(int cliente, const QDate& dia);
    void RefrescaStockEntreFechas(int cliente, const QDate& desde, const QDate& hasta);

    // Invoice codes that reference the file: first entry invoice, first exit invoice, and the
    // storage-day invoices each preceded by " - ".
    QString FacturaEntrada() const;
    QString FacturaSalida() const;
    QString FacturaBultos() const;

private:
    void escribe(db::Transaction& t);
    QVariantMap claveFichero() const;
    void leeFila();
    QStringList facturas(const QString& tipo) const;

    db::Connection* conexion_;
    const TAjustesEmpresa* ajustes_;
    int empresa_;
    int decimales_;
    TDefectosLogistica defectos_;
    TFicheroLogistica fichero_;
    QList<int> eliminados_;             // package numbers read from the database and removed
    QList<int> leidos_;                 // package numbers read from the database
    QVariantMap filaLeida_;             // the file's row as read (or last saved)
    int ultimoBulto_ = 0;
    bool insertando_ = false;
    bool modificado_ = false;
};

} // namespace logistics
