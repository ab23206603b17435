#pragma once
// Journal entries of the current company and year: an entry is built in memory (header and
// lines), its lines linked to one another as they are posted, checked, and written in one
// transaction. In library mode (`Ledgrid` and `NoMensajes` set, as every export does) every
// refusal is an exception and nothing is asked.
#include <QDate>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "db/Connection.h"
#include "base/Currency.h"

namespace db {
class Transaction;
}
class TDMGeneral;
class TDMSubcuentas;
class TFicheroEnlace;

struct PartidaAsiento {
    int codigo = 0;
    int posicion = 0;
    QString subcuentaDebe, subcuentaHaber, subcuentaAmericana;
    QString concepto;
    std::optional<Currency> importeDebe, importeHaber;
    QString documento;
    QString procedeDe;
    std::optional<int> enlacePorcentaje, enlaceIVA, enlaceREQ, enlaceRET, enlaceIVAISP, enlaceContrapartida;
    bool punteo = false;
    bool incluir347 = false;
    QString tipoOperacion;
    QString referencia;
    int ordenDebeHaber = 0; // 1 debit, 2 credit
    Currency saldoSubcta;
    QString subctaDescripcion;
};

struct PartidaAnalitica {
    int codigoPartida = 0;
    int codigo = 0;
    std::optional<int> nivel1, nivel2, nivel3;
    std::optional<Currency> importe;
};

struct CabeceraAsiento {
    int codigo = 0;
    std::optional<int> numero;
    QDate fecha;
    bool porAcabar = false;
    std::optional<int> orden;
    QString descripcion;
    Currency sumaDebe, sumaHaber;
    QString observaciones;
    bool incluir347 = false;
    QString utilidad;
    QDate fechaFiscal;
    std::optional<int> rectificaEjercicio;
    QString rectificaPeriodo;

    Currency Descuadre() const { return sumaDebe - sumaHaber; }
};

class TDMAsientos {
public:
    explicit TDMAsientos(TDMGeneral& general);
    ~TDMAsientos();

    // Flags of the module.
    bool Ledgrid = false;
    bool NoMensajes = false;
    bool EnlazarPorcentaje = true;
    bool NoRecalcular = false;
    bool ErrorEnlace = true;
    bool ModificarFacturacion = true;
    bool ForzarEliminacion = false;
    bool ExcepcionAccesoContable = false;
    bool CalcularSaldo = false;
    bool PostEnlaceIVAREQRET = false;
    // Called (outside NoMensajes) to create a missing sub-account the user agreed to create;
    // answers the saved code, empty when cancelled.
    std::function<QString(const QString&)> CreaSubcuenta;
    // What every module uses when CreaSubcuenta is not set: the program installs its
    // sub-account window ("Subcuenta") here. Answers the saved code, empty when cancelled.
    using CreaSubcuentaFn = std::function<QString(TDMGeneral&, const QString&)>;
    static void InstalaCreaSubcuenta(CreaSubcuentaFn crea);

    void SetDLLDMSubcuentas(TDMSubcuentas* subcuentas) { subcuentas_ = subcuentas; }

    int NuevoCodigoAsiento(std::optional<int> ejercicio = std::nullopt);
    int NuevoNumeroAsiento(std::optional<int> ejercicio = std::nullopt);
    int NuevoNumeroOrden(std::optional<int> ejercicio = std::nullopt);

    // Starts a new entry in memory (code, number, date and defaults assigned).
    void NuevoAsiento();
    // Loads an existing entry for editing.
    void AbreAsiento(int codigo);
    CabeceraAsiento& Asiento() { return asiento_; }
    const CabeceraAsiento& Asiento() const { return asiento_; }

    void AsignaFecha(const QDate& fecha);
    void AsignaFechaFiscal(const QDate& fecha);
    void AsignaNumero(std::optional<int> numero);
    void AsignaDescripcion(const QString& descripcion);

    // Lines: start a new one (or edit one), assign, post.
    void NuevaPartida();
    void EditaPartida(int codigo);
    void AsignaSubcuentaDebe(const QString& subcuenta);
    void AsignaSubcuentaHaber(const QString& subcuenta);
    void AsignaSubcuentaAmericana(const QString& subcuenta);
    // Typed text: the sub-account completed to the breakdown level, the amount read in the
    // locale's form and rounded to 2 decimals (empty or unreadable stores nothing).
    void AsignaSubcuentaDebeTexto(const QString& texto);
    void AsignaSubcuentaHaberTexto(const QString& texto);
    void AsignaImporteDebeTexto(const QString& texto);
    void AsignaImporteHaberTexto(const QString& texto);
    void AsignaImporteDebe(std::optional<Currency> importe);
    void AsignaImporteHaber(std::optional<Currency> importe);
    PartidaAsiento& PartidaActual();
    void PostPartida();
    void CancelaPartida();
    void BorraPartida(int codigo);

    const std::vector<PartidaAsiento>& Partidas() const { return lineas_; }
    const std::vector<PartidaAnalitica>& Analitica() const { return analitica_; }

    void PasaLineasMem();
    // Writes the in-memory lines and analytic rows of the entry in `t`: debit lines first, each
    // side in display order, POSICION 1..n.
    void GuardaLineasMem(db::Transaction& t);
    void BorraLineasMem();
    // Move the current line (with the lines that go with it) one place up or down among the
    // in-memory lines; the current line stays the moved one. The first line cannot go up ("Ya
    // es el primero.") nor the last one down ("Ya es el último.").
    void SubirOrden();
    void BajarOrden();
    // Makes the line of that code the current one (a pending line is posted first).
    void VaAPartida(int codigo);
    // Deletes every in-memory line and analytic row of the entry being rewritten; new lines
    // keep numbering after the highest line code it had.
    void BorraPartidasMem();
    // The analytic row of a posted line: the one it has is edited, else one is appended.
    void AsignaAnaliticaPartida(int codigoPartida, int nivel1, Currency importe);

    // Checks and writes the entry in one transaction; answers its code.
    int GuardaAsiento();
    // Deletes a stored entry, rewriting its source documents when the link is on.
    void EliminaAsiento(int codigo);

private:
    enum class Estado { Ninguno, Insertando, Editando };
    struct InfoSubcuenta {
        bool existe = false;
        QString codigo, descripcion, utilidad, tipoOperacion;
        bool calcPorcentaje = false;
        Currency porcentaje;
        std::optional<int> nivel1;
    };

    [[noreturn]] void rechaza(const QString& texto) const;
    [[noreturn]] void rechazaAcceso(const QString& texto) const;
    InfoSubcuenta infoSubcuenta(const QString& codigo);
    void validaSubcuenta(QString& codigo);
    enum class Lado { Debe, Haber, Americana };
    void asignaSubcuenta(Lado lado, const QString& subcuenta);
    void reaccionSubcuenta(Lado lado);
    void desgloseAnalitico();
    void antesDeEditar();
    void quitaDeBases(const PartidaAsiento& p);
    void enlaza(bool porBorrado);
    void refrescaTotales();
    void reiniciaEnlaces();
    void compruebaAntesDeGuardar();
    void aviso(const QString& texto) const;
    void renumera(const std::vector<int>& indices, int desde, int codigoActual);
    int longitudProcedeDe();
    int indiceDe(int codigo) const;
    int leeMaximo(const char* columna, int ejercicio);

    TDMGeneral& general_;
    TDMSubcuentas* subcuentas_ = nullptr;
    std::unique_ptr<TFicheroEnlace> enlace_;
    std::unique_ptr<db::Connection> dbEnlace_;

    CabeceraAsiento asiento_;
    Estado estadoAsiento_ = Estado::Ninguno;
    bool numerosAutomaticos_ = false;
    int numeroOrig_ = 0;
    QDate fechaFiscalCopiada_;
    std::vector<PartidaAsiento> lineas_;
    std::vector<PartidaAnalitica> analitica_;
    int actual_ = -1;
    Estado estadoLinea_ = Estado::Ninguno;
    PartidaAsiento copiaLinea_;
    int maxCodigo_ = 0, maxPosicion_ = 0, maxCodigoAnal_ = 0;
    QString ultDocumento_, ultReferencia_;

    // Linking state of the entry being built.
    Estado ultimoPost_ = Estado::Ninguno;
    int baseDebe_ = -1, baseHaber_ = -1;
    Currency totalBaseDebe_, totalBaseHaber_;
    QList<int> listaBaseDebe_, listaBaseHaber_, candidatosContrapartida_;
    int contrapartida_ = -1;
    bool grupoImpuestosEnlazado_ = false;
    bool ispPendiente_ = false;
    bool evitaRecursion_ = false;
};
