#pragma once
// Sub-accounts of the current company and year: finding or creating a third party's
// sub-account under an account, moving a number under another account, the VAT and surcharge
// sub-accounts of a rate, and the rules a sub-account must meet to be saved.
#include <QString>
#include <memory>
#include <optional>

#include "db/Connection.h"
#include "base/Currency.h"
#include "ledgrid/UtilidadesLedgrid.h"

class TDMGeneral;
class TFicheroEnlace;
namespace db {
class RecordSet;
}

struct RegistroSubcuenta {
    QString codigo;
    QString descripcion;
    QString codigoEnlace;
    QString nifcif, domicilio, poblacion, codigoPostal, provincia, telefono;
    std::optional<int> provinciaCodigo;
    QString pais = QStringLiteral("ES");
    int calcPorcentaje = 0;
    std::optional<Currency> porcentaje;
    QString utilidad;
    QString tipoOperacion;
    int incluir347 = 0;
    int reagyp = 0;
    std::optional<int> nivel1;
    QString observaciones;
};

class TDMSubcuentas {
public:
    // Opens the link connection when the company's link file enables the link.
    explicit TDMSubcuentas(TDMGeneral& general);
    ~TDMSubcuentas();

    bool NoMensajes = false;
    bool Validar = true;
    const QString& CuentaNombre() const { return cuentaNombre_; }

    QString SubcuentaEnlace(const QString& codEnlace, const QString& cuenta, bool crear);
    QString SubcuentaTrasladar(const QString& subcuentaOrigen, const QString& cuentaDestino, bool crear);
    QString SubctaIVA(Currency porcentaje, TTipoIVA tipoIVA, const QString& tipoOperacion);
    QString SubctaRecEq(Currency porcentaje, TTipoIVA tipoIVA, const QString& tipoOperacion);
    QString DescSubcuenta(const QString& subcuenta);
    bool TipoOperacionSubcuentaIVA(const QString& subcuenta, QString& tipoOperacion);
    // Whether the link code exists in the invoicing database; copies its data into `ds`.
    bool DatosCodigoEnlace(const QString& codigoEnlace, bool cogerDatos, RegistroSubcuenta& ds);

    bool Existe(const QString& codigo);
    // Checks a new sub-account by the rules and saves it in its own transaction.
    void GuardaNueva(RegistroSubcuenta& r);
    // Writes to the stored sub-account `codigoOriginal` only the columns named in `campos`
    // (SUBCUENTAS column names, taken from `r`), after the rules those changes must meet: a new
    // code refused while entry lines use the old one, and checked like a new one; code and
    // description required; a changed link code found in the invoicing database.
    void GuardaCambios(const QString& codigoOriginal, const RegistroSubcuenta& r, const QStringList& campos);
    // Refused while entry lines use the code.
    void Elimina(const QString& codigo);
    void CambiaCodigo(const QString& anterior, const QString& nuevo);
    // Code rules (length, account, not in use); sets CuentaNombre.
    void ValidaCodigo(const QString& codigo, bool insertando, const QString& codigoOriginal = QString());

    // Every sub-account of the company and year in code order with its balances summed from the
    // entry lines (opening, regularisation and closing entries left out): CODIGO, DESCRIPCION,
    // SALDODEBE, SALDOHABER, SALDO, CODIGOENLACE, UTILIDAD, UTILIDADSTR, PORCENTAJE, NIFCIF,
    // PAIS, TIPOOPERACION, TIPOOPERACIONNOMBRE, INCLUIR347, NIVEL1NOMBRE.
    void AbreSelSubcuentas(db::RecordSet& lista);

    // The kind of third party a link-code search of `cuenta` looks in: "430", "400", "410" or
    // "57" (for "57" and "52" when the link file has a search for "57"); empty when the
    // account cannot be linked.
    QString TipoEnlace(const QString& cuenta) const;
    // The third parties of that kind in the invoicing database matching the filters (see
    // TFicheroEnlace::BusquedaCodigoEnlace); throws when the link is not open.
    void AbreLocCodigoEnlace(db::RecordSet& resultado, const QString& tipo,
                             const QList<QPair<QString, QString>>& filtros);

    // The link file of the company (for the other modules).
    const TFicheroEnlace& Enlace() const { return *enlace_; }
    bool EnlaceAbierto() const { return dbEnlace_ != nullptr; }

private:
    [[noreturn]] void rechaza(const QString& lanzado, const QString& avisado) const;
    QString grupoEnlace(const QString& cuenta) const;
    QString buscaUtilidad(const QString& codigoUtilidad, Currency porcentaje, const QString& tipoOperacion);
    int usosEnPartidas(const QString& codigo);
    QString siguienteLibre(const QString& cuenta);
    void validaCodigoEnlace(RegistroSubcuenta& r, bool insertando);

    TDMGeneral& general_;
    std::unique_ptr<TFicheroEnlace> enlace_;
    std::unique_ptr<db::Connection> dbEnlace_;
    QString cuentaNombre_;
};
