#pragma once
// Forwarding: exporters (a catalogue), customs declarations ("DUA") with their inspections and
// other charges, and forwarding files with their freight, FOB charges, other concepts, linked
// declarations and trips, each kept with its total split into exempt and subject to VAT.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QStringList>

#include "base/Currency.h"
#include "core/DModCatalogo.h"
#include "base/Reloj.h"

struct TAjustesEmpresa;

namespace db {
class Connection;
class Transaction;
}

namespace logistics {

// The company's exporters, numbered highest + 1 with renumbering on a duplicate.
DescripcionCatalogo DescripcionExportadores();

// The value a VAT check box stores: the company's rate when ticked, 0 when cleared.
Currency TipoIvaCasilla(const TAjustesEmpresa& ajustes, bool marcada);

// ---- customs declarations ----

struct TLineaDua {            // an inspection or an other charge
    int Codigo = 0;
    QString Texto;
    Currency Importe;
    Currency TipoIva;         // 0: without VAT
};

struct TDua {
    QString Ano;
    int Codigo = 0;
    int Cliente = 0;          // 0: none
    int Exportador = 0;       // 0: none
    QString Destinatario, Contenedor, Ptda, Circuito, Buque, Naviera, Dua;
    Currency Bultos, Kilos;
    QString FacturaSerie;
    int FacturaAno = 0, FacturaNumero = 0;     // 0: not invoiced
    QDate Fecha;
    QString TransitarioAno;
    int TransitarioCodigo = 0;
    QString ImportExport;     // "E", "I" or empty
    Currency Importe, Solicito, Reconocimiento, Arancel, ImpuestoIva;
    Currency ImporteIva, SolicitoIva, ReconocimientoIva;
    Currency Total, TotalExento, TotalNoExento;
    QList<TLineaDua> Inspecciones, Varios;
};

// Total, exempt and subject parts of a declaration (duties and import VAT always exempt).
void CalculaTotalesDua(TDua& dua);

// The first check that stops accepting a declaration, or an empty text.
QString CompruebaDua(const TDua& dua);

class TDMDuas {
public:
    TDMDuas(db::Connection& conexion, const TAjustesEmpresa& ajustes);

    TDua& Dua() { return dua_; }
    const TDua& Dua() const { return dua_; }
    bool Insertando() const { return insertando_; }

    // A new declaration dated `hoy`, numbered highest + 1 of its year.
    void Nueva(const QDate& hoy = reloj::hoy());
    // Reads the declaration with its lines; false when there is none.
    bool Modificar(const QString& ano, int codigo);
    // A date of another year gives the declaration that year and the next free code of it;
    // a saved one moves to that key, with its lines and forwarding links, when it is saved.
    void CambiaFecha(const QDate& fecha);
    int SiguienteCodigo(const QString& ano) const;

    // New lines take the counter + 1 at once (a cancelled line leaves a gap).
    TLineaDua NuevaInspeccion();
    TLineaDua NuevoVario();
    void PostInspeccion(const TLineaDua& linea);
    void PostVario(const TLineaDua& linea);
    void EliminaInspeccion(int codigo);
    void EliminaVario(int codigo);

    // Writes the declaration and its lines in one transaction. A new declaration whose number
    // another user took is renumbered (twice at most, told each time); false when that gave
    // up. Removing the invoice of an invoiced declaration is refused (EVelmora); other errors
    // are thrown after the rollback, the entry kept.
    bool GuardarDua();
    // Asks and deletes the declaration with its lines and forwarding links; an invoiced one is
    // refused with a warning. False when nothing was deleted.
    bool EliminarDua(const QString& ano, int codigo, bool preguntar = true);

private:
    void escribe(db::Transaction& t);

    db::Connection* conexion_;
    const TAjustesEmpresa* ajustes_;
    int empresa_;
    TDua dua_;
    QVariantMap filaLeida_;       // the declaration's row as read (or last saved)
    QString anoLeido_;            // key read from the database (saved declaration)
    int codigoLeido_ = 0;
    bool insertando_ = false;
    int codigoInspeccion_ = 0;
    int codigoVarios_ = 0;
};

// ---- forwarding files ----

struct TViajeTransitario {
    int Ano = 0, Codigo = 0;
    // Read from the trip each time; empty when it is not found exactly once.
    bool Encontrado = false;
    QString Viaje, Matricula, OrderCliente;
    Currency BaseImponible, Total, IvaTotal;
    Currency Base[4], Iva[4], TipoIva[4];
};

struct TDuaTransitario {
    QString Ano;
    int Codigo = 0;
    bool Encontrado = false;
    QString Dua, NombreExportador, Destinatario, Contenedor;
    int Exportador = 0;
    Currency Total, TotalExento, TotalNoExento;
};

struct TVarioTransitario {
    int Codigo = 0;
    Currency Importe;
    QString Texto;
    Currency TipoIva;
    QString Tipo = QStringLiteral("OTROS");   // "OTROS", "ENVIO CAMION", "ENVIO CONTENEDOR"
    QString MatriculaCamion, MatriculaPlataforma, Chasis, Modelo, Contenedor;
};

struct TTransitario {
    QString Ano;
    int Codigo = 0;
    int Cliente = 0, Intermediario = 0;
    QString Naviera, Destino, Buque, CollectPrepaid, Bl;
    QString FacturaSerie;
    int FacturaAno = 0, FacturaNumero = 0;
    QDate Fecha;
    bool FleteEnDolares = true;
    Currency Flete, FleteCambio;
    Currency Thc, Docs, Limpieza, ControlPrecinto;
    Currency ThcIva, DocsIva, LimpiezaIva, ControlPrecintoIva;
    // Totals (stored) and their parts (computed).
    Currency TotalFob, TotalDuas, TotalTransporte, TotalVarios, Total, TotalExento, TotalNoExento;
    Currency FleteEnEuros;
    Currency ExentoFob, NoExentoFob, ExentoViajes, NoExentoViajes, ExentoDuas, NoExentoDuas, ExentoVarios, NoExentoVarios;
    QList<TViajeTransitario> Viajes;
    QList<TDuaTransitario> Duas;
    QList<TVarioTransitario> Varios;
};

// Whether an FOB charge at that rate is subject to VAT: 16, 18 or 21 (read as integer), or
// the company's own rate.
bool FobConIva(Currency tipo, Currency tipoEmpresa);
// Every group total and the file totals from the file's values and its lines.
void CalculaTotalesTransitario(TTransitario& t, Currency tipoIvaEmpresa);

// Company, year and code written one after the other ("1202417").
QString TextoClave(int empresa, const QString& ano, int codigo);

struct TCandidatoViaje {
    int Ano = 0, Codigo = 0;
    QString Admitase, Entreguese, Precinto, Contenedor;
};
struct TCandidatoDua {
    QString Ano;
    int Codigo = 0;
    QString Dua, Destinatario, Contenedor;
    QDate Fecha;
    Currency Total;
};

class TDMTransitario {
public:
    TDMTransitario(db::Connection& conexion, const TAjustesEmpresa& ajustes);

    TTransitario& Fichero() { return t_; }
    const TTransitario& Fichero() const { return t_; }
    bool Insertando() const { return insertando_; }
    int CodigoVarios() const { return codigoVarios_; }
    const QStringList& ViajesQuitados() const { return viajesQuitados_; }
    const QStringList& DuasQuitados() const { return duasQuitados_; }

    void Nuevo(const QDate& hoy = reloj::hoy());
    bool Modificar(const QString& ano, int codigo);
    // While the file is being created a date of another year takes that year and its next code.
    void CambiaFecha(const QDate& fecha);
    int SiguienteCodigo(const QString& ano) const;

    // Re-reads the linked trips and declarations and recomputes every total.
    void Refresca();
    void CalculaTotales();

    TVarioTransitario NuevoVario() const;
    void PostVario(const TVarioTransitario& v);
    void EliminaVario(int codigo);

    void AnadeViaje(int ano, int codigo);
    void QuitaViaje(int ano, int codigo);
    void AnadeDua(const QString& ano, int codigo);
    void QuitaDua(const QString& ano, int codigo);

    // Lists for the candidate queries: the open file's rows (excluded) and the rows removed
    // and not saved (included again).
    QString ListaExcluirViajes() const;
    QString ListaIncluirViajes() const;
    QString ListaExcluirDuas() const;
    QString ListaIncluirDuas() const;
    QList<TCandidatoViaje> ViajesSinTransitario(const QDate& desde, const QDate& hasta) const;
    QList<TCandidatoDua> DuasSinTransitario(const QDate& desde, const QDate& hasta) const;

    // Writes the file with its other concepts, trips and declarations in one transaction.
    // A new file whose number another user took is renumbered (twice at most); false when
    // that gave up. Removing the invoice of an invoiced file is refused (EVelmora).
    bool GuardarTransitario();
    // Asks and deletes the file with its lines and links; an invoiced file is refused.
    bool Eliminar(const QString& ano, int codigo, bool preguntar = true);

private:
    void leeViaje(db::Transaction& t, TViajeTransitario& v) const;
    void leeDua(db::Transaction& t, TDuaTransitario& d) const;
    void escribe(db::Transaction& t);

    db::Connection* conexion_;
    const TAjustesEmpresa* ajustes_;
    int empresa_;
    TTransitario t_;
    QVariantMap filaLeida_;       // the file's row as read (or last saved)
    QString anoLeido_;
    int codigoLeido_ = 0;
    bool insertando_ = false;
    int codigoVarios_ = 0;
    QStringList viajesQuitados_, duasQuitados_;
};

} // namespace logistics
