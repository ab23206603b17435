#pragma once
// Forwarding: exporters (a catalogue), customs declarations ("DUA") with their inspections and
// other charges, and forwarding files with their freight, FOB charges, other concepts, linked
// declarations and trips, each kept with its total split into exempt and subject to VAT.
// Totals are sums of every decimal the amounts hold; nothing is rounded.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <QStringList>

#include "base/Currency.h"
#include "core/DModCatalogo.h"
#include "db/RecordSet.h"
#include "logistics/Registros.h"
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

// The figures of a declaration: what its checks and totals read, and the totals worked out.
struct TDua {
    int Cliente = 0;          // 0: none
    int Exportador = 0;       // 0: none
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

// One declaration (every column of DUAS) with its inspections (INSPECCIONES) and other charges
// (DUASVARIOS), edited as records: every change stays in the sets until GuardarDua, which
// writes only the columns the user or a rule changed.
class TDMDuas {
public:
    TDMDuas(db::Connection& conexion, const TAjustesEmpresa& ajustes);

    db::RecordSet& Dua() { return dua_; }
    const db::RecordSet& Dua() const { return dua_; }
    db::RecordSet& Inspecciones() { return inspecciones_; }
    db::RecordSet& Varios() { return varios_; }
    QString Ano() const;
    int Codigo() const;
    bool Insertando() const { return insertando_; }

    // A new declaration dated `hoy`, numbered highest + 1 of its year, its fee VAT rates 0.
    void Nueva(const QDate& hoy = reloj::hoy());
    // Reads the declaration with its lines; false when there is none.
    bool Modificar(const QString& ano, int codigo);
    // Sets the date. A date of another year gives the declaration that year and the next free
    // code of it (a saved one back in its own year keeps its code); a saved one moves to that
    // key, with its lines and forwarding links, when it is saved. The date's rule does the same
    // when the date is typed.
    void CambiaFecha(const QDate& fecha);
    int SiguienteCodigo(const QString& ano) const;

    // A new line appended (the set inserting it), numbered the counter + 1 at once, so that a
    // cancelled line leaves a gap; posting a line works the totals out again.
    void NuevaInspeccion();
    void NuevoVario();
    void EliminaInspeccion(int codigo);
    void EliminaVario(int codigo);

    // The declaration's figures as they stand, totals worked out from every decimal held.
    TDua Figuras() const;
    // Writes the totals the figures give into the declaration, where they differ.
    void CalculaTotales();
    // Whether the declaration or its lines hold changes not saved.
    bool HayCambios() const;
    // Drops every change not saved.
    void Cancelar();
    // The declaration as it stands taken as the one opened (once its window has shown it).
    void MarcaSinCambios() { inicial_ = dua_.snapshot(); }

    // Writes the declaration and its lines in one transaction. A new declaration whose number
    // another user took is renumbered (twice at most, told each time); false when that gave
    // up. Removing the invoice of an invoiced declaration is refused (EVelmora); other errors
    // are thrown after the rollback, the entry kept.
    bool GuardarDua();
    // Asks and deletes the declaration with its lines and forwarding links; an invoiced one is
    // refused with a warning. False when nothing was deleted.
    bool EliminarDua(const QString& ano, int codigo, bool preguntar = true);

private:
    void fechaCambiada();
    void escribe(db::Transaction& t);

    db::Connection* conexion_;
    const TAjustesEmpresa* ajustes_;
    int empresa_;
    db::RecordSet dua_, inspecciones_, varios_;
    registros::Documento documento_{&dua_, &inspecciones_, &varios_};
    QVariantMap inicial_;         // the declaration as opened or last saved
    QDate hoy_;                   // the date of a new declaration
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

struct TVarioTransitario {    // an other concept's figures
    Currency Importe;
    Currency TipoIva;
};

// The figures of a forwarding file: its freight, FOB charges and lines, and every group total
// and part worked out from them.
struct TTransitario {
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

// One forwarding file (every column of TRANSITARIO) with its other concepts
// (TRANSITARIOVARIOS) as records, and its linked trips and declarations; every change stays
// until GuardarTransitario, which writes only what the user or a rule changed.
class TDMTransitario {
public:
    TDMTransitario(db::Connection& conexion, const TAjustesEmpresa& ajustes);

    db::RecordSet& Fichero() { return fichero_; }
    const db::RecordSet& Fichero() const { return fichero_; }
    db::RecordSet& Varios() { return varios_; }
    const QList<TViajeTransitario>& Viajes() const { return viajes_; }
    const QList<TDuaTransitario>& Duas() const { return duas_; }
    // The figures as last worked out (CalculaTotales), the freight in euros and every part.
    const TTransitario& Totales() const { return figuras_; }
    QString Ano() const;
    int Codigo() const;
    bool Insertando() const { return insertando_; }
    int CodigoVarios() const { return codigoVarios_; }
    const QStringList& ViajesQuitados() const { return viajesQuitados_; }
    const QStringList& DuasQuitados() const { return duasQuitados_; }

    // A new file dated `hoy`: freight in dollars, FOB VAT rates 0, the next code of its year.
    void Nuevo(const QDate& hoy = reloj::hoy());
    bool Modificar(const QString& ano, int codigo);
    // While the file is being created a date of another year takes that year and its next code
    // (the date's rule does the same when the date is typed).
    void CambiaFecha(const QDate& fecha);
    int SiguienteCodigo(const QString& ano) const;

    // Re-reads the linked trips and declarations and recomputes every total.
    void Refresca();
    // Works every figure out again and writes the totals into the file where they differ.
    void CalculaTotales();

    // A new other concept appended (the set inserting it): the next line number, rate 0, "OTROS".
    void NuevoVario();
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

    // Whether the file (its totals aside, which follow its links), its other concepts or its
    // links hold changes not saved.
    bool HayCambios() const;
    // Drops every change not saved.
    void Cancelar();
    // The file as it stands taken as the one opened (once its window has shown it).
    void MarcaSinCambios() { inicial_ = fichero_.snapshot(); }

    // Writes the file with its other concepts, trips and declarations in one transaction.
    // A new file whose number another user took is renumbered (twice at most); false when
    // that gave up. Removing the invoice of an invoiced file is refused (EVelmora).
    bool GuardarTransitario();
    // Asks and deletes the file with its lines and links; an invoiced file is refused.
    bool Eliminar(const QString& ano, int codigo, bool preguntar = true);

private:
    void abre(const QString& ano, int codigo);
    int cliente() const;
    // The keys (year, code) of the linked trips and declarations.
    QList<QPair<QVariant, int>> clavesViajes() const;
    QList<QPair<QVariant, int>> clavesDuas() const;
    void leeViaje(db::Transaction& t, TViajeTransitario& v) const;
    void leeDua(db::Transaction& t, TDuaTransitario& d) const;
    void escribe(db::Transaction& t);

    db::Connection* conexion_;
    const TAjustesEmpresa* ajustes_;
    int empresa_;
    db::RecordSet fichero_, varios_;
    registros::Documento documento_{&fichero_, &varios_};
    QList<TViajeTransitario> viajes_;
    QList<TDuaTransitario> duas_;
    QList<QPair<QVariant, int>> viajesLeidos_, duasLeidas_;   // the links' keys as read (or last saved)
    TTransitario figuras_;
    QVariantMap inicial_;         // the file as opened or last saved
    QDate hoy_;                   // the date of a new file
    bool insertando_ = false;
    int codigoVarios_ = 0;
    QStringList viajesQuitados_, duasQuitados_;
};

} // namespace logistics
